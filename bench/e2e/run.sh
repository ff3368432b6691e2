#!/usr/bin/env bash
# End-to-end cost of the macros in `cargo check`.
#
# Generates a workspace with 2,000 `async fn`s of 1 to 30 statements in six
# variants (see generate.py), builds everything once, then checks each
# variant again after touching its source, round-robin, REPEAT times. Only
# the touched crate is checked in a measured run: the proc-macro crates, the
# C++ core and the small runtime are built before the first measurement.
#
# Per run it records wall and CPU seconds, instructions (perf stat,
# instructions:u, cargo and rustc together) and the peak resident memory of
# the largest process (rustc). The summary gives medians and each macro's
# overhead over its hand-written twin.
#
# usage: bench/e2e/run.sh [-r REPEAT] [-o DIR] [-v VARIANTS]
#   -r  repetitions (default 5)
#   -o  where the workspace and results go (default target/bench-e2e)
#   -v  comma-separated variants (default plain,identity,deep_copy,quarn_macro,quarn_hand,least)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
repeat=5
out="$repo/target/bench-e2e"
variants="plain,identity,deep_copy,quarn_macro,quarn_hand,least"
while getopts "r:o:v:" option; do
  case "$option" in
    r) repeat=$OPTARG ;;
    o) out=$OPTARG ;;
    v) variants=$OPTARG ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
done
IFS=, read -r -a variant_list <<<"$variants"

# GNU time reports peak memory; perf counts instructions.
if [[ ! -x /usr/bin/time ]]; then
  apt-get install -y -qq time >/dev/null
fi
if ! command -v perf >/dev/null; then
  echo "run.sh: perf is needed to count instructions (apt-get install linux-perf)" >&2
  exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
python3 "$here/generate.py" "$out" --repo "$repo"

cd "$out"
echo "building the macros and every variant once..."
members=()
for variant in "${variant_list[@]}"; do members+=(-p "$variant"); done
cargo check --offline --quiet --tests "${members[@]}"

samples="$out/samples.tsv"
printf 'variant\trun\twall_s\tcpu_s\tinstructions\tmax_rss_kb\n' >"$samples"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for run in $(seq 1 "$repeat"); do
  for variant in "${variant_list[@]}"; do
    touch "$variant/src/lib.rs"
    perf stat -x, -e instructions:u -o "$scratch/perf" \
      /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" \
      cargo check --offline --quiet --tests -p "$variant"
    read -r wall user system rss <"$scratch/time"
    instructions=$(awk -F, '$3 ~ /^instructions/ { print $1 }' "$scratch/perf")
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$variant" "$run" "$wall" "$cpu" \
      "$instructions" "$rss" >>"$samples"
    printf '  run %s %-10s %6ss wall %6ss cpu %6.2fG instructions %7s KiB\n' \
      "$run" "$variant" "$wall" "$cpu" \
      "$(awk -v i="$instructions" 'BEGIN { print i / 1e9 }')" "$rss"
  done
done

python3 "$here/summarize.py" "$samples" | tee "$out/results.md"
