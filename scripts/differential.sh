#!/usr/bin/env bash
# Compares what the macros answer at a base revision and in the working
# tree, call by call, over the same Rust sources (see
# tools/record_expansions.cpp for the calls and the record format).
#
#   scripts/differential.sh [options] [BASE_REV]
#
#   BASE_REV              the revision to compare against (default HEAD)
#   --sources DIR...      the Rust sources to run over, up to the next
#                         option (default: the crate sources under
#                         /usr/share/cargo/registry and the repository's
#                         own .rs files)
#   --ignore-brace-spans  accept a host brace group whose delimiters now
#                         take the group's own span, where nothing else in
#                         the record changed
#   --accept-host-groups  accept a group of a cleaned pattern that now goes
#                         back as the host's own (by handle) where the base
#                         spelled it out with the same delimiter, spans and
#                         contents (the working tree's recorder writes it
#                         spelled out from the input); reports how many.
#                         Only for a base whose core still rebuilt those
#                         groups: against a base that already passes them
#                         back, leave it out (it would spell out one side
#                         only)
#   --lean-core           build the core on both sides as the proc-macro
#                         crate's build script does (the units of
#                         src/sources.txt with their flags) instead of one
#                         Release object per source, for a change of the
#                         units' make-up or flags
#   --show N              print the first N differences (default 5)
#   --jobs N              processes per side (default: the number of CPUs)
#
# BASE_REV is checked out in a git worktree under build/differential and
# built there; the worktree is removed afterwards. When the revision has no
# tools/record_expansions.cpp (or no fake bridge beside the boundary tests),
# the working tree's copy (with tools/source_walk.*, the walk it shares
# with validate_syntax) is built against the revision's core instead, and
# the target is added to that checkout's CMakeLists.txt, linked with the
# library that holds the lexer there. Both sides record into
# build/differential/out; the comparison is made by the working tree's
# build. Exit status: 0 when every call agrees, 1 when any differs, 2 for
# a usage or build error.
set -euo pipefail

root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
work_dir="$root/build/differential"
base_rev=HEAD
sources=()
compare_flags=()
work_record_flags=()
show=5
jobs=$(nproc)
lean_core=OFF

while [[ $# -gt 0 ]]; do
  case "$1" in
    --sources)
      shift
      while [[ $# -gt 0 && "$1" != --* ]]; do
        sources+=("$(realpath "$1")")
        shift
      done
      ;;
    --ignore-brace-spans) compare_flags+=(--ignore-brace-spans); shift ;;
    --accept-host-groups)
      compare_flags+=(--accept-host-groups)
      work_record_flags+=(--accept-host-groups)
      shift
      ;;
    --lean-core) lean_core=ON; shift ;;
    --show) show=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    --*) echo "differential.sh: unknown option $1" >&2; exit 2 ;;
    *) base_rev=$1; shift ;;
  esac
done

base_commit=$(git -C "$root" rev-parse --verify "$base_rev^{commit}") || {
  echo "differential.sh: no revision $base_rev" >&2
  exit 2
}

base_src="$work_dir/base-src"
# The build directories stay between runs, so a second run builds less.
git -C "$root" worktree remove --force "$base_src" 2>/dev/null || true
rm -rf "$base_src" "$work_dir/out" "$work_dir/sources"
git -C "$root" worktree prune
mkdir -p "$work_dir/out"
cleanup() {
  git -C "$root" worktree remove --force "$base_src" 2>/dev/null || true
  rm -rf "$base_src"
}
trap cleanup EXIT

started=$SECONDS

# The repository's own sources are copied first: others may edit the
# working tree while the two sides run.
if [[ ${#sources[@]} -eq 0 ]]; then
  [[ -d /usr/share/cargo/registry ]] && sources+=(/usr/share/cargo/registry)
  own="$work_dir/sources/repository"
  mkdir -p "$own"
  (cd "$root" && find . -path ./build -prune -o -path ./target -prune \
      -o -name '*.rs' -type f -print0 | xargs -0 cp --parents -t "$own")
  sources+=("$own")
fi

git -C "$root" worktree add --detach --quiet "$base_src" "$base_commit"

if [[ ! -f "$base_src/tools/record_expansions.cpp" ]]; then
  cp "$root/tools/record_expansions.cpp" "$root/tools/source_walk.h" \
    "$root/tools/source_walk.cpp" "$base_src/tools/"
  if [[ ! -f "$base_src/tests/boundary/fake_bridge.h" ]]; then
    mkdir -p "$base_src/tests/boundary"
    cp "$root/tests/boundary/fake_bridge.h" "$base_src/tests/boundary/"
  fi
fi
if ! grep -q 'add_executable(record_expansions' "$base_src/CMakeLists.txt"; then
  cat >> "$base_src/CMakeLists.txt" <<'EOF'

add_executable(record_expansions tools/record_expansions.cpp
               tools/source_walk.cpp)
target_include_directories(record_expansions PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
if(TARGET quarn_syntax_tools)
  target_link_libraries(record_expansions PRIVATE quarn_syntax_tools)
else()
  target_link_libraries(record_expansions PRIVATE quarn_core)
endif()
EOF
fi

build() {  # build <source dir> <build dir>
  # The option is set either way: the build directories stay between runs.
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release \
    -DQUARN_LEAN_CORE_BUILD="$lean_core" >"$2.log" 2>&1 &&
    cmake --build "$2" --target record_expansions -j "$jobs" >>"$2.log" 2>&1 || {
      echo "differential.sh: building record_expansions in $1 failed; see $2.log" >&2
      tail -20 "$2.log" >&2
      exit 2
    }
}
build "$base_src" "$work_dir/base" &
base_build=$!
build "$root" "$work_dir/work"
wait "$base_build"

record() {  # record <side> [flags]: every shard in parallel, then one file in order
  local side=$1 tool="$work_dir/$1/record_expansions" k pids=()
  shift
  for ((k = 0; k < jobs; k++)); do
    "$tool" "$@" --shard "$k/$jobs" "${sources[@]}" >"$work_dir/out/$side.$k" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  for ((k = 0; k < jobs; k++)); do cat "$work_dir/out/$side.$k"; done \
    >"$work_dir/out/$side.txt"
  rm -f "$work_dir/out/$side".[0-9]*
}
record base
record work "${work_record_flags[@]}"

echo "base $base_rev ($(git -C "$root" rev-parse --short "$base_commit")) against the working tree"
echo "sources: ${sources[*]}"
status=0
"$work_dir/work/record_expansions" --compare "$work_dir/out/base.txt" \
  "$work_dir/out/work.txt" --show "$show" "${compare_flags[@]}" || status=$?
echo "recordings in $work_dir/out; $((SECONDS - started)) s"
exit "$status"
