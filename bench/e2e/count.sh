#!/usr/bin/env bash
# The instructions of one `cargo check --tests` of each variant's crate, by
# callgrind, for machines whose perf counts none (run.sh measures the same
# checks by perf and time). After one build of everything, each variant's
# `lib.rs` is touched and the rustc commands cargo runs for it are taken
# from `cargo check -v` and run again under callgrind, every variant at
# once; the proc-macro crates load into rustc, so their calls are counted
# with it.
#
# usage: bench/e2e/count.sh [-o DIR] [-v VARIANTS]
#   -o  where the workspace and results go (default target/bench-e2e-count)
#   -v  comma-separated variants (default quarn_macro,quarn_hand,least)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
out="$repo/target/bench-e2e-count"
variants="quarn_macro,quarn_hand,least"
while getopts "o:v:" option; do
  case "$option" in
    o) out=$OPTARG ;;
    v) variants=$OPTARG ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done
IFS=, read -r -a variant_list <<<"$variants"

mkdir -p "$out"
out=$(cd "$out" && pwd)
python3 "$here/generate.py" "$out" --repo "$repo"
cd "$out"
members=()
for variant in "${variant_list[@]}"; do members+=(-p "$variant"); done
cargo check --offline --quiet --tests "${members[@]}"

for variant in "${variant_list[@]}"; do
  touch "$variant/src/lib.rs"
  cargo check --offline --tests -v -p "$variant" 2>&1 |
    sed -n 's/^ *Running `\(.*\)`$/\1/p' >"$out/$variant.commands"
  touch "$variant/src/lib.rs"
done
for variant in "${variant_list[@]}"; do
  (
    index=0
    while IFS= read -r command; do
      index=$((index + 1))
      eval "valgrind --tool=callgrind -q --callgrind-out-file=$out/$variant.$index.callgrind $command" \
        >/dev/null 2>&1
    done <"$out/$variant.commands"
  ) &
done
wait

{
  echo "| variant | instructions (callgrind) |"
  echo "|---|---:|"
  for variant in "${variant_list[@]}"; do
    total=$(cat "$out/$variant".*.callgrind | awk '/^summary:/ { sum += $2 } END { printf "%.0f", sum }')
    echo "$variant $total" >>"$out/totals"
    printf '| %s | %.3f G |\n' "$variant" "$(echo "$total / 1000000000" | bc -l)"
    rm -f "$out/$variant".*.callgrind
  done
  # Both macros' overheads are over the same hand-written expansion.
  awk '{ total[$1] = $2 }
    END {
      if (("quarn_macro" in total) && ("quarn_hand" in total) && ("least" in total)) {
        ours = total["quarn_macro"] - total["quarn_hand"]
        floor = total["least"] - total["quarn_hand"]
        printf "\nquarn-macros +%.3f G over its twin, the least-work floor +%.3f G: %.2fx the floor\n",
          ours / 1e9, floor / 1e9, ours / floor
      }
    }' "$out/totals"
  rm -f "$out/totals"
} | tee "$out/results.md"
