# How the core library is compiled.
#
# The core is written in C++17: the standard headers it uses cost less to
# compile there than in C++20, and it needs nothing of C++20. Every build
# compiles it so, which keeps it C++17; tests, tools and benchmarks stay
# C++20.
set_target_properties(quarn_core quarn_syntax_tools PROPERTIES CXX_STANDARD 17)

# Development builds keep one object per source, so that a header that does
# not include what it uses, or two files that define the same internal name,
# still show up there. QUARN_LEAN_CORE_BUILD builds the core as the
# proc-macro crate's build script does instead: the translation units of
# src/sources.txt, each with its flags (the benchmarks measure that core).
option(QUARN_LEAN_CORE_BUILD
       "Compile the core as the build script does: the units of src/sources.txt"
       OFF)

if(QUARN_LEAN_CORE_BUILD)
  set(quarn_unit_dir "${CMAKE_CURRENT_BINARY_DIR}/core_units")
  set(quarn_unit_files "")
  foreach(unit IN LISTS QUARN_CORE_UNITS)
    set(content "")
    foreach(source IN LISTS QUARN_CORE_UNIT_${unit})
      string(APPEND content "#include \"${source}\"\n")
    endforeach()
    # Written only when their contents change, so a configure run alone
    # rebuilds nothing.
    file(CONFIGURE OUTPUT "${quarn_unit_dir}/${unit}.cpp"
         CONTENT "${content}" @ONLY)
    # The unit's flags come after the configuration's, so they win over
    # Release's -O3.
    set_source_files_properties("${quarn_unit_dir}/${unit}.cpp" PROPERTIES
                                COMPILE_OPTIONS "${QUARN_CORE_FLAGS_${unit}}")
    list(APPEND quarn_unit_files "${quarn_unit_dir}/${unit}.cpp")
  endforeach()
  set_property(TARGET quarn_core PROPERTY SOURCES ${quarn_unit_files})
endif()
