# How the core library is compiled.
#
# The core is written in C++17: the standard headers it uses cost less to
# compile there than in C++20, and it needs nothing of C++20. Every build
# compiles it so, which keeps it C++17; tests, tools and benchmarks stay
# C++20.
set_target_properties(quarn_core PROPERTIES CXX_STANDARD 17)

# Built alone, as the proc-macro crate's build script builds it (no tests,
# no benchmarks), the core is compiled as one translation unit at -O1.
#
# Nearly all of the compile time is code generation for the same
# std::string, std::vector, std::optional and Result instances that every
# source uses, plus about 40,000 preprocessed lines of standard headers per
# source. As one unit, that is done once: about a third of the instructions
# of batches of eight. -O1 instead of -O2 halves what is left, for about 6 %
# more instructions per expansion; -Og would save another 40 % of the build
# but costs a third more per expansion.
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
       "Compile the core as one unit at -O1 (default: when built alone)"
       ${quarn_lean_default})

if(QUARN_LEAN_CORE_BUILD)
  # Batch size 0: every source in one unit.
  set_target_properties(quarn_core PROPERTIES UNITY_BUILD ON
                                              UNITY_BUILD_BATCH_SIZE 0)
  # Comes after the configuration's flags on the command line, so it wins
  # over Release's -O3.
  target_compile_options(quarn_core PRIVATE $<$<CONFIG:Release>:-O1>)
endif()
