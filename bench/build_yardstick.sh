#!/usr/bin/env bash
# A user's first `cargo build` of quarn-macros beside two other proc-macro
# crates built the same way:
#
#   quarn-macros  `cargo build -p quarn-macros` of a copy of this checkout
#                 (its working tree as it is when the script starts, or with
#                 -t the tree of a commit), with whatever its build script
#                 does;
#   yardstick     bench/yardstick: the test attribute on syn (features
#                 "full"), quote and proc-macro2, built offline against the
#                 crate sources of Debian's librust-*-dev packages in
#                 /usr/share/cargo/registry (installed here if missing);
#   identity      bench/e2e/floors/identity: a proc-macro crate with no
#                 dependencies, the least any proc-macro crate costs.
#
# Each is built twice: as the root of its own checkout (`cargo build -p` in
# it, as its developers build it: Cargo compiles a local crate
# incrementally), and as a git dependency of a user's crate, as a user's
# first `cargo build` meets it (not incremental, lints capped; the crates
# from Debian's sources are dependencies in both). Each build starts from
# an empty target directory, dev profile, `nproc` jobs; the six take turns
# (round-robin) N times, and the table gives
# medians of wall seconds, CPU seconds (user + system of every process of
# the build, from /usr/bin/time) and, where perf can count them,
# instructions (instructions:u, every process of the build together).
# Where perf counts none, -c counts them by callgrind instead: after the
# timed rounds, one more build of each, all six at once, every process
# under valgrind (a few minutes; needs valgrind).
#
# usage: bench/build_yardstick.sh [-r N] [-t REV] [-o DIR] [-c]   (default 3
# rounds, the working tree; results in DIR/results.md and each run in
# DIR/samples.tsv, default target/build-yardstick)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
out="$repo/target/build-yardstick"
rounds=3
revision=
by_callgrind=0
while getopts "r:t:o:c" option; do
  case "$option" in
    r) rounds=$OPTARG ;;
    c) by_callgrind=1 ;;
    t) revision=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,32p' "$0" >&2; exit 2 ;;
  esac
done
started=$SECONDS

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  else
    sudo -n "$@"
  fi
}

# install_packages NAME...: from Debian, non-interactively; refreshes the
# package lists only if the install fails without them.
install_packages() {
  echo "installing $*" >&2
  local install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq
    --no-install-recommends "$@")
  as_root "${install[@]}" >/dev/null ||
    { as_root apt-get update -qq && as_root "${install[@]}" >/dev/null; }
}

# The syn crate pulls in only these three (quote's proc-macro feature is a
# package of its own); none of them depends on anything else.
registry=/usr/share/cargo/registry
crates=(syn quote proc-macro2 unicode-ident)
missing=()
for crate in "${crates[@]}"; do
  compgen -G "$registry/$crate-[0-9]*/Cargo.toml" >/dev/null ||
    missing+=("librust-$crate-dev")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  install_packages "${missing[@]}" librust-quote+proc-macro-dev
fi
if [[ ! -x /usr/bin/time ]]; then
  install_packages time
fi

jobs=$(nproc)
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch="$out/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"

# A copy of the tree, so that every round builds the same files while others
# keep editing the checkout: the working tree's files as they are now
# (tracked and new, not ignored), or a commit's.
workspace="$scratch/quarn"
mkdir -p "$workspace"
if [[ -n $revision ]]; then
  git -C "$repo" archive --format=tar "$revision" | tar -xf - -C "$workspace"
  tree="commit $(git -C "$repo" rev-parse --short "$revision")"
else
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      [[ -f $file ]] && printf '%s\0' "$file"
    done | tar --null -T - -cf -) | tar -xf - -C "$workspace"
  tree="working tree at $(git -C "$repo" rev-parse --short HEAD)"
  if [[ -n $(git -C "$repo" status --porcelain -- bridge src CMakeLists.txt cmake) ]]; then
    tree="$tree, with uncommitted changes to the core or the bridge"
  fi
fi
# Which build script the figures are of, while it keeps changing.
tree="$tree; bridge/build.rs $(git hash-object "$workspace/bridge/build.rs" | cut -c1-10)"

yardstick="$scratch/yardstick"
cp -r "$here/yardstick" "$yardstick"
mkdir -p "$yardstick/.cargo"
cat >"$yardstick/.cargo/config.toml" <<EOF
# Crates resolve from Debian's crate sources only, never from a registry.
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$registry"
EOF
identity="$scratch/identity"
cp -r "$here/e2e/floors/identity" "$identity"
# Resolved once beforehand, as quarn's workspace comes with its lock file.
for dir in "$yardstick" "$identity"; do
  (cd "$dir" && cargo generate-lockfile --offline -q)
done

# The same three as git dependencies of a user's crate each: every copy is
# made a repository of one commit, which the user's crate names by a file
# URL, so fetching it reads no network.
mkdir -p "$scratch/.cargo"
cp "$yardstick/.cargo/config.toml" "$scratch/.cargo/config.toml"
# make_user NAME PACKAGE REPOSITORY: the user's crate in $scratch/user-NAME.
make_user() {
  local name=$1 package=$2 repository=$3 user="$scratch/user-$1"
  git -C "$repository" init -q
  git -C "$repository" add -A
  git -C "$repository" -c user.name=bench -c user.email=bench@localhost \
    commit -q -m "the tree measured"
  mkdir -p "$user/src"
  cat >"$user/Cargo.toml" <<TOML
[package]
name = "user-of-$name"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
$package = { git = "file://$repository" }

[workspace]
TOML
  : >"$user/src/lib.rs"
  (cd "$user" && cargo fetch -q)
}
make_user quarn-macros quarn-macros "$workspace"
make_user yardstick quarn-bench-yardstick "$yardstick"
identity_package=$(awk -F'"' '$1 ~ /^name *= */ { print $2; exit }' "$identity/Cargo.toml")
make_user identity "$identity_package" "$identity"
# version_of CRATE: the version the yardstick's lock file picked.
version_of() {
  awk -v name="$1" '$1 == "name" && $3 == "\"" name "\"" { getline; gsub(/"/, "", $3); print $3 }' \
    "$yardstick/Cargo.lock"
}

count_instructions=0
if perf stat -x, -e instructions:u -o "$scratch/perf" true 2>/dev/null &&
  awk -F, '$3 ~ /^instructions/ && $1 ~ /^[0-9]+$/ { found = 1 } END { exit !found }' \
    "$scratch/perf"; then
  count_instructions=1
fi

samples="$out/samples.tsv"
printf 'build\tround\twall_s\tcpu_s\tinstructions\n' >"$samples"

# measure NAME ROUND DIR CARGO_ARGS...: one `cargo build` in DIR with an
# empty target directory; appends a line to samples.tsv.
measure() {
  local name=$1 round=$2 dir=$3
  shift 3
  local target="$scratch/target-$name"
  rm -rf "$target"
  local command=(/usr/bin/time -f '%e %U %S' -o "$scratch/time"
    env CARGO_TARGET_DIR="$target" cargo build --offline -j "$jobs" "$@")
  if [[ $count_instructions -eq 1 ]]; then
    command=(perf stat -x, -e instructions:u -o "$scratch/perf" "${command[@]}")
  fi
  (cd "$dir" && "${command[@]}") >"$scratch/log" 2>&1 ||
    { cat "$scratch/log" >&2; echo "the $name build failed" >&2; return 1; }
  local wall user system instructions=n/a
  read -r wall user system <"$scratch/time"
  if [[ $count_instructions -eq 1 ]]; then
    instructions=$(awk -F, '$3 ~ /^instructions/ { print $1 }' "$scratch/perf")
  fi
  awk -v OFS='\t' -v n="$name" -v r="$round" -v w="$wall" -v u="$user" \
    -v s="$system" -v i="$instructions" 'BEGIN { print n, r, w, u + s, i }' >>"$samples"
  echo "round $round: $name ${wall}s wall" >&2
}

# count_by_callgrind NAME DIR CARGO_ARGS...: the instructions of one more
# such build, every process of it under callgrind; appends a line to
# callgrind.tsv. Deterministic where seconds are not, and some fifty times
# slower than the build.
count_by_callgrind() {
  local name=$1 dir=$2
  shift 2
  local target="$scratch/target-$name-callgrind" profiles="$scratch/callgrind-$name"
  rm -rf "$target" "$profiles"
  mkdir -p "$profiles"
  (cd "$dir" && env CARGO_TARGET_DIR="$target" valgrind --tool=callgrind \
    --trace-children=yes -q --callgrind-out-file="$profiles/%p" \
    cargo build --offline -j "$jobs" "$@") >"$scratch/log-$name" 2>&1 ||
    { cat "$scratch/log-$name" >&2; echo "the $name build failed under callgrind" >&2; return 1; }
  awk -v n="$name" '/^summary:/ { sum += $2 } END { printf "%s\t%.0f\n", n, sum }' \
    "$profiles"/* >>"$out/callgrind.tsv"
  rm -rf "$target" "$profiles"
}

# Every build: its name, the directory it runs in, and cargo's arguments.
builds=(
  "quarn-macros|$workspace|-p quarn-macros"
  "yardstick|$yardstick|"
  "identity|$identity|"
  "quarn-macros-dependency|$scratch/user-quarn-macros|-p quarn-macros"
  "yardstick-dependency|$scratch/user-yardstick|-p quarn-bench-yardstick"
  "identity-dependency|$scratch/user-identity|-p $identity_package"
)

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq "$rounds"); do
  for build in "${builds[@]}"; do
    IFS='|' read -r name dir arguments <<<"$build"
    # shellcheck disable=SC2086
    measure "$name" "$round" "$dir" $arguments
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
rm -f "$out/callgrind.tsv"
if [[ $by_callgrind -eq 1 && $count_instructions -eq 0 ]]; then
  # After the timed rounds, all at once: they are not timed.
  for build in "${builds[@]}"; do
    IFS='|' read -r name dir arguments <<<"$build"
    # shellcheck disable=SC2086
    count_by_callgrind "$name" "$dir" $arguments &
  done
  wait
fi

results="$out/results.md"
versions="syn $(version_of syn) (features \"full\"), quote $(version_of quote), proc-macro2 $(version_of proc-macro2), unicode-ident $(version_of unicode-ident)"
{
  echo "Machine: $jobs cores; $(rustc --version); $(${CXX:-c++} --version | head -1)."
  echo "Tree: $tree. Load average $load_before before, $load_after after."
  echo "Yardstick crates: $versions, from $registry."
  echo
  python3 - "$samples" "$rounds" "$out/callgrind.tsv" <<'EOF'
import csv, os, statistics, sys

samples, rounds, counted = sys.argv[1], sys.argv[2], sys.argv[3]
runs = {}
for row in csv.DictReader(open(samples), delimiter="\t"):
    runs.setdefault(row["build"], []).append(row)
# Instructions counted by callgrind (-c), one build each, where perf
# counts none.
by_callgrind = {}
if os.path.exists(counted):
    for line in open(counted):
        build, instructions = line.split()
        by_callgrind[build] = float(instructions)

def median(build, column):
    if column == "instructions" and build in by_callgrind:
        return by_callgrind[build]
    values = [row[column] for row in runs[build]]
    if "n/a" in values:
        return None
    return statistics.median(float(value) for value in values)

labels = {
    "quarn-macros": "quarn-macros (`cargo build -p quarn-macros`)",
    "yardstick": "yardstick: the same attribute on syn, quote, proc-macro2",
    "identity": "identity proc-macro, no dependencies (floor)",
    "quarn-macros-dependency": "quarn-macros, as a user's git dependency",
    "yardstick-dependency": "yardstick, as a user's git dependency",
    "identity-dependency": "identity, as a user's git dependency",
}
columns = [("wall_s", "wall s", 2, 1), ("cpu_s", "CPU s", 2, 1),
           ("instructions", "instructions (G)", 2, 1e9)]
print(f"Clean dev-profile builds, medians of {rounds} (round-robin):")
print()
print("| build | " + " | ".join(title for _, title, _, _ in columns) + " |")
print("|---|" + "---:|" * len(columns))
for build, label in labels.items():
    cells = []
    for column, _, digits, scale in columns:
        value = median(build, column)
        cells.append("n/a" if value is None else f"{value / scale:.{digits}f}")
    print(f"| {label} | " + " | ".join(cells) + " |")
print()

def ratio(column, suffix="", floor=False):
    ours = median("quarn-macros" + suffix, column)
    theirs = median("yardstick" + suffix, column)
    if ours is None or theirs is None:
        return "n/a"
    if floor:
        least = median("identity" + suffix, column)
        ours, theirs = ours - least, theirs - least
    return f"{ours / theirs:.2f}"

print("| quarn-macros ÷ yardstick | CPU | wall | instructions |")
print("|---|---:|---:|---:|")
for suffix, how in (("", "checkout's root"), ("-dependency", "git dependency")):
    print(f"| whole build, as a {how} | "
          + " | ".join(ratio(c, suffix) for c in ("cpu_s", "wall_s", "instructions")) + " |")
    print(f"| above the identity floor, as a {how} | "
          + " | ".join(ratio(c, suffix, floor=True) for c in ("cpu_s", "wall_s", "instructions")) + " |")
EOF
  echo
  echo "One run of the script: $((SECONDS - started)) s ($rounds rounds); each run in samples.tsv."
} >"$results"
cat "$results"
echo "results in $results"
