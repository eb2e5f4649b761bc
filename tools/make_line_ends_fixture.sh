#!/bin/bash
# make_line_ends_fixture.sh <release build folder> <output folder>
#
# Makes the fixture that keeps how a release of the symbols reading (an
# index it made records CharacterReading = 4) joined the lines of a
# document, with the answers that release gave (tools/line_ends_fixture.c):
# the index "lines", its documents and its answer to every query, in
#
#   <out>/itl_api/data/line_ends
#
# replayed by tests/itl_api/api_line_ends_test.cpp. Copy it into the tree
# with `cp -r <out>/. tests/`. The release is a build folder of this
# project at the commit whose answers are to be kept (cmake -S <tree> -B
# <build> -G Ninja && cmake --build <build> --target qorsvc vqxtext
# vqxthes); the program is built by tools/one_index_fixture.sh. The folder
# gets a README.md naming the commit. Never make it again with a release
# that parts the words at a line end: its index would hold its own reading.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/line_ends.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
. "$tools/one_index_fixture.sh"
oif_build "$build" "$tools/line_ends_fixture.c" "$scratch" \
          "$scratch/line_ends_fixture"
commit=$oif_commit

dir=$out/itl_api/data/line_ends
rm -rf "$dir" && mkdir -p "$dir" "$scratch/work"
"$scratch/line_ends_fixture" "$dir" "$scratch/work"
printf '# Made by an earlier release: every byte kept as written (README.md).\n* -text\n' \
  > "$dir/.gitattributes"
cat > "$dir/README.md" <<END
# line_ends: made by an earlier release, never made again

The index \`lines\` (the shipped template's settings, CharacterReading 4)
in \`indexes/\`, made through the exported functions from the documents
in \`docs/lines/\` (listed in \`documents.txt\`: set, name, format,
CCSID: an access log, a CSV table, prices with CR LF line ends, an HTML
table and list, XML, Japanese and Chinese broken across lines, Cyrillic
and accented letters, and numbers at line ends in windows-1252,
Shift-JIS, EUC-JP and EBCDIC 500), and in \`answers-lines.txt\` its
answer to every query of its table, a line each: the query C-escaped, a
tab, the documents found, their hits and the highlighter's marks
(\`tools/earlier_reading_fixture.h\`, erfAnswer). That release joined two
lines without a blank unless a letter stood on one side: a number that
ended a line and one that started the next were one word (\`232610.0.0.7\`
finds the access log, \`10.0.0.7\` does not), while a Japanese or Chinese
word broken at a line end stayed whole. Replayed by
\`tests/itl_api/api_line_ends_test.cpp\`.

Made by \`tools/make_line_ends_fixture.sh\` with the release at commit
$commit
of this project's own history (a build of \`git worktree add <dir>
<commit>\`). Every file here is as that release wrote it, and every answer
is that release's. Never make it again with a newer release: one that
parts the words at a line end would write its own reading, and the test
could no longer tell an index made before from one made now.
END
echo "fixture made in $dir by the release at $commit"
