# Reads src/sources.txt, the one list of the core's sources, into
#   QUARN_CORE_UNITS         the names of the translation units the build
#                            script compiles, in order
#   QUARN_CORE_UNIT_<name>   each unit's sources (absolute paths)
#   QUARN_CORE_FLAGS_<name>  each unit's compile flags
#   QUARN_CORE_SOURCES       every source of the units
#   QUARN_TOOLS_SOURCES      the sources only tests and tools use
set(quarn_sources_list "${CMAKE_CURRENT_SOURCE_DIR}/src/sources.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${quarn_sources_list}")
file(STRINGS "${quarn_sources_list}" quarn_source_lines)
set(QUARN_CORE_UNITS "")
set(QUARN_CORE_SOURCES "")
set(QUARN_TOOLS_SOURCES "")
set(quarn_section "")
foreach(line IN LISTS quarn_source_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(line MATCHES "^\\[([A-Za-z_]+)( (.*))?\\]$")
    set(quarn_section "${CMAKE_MATCH_1}")
    if(NOT quarn_section STREQUAL "tools")
      list(APPEND QUARN_CORE_UNITS "${quarn_section}")
      separate_arguments(QUARN_CORE_FLAGS_${quarn_section} UNIX_COMMAND
                         "${CMAKE_MATCH_3}")
      # The flags after `gcc:` are g++'s own, which clang++ refuses.
      list(FIND QUARN_CORE_FLAGS_${quarn_section} "gcc:" quarn_gcc_at)
      if(NOT quarn_gcc_at EQUAL -1)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          list(REMOVE_AT QUARN_CORE_FLAGS_${quarn_section} ${quarn_gcc_at})
        else()
          list(SUBLIST QUARN_CORE_FLAGS_${quarn_section} 0 ${quarn_gcc_at}
               QUARN_CORE_FLAGS_${quarn_section})
        endif()
      endif()
      set(QUARN_CORE_UNIT_${quarn_section} "")
    endif()
  elseif(quarn_section STREQUAL "tools")
    list(APPEND QUARN_TOOLS_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/src/${line}")
  elseif(quarn_section STREQUAL "")
    message(FATAL_ERROR "src/sources.txt: ${line} comes before any unit")
  else()
    list(APPEND QUARN_CORE_UNIT_${quarn_section}
         "${CMAKE_CURRENT_SOURCE_DIR}/src/${line}")
    list(APPEND QUARN_CORE_SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/src/${line}")
  endif()
endforeach()
