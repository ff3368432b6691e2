# Runs quarn-expand on every compile-fail case of the crate (ui/cases/*.rs)
# with the runtime features the case asks for, and checks that each error
# it reports stands, word for word and at the same place, in the
# compiler's diagnostics recorded beside the case (which hold more: the
# compiler's own errors and notes).
#
#   cmake -DTOOL=path/to/quarn-expand -DCASES=ui/cases -P agrees_with_compiler.cmake

file(GLOB cases RELATIVE "${CASES}" "${CASES}/*.rs")
set(checked 0)
foreach(case IN LISTS cases)
  string(REGEX REPLACE "\\.rs$" "" name "${case}")
  file(STRINGS "${CASES}/${case}" features_line REGEX "^//@ features:")
  set(features none)
  if(features_line MATCHES "^//@ features: *(.+)$")
    set(features "${CMAKE_MATCH_1}")
  endif()
  execute_process(COMMAND "${TOOL}" --features "${features}" "${case}"
                  WORKING_DIRECTORY "${CASES}"
                  OUTPUT_QUIET ERROR_VARIABLE reported)
  file(READ "${CASES}/${name}.stderr" expected)
  string(REPLACE " --> ${case}:" " --> $DIR/${case}:" reported "${reported}")
  # One diagnostic per paragraph.
  while(NOT reported STREQUAL "")
    string(FIND "${reported}" "\n\n" cut)
    if(cut EQUAL -1)
      set(diagnostic "${reported}")
      set(reported "")
    else()
      string(SUBSTRING "${reported}" 0 ${cut} diagnostic)
      math(EXPR after "${cut} + 2")
      string(SUBSTRING "${reported}" ${after} -1 reported)
    endif()
    string(FIND "${expected}" "${diagnostic}" found)
    if(found EQUAL -1)
      message(SEND_ERROR "${case}: quarn-expand reports\n${diagnostic}\n"
              "which is not in ${name}.stderr:\n${expected}")
    endif()
    math(EXPR checked "${checked} + 1")
  endwhile()
endforeach()
message(STATUS "${checked} diagnostics checked against the compiler's")
