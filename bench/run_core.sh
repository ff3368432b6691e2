#!/usr/bin/env bash
# Builds and runs the core benchmarks (Release), then writes a table of the
# entry attributes' per-call time against function size and a PNG plot of
# it, the macros beside the floor of copying the same input.
#
# usage: bench/run_core.sh [-o DIR] [-- BENCHMARK_ARGS...]
#   results in DIR (default target/bench-core): results.json, results.md,
#   per_call.png
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
out="$repo/target/bench-core"
while getopts "o:" option; do
  case "$option" in
    o) out=$OPTARG ;;
    *) sed -n '2,8p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ "${1:-}" == "--" ]] && shift

mkdir -p "$out"
out=$(cd "$out" && pwd)
build="$repo/build/bench-release"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target expand_benchmark >/dev/null

# Repetitions give a median per benchmark that load on the machine moves
# less than a single run.
"$build/expand_benchmark" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
  --benchmark_out="$out/results.json" --benchmark_out_format=json "$@" \
  >/dev/null

python3 "$here/core_report.py" "$out/results.json" "$out" | tee "$out/results.md"

if ! command -v gnuplot >/dev/null; then
  apt-get install -y -qq gnuplot-nox >/dev/null
fi
gnuplot <<GNUPLOT
set terminal pngcairo size 900,600 noenhanced font ",11"
set output "$out/per_call.png"
set title "Per-call time of the entry attributes against function size"
set xlabel "statements in the function"
set ylabel "time per call (µs)"
set logscale xy
set grid
set key top left
plot "$out/per_call.dat" using 1:2 with linespoints title "Call/test: quarn_expand, flat input", \
     "" using 1:3 with linespoints title "Call/main: quarn_expand, flat input", \
     "" using 1:4 with linespoints title "Floor: copy through the buffer, flat", \
     "" using 1:5 with linespoints title "Call/test: nested groups as handles", \
     "" using 1:6 with linespoints title "Floor: copy, nested groups as handles", \
     "" using 1:7 with linespoints dashtype 2 title "Core/test: expand on a token stream"
GNUPLOT
echo "plot: $out/per_call.png"
