#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset: clang, libFuzzer, ASan+UBSan)
# and runs each for a bounded time, several at once, starting from a copy of
# its seed corpus. Prints executions and CPU time per target; fails if any
# target reports a crash, a leak, a sanitizer finding or a timeout (the
# input that did is kept under the run directory's artifacts/).
#
#   fuzz/run.sh [seconds per target]       default 60, or QUARN_FUZZ_SECONDS
#   QUARN_FUZZ_JOBS=N                      targets at once (default: cores/2)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-${QUARN_FUZZ_SECONDS:-60}}"
cores="$(nproc 2>/dev/null || echo 2)"
jobs="${QUARN_FUZZ_JOBS:-$(( cores > 3 ? cores / 2 : 1 ))}"
build_dir="build/fuzz"
runs="$build_dir/runs"

generator=()
command -v ninja >/dev/null 2>&1 || generator=(-G "Unix Makefiles")
cmake --preset fuzz -B "$build_dir" "${generator[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$cores" >/dev/null

targets=()
for source in fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

run_one() {
  local target="$1" seconds="$2" build_dir="$3" runs="$4"
  local dir="$runs/$target"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp fuzz/corpus/"$target"/* "$dir/corpus/"
  local status=0
  local dict=()
  case "$target" in
    fuzz_abi | fuzz_token_trees) ;;
    *) dict=(-dict=fuzz/rust.dict) ;;
  esac
  # `times` reports the CPU time of the fuzzer, the subshell's only child.
  (
    "$build_dir/$target" -max_total_time="$seconds" -timeout=25 \
      -rss_limit_mb=4096 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log" 2>&1
    echo "status $?" >>"$dir/log"
    times >"$dir/times"
  ) || status=$?
  return "$status"
}
export -f run_one

printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build_dir" "$runs" || true

failed=0
printf '%-40s %12s %10s %s\n' target executions "cpu (s)" result
for target in "${targets[@]}"; do
  dir="$runs/$target"
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)"
  status="$(sed -n 's/^status //p' "$dir/log" | tail -n 1)"
  # The second line of `times`, "0m59.1s 0m0.8s", is the user and system
  # time of the subshell's children: the fuzzer.
  cpu="$(awk 'NR == 2 { s = 0;
                for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] }
                printf "%.1f", s }' "$dir/times" 2>/dev/null || echo "?")"
  result="ok"
  if [[ "$status" != 0 ]] || ls "$dir/artifacts/"* >/dev/null 2>&1; then
    result="FAILED (see $dir/log)"
    failed=1
  fi
  printf '%-40s %12s %10s %s\n' "$target" "${executions:-?}" "$cpu" "$result"
done
if (( failed )); then
  for target in "${targets[@]}"; do
    dir="$runs/$target"
    if ls "$dir/artifacts/"* >/dev/null 2>&1; then
      echo
      echo "==> $target"
      grep -E -A20 'quarn fuzz|ERROR|SUMMARY' "$dir/log" | head -n 40
    fi
  done
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, ${seconds} s each, no finding"
