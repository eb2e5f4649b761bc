#!/bin/bash
# make_fixture.sh damaged <release build folder> <output folder> [<last seed>]
# make_fixture.sh sound <release build folder> <output folder>
#
# Makes the fixtures of block-mode merges (README.md). "damaged" runs the
# seeded histories of histories.c, seeds 1 to <last seed> (300 by
# default), against the release's exported functions, and keeps for each
# shape the smallest damaged index the run made, with the history that
# made it:
#
#   <out>/itl_api/data/damaged_merge/freed    a key on a slot marked free
#   <out>/itl_api/data/damaged_merge/shared   two keys on one slot
#
# The release is a build folder of this project at a commit before the
# merge's empty header slot was mended (4d62112 or a329a6c). "sound" keeps
# a sound index before and after a merge of a release that has the mend
# (aaf9c5f), for the test that later merges write the same bytes:
#
#   <out>/itl_api/data/damaged_merge/sound    before/, after/
#
# Copy them into the tree with `cp -r <out>/. tests/`. Build the release
# with cmake -S <tree> -B <build> -G Ninja && cmake --build <build>
# --target qorsvc vqxtext; the program is compiled against its headers
# and libraries. The histories run in a scratch folder of $TMPDIR
# (/dev/shm makes them four times faster: every commit syncs).
set -euo pipefail
kind=$1
build=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
last=${4:-300}
tools=$(cd "$(dirname "$0")" && pwd)
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
commit=$(git -C "$src" log -1 --format='%H ("%s")' 2>/dev/null || echo "unknown")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/damaged_merge.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cc -std=c99 -Wall -Wextra -I"$src/headers/itl_api" -I"$src/headers/itl_common" \
   "$tools/histories.c" -o "$scratch/histories" \
   "$build/source/libvqxtext.so" "$build/cos/libqorsvc.so" \
   -Wl,-rpath,"$build/source:$build/cos"
mkdir -p "$scratch/work" "$scratch/found"
data=$out/itl_api/data/damaged_merge
attributes() {
  printf '# Made by a release: every byte kept as written (README.md).\n* -text\n' > "$1/.gitattributes"
}

if [ "$kind" = sound ]; then
  "$scratch/histories" sound "$scratch/work" "$scratch/found" | tee "$scratch/summary"
  rm -rf "$data/sound" && mkdir -p "$data"
  cp -a "$scratch/found" "$data/sound"
  attributes "$data/sound"
  cat > "$data/sound/README.md" <<END
# damaged_merge/sound: made by a release, never made again

The block-mode index \`ix\` in \`before/\`, sound, with a second half to
merge, and in \`after/\` the same index once that release merged it.
\`history.txt\` is the history that made them (the layout of
\`../freed/README.md\`; its last merge made \`after/\`).

Made by \`tools/damaged_merge/make_fixture.sh sound\` ($(cat "$scratch/summary"))
with the release at commit
$commit
of this project's own history (a build of \`git worktree add <dir>
<commit>\`). Every file here is as that release wrote it: a merge of
\`before/\` by a later release must write the same bytes (but the time
each key file's basic information records). Replayed by
\`tests/itl_api/api_damaged_merge_test.cpp\`.
END
  exit 0
fi
[ "$kind" = damaged ] || { echo "usage: make_fixture.sh damaged|sound <build> <out> [<last seed>]" >&2; exit 2; }
"$scratch/histories" damaged 1 "$last" "$scratch/work" "$scratch/found" | tee "$scratch/summary"
mkdir -p "$data"
for shape in freed shared; do
  [ -d "$scratch/found/$shape" ] || { echo "no history of seeds 1-$last left $shape slots" >&2; exit 1; }
  rm -rf "$data/$shape"
  cp -a "$scratch/found/$shape" "$data/$shape"
  case $shape in
    freed) what="a key whose slot the slot control marks free: the list still lies in
the slot, which the next write may fill" ;;
    shared) what="two keys on one slot: a merge gave the slot of one list up and a later
one wrote another list into it, over the first" ;;
  esac
  attributes "$data/$shape"
  cat > "$data/$shape/README.md" <<END
# damaged_merge/$shape: made by an earlier release, never made again

The block-mode index \`ix\` in \`index/\`. Its merges answered 0 and
left $what.

\`history.txt\` is the history that made it, a line each: the seed, the
template's BlockSize and SeparateSentences, and each step with what the
release answered (0, or the return code times 1000 plus the reason):
\`transaction\` followed by its documents (\`doc <name> <TEXT or HTML>
<bytes>\`, a line end written \`\\n\`), or \`merge\`. The index holds the
documents of every transaction that answered 0.

Made by \`tools/damaged_merge/make_fixture.sh damaged\` from the histories of
seeds 1 to $last ($(cat "$scratch/summary")) with the release at commit
$commit
of this project's own history (a build of \`git worktree add <dir>
<commit>\`). Every file here is as that release wrote it. A release with
the merge's mend of the empty header slot damages nothing: never make
this fixture again with one. Replayed by
\`tests/itl_api/api_damaged_merge_test.cpp\`.
END
done
