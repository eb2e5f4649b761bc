#!/bin/bash
# make_line_words_fixture.sh <release build folder> <output folder>
#
# Makes the fixtures that keep how a release of the line-ends reading (an
# index it made records CharacterReading = 5) joined two lines where a
# reader sees two words (tools/line_words_fixture.c): Korean wrapped at a
# line end, and numbers at line ends under TreatNumbersAsWords = ON. Each
# holds one index, its documents and its answer to every query, in
#
#   <out>/itl_api/data/line_ends_korean   (index "korean")
#   <out>/itl_api/data/line_ends_numbers  (index "numbers")
#
# replayed by tests/itl_api/api_line_ends_test.cpp. Copy them into the
# tree with `cp -r <out>/. tests/`. The release is a build folder of this
# project at the commit whose answers are to be kept (cmake -S <tree> -B
# <build> -G Ninja && cmake --build <build> --target qorsvc vqxtext
# vqxthes); the program is built by tools/one_index_fixture.sh. Each folder
# gets a README.md naming the commit. Never make them again with a release
# that parts these words at a line end: its index would hold its own
# reading.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/line_words.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
. "$tools/one_index_fixture.sh"
oif_build "$build" "$tools/line_words_fixture.c" "$scratch" \
          "$scratch/line_words_fixture"
commit=$oif_commit

for set in korean numbers; do
  oif_make_set "$scratch/line_words_fixture" "$set" \
               "$out/itl_api/data/line_ends_$set" "$scratch"
done

cat > "$out/itl_api/data/line_ends_korean/README.md" <<END
# line_ends_korean: made by an earlier release, never made again

The index \`korean\` (the shipped template's settings, CharacterReading 5)
in \`indexes/\`, made through the exported functions from the documents
in \`docs/korean/\` (listed in \`documents.txt\`: set, name, format,
CCSID): the same Korean lines as TEXT, HTML, XML and a structured document
in UTF-8, as TEXT, HTML and XML in UTF-16 and EUC-KR, and as TEXT in
windows-949; in \`answers-korean.txt\` its answer to every query of its
table, a line each: the query C-escaped, a tab, the documents found, their
hits and the highlighter's marks (\`tools/earlier_reading_fixture.h\`,
erfAnswer). That release joined two Hangul words at a line end directly,
without the mark a blank leaves on the next syllable: \`서울특별시\` at
one line's end and \`인구는\` at the next line's start were the one word
\`서울특별시인구는\`, which finds the documents, while the phrase a reader
sees, \`서울특별시 인구는\`, finds only its copy on one line. Replayed by
\`tests/itl_api/api_line_ends_test.cpp\`.
END
oif_made_by make_line_words_fixture.sh >> "$out/itl_api/data/line_ends_korean/README.md"
cat > "$out/itl_api/data/line_ends_numbers/README.md" <<END
# line_ends_numbers: made by an earlier release, never made again

The index \`numbers\` (TreatNumbersAsWords = ON, CharacterReading 5) in
\`indexes/\`, made through the exported functions from the documents in
\`docs/numbers/\` (listed in \`documents.txt\`: an access log, a CSV table,
prices with CR LF line ends, an HTML table and list, XML, a structured
document, windows-1252, UTF-16 and Korean with numbers at line ends), and
in \`answers-numbers.txt\` its answer to every query of its table
(\`tools/earlier_reading_fixture.h\`, erfAnswer). Under that setting that
release joined a number that ended a line to the next line's number
without a blank (\`232610.0.0.7\` finds the access log, \`2326 10.0.0.7\`
nothing), while a letter on either side parted the lines. Replayed by
\`tests/itl_api/api_line_ends_test.cpp\`.
END
oif_made_by make_line_words_fixture.sh >> "$out/itl_api/data/line_ends_numbers/README.md"
echo "fixtures made in $out/itl_api/data by the release at $commit"
