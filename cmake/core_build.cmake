# How the core library is compiled when it is built alone, as the
# proc-macro crate's build script builds it (no tests, no benchmarks).
#
# Every source of the core repeats about 56,000 preprocessed lines of
# standard headers and compiles the same template instances again; compiled
# in batches of eight files, that work is done once a batch, which cuts the
# instructions of a first build of the crate by about a factor of three.
# At -O2 instead of CMake's Release -O3 it costs a further fraction less,
# for a few per cent more instructions per expansion.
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
       "Compile the core in unity batches at -O2 (default: when built alone)"
       ${quarn_lean_default})

if(QUARN_LEAN_CORE_BUILD)
  set_target_properties(quarn_core PROPERTIES UNITY_BUILD ON
                                              UNITY_BUILD_BATCH_SIZE 8)
  # Comes after the configuration's flags on the command line, so it wins
  # over Release's -O3.
  target_compile_options(quarn_core PRIVATE $<$<CONFIG:Release>:-O2>)
endif()
