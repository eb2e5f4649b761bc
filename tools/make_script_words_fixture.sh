#!/bin/bash
# make_script_words_fixture.sh <release build folder> <output folder>
#
# Makes the fixtures that keep how a release of the line-words reading (an
# index it made records CharacterReading = 6) read characters that later
# readings read by their script (tools/script_words_fixture.c): other
# scripts' punctuation that joined the words beside it, Hangul
# compatibility jamo and full-width digits and letters at line ends, and
# Arabic-Indic and Persian digits at line ends. Each holds one index, its
# documents and its answer to every query, in
#
#   <out>/itl_api/data/script_words     (index "scripts")
#   <out>/itl_api/data/digit_line_ends  (index "digits")
#
# replayed by tests/itl_api/api_line_ends_test.cpp. Copy them into the
# tree with `cp -r <out>/. tests/`. The release is a build folder of this
# project at the commit whose answers are to be kept (cmake -S <tree> -B
# <build> -G Ninja && cmake --build <build> --target qorsvc vqxtext
# vqxthes); the program is built by tools/one_index_fixture.sh. Each folder
# gets a README.md naming the commit. Never make them again with a release
# that reads these characters by their script: its index would hold its
# own reading.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/script_words.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
. "$tools/one_index_fixture.sh"
oif_build "$build" "$tools/script_words_fixture.c" "$scratch" \
          "$scratch/script_words_fixture"
commit=$oif_commit

folder_of() { [ "$1" = scripts ] && echo script_words || echo digit_line_ends; }
for set in scripts digits; do
  oif_make_set "$scratch/script_words_fixture" "$set" \
               "$out/itl_api/data/$(folder_of "$set")" "$scratch"
done

cat > "$out/itl_api/data/script_words/README.md" <<END
# script_words: made by an earlier release, never made again

The index \`scripts\` (the shipped template's settings, CharacterReading 6)
in \`indexes/\`, made through the exported functions from the documents
in \`docs/scripts/\` (listed in \`documents.txt\`: set, name, format,
CCSID), and in \`answers-scripts.txt\` its answer to every query of its
table (\`tools/earlier_reading_fixture.h\`, erfAnswer). That release read
the punctuation of Ethiopic (the word space, full stop, comma and
semicolon), Khmer, Sinhala, Canadian syllabics, Balinese, Thai, Limbu and
Tai Tham as letters of the words beside it (\`ናት።\` finds the Amharic
text, \`ናት\` nothing); it joined Hangul compatibility jamo at a line end
directly (\`ㅋㅋㅋㅎㅎ\` finds the wrapped chat line, \`"ㅋㅋㅋ ㅎㅎ"\` only
the line that holds the blank), in UTF-8, UTF-16 and EUC-KR; and it
parted full-width digits and letters at a Japanese line end (\`１２３\`
finds \`価格は１２３\` / \`４円です。\`, \`１２３４\` nothing), in UTF-8,
UTF-16, Shift-JIS and EUC-JP. Replayed by
\`tests/itl_api/api_line_ends_test.cpp\`.
END
oif_made_by make_script_words_fixture.sh >> "$out/itl_api/data/script_words/README.md"
cat > "$out/itl_api/data/digit_line_ends/README.md" <<END
# digit_line_ends: made by an earlier release, never made again

The index \`digits\` (the shipped template's settings, CharacterReading 6)
in \`indexes/\`, made through the exported functions from the documents in
\`docs/digits/\` (Arabic-Indic and Persian digits ending a line before
the next line's digits, LF and CR LF, a next line that starts with
punctuation), and in \`answers-digits.txt\` its answer to every query of
its table (\`tools/earlier_reading_fixture.h\`, erfAnswer). The documents
found and their hits are that index's for good; the marks recorded are
that release's highlighter's, which took these digits for characters of
no word and counted the line end between them once more than the index
did, so every mark after such a line end fell one character early
(\`hello\` marked on the bytes of \`ة\\nhell\`). Replayed by
\`tests/itl_api/api_line_ends_test.cpp\`, which holds the documents
and hits as recorded and every mark on the word's own bytes.
END
oif_made_by make_script_words_fixture.sh >> "$out/itl_api/data/digit_line_ends/README.md"
echo "fixtures made in $out/itl_api/data by the release at $commit"
