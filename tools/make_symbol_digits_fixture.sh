#!/bin/bash
# make_symbol_digits_fixture.sh <release build folder> <output folder>
#
# Makes the fixture that keeps how a release of the scripts reading (an
# index it made records CharacterReading = 7) read currency and other
# signs touching a number, and the decimal digits of Thai, Devanagari and
# other scripts beside letters (tools/symbol_digits_fixture.c): the same
# documents in four indexes, under TreatNumbersAsWords OFF and ON, each
# without Unicode normalisation and with NFKC. Each index, its documents
# and its answer to every query lie in a folder of their own,
#
#   <out>/itl_api/data/symbol_digits/signs        (OFF, NONE)
#   <out>/itl_api/data/symbol_digits/signson      (ON, NONE)
#   <out>/itl_api/data/symbol_digits/signsnfkc    (OFF, NFKC)
#   <out>/itl_api/data/symbol_digits/signsonnfkc  (ON, NFKC)
#
# replayed by tests/itl_api/api_line_ends_test.cpp. Copy it into the tree
# with `cp -r <out>/. tests/`. The release is a build folder of this
# project at the commit whose answers are to be kept (cmake -S <tree> -B
# <build> -G Ninja && cmake --build <build> --target qorsvc vqxtext
# vqxthes); the program is built by tools/one_index_fixture.sh. The folder
# gets a README.md naming the commit. Never make it again with a release
# that reads these signs and digits as symbols and digits: its indexes
# would hold its own reading.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/symbol_digits.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
. "$tools/one_index_fixture.sh"
oif_build "$build" "$tools/symbol_digits_fixture.c" "$scratch" \
          "$scratch/symbol_digits_fixture"
commit=$oif_commit

dir=$out/itl_api/data/symbol_digits
rm -rf "$dir"
for set in signs signson signsnfkc signsonnfkc; do
  oif_make_set "$scratch/symbol_digits_fixture" "$set" "$dir/$set" "$scratch"
done

cat > "$dir/README.md" <<END
# symbol_digits: made by an earlier release, never made again

Four indexes of the same documents, each in a folder of its own with its
documents (\`docs/<set>/\`, listed in \`documents.txt\`: set, name,
format, CCSID) and its answer to every query of its table
(\`answers-<set>.txt\`, \`tools/earlier_reading_fixture.h\`, erfAnswer):
the shipped template's settings, CharacterReading 7, with
TreatNumbersAsWords OFF (\`signs\`) and ON (\`signson\`), and both again
with UnicodeNormalization NFKC (\`signsnfkc\`, \`signsonnfkc\`). The
documents are prices written as people write them (\`តម្លៃ 1000៛ ទេ\`,
\`ราคา ฿100 ครับ\`, \`দাম ৳500 টাকা\`, \`দাম 700৲\`, \`قیمت 5000﷼ است\`,
\`விலை ௹200 மட்டும்\`, \`કિંમત ૱300 છે\`, \`\$100\`, \`₹100\`, \`100€\`)
and the digits of Thai, Devanagari, Bengali, Khmer, Lao, Tamil, Myanmar
and Arabic beside letters (\`ราคา๑๒๓บาท\`, \`ऄअआ१११इईउ\`), apart, and in
amounts (\`๑,๒๓๔.๕๐ บาท\`), in UTF-8, as HTML, in UTF-16 and in
windows-874. That release read the Khmer riel, the Thai baht, the Bengali
rupee signs, the rial, the Tamil and the Gujarati rupee signs as letters
of the number beside them: under TreatNumbersAsWords OFF, \`1000\` does
not find \`1000៛\` nor \`100\` \`฿100\`, where \`100\` finds \`\$100\`,
\`₹100\` and \`100€\` (under ON the digits part from the sign, as from a
letter). It read the digits of Thai, Devanagari, Bengali, Khmer, Lao and
Tamil as letters: under ON, \`๑๒๓\` does not find \`ราคา๑๒๓บาท\` nor
\`१११\` \`ऄअआ१११इईउ\`, where \`၁၂၃\` and \`١٢٣\` find the Myanmar and
Arabic-Indic digits beside letters. Replayed by
\`tests/itl_api/api_line_ends_test.cpp\`.
END
oif_made_by make_symbol_digits_fixture.sh >> "$dir/README.md"
echo "fixture made in $dir by the release at $commit"
