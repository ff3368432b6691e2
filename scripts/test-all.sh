#!/usr/bin/env bash
# Runs every test suite of the project, stopping at the first failure:
#   1-3. the C++ core's unit tests (CMake + GoogleTest), in build/ci
#   4.   the Rust workspace: bridge, runtime crate, run-pass tests and the
#        compile-fail suite (ui/), all through `cargo test --workspace`
#   5.   the docs, with every feature of quarn and with none, and clippy
#        over every target, all with warnings as errors
#   6.   the entry attributes with the runtime built with `rt` only
#        (e2e-rt/, a workspace of its own so that features do not unify)
#   7.   the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer
#   8.   the concurrency tests under ThreadSanitizer
#   9.   every fuzz target for a bounded time (QUARN_FUZZ_SECONDS each, 60
#        by default)
# Prints a summary of the steps and their times at the end.
set -Eeuo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build_dir="build/ci"
jobs="$(nproc 2>/dev/null || echo 4)"
generator=()
if [[ ! -f "$build_dir/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi

summary=()
current=""
trap 'echo; echo "FAILED: ${current}"; exit 1' ERR

step() {
  current="$1"
  shift
  echo
  echo "==> ${current}"
  local start=$SECONDS
  "$@"
  summary+=("ok  $(printf '%4d' $((SECONDS - start))) s  ${current}")
}

step "configure the C++ core and its unit tests" \
  cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug
step "build the C++ core, unit tests and tools" \
  cmake --build "$build_dir" --parallel "$jobs"
step "C++ unit tests" \
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
step "Rust workspace tests (bridge, runtime, compile-fail suite)" \
  cargo test --workspace
# The docs reuse the build of the tests above (RUSTDOCFLAGS reaches only
# rustdoc); quarn's items differ by feature, so both ends are built.
step "docs with every feature, no warnings" \
  env RUSTDOCFLAGS="-D warnings" cargo doc --workspace --no-deps --all-features
step "docs with no feature, no warnings" \
  env RUSTDOCFLAGS="-D warnings" cargo doc --workspace --no-deps
step "clippy over every target, no warnings" \
  cargo clippy --workspace --all-targets -- -D warnings
step "single-thread runtime tests (e2e-rt)" \
  env CARGO_TARGET_DIR="$root/target/e2e-rt" cargo test --manifest-path e2e-rt/Cargo.toml

# The unit tests again under ASan+UBSan, the concurrency tests under TSan
# (presets in CMakePresets.json, each in its own build directory), then
# every fuzz target for a bounded time (fuzz/run.sh; QUARN_FUZZ_SECONDS
# per target, 60 by default).
preset_generator=()
command -v ninja >/dev/null 2>&1 || preset_generator=(-G "Unix Makefiles")
sanitized_tests() {
  local preset="$1" dir="build/ci-$1"
  shift
  cmake --preset "$preset" -B "$dir" "${preset_generator[@]}" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" "$@"
}
step "C++ unit tests under AddressSanitizer + UndefinedBehaviorSanitizer" \
  sanitized_tests asan-ubsan
step "concurrency tests under ThreadSanitizer" \
  sanitized_tests tsan -R Concurrency
step "fuzz targets, ${QUARN_FUZZ_SECONDS:-60} s each" \
  bash fuzz/run.sh

echo
echo "==> summary"
printf '%s\n' "${summary[@]}"
echo "all test suites passed"
