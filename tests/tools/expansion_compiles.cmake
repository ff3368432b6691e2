# Feeds what quarn-expand prints for ${CASE}.rs (with the options of
# ${CASE}.args, as check_case.cmake runs it) to rustc against a built
# runtime, as a test crate and as a program, and runs both: the printed
# expansions must compile and the program and its tests must pass.
#
#   cmake -DTOOL=path/to/quarn-expand -DCASE=tests/tools/name
#         -DRUSTC=rustc -DRUNTIME_DIR=<cargo target>/debug -DWORK=<scratch dir>
#         -P expansion_compiles.cmake
#
# RUNTIME_DIR holds libquarn.rlib built with the `rt-multi-thread` feature
# (`cargo build -p quarn --features rt-multi-thread`) and its deps/.

file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${CASE}" NAME)
set(expanded "${WORK}/${name}.rs")
set(options "")
if(EXISTS "${CASE}.args")
  file(STRINGS "${CASE}.args" options)
endif()
execute_process(COMMAND "${TOOL}" ${options} "${CASE}.rs" OUTPUT_FILE "${expanded}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quarn-expand failed on ${CASE}.rs")
endif()

foreach(kind test program)
  set(flags "")
  if(kind STREQUAL "test")
    set(flags --test)
  endif()
  set(binary "${WORK}/${name}_${kind}")
  execute_process(COMMAND "${RUSTC}" --edition 2021 ${flags} "${expanded}"
                          -o "${binary}" --extern "quarn=${RUNTIME_DIR}/libquarn.rlib"
                          -L "dependency=${RUNTIME_DIR}/deps" -A warnings
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the expansion of ${CASE}.rs does not compile as a ${kind}:\n${errors}")
  endif()
  execute_process(COMMAND "${binary}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${kind} built from ${CASE}.rs failed:\n${output}")
  endif()
endforeach()
