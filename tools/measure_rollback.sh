#!/bin/bash
# measure_rollback.sh <this release's build> <earlier release's build>...
#
# What each earlier release answers on an index after this release wrote
# or merged it, and what this release answers on theirs: the rows of
# docs/upgrading.md. Each build is a build folder of this project at a
# release's commit, with its libraries and examples (cmake --build <build>
# --target qorsvc vqxtext vqxthes simpleindex simplesearch); make one with
#   git worktree add --detach <tree> <commit> && cmake -S <tree> -B <tree>/build -G Ninja &&
#   cmake --build <tree>/build --target qorsvc vqxtext vqxthes simpleindex simplesearch
# tools/rollback_probe.c is built against each (oif_build), and every call
# sequence starts from a copy of the index it names, so each answer is the
# first call's of that release on that state. Prints, a line each:
#   <release> | <state of the index> | <call sequence> | <answer>
# an answer being the probe's line (0, or the failing call, its return
# code, reason, the engine's return and error code and the context) or
# the program's exit code and first line on standard error. A later
# reading than this release records is made by hand: this release's index
# with its record (CharacterReading and byte 12 of each key file) set to
# one more ("recorded N+1 by hand").
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$tools/one_index_fixture.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/measure_rollback.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# probe_of <build>: builds the probe against it; prints its path.
probe_of() {
  local dir; dir=$(mktemp -d "$scratch/probe.XXXXXX")
  oif_build "$1" "$tools/rollback_probe.c" "$dir" "$dir/probe" >&2
  echo "$dir/probe"
}
declare -A probes names
for build in "$@"; do
  build=$(cd "$build" && pwd)
  probes[$build]=$(probe_of "$build")
  names[$build]=$(git -C "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' \
                            "$build/CMakeCache.txt")" log -1 --format=%h)
done
this=$(cd "$1" && pwd); shift

# docs [<count>]: a new folder of new files (1); prints its path.
docs() {
  local d i; d=$(mktemp -d "$scratch/docs.XXXXXX")
  for ((i = 0; i < ${1:-1}; ++i)); do
    printf 'alpha %s word%s%s\nbeta 2326\n10.0.0.7 gamma\n' "${d##*.}$i" \
      "${d##*.}" "$i" > "$d/f$i.txt"
  done
  echo "$d"
}
# simpleindex <build> <index folder> [<count>]: a run over a new folder
# of <count> files (1).
simpleindex() {
  local rc=0 d; d=$(docs "${3:-1}"); last_docs=$d
  "$1/examples/simpleindex" "$2" "$d" > "$scratch/out" 2>&1 || rc=$?
  echo "simpleindex exit $rc$(tr '\r' '\n' < "$scratch/out" |
    grep -v '^documents\|indexed, \|^$' | head -1 | cut -c1-300 | sed 's/^/: /')"
}
# calls <build> <index folder> <what> [later]: the probe's update, merge
# and search, a simpleindex run and a simplesearch, each from a copy of
# the folder;
# then (but for a later reading) this release's search and update.
calls() {
  local build=$1 state=$2 what=$3 copy=$scratch/copy c
  for c in "update doc alpha" merge "search alpha" run find; do
    rm -rf "$copy"; cp -a "$state" "$copy"
    if [ "$c" = run ]; then
      echo "${names[$build]} | $what | simpleindex (a new file) | $(simpleindex "$build" "$copy")"
    elif [ "$c" = find ]; then
      local rc=0
      "$build/examples/simplesearch" "$copy" alpha > "$scratch/out" 2>&1 || rc=$?
      echo "${names[$build]} | $what | simplesearch alpha | simplesearch exit $rc: $(grep -v '^ ' "$scratch/out" | head -1 | cut -c1-300)"
    else
      # shellcheck disable=SC2086
      echo "${names[$build]} | $what | $c | $("${probes[$build]}" "$copy" $c | cut -c1-400 || true)"
    fi
    # Sound: this release still searches and updates it.
    if [ "$build" != "$this" ] && [ -z "${4:-}" ]; then
      local s u
      s=$("${probes[$this]}" "$copy" search alpha || true)
      u=$("${probes[$this]}" "$copy" update after alpha || true)
      echo "  then ${names[$this]}: $s; $u"
    fi
  done
}

for build in "$@"; do
  build=$(cd "$build" && pwd)
  r=${names[$build]}
  # Two runs of its simpleindex, as an index in use has had.
  made=$scratch/made.$r
  mkdir "$made"
  simpleindex "$build" "$made" 30 > /dev/null; first_docs=$last_docs
  simpleindex "$build" "$made" 5 > /dev/null
  echo "$r | made by $r: $(grep -h CharacterReading "$made/index.ini" || echo 'no record')"
  calls "$this" "$made" "made by $r"
  # This release's simpleindex wrote it (a run over a new folder) ...
  written=$scratch/written.$r
  cp -a "$made" "$written"; simpleindex "$this" "$written" > /dev/null
  echo "$r | after ${names[$this]} wrote it: $(grep -h CharacterReading "$written/index.ini" || echo 'no record')"
  calls "$build" "$written" "written by ${names[$this]}"
  # ... and merged it.
  merged=$scratch/merged.$r
  cp -a "$written" "$merged"; "${probes[$this]}" "$merged" merge > /dev/null
  calls "$build" "$merged" "written and merged by ${names[$this]}"
  # Written with a copy of one of its documents (no new word), and
  # merged: the merge leaves the key file's X-index (voz.LEY) as it was.
  copied=$scratch/copied.$r
  cp -a "$made" "$copied"; mkdir "$scratch/copy.$r"; cp "$first_docs/f0.txt" "$scratch/copy.$r/"
  "$this/examples/simpleindex" "$copied" "$scratch/copy.$r" > /dev/null 2>&1
  "${probes[$this]}" "$copied" merge > /dev/null
  calls "$build" "$copied" "written with a copy of a document and merged by ${names[$this]}"
  # A single document, written and merged.
  small=$scratch/small.$r
  mkdir "$small"; simpleindex "$build" "$small" > /dev/null
  simpleindex "$this" "$small" > /dev/null; "${probes[$this]}" "$small" merge > /dev/null
  calls "$build" "$small" "one document, written and merged by ${names[$this]}"
  # Merged only.
  mergedonly=$scratch/mergedonly.$r
  cp -a "$made" "$mergedonly"; "${probes[$this]}" "$mergedonly" merge > /dev/null
  calls "$build" "$mergedonly" "merged by ${names[$this]} (nothing written before)"
  # An index this release made.
  own=$scratch/own.$r
  mkdir "$own"; simpleindex "$this" "$own" > /dev/null
  calls "$build" "$own" "made by ${names[$this]}"
done

# A reading later than this release records, set by hand, read by this
# release and by the earlier ones.
later=$scratch/later
mkdir "$later"; simpleindex "$this" "$later" > /dev/null
value=$(sed -n 's/^CharacterReading = //p' "$later/index.ini")
next=$((value + 1))
sed -i "s/^CharacterReading = $value\$/CharacterReading = $next/" "$later/index.ini"
for key in "$later"/index/*/voz.[KLMN]EY/0000; do
  printf "\\x$(printf %02x "$next")" | dd of="$key" bs=1 seek=12 conv=notrunc status=none
done
for build in "$this" "$@"; do
  build=$(cd "$build" && pwd)
  calls "$build" "$later" "recorded $next by hand" later
done
