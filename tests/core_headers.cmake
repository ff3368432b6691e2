# Fails when a source of the core's units includes a standard header other
# than <new> (for std::bad_alloc) and the C interface's <stddef.h> and
# <stdint.h>, or when one of those pulls in <utility> or <type_traits>
# (base/utility.h and base/types.h stand in for them): every clean build of
# the proc-macro crate parses each unit's headers again, so their cost is
# the crate's. The lexer, the printer and base/text_std.h are tools' and
# tests' and are not checked.
#
#   cmake -DCXX=c++ -DSRC=src -DSOURCES=a.cpp,b.cpp -P core_headers.cmake

cmake_minimum_required(VERSION 3.20)

set(allowed new stddef.h stdint.h)
set(refused type_traits utility bits/move.h bits/utility.h)

string(REPLACE "," ";" sources "${SOURCES}")
file(REAL_PATH "${SRC}" core_dir)
set(failures "")
foreach(source IN LISTS sources)
  # -H names every header opened, one a line, after a dot per level of
  # inclusion; a header's includer is the latest one a level up.
  execute_process(COMMAND "${CXX}" -std=c++17 -I "${core_dir}" -E -H
                          -o /dev/null "${source}"
                  ERROR_VARIABLE opened RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(APPEND failures "${source}: the preprocessor failed:\n${opened}\n")
    continue()
  endif()
  string(REPLACE "\n" ";" lines "${opened}")
  set(includers "${source}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(\\.+) (.*)$")
      continue()
    endif()
    string(LENGTH "${CMAKE_MATCH_1}" depth)
    set(header "${CMAKE_MATCH_2}")
    list(SUBLIST includers 0 ${depth} includers)
    list(GET includers -1 includer)
    list(APPEND includers "${header}")
    foreach(name IN LISTS refused)
      if(header MATCHES "/${name}$")
        string(APPEND failures "${source}: <${name}> comes in by ${includer}\n")
      endif()
    endforeach()
    file(REAL_PATH "${includer}" includer_path)
    file(REAL_PATH "${header}" header_path)
    string(FIND "${includer_path}" "${core_dir}/" includer_in_core)
    string(FIND "${header_path}" "${core_dir}/" header_in_core)
    get_filename_component(name "${header}" NAME)
    if(includer_in_core EQUAL 0 AND NOT header_in_core EQUAL 0
       AND NOT name IN_LIST allowed)
      string(APPEND failures "${source}: ${includer} includes ${header}\n")
    endif()
  endforeach()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "standard headers the core must not include:\n${failures}")
endif()
