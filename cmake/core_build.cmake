# How the core library is compiled.
#
# The core is written in C++17: the standard headers it uses cost less to
# compile there than in C++20, and it needs nothing of C++20. Every build
# compiles it so, which keeps it C++17; tests, tools and benchmarks stay
# C++20.
set_target_properties(quarn_core PROPERTIES CXX_STANDARD 17)

# Built alone, as the proc-macro crate's build script builds it (no tests,
# no benchmarks), the core is compiled as two translation units.
#
# Nearly all of the compile time is code generation for the same
# std::string, std::vector, std::optional and Result instances that every
# source uses, plus about 40,000 preprocessed lines of standard headers per
# source; in a few large units that is done once per unit. The sources that
# every entry-attribute call runs through in proportion to its input
# (reading and writing the records, token streams, cursors, splitting the
# body, building the expansion) form one unit at -O1. The rest, the Rust
# grammar of signatures, attributes and patterns, the lexer and the select
# helpers, costs a call a fixed amount and forms the other unit at -Og,
# which generates code for about 40 % fewer instructions than -O1.
# Measured on a 100-statement function, the call costs 4 % more
# instructions than at -O2, and the build about 60 % fewer than batches
# of eight at -O2 (bench/build_cost.sh -f compares the builds).
#
# Development builds (with tests) keep one object per source, so that a
# header that does not include what it uses, or two files that define the
# same internal name, still show up there.
if(QUARN_BUILD_TESTS OR QUARN_BUILD_BENCHMARKS)
  set(quarn_lean_default OFF)
else()
  set(quarn_lean_default ON)
endif()
option(QUARN_LEAN_CORE_BUILD
       "Compile the core as two units at -O1 and -Og (default: when built alone)"
       ${quarn_lean_default})

if(QUARN_LEAN_CORE_BUILD)
  # Sources whose cost grows with the input, relative to src/.
  set(quarn_per_token_sources
      entry/drivers.cpp entry/expansion.cpp entry/function_item.cpp
      macros/abi.cpp macros/macros.cpp errors/syntax_error.cpp syntax/builder.cpp
      syntax/cursor.cpp tokens/token_stream.cpp)
  set(quarn_per_token_unit "")
  set(quarn_fixed_cost_unit "")
  get_target_property(quarn_core_sources quarn_core SOURCES)
  foreach(source IN LISTS quarn_core_sources)
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_SOURCE_DIR}/src" "${source}")
    if(relative IN_LIST quarn_per_token_sources)
      string(APPEND quarn_per_token_unit "#include \"${source}\"\n")
    else()
      string(APPEND quarn_fixed_cost_unit "#include \"${source}\"\n")
    endif()
  endforeach()
  set(quarn_unit_dir "${CMAKE_CURRENT_BINARY_DIR}/core_units")
  # Written only when their contents change, so a configure run alone
  # rebuilds nothing.
  file(CONFIGURE OUTPUT "${quarn_unit_dir}/per_token.cpp"
       CONTENT "${quarn_per_token_unit}" @ONLY)
  file(CONFIGURE OUTPUT "${quarn_unit_dir}/fixed_cost.cpp"
       CONTENT "${quarn_fixed_cost_unit}" @ONLY)
  set_property(TARGET quarn_core PROPERTY SOURCES
               "${quarn_unit_dir}/per_token.cpp"
               "${quarn_unit_dir}/fixed_cost.cpp")
  # Both come after the configuration's flags on the command line, so they
  # win over Release's -O3.
  target_compile_options(quarn_core PRIVATE $<$<CONFIG:Release>:-O1>)
  set_source_files_properties("${quarn_unit_dir}/fixed_cost.cpp" PROPERTIES
                              COMPILE_OPTIONS $<$<CONFIG:Release>:-Og>)
endif()
