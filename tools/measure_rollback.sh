#!/bin/bash
# measure_rollback.sh <this release> <earlier release>...
#
# What each earlier release answers on an index after this release wrote
# or merged it, and what this release answers on theirs: the rows of
# UPGRADING.md. A release is a build folder of this project (one holding
# CMakeCache.txt) or a commit of this repository. For a commit, the tree
# $MEASURE_TREES/old-<abbreviated commit> (default: the folder holding this
# repository's main checkout) is made with `git worktree add --detach` when
# it is missing, and built in its folder build (with ccache when there is
# one; . /work/ccache.env first shares its objects); every main that landed
# is a release. A build needs the targets
#   qorsvc vqxtext vqxthes simpleindex simplesearch
# To measure every row again against a newer build (after a release that
# records a new reading is merged, its build in ./build), from the top of
# this repository, naming the release before it first (for the release
# that records 8, 0771d74, the one that records 7), then the rows' older
# ones (about ten minutes once the old trees are built):
#   tools/measure_rollback.sh build 0771d74 d575d81 \
#     bd922e5 0682677 f765106 aaf9c5f a329a6c 4d62112 > rows.txt
# tools/rollback_probe.c is built against each release, and every call
# sequence starts from a copy of the index it names, so each answer is the
# first call's of that release on that state. Each state is made twice:
# by the releases' simpleindex (NUMBER and DATE attributes), and by the
# probe, every document with a STRING attribute too ("with string
# attributes"; no simpleindex run there); MEASURE_FLAVOURS=strings (or
# plain) measures one. Prints, a line each:
#   <release> | <state of the index> | <call sequence> | <answer>
# an answer being the probe's line (0, or the failing call, its return
# code, reason, the engine's return and error code and the context) or
# the program's exit code and first line on standard error; after each
# call of an earlier release, "then <this release>:" its search and update
# of what that call left and the reading recorded; below the line naming
# a state, what this release's calls that made it answered. A later
# reading than this release records is made by hand: this release's index
# with its record (CharacterReading and byte 12 of each key file) set to
# one more ("recorded N+1 by hand").
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$tools/one_index_fixture.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/measure_rollback.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'echo "measure_rollback.sh: line $LINENO failed" >&2' ERR

# build_of <build folder or commit>: prints the build folder, making the
# tree and building it when a commit is given.
build_of() {
  if [ -f "$1/CMakeCache.txt" ]; then (cd "$1" && pwd); return; fi
  local sha tree common launcher=()
  sha=$(git -C "$tools" rev-parse --short=7 --verify "$1^{commit}")
  common=$(cd "$tools" && cd "$(git rev-parse --git-common-dir)" && pwd)
  tree=${MEASURE_TREES:-$(dirname "$(dirname "$common")")}/old-$sha
  [ -d "$tree" ] || git -C "$tools" worktree add --detach "$tree" "$sha" >&2
  if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  [ -f "$tree/build/CMakeCache.txt" ] ||
    cmake -S "$tree" -B "$tree/build" -G Ninja "${launcher[@]}" >&2
  cmake --build "$tree/build" --target qorsvc vqxtext vqxthes simpleindex \
    simplesearch >&2
  echo "$tree/build"
}

# probe_of <build>: builds the probe against it; prints its path.
probe_of() {
  local dir; dir=$(mktemp -d "$scratch/probe.XXXXXX")
  oif_build "$1" "$tools/rollback_probe.c" "$dir" "$dir/probe" >&2
  echo "$dir/probe"
}
declare -A probes names sources
builds=()
for release in "$@"; do
  build=$(build_of "$release")
  builds+=("$build")
  probes[$build]=$(probe_of "$build")
  sources[$build]=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  names[$build]=$(git -C "${sources[$build]}" log -1 --format=%h)
done
this=${builds[0]}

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
# of <count> files (1); the folder in last_docs.
simpleindex() {
  local rc=0 d; d=$(docs "${3:-1}"); last_docs=$d
  "$1/examples/simpleindex" "$2" "$d" > "$scratch/out" 2>&1 || rc=$?
  echo "simpleindex exit $rc$(tr '\r' '\n' < "$scratch/out" |
    grep -v '^documents\|indexed, \|^$' | head -1 | cut -c1-300 | sed 's/^/: /')"
}
# record <index folder>: its CharacterReading line, or "no record".
record() {
  grep -h '^CharacterReading' "$1/index.ini" 2> /dev/null || echo 'no record'
}
# The two flavours of an index. plain: made and written by the releases'
# simpleindex (NUMBER and DATE attributes), as its users have it; strings:
# made and written by the probe, every document with a STRING, a NUMBER
# and a DATE attribute (simpleindex takes an index holding documents it
# did not index for damaged, so it is not run on these).
# make_index <build> <index folder> <flavour>: the index made (by
# simpleindex, or with the release's shipped template), two transactions, as an
# index in use has had (the runs of some releases' simpleindex remove the
# documents of a folder the run was not given): 30 documents, then 5.
# victim is a document of the second, kept_text a file holding its text.
make_index() {
  mkdir "$2"
  if [ "$3" = plain ]; then
    simpleindex "$1" "$2" 30 > /dev/null
    simpleindex "$1" "$2" 5 > /dev/null
    victim=$last_docs/f0.txt; kept_text=$victim
  else
    "${probes[$1]}" "$2" create "${sources[$1]}/examples/index-template.ini" > /dev/null
    "${probes[$1]}" "$2" fill 30 a > /dev/null
    "${probes[$1]}" "$2" fill 5 b > /dev/null
    victim=b0; kept_text=$scratch/b0.txt
    printf 'alpha b0 title0\nbeta 2326\n10.0.0.7 gamma\n' > "$kept_text"
  fi
}
# write_new <build> <index folder> <flavour> [<title>]: a plain update
# with a new document of new words (a simpleindex run over a new file, or
# the probe's update, its title new, or <title>).
write_new() {
  if [ "$3" = plain ]; then
    simpleindex "$1" "$2"
  else
    "${probes[$1]}" "$2" update fresh "alpha fresh words $RANDOM" "${4:-fresh}" || true
  fi
}
# write_copy <build> <index folder> <flavour>: a plain update with a copy
# of the document victim under another name, bringing no new word (its
# title too).
write_copy() {
  if [ "$3" = plain ]; then
    local d; d=$(mktemp -d "$scratch/copy.XXXXXX"); cp "$kept_text" "$d/"
    "$1/examples/simpleindex" "$2" "$d" > /dev/null 2>&1 &&
      echo "simpleindex exit 0" || echo "simpleindex exit $?"
  else
    local text; text=$(cat "$kept_text"; printf x)
    "${probes[$1]}" "$2" update copy "${text%x}" "$victim" || true
  fi
}
# merge <build> <index folder>: the probe's merge.
merge() { "${probes[$1]}" "$2" merge || true; }
# calls <build> <index folder> <what> <flavour> [later]: the probe's
# update, removal of $victim, merge and search (plain: a simpleindex run
# and a simplesearch too), each from a copy of the folder; then (but for a
# later reading) this release's search and update of what each left.
calls() {
  local build=$1 state=$2 what=$3 copy=$scratch/copy c list
  list=("update doc alpha" "delete $victim" merge "search alpha")
  if [ "$4" = plain ]; then list+=(run find); fi
  for c in "${list[@]}"; do
    rm -rf "$copy"; cp -a "$state" "$copy"
    if [ "$c" = run ]; then
      echo "${names[$build]} | $what | simpleindex (a new file) | $(simpleindex "$build" "$copy")"
    elif [ "$c" = find ]; then
      local rc=0
      "$build/examples/simplesearch" "$copy" alpha > "$scratch/out" 2>&1 || rc=$?
      echo "${names[$build]} | $what | simplesearch alpha | simplesearch exit $rc: $(grep -v '^ ' "$scratch/out" | head -1 | cut -c1-300)"
    else
      # shellcheck disable=SC2086
      echo "${names[$build]} | $what | ${c%% /*} | $("${probes[$build]}" "$copy" $c | cut -c1-400 || true)"
    fi
    # Sound: this release still searches and updates it.
    if [ "$build" != "$this" ] && [ -z "${5:-}" ]; then
      local s u
      s=$("${probes[$this]}" "$copy" search alpha || true)
      u=$("${probes[$this]}" "$copy" update after alpha || true)
      echo "  then ${names[$this]}: $s; $u; $(record "$copy")"
    fi
  done
}
# note <state> <what this release did> <answers>: what made a state.
note() { echo "  ($1: ${names[$this]} $2: $(echo "$3" | tr '\n' ' ' | cut -c1-300))"; }

# states <build> <index folder> <what> <flavour>: what this release
# leaves of an index of that release (the folder) after each kind of write,
# each measured with that release's calls.
states() {
  local build=$1 base=$2 what=$3 flavour=$4 r=${names[$1]} t=${names[$this]} st a
  st=$scratch/state
  # A plain update with a new document (new words, a new title) ...
  rm -rf "$st"; cp -a "$base" "$st"; a=$(write_new "$this" "$st" "$flavour")
  echo "$r | $what, written by $t: $(record "$st")"; note written "wrote it" "$a"
  calls "$build" "$st" "$what, written by $t" "$flavour"
  # ... and merged.
  a=$(merge "$this" "$st"); note merged merged "$a"
  calls "$build" "$st" "$what, written and merged by $t" "$flavour"
  if [ "$flavour" = strings ]; then
    # A plain update with a new document of new words whose attribute
    # values the index holds (the title, size and date of $victim), and
    # merged.
    rm -rf "$st"; cp -a "$base" "$st"
    local text; text=$(cat "$kept_text"; printf x); text=${text%x}
    a=$("${probes[$this]}" "$st" update known "${text//b0 title0/zz fresh0}" "$victim" || true)
    note "written" "wrote it" "$a"
    calls "$build" "$st" "$what, written by $t with attribute values it holds" "$flavour"
    a=$(merge "$this" "$st"); note merged merged "$a"
    calls "$build" "$st" "$what, written by $t with attribute values it holds and merged" "$flavour"
  fi
  # A plain update with a copy of one of its documents under another name:
  # no new word, no new attribute value ...
  rm -rf "$st"; cp -a "$base" "$st"; a=$(write_copy "$this" "$st" "$flavour")
  note "written with a copy" "wrote a copy" "$a"
  calls "$build" "$st" "$what, written with a copy of a document by $t" "$flavour"
  # ... and merged (the merge leaves the key file's X-index as it was).
  a=$(merge "$this" "$st"); note merged merged "$a"
  calls "$build" "$st" "$what, written with a copy of a document and merged by $t" "$flavour"
  # Merged only.
  rm -rf "$st"; cp -a "$base" "$st"; a=$(merge "$this" "$st")
  note "merged only" merged "$a"
  calls "$build" "$st" "$what, merged by $t (nothing written before)" "$flavour"
}

for build in "${builds[@]:1}"; do
  r=${names[$build]}
  for flavour in ${MEASURE_FLAVOURS:-plain strings}; do
    with=""; [ "$flavour" = strings ] && with=", with string attributes"
    made=$scratch/made.$r.$flavour
    make_index "$build" "$made" "$flavour"; made_victim=$victim; made_text=$kept_text
    echo "$r | made by $r$with: $(record "$made")"
    calls "$this" "$made" "made by $r$with" "$flavour"
    states "$build" "$made" "made by $r$with" "$flavour"
    # The same after that release merged it (all of it in the main part).
    mergedbyr=$scratch/mergedbyr.$r.$flavour
    cp -a "$made" "$mergedbyr"; a=$(merge "$build" "$mergedbyr")
    echo "$r | made and merged by $r$with ($a): $(record "$mergedbyr")"
    states "$build" "$mergedbyr" "made and merged by $r$with" "$flavour"
    # An index this release made, as the earlier one made its own.
    own=$scratch/own.$r.$flavour
    make_index "$this" "$own" "$flavour"
    calls "$build" "$own" "made by ${names[$this]}$with" "$flavour"
    victim=$made_victim; kept_text=$made_text
  done
done

# A reading later than this release records, set by hand, read by this
# release and by the earlier ones.
later=$scratch/later
make_index "$this" "$later" strings
value=$(sed -n 's/^CharacterReading = //p' "$later/index.ini")
next=$((value + 1))
sed -i "s/^CharacterReading = $value\$/CharacterReading = $next/" "$later/index.ini"
for key in "$later"/index/*/voz.[KLMN]EY/0000; do
  printf "\\x$(printf %02x "$next")" | dd of="$key" bs=1 seek=12 conv=notrunc status=none
done
for build in "${builds[@]}"; do
  calls "$build" "$later" "recorded $next by hand, with string attributes" strings later
done
