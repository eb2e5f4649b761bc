#!/bin/bash
# make_typed_nfkc_fixture.sh <release build folder> <output folder>
#
# Makes the fixture that keeps how a release of the typed reading (an index
# it made records CharacterReading = 1) read symbols under NFKC, with the
# answers that release gave (tools/typed_nfkc_fixture.c): the index "nfkc",
# its documents and its answer to every query, in
#
#   <out>/itl_api/data/typed_nfkc
#
# replayed by tests/itl_api/api_symbols_test.cpp. Copy it into the tree with
# `cp -r <out>/. tests/`. The release is a build folder of this project at
# the commit whose answers are to be kept (cmake -S <tree> -B <build> -G
# Ninja && cmake --build <build> --target qorsvc vqxtext vqxthes); the
# program is compiled against its public headers and libraries, with
# tools/one_index_fixture.c and the probes of
# tools/earlier_reading_fixture.c (tools/one_index_fixture.sh). The folder
# gets a README.md naming the commit. Never make it again with a release that keeps symbols
# apart: its index would hold its own reading.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/typed_nfkc.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
. "$tools/one_index_fixture.sh"
oif_build "$build" "$tools/typed_nfkc_fixture.c" "$scratch" \
          "$scratch/typed_nfkc_fixture"
commit=$oif_commit

dir=$out/itl_api/data/typed_nfkc
rm -rf "$dir" && mkdir -p "$dir" "$scratch/work"
"$scratch/typed_nfkc_fixture" "$dir" "$scratch/work"
printf '# Made by an earlier release: every byte kept as written (README.md).\n* -text\n' \
  > "$dir/.gitattributes"
cat > "$dir/README.md" <<END
# typed_nfkc: made by an earlier release, never made again

The index \`nfkc\` (UnicodeNormalization NFKC, CharacterReading 1) in
\`indexes/\`, made through the exported functions from the documents in
\`docs/symbols/\` (listed in \`documents.txt\`: set, name, format, CCSID:
TEXT, HTML and XML in UTF-8 and windows-1252 with the trade mark U+2122
written, as byte 99 and as a reference), and in \`answers-nfkc.txt\` its
answer to every query of its table, a line each: the query C-escaped, a
tab, the documents found, their hits and the highlighter's marks
(\`tools/earlier_reading_fixture.h\`, erfAnswer). That release read the
trade mark as the letters "TM" joined to the word before it: \`coretm\`
finds \`Core™\`, \`core\` does not. Replayed by
\`tests/itl_api/api_symbols_test.cpp\`.

Made by \`tools/make_typed_nfkc_fixture.sh\` with the release at commit
$commit
of this project's own history (a build of \`git worktree add <dir>
<commit>\`). Every file here is as that release wrote it, and every answer
is that release's. Never make it again with a newer release: one that keeps
symbols apart would write its own reading, and the test could no longer
tell an index made before from one made now.
END
echo "fixture made in $dir by the release at $commit"
