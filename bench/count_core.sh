#!/usr/bin/env bash
# Counts what the core costs to build and to call, by instructions rather
# than seconds, for machines whose perf counts none: callgrind over the
# compile of the core's units (as bridge/build.rs writes them: the units of
# src/sources.txt, each a file of #includes, `-std=c++17 -fPIC -DNDEBUG` and
# the unit's flags) and over the per-call benchmarks (instructions inside
# quarn_expand divided by its calls, the core built as those same units
# with their flags, QUARN_LEAN_CORE_BUILD), and the functions the units define at
# -O0 (every inline function and template instance is emitted there, so the
# count is the code the compiler generates for), with how many of them are
# template instances. With -r, also the units' compile in CPU seconds, the
# measure where perf counts no instructions: each unit compiled on its own,
# one compile at a time, the trees in turn, medians of the rounds.
#
#   bench/count_core.sh [-t REV]... [-b FILTER] [-j JOBS] [-r ROUNDS]
#
#   -t REV     also count the core at REV (checked out under
#              build/count-core/REV), side by side in the same run
#   -b FILTER  the benchmarks to count (a regex of Google Benchmark names;
#              default ^Call/test/100$|^Call/test/1$|^Call/clean_pattern/16$)
#   -j JOBS    units compiled at once (default: the number of CPUs)
#   -r ROUNDS  also time the units' compile in CPU seconds (user + system,
#              from /usr/bin/time), ROUNDS rounds
#
# Needs valgrind, cmake, ninja or make, and Google Benchmark for the calls.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
revisions=()
filter='^Call/test/100$|^Call/test/1$|^Call/clean_pattern/16$'
jobs=$(nproc)
rounds=0
while getopts "t:b:j:r:" option; do
  case "$option" in
    t) revisions+=("$OPTARG") ;;
    b) filter=$OPTARG ;;
    j) jobs=$OPTARG ;;
    r) rounds=$OPTARG ;;
    *) sed -n '2,25p' "$0" >&2; exit 2 ;;
  esac
done
if ((rounds > 0)) && [[ ! -x /usr/bin/time ]]; then
  echo "-r needs /usr/bin/time (Debian: apt-get install time)" >&2
  exit 2
fi
work="$repo/build/count-core"
mkdir -p "$work"
cxx=${CXX:-c++}
# A unit's flags after `gcc:` are g++'s own (src/sources.txt).
cxx_is_gcc=false
if $cxx --version 2>/dev/null | grep -q "Free Software Foundation"; then
  cxx_is_gcc=true
fi

# The units of a sources.txt as "name<TAB>flags<TAB>source..." lines.
units_of() {
  awk '
    /^\[tools\]/ { if (unit != "") print line; unit = ""; next }
    /^\[/ { if (unit != "") print line; gsub(/[\[\]]/, ""); unit = $1;
            $1 = ""; line = unit "\t" substr($0, 2) "\t"; next }
    unit != "" && /\.cpp$/ { line = line " " $1 }
    END { if (unit != "") print line }' "$1"
}

# compile_unit SRC_DIR FLAGS UNIT OBJECT [COMMAND...]: compiles a unit as
# bridge/build.rs does, under COMMAND (a profiler or a timer) if given.
compile_unit() {
  local src=$1 flags=$2 unit=$3 object=$4
  shift 4
  if [[ $flags == *gcc:* ]]; then
    if $cxx_is_gcc; then flags=${flags/gcc: /}; else flags=${flags%%gcc:*}; fi
  fi
  # shellcheck disable=SC2086
  "$@" "$cxx" -std=c++17 -fPIC -DNDEBUG -I "$src" $flags -c "$unit" -o "$object"
}

# count_tree LABEL SRC_DIR: prints one line per unit and a total.
count_tree() {
  local label=$1 src=$2 dir="$work/$1"
  mkdir -p "$dir"
  local total_ir=0 total_functions=0 total_templates=0
  local list="$src/sources.txt"
  : >"$work/timed-units.$label"
  if [[ ! -f "$list" ]]; then
    # Before the list existed, CMake's lean build wrote the same two units
    # (per_token at -O1, fixed_cost at -Og) from its own list.
    cmake -S "$src/.." -B "$dir/cmake" -DQUARN_BUILD_TESTS=OFF >/dev/null
    list="$dir/sources.txt"
    {
      for name in per_token fixed_cost; do
        [[ $name == per_token ]] && echo "[per_token -O1]" || echo "[fixed_cost -Og]"
        sed -n 's|^#include "\(.*\)"$|\1|p' "$dir/cmake/core_units/$name.cpp"
      done
    } >"$list"
  fi
  # The units compile under callgrind side by side, each in its own
  # process, at most $jobs at once: a list gone wrong (thousands of units)
  # must not start thousands of compilers.
  local units=()
  # Profiles left by an interrupted run would be summed with this one's.
  rm -f "$dir"/compile.*
  while IFS=$'\t' read -r name flags sources; do
    while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
    local unit="$dir/$name.cpp"
    : >"$unit"
    for source in $sources; do echo "#include \"$source\"" >>"$unit"; done
    compile_unit "$src" "$flags" "$unit" "$dir/$name.o" \
      valgrind --tool=callgrind --trace-children=yes \
      --callgrind-out-file="$dir/compile.$name.%p" -q &
    units+=("$name"$'\t'"$flags")
    echo "$src"$'\t'"$name"$'\t'"$flags" >>"$work/timed-units.$label"
  done < <(units_of "$list")
  wait
  for entry in "${units[@]}"; do
    local name=${entry%%$'\t'*} flags=${entry#*$'\t'}
    local unit="$dir/$name.cpp" ir
    ir=$(cat "$dir"/compile."$name".* | awk '/^summary:/ { sum += $2 } END { printf "%.0f\n", sum }')
    rm -f "$dir"/compile."$name".*
    compile_unit "$src" -O0 "$unit" "$dir/$name.O0.o"
    local functions templates
    functions=$(nm -C "$dir/$name.O0.o" | grep -c ' [TtWw] ' || true)
    templates=$(nm -C "$dir/$name.O0.o" | grep ' [TtWw] ' | grep -c '<' || true)
    printf '| %s | %s | %s | %.3f G | %d | %d |\n' "$label" "$name" "$flags" \
      "$(echo "$ir / 1000000000" | bc -l)" "$functions" "$templates"
    total_ir=$((total_ir + ir))
    total_functions=$((total_functions + functions))
    total_templates=$((total_templates + templates))
  done
  printf '| %s | all | | **%.3f G** | **%d** | **%d** |\n' "$label" \
    "$(echo "$total_ir / 1000000000" | bc -l)" "$total_functions" "$total_templates"
}

# The inclusive instructions of quarn_expand per call, from the call edges
# of a callgrind profile (names are given once, then by number): after
# each `cfn=` naming it, a `calls=N ...` line
# and the line of the N calls' inclusive cost.
per_call() {
  python3 - "$1" <<'PY'
import re, sys
names, calls, cost = {}, 0, 0
lines = open(sys.argv[1]).read().splitlines()
target = False
for i, line in enumerate(lines):
    m = re.match(r"(c?)fn=\((\d+)\)(?: (.*))?", line)
    if m:
        if m.group(3):
            names[m.group(2)] = m.group(3)
        target = m.group(1) == "c" and names.get(m.group(2)) == "quarn_expand"
    elif line.startswith("calls=") and target:
        calls += int(line.split()[0][6:])
        cost += int(lines[i + 1].split()[1])
        target = False
print(cost // calls if calls else "no call of quarn_expand")
PY
}

# count_calls LABEL ROOT: instructions inside quarn_expand per call.
count_calls() {
  local label=$1 root=$2 build="$work/$1/bench"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARN_LEAN_CORE_BUILD=ON \
    -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target expand_benchmark >/dev/null
  local names
  names=$("$build/expand_benchmark" --benchmark_list_tests | grep -E "$filter" || true)
  for name in $names; do
    local out="$work/$1/call.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" -q \
      "$build/expand_benchmark" --benchmark_filter="^${name}\$" \
      --benchmark_min_time=0.5 >/dev/null 2>&1
    printf '| %s | %s | %s |\n' "$label" "$name" "$(per_call "$out")"
  done
}

# time_units ROUNDS: the CPU seconds of each tree's units (as count_tree
# wrote them), compiled one at a time so that no compile slows another, the
# trees in turn within each round; prints each tree's median per unit and
# of the units' sum, and the first tree against each other as the median of
# the rounds' ratios, which a machine that speeds up or slows down between
# rounds leaves alone.
time_units() {
  local samples="$work/cpu-samples"
  : >"$samples"
  local count=${#trees[@]}
  for ((round = 1; round <= $1; ++round)); do
    # Each round starts at the next tree, so that no tree always compiles
    # first, or always after the largest.
    for ((turn = 0; turn < count; ++turn)); do
      local entry=${trees[(round + turn) % count]}
      local label=${entry%%:*}
      while IFS=$'\t' read -r src name flags; do
        compile_unit "$src" "$flags" "$work/$label/$name.cpp" \
          "$work/$label/$name.timed.o" /usr/bin/time -f '%U %S' -o "$work/time"
        read -r user system <"$work/time"
        echo "$label $round $name $user $system" >>"$samples"
      done <"$work/timed-units.$label"
    done
  done
  local labels=()
  for entry in "${trees[@]}"; do labels+=("${entry%%:*}"); done
  python3 - "$samples" "${labels[@]}" <<'PY'
import collections, statistics, sys
per_unit, per_round = collections.defaultdict(list), collections.defaultdict(float)
order = sys.argv[2:]
for line in open(sys.argv[1]):
    label, round_, name, user, system = line.split()
    seconds = float(user) + float(system)
    per_unit[label, name].append(seconds)
    per_round[label, round_] += seconds
for label in order:
    for (tree, name), values in per_unit.items():
        if tree == label:
            print(f"| {label} | {name} | {statistics.median(values):.2f} s |")
    sums = [v for (tree, _), v in per_round.items() if tree == label]
    print(f"| {label} | all | **{statistics.median(sums):.2f} s** |")
first = order[0]
rounds = sorted({round_ for (_, round_) in per_round})
for label in order[1:]:
    ratios = [per_round[first, r] / per_round[label, r] for r in rounds]
    print(f"\n{first} against {label}: {statistics.median(ratios):.3f}x "
          f"(median of the rounds' ratios, {min(ratios):.3f}x to "
          f"{max(ratios):.3f}x)")
PY
}

trees=("working-tree:$repo")
for revision in "${revisions[@]}"; do
  checkout="$work/rev-$revision"
  if [[ ! -d "$checkout" ]]; then
    git -C "$repo" worktree add --detach "$checkout" "$revision" >/dev/null 2>&1
  fi
  trees+=("$revision:$checkout")
done

# each_tree COMMAND SUFFIX: COMMAND LABEL ROOT_DIR/SUFFIX for every tree.
each_tree() {
  for entry in "${trees[@]}"; do
    label=${entry%%:*}
    "$1" "$label" "${entry#*:}$2"
  done
}

echo "| tree | unit | flags | compile (callgrind) | functions at -O0 | of them templates |"
echo "|---|---|---|---:|---:|---:|"
each_tree count_tree /src
if ((rounds > 0)); then
  echo
  echo "| tree | unit | compile, CPU s (median of $rounds) |"
  echo "|---|---|---:|"
  time_units "$rounds"
fi
echo
echo "| tree | benchmark | instructions per call (callgrind) |"
echo "|---|---|---:|"
each_tree count_calls ""
for revision in "${revisions[@]}"; do
  git -C "$repo" worktree remove --force "$work/rev-$revision" >/dev/null 2>&1 || true
done
