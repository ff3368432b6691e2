# Runs quarn-expand on ${CASE}.rs, with the options in ${CASE}.args if
# there is one (one a line), and compares what it prints with
# ${CASE}.stdout and ${CASE}.stderr (a missing file means nothing may be
# printed there). A case with a .stderr must exit with 1, any other with 0.
#
#   cmake -DTOOL=path/to/quarn-expand -DCASE=tests/tools/name -P check_case.cmake
#
# QUARN_BLESS=1 in the environment rewrites the expected files instead.

set(options "")
if(EXISTS "${CASE}.args")
  file(STRINGS "${CASE}.args" options)
endif()
execute_process(COMMAND "${TOOL}" ${options} "${CASE}.rs"
                OUTPUT_VARIABLE actual_stdout ERROR_VARIABLE actual_stderr
                RESULT_VARIABLE status)

if("$ENV{QUARN_BLESS}" STREQUAL "1")
  foreach(stream stdout stderr)
    if(actual_${stream} STREQUAL "")
      file(REMOVE "${CASE}.${stream}")
    else()
      file(WRITE "${CASE}.${stream}" "${actual_${stream}}")
    endif()
  endforeach()
  return()
endif()

foreach(stream stdout stderr)
  set(expected "")
  if(EXISTS "${CASE}.${stream}")
    file(READ "${CASE}.${stream}" expected)
  endif()
  if(NOT actual_${stream} STREQUAL expected)
    message(SEND_ERROR "${stream} of ${CASE}.rs differs from ${CASE}.${stream}; it is:\n"
            "${actual_${stream}}")
  endif()
endforeach()

set(expected_status 0)
if(EXISTS "${CASE}.stderr")
  set(expected_status 1)
endif()
if(NOT status STREQUAL expected_status)
  message(SEND_ERROR "quarn-expand exited with ${status}, expected ${expected_status}")
endif()
