#!/usr/bin/env bash
# What a user's first build of quarn-macros costs, and which part of it is
# the C++ core.
#
#   1. `cargo build -p quarn-macros` with an empty target directory: wall
#      and CPU seconds and instructions (perf stat, instructions:u, every
#      process of the build together).
#   2. `cargo test -p quarn-macros --no-run` right after, in the same target
#      directory: must not build the core again.
#   3. The core alone, as build.rs builds it (the units of src/sources.txt,
#      here through CMake's QUARN_LEAN_CORE_BUILD, which compiles the same
#      units with the same flags): the static library with all cores and
#      with one. CMake's configure is timed apart: the build script does not
#      run it.
#   4. The core's translation units one by one (one job, so that times add
#      up): compile time, and the preprocessed size and header count of each.
#   5. With -f: the core built at other optimisation levels and as unity
#      builds, with two core benchmarks at each, to weigh build cost against
#      speed.
#
# usage: bench/build_cost.sh [-f] [-o DIR]   (results in DIR/results.md,
# default target/build-cost)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
out="$repo/target/build-cost"
flag_sweep=0
while getopts "fo:" option; do
  case "$option" in
    f) flag_sweep=1 ;;
    o) out=$OPTARG ;;
    *) sed -n '2,19p' "$0" >&2; exit 2 ;;
  esac
done
if [[ ! -x /usr/bin/time ]]; then
  apt-get install -y -qq time >/dev/null
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch="$out/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
results="$out/results.md"
: >"$results"
report() { printf '%s\n' "$*" | tee -a "$results"; }

# measure LABEL COMMAND...: runs the command once, appends a table row.
measure() {
  local label=$1
  shift
  perf stat -x, -e instructions:u -o "$scratch/perf" \
    /usr/bin/time -f '%e %U %S' -o "$scratch/time" "$@" \
    >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; return 1; }
  local wall user system instructions
  read -r wall user system <"$scratch/time"
  instructions=$(awk -F, '$3 ~ /^instructions/ { print $1 }' "$scratch/perf")
  report "$(awk -v l="$label" -v w="$wall" -v u="$user" -v s="$system" \
    -v i="$instructions" \
    'BEGIN { printf "| %s | %.2f | %.2f | %.2f |", l, w, u + s, i / 1e9 }')"
}

report "Machine: $(nproc) cores; $(rustc --version); $(cmake --version | head -1);" \
  "$(${CXX:-c++} --version | head -1)"
report ""
report "| step | wall s | CPU s | instructions (G) |"
report "|---|---:|---:|---:|"

target="$scratch/target"
cd "$repo"
measure "cargo build -p quarn-macros, empty target directory" \
  env CARGO_TARGET_DIR="$target" cargo build --offline -p quarn-macros
measure "cargo test -p quarn-macros --no-run, right after" \
  env CARGO_TARGET_DIR="$target" cargo test --offline -v -p quarn-macros --no-run
if grep -q 'Running `[^`]*build-script-build`' "$scratch/log"; then
  report "(cargo test ran the build script again, so the core was rebuilt)"
else
  report "(cargo test did not run the build script again)"
fi

core="$scratch/core"
jobs=$(nproc)
measure "core: cmake configure (development builds only)" \
  cmake -S "$repo" -B "$core" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCHMARKS=OFF -DQUARN_BUILD_TOOLS=OFF \
  -DQUARN_LEAN_CORE_BUILD=ON
measure "core: build quarn_core, $jobs jobs" \
  cmake --build "$core" --target quarn_core --parallel "$jobs"

measure "core: build quarn_core again, 1 job" \
  bash -c "cmake --build '$core' --target clean >/dev/null &&
    cmake --build '$core' --target quarn_core --parallel 1"

# One object per source, one job, so that the log's per-file times are not
# inflated by sharing.
core="$scratch/core-per-file"
cmake -S "$repo" -B "$core" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCHMARKS=OFF \
  -DQUARN_LEAN_CORE_BUILD=OFF >/dev/null
measure "core: one object per source (QUARN_LEAN_CORE_BUILD=OFF), 1 job" \
  cmake --build "$core" --target quarn_core --parallel 1

report ""
report "Translation units of the core (one object per source, Release flags, one job):"
report ""
report "| file | compile s | preprocessed lines | headers |"
report "|---|---:|---:|---:|"
# .ninja_log: start ms, end ms, mtime, output, hash.
# The one-job build is the last entry of each file.
awk -F'\t' '!/^#/ && $4 ~ /\.o$/ { seconds[$4] = ($2 - $1) / 1000 }
  END { for (o in seconds) print o "\t" seconds[o] }' \
  "$core/.ninja_log" | sort -t$'\t' -k2 -nr >"$scratch/times"
total_lines=0
while IFS=$'\t' read -r object seconds; do
  source=${object#CMakeFiles/quarn_core.dir/}
  source=${source%.o}
  [[ -f "$repo/$source" ]] || continue
  lines=$(${CXX:-c++} -std=c++20 -O2 -I"$repo/src" -E "$repo/$source" | wc -l)
  headers=$(${CXX:-c++} -std=c++20 -O2 -I"$repo/src" -H -fsyntax-only \
    "$repo/$source" 2>&1 | grep -c '^\.' || true)
  total_lines=$((total_lines + lines))
  report "| $source | $seconds | $lines | $headers |"
done <"$scratch/times"
report "| all | | $total_lines | |"

# What each header of the core costs every translation unit that includes
# it, directly or through other headers: its preprocessed lines on its own.
report ""
report "Headers of the core: preprocessed lines alone, and translation units including them:"
report ""
report "| header | lines alone | TUs |"
report "|---|---:|---:|"
mkdir -p "$scratch/deps"
for source in "$repo"/src/*/*.cpp; do
  name=${source#"$repo"/src/}
  ${CXX:-c++} -std=c++20 -I"$repo/src" -M "$source" 2>/dev/null |
    tr ' \\' '\n\n' | grep . >"$scratch/deps/${name//\//_}.txt" || true
done
{
  # Project headers, then the standard headers the project names itself.
  (cd "$repo/src" && ls */*.h)
  grep -ho '#include <[a-z_]*>' "$repo"/src/*/*.h "$repo"/src/*/*.cpp |
    sed 's/#include <\(.*\)>/\1/' | sort -u
} | while read -r header; do
  case "$header" in
    */*) include="\"$header\""; pattern="/src/$header\$" ;;
    *) include="<$header>"; pattern="/$header\$" ;;
  esac
  lines=$(printf '#include %s\n' "$include" |
    ${CXX:-c++} -std=c++20 -I"$repo/src" -x c++ -E - 2>/dev/null | wc -l)
  tus=$({ grep -l -- "$pattern" "$scratch"/deps/*.txt || true; } | wc -l)
  printf '| %s | %d | %d |\n' "$header" "$lines" "$tus"
done | sort -t'|' -k3 -nr | tee -a "$results"

# bench_cost DIR NAME: thousands of instructions per call of one core
# benchmark (steady under load), "n/a" if it fails.
bench_cost() {
  "$1/expand_benchmark" --benchmark_filter="^$2\$" --benchmark_format=json \
    --benchmark_min_time=0.2 2>/dev/null | python3 -c '
import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if not b.get("error_occurred")]
print("%.0f" % (runs[0]["instructions"] / 1000) if runs and "instructions" in runs[0] else "n/a")' \
    2>/dev/null || echo n/a
}

if [[ $flag_sweep -eq 1 ]]; then
  report ""
  report "The core built other ways ($jobs jobs), with two core benchmarks built"
  report "the same way (thousands of instructions per call):"
  report ""
  report "| core build | wall s | CPU s | instructions (G) | Call/test/100 | Floor/function/100 |"
  report "|---|---:|---:|---:|---:|---:|"
  # label|CMAKE_CXX_FLAGS_RELEASE|CMAKE_UNITY_BUILD|batch size|compiler
  configs=(
    "separate TUs, -O3 (CMake Release)|-O3 -DNDEBUG|OFF|0|c++"
    "separate TUs, -O2|-O2 -DNDEBUG|OFF|0|c++"
    "separate TUs, -O1|-O1 -DNDEBUG|OFF|0|c++"
    "unity, 4 files a TU, -O2|-O2 -DNDEBUG|ON|4|c++"
    "unity, 8 files a TU, -O2|-O2 -DNDEBUG|ON|8|c++"
    "unity, one TU, -O2|-O2 -DNDEBUG|ON|0|c++"
    "unity, 4 files a TU, -O1|-O1 -DNDEBUG|ON|4|c++"
    "unity, 8 files a TU, -O1|-O1 -DNDEBUG|ON|8|c++"
    "clang++, separate TUs, -O2|-O2 -DNDEBUG|OFF|0|clang++"
    "clang++, unity, 8 files a TU, -O2|-O2 -DNDEBUG|ON|8|clang++"
  )
  for config in "${configs[@]}"; do
    IFS='|' read -r label level unity batch compiler <<<"$config"
    if ! command -v "$compiler" >/dev/null; then
      continue
    fi
    dir="$scratch/sweep"
    rm -rf "$dir"
    cmake -S "$repo" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="$level" -DCMAKE_UNITY_BUILD="$unity" \
      -DCMAKE_UNITY_BUILD_BATCH_SIZE="$batch" -DCMAKE_CXX_COMPILER="$compiler" \
      -DQUARN_LEAN_CORE_BUILD=OFF -DQUARN_BUILD_TESTS=OFF \
      -DQUARN_BUILD_BENCHMARKS=ON >/dev/null
    if ! row=$(measure "$label" cmake --build "$dir" --target quarn_core \
      --parallel "$jobs"); then
      report "| $label | failed to build | | | | |"
      continue
    fi
    sed -i '$d' "$results"
    cmake --build "$dir" --target expand_benchmark >/dev/null
    report "$row $(bench_cost "$dir" Call/test/100) | $(bench_cost "$dir" Floor/function/100) |"
  done
fi
echo "results in $results"
