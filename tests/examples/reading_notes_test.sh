#!/bin/bash
# reading_notes_test.sh <examples bin dir>: what simpleindex and
# simplesearch say of an index of each reading (example_reading.h), and
# that it is true. For each row an index is made in a new folder, before
# any document its configuration is set to the row's reading (the
# CharacterReading record, or none), UnicodeNormalization and
# TreatNumbersAsWords, as the release of that reading made its indexes;
# then simpleindex indexes an access log and a Korean text, each wrapped
# at a line end:
#   - simpleindex and simplesearch say once that the index keeps an
#     earlier reading, with what the row expects, or nothing of it for the
#     reading this release records;
#   - what the notice says of line ends holds: where it says numbers join,
#     "232610.0.0.7" finds the log and the phrase "2326 10.0.0.7" does not,
#     else the other way round; where it says Korean words join,
#     the run-together form finds the Korean text and the phrase does not;
#   - every reading before 7 is said to read other scripts' punctuation as
#     letters, and "ናት" does not find "ከተማ ናት።" there, where it does in
#     an index made now; where reading 6 without NFKC is said to join
#     Hangul jamo, "ㅋㅋㅎㅎ" finds the wrapped jamo, and the other way
#     round in an index made now; where readings 5 and 6 are said to part
#     full-width digits at a line end (NFKC or not), "１２３" does not find
#     the wrapped digits, where it does in an index made now;
#   - what reading 8 changes is said of every earlier index exactly when
#     the library records 8 or later (a new index tells): under
#     TreatNumbersAsWords OFF a sign touching a number hides it ("100"
#     does not find "ราคา ฿100 ครับ" there, where it does in an index made
#     now), under ON the digits of other scripts are letters ("๑๒๓" does
#     not find "ราคา๑๒๓บาท") while "100" finds the price; an index of 7
#     gets that notice alone, and none while 7 is the newest;
#   - an index without a record, its record taken out again after its
#     first writer, is said to keep a reading not yet recorded (without
#     NFKC) or the second release's (with NFKC).
# The reading this release records is the one of an index the row's
# simpleindex makes untouched, so the rows of reading 5 expect a notice
# once a later reading is the newest.
set -euo pipefail
bin=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ti_reading_notes.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
cd "$scratch"
mkdir empty lines
printf '10.0.0.9 - - "GET / HTTP/1.1" 200 2326\n10.0.0.7 - - "GET /a HTTP/1.1" 404 17\n' > lines/log.txt
# "city Seoul" / "population 9.4 million": the phrase "서울 인구" wraps.
printf '\xEB\x8F\x84\xEC\x8B\x9C \xEC\x84\x9C\xEC\x9A\xB8\n\xEC\x9D\xB8\xEA\xB5\xAC 940\xEB\xA7\x8C\n' > lines/kor.txt
# Ethiopic "the city is." ending in its full stop; jamo and full-width
# digits in Japanese wrapped at a line end.
printf '\xE1\x8A\xA8\xE1\x89\xB0\xE1\x88\x9B \xE1\x8A\x93\xE1\x89\xB5\xE1\x8D\xA2\n' > lines/eth.txt
printf '\xE3\x85\x8B\xE3\x85\x8B\n\xE3\x85\x8E\xE3\x85\x8E\n' > lines/jamo.txt
printf '\xE4\xBE\xA1\xE6\xA0\xBC\xE3\x81\xAF\xEF\xBC\x91\xEF\xBC\x92\n\xEF\xBC\x93\xE5\x86\x86\n' > lines/wide.txt
# A Thai price with the baht sign, and Thai digits between Thai letters.
printf '\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x84\xE0\xB8\xB2 \xE0\xB8\xBF100 \xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A\n' > lines/baht.txt
printf '\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x84\xE0\xB8\xB2\xE0\xB9\x91\xE0\xB9\x92\xE0\xB9\x93\xE0\xB8\x9A\xE0\xB8\xB2\xE0\xB8\x97\n' > lines/thai.txt
nat=$'\xE1\x8A\x93\xE1\x89\xB5'
jamo=$'\xE3\x85\x8B\xE3\x85\x8B\xE3\x85\x8E\xE3\x85\x8E'
wide=$'\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93'
thaiDigits=$'\xE0\xB9\x91\xE0\xB9\x92\xE0\xB9\x93'
korean=$'\xEC\x84\x9C\xEC\x9A\xB8\xEC\x9D\xB8\xEA\xB5\xAC'
phrase=$'"\xEC\x84\x9C\xEC\x9A\xB8 \xEC\x9D\xB8\xEA\xB5\xAC"'

"$bin/simpleindex" newest lines > /dev/null 2>&1 || fail "simpleindex of a new index"
newest=$(sed -n 's/^CharacterReading = //p' newest/index.ini)
[ -n "$newest" ] && [ "$newest" -ge 5 ] || fail "a new index records $newest"

notice="keeps the reading of an earlier release"
numbers="one word (an access log's"
hangul="two Korean words on two lines are one word"
letters="as the letters it stands for"
first="but the opening quote U+2018 as a character of its own"
earliest="are characters of their own in it"
unrecorded="which it has not recorded yet"
punctuation="the punctuation of Ethiopic, Khmer, Thai and other scripts"
jamoJoined="Hangul jamo on two lines are one word"
wideParted="full-width digits and letters broken at a Japanese line end are two words"
signs="a currency or other sign touching a number"
digits="under TreatNumbersAsWords ON the digits of Thai, Devanagari"

# says <file> <what>...: the notice once in <file>, holding each <what>
# (a leading ! : not holding it); with no <what>, no notice.
says() {
  local file=$1 what; shift
  if [ $# = 0 ]; then
    ! grep -q "$notice" "$file" || { fail "$file: a notice:"; cat "$file"; }
    return
  fi
  [ "$(grep -c "$notice" "$file")" = 1 ] || { fail "$file: no notice, or more:"; cat "$file"; return; }
  for what; do
    if [ "${what:0:1}" = "!" ]; then
      ! grep -qF "${what:1}" "$file" || { fail "$file: says ${what:1}:"; cat "$file"; }
    else
      grep -qF "$what" "$file" || { fail "$file: does not say $what:"; cat "$file"; }
    fi
  done
}
# finds <index> <query> <file> <0|1>: whether simplesearch finds lines/<file>.
finds() {
  local got
  got=$("$bin/simplesearch" "$1" "$2" 2> /dev/null | grep -c "  lines/$3\$" || true)
  [ "$got" = "$4" ] || fail "$1: $2 finds lines/$3 $got times, not $4"
}

# reading nfkc numbersAsWords | numbers joined | Korean joined | what is said
rows=$(cat <<EOF
none NONE OFF|1|1|$first|$numbers|$hangul
none NFKC OFF|1|1|$first|$numbers|$hangul
1 NFKC OFF|1|1|$letters|$numbers|$hangul
1 NONE OFF|1|1|$numbers|$hangul|!$letters
2 NFKC OFF|1|1|$first|$numbers|$hangul
3 NONE OFF|1|1|$earliest|$numbers|$hangul
4 NFKC OFF|1|1|$numbers|$hangul|!$letters
4 NFKC ON|1|1|$numbers|$hangul
EOF
)
if [ "$newest" -gt 6 ]; then
  rows+=$'\n'"5 NFKC OFF|0|1|$hangul|!$numbers|$wideParted"
  rows+=$'\n'"5 NFKC ON|1|1|$hangul|under TreatNumbersAsWords ON a number that ends a line"
  rows+=$'\n'"6 NFKC OFF|0|0|!$jamoJoined|!$hangul|$wideParted"
  rows+=$'\n'"6 NONE OFF|0|0|$jamoJoined|$wideParted|!$numbers"
  rows+=$'\n'"6 NFKC ON|0|0|$wideParted"
  rows+=$'\n'"7 NFKC OFF|0|0"
  rows+=$'\n'"7 NFKC ON|0|0"
  rows+=$'\n'"$newest NFKC OFF|0|0"
  rows+=$'\n'"$newest NONE OFF|0|0"
  rows+=$'\n'"$newest NFKC ON|0|0"
elif [ "$newest" -gt 5 ]; then
  rows+=$'\n'"5 NFKC OFF|0|1|$hangul|!$numbers"
  rows+=$'\n'"5 NFKC ON|1|1|$hangul|under TreatNumbersAsWords ON a number that ends a line"
  rows+=$'\n'"$newest NFKC OFF|0|0"
else
  rows+=$'\n'"5 NFKC OFF|0||"
  rows+=$'\n'"5 NFKC ON|1||"
fi
n=0
while IFS='|' read -r setting joined hangulJoined rest; do
  n=$((n + 1)); read -r reading nfkc rule <<< "$setting"
  IFS='|' read -r -a said <<< "$rest"
  # What reading 8 changes, said of every earlier index once it is the
  # newest; an index of 7 keeps no other reading of an earlier release.
  if [ "$newest" -ge 8 ] && [ "$reading" != "$newest" ]; then
    if [ "$rule" = ON ]; then said+=("$digits" "!$signs"); else said+=("$signs" "!$digits"); fi
  else
    said+=("!$signs" "!$digits")
  fi

  ix=ix$n
  "$bin/simpleindex" "$ix" empty > /dev/null 2>&1 || fail "$setting: simpleindex of an empty folder"
  if [ "$reading" = none ]; then sed -i '/^CharacterReading = /d' "$ix/index.ini"
  else sed -i "s/^CharacterReading = .*/CharacterReading = $reading/" "$ix/index.ini"; fi
  sed -i "s/^UnicodeNormalization = .*/UnicodeNormalization = $nfkc/
          s/^TreatNumbersAsWords = .*/TreatNumbersAsWords = $rule/" "$ix/index.ini"
  what=()
  # The reading this release records: no notice.
  if [ "$reading" != "$newest" ]; then
    for w in ${said[@]+"${said[@]}"}; do [ -z "$w" ] || what+=("$w"); done
  fi
  "$bin/simpleindex" "$ix" lines > "$ix.index" 2>&1 || { fail "$setting: simpleindex exit $?"; cat "$ix.index"; }
  says "$ix.index" ${what[@]+"${what[@]}"}
  "$bin/simplesearch" "$ix" 2326 > /dev/null 2> "$ix.search" || fail "$setting: simplesearch exit $?"
  says "$ix.search" ${what[@]+"${what[@]}"}
  finds "$ix" 232610.0.0.7 log.txt "$joined"
  finds "$ix" '"2326 10.0.0.7"' log.txt $((1 - joined))
  if [ -n "$hangulJoined" ]; then
    finds "$ix" "$korean" kor.txt "$hangulJoined"
    finds "$ix" "$phrase" kor.txt $((1 - hangulJoined))
  fi
  if [ "$newest" -gt 6 ]; then
    # Other scripts' punctuation: a letter in every reading before 7.
    if [ "$reading" = "$newest" ] || [ "$reading" = 7 ]; then
      finds "$ix" "$nat" eth.txt 1
      ! grep -qF "$punctuation" "$ix.index" || fail "$setting: says $punctuation"
    else
      finds "$ix" "$nat" eth.txt 0
      grep -qF "$punctuation" "$ix.index" || fail "$setting: does not say $punctuation"
    fi
    if [ "$nfkc" = NONE ] && { [ "$reading" = 6 ] || [ "$reading" = "$newest" ]; }; then
      made=$([ "$reading" = "$newest" ] && echo 1 || echo 0)
      finds "$ix" "$jamo" jamo.txt $((1 - made))
    fi
    # Full-width digits broken at a Japanese line end: two words in 5
    # (but for its numbers joined under ON) and 6, one from 7 on.
    case "$reading/$rule" in
      5/OFF|6/*) finds "$ix" "$wide" wide.txt 0
                 grep -qF "$wideParted" "$ix.index" || fail "$setting: does not say $wideParted" ;;
      5/ON|7/*|"$newest"/*) finds "$ix" "$wide" wide.txt 1
                 ! grep -qF "$wideParted" "$ix.index" || fail "$setting: says $wideParted" ;;
    esac
  fi
  # What reading 8 changes: a sign touching a number (under ON the
  # digits part from it as from a letter in every reading), and under ON
  # other scripts' digits beside letters.
  if [ "$reading" != none ] && [ "$reading" -ge 4 ]; then
    made=$([ "$newest" -ge 8 ] && [ "$reading" = "$newest" ] && echo 1 || echo 0)
    if [ "$rule" = OFF ]; then finds "$ix" 100 baht.txt "$made"
    else
      finds "$ix" 100 baht.txt 1
      finds "$ix" "$thaiDigits" thai.txt "$made"
    fi
  fi
  if [ "$reading" = none ]; then
    # Its record taken out, as before its first writer.
    sed -i '/^CharacterReading = /d' "$ix/index.ini"
    for key in "$ix"/index/*/voz.[KLMN]EY/0000; do
      printf '\x00' | dd of="$key" bs=1 seek=12 conv=notrunc status=none
    done
    "$bin/simplesearch" "$ix" 2326 > /dev/null 2> "$ix.unrecorded" || fail "$setting: simplesearch exit $?"
    if [ "$nfkc" = NFKC ]; then says "$ix.unrecorded" "$first" "$numbers" "$hangul"
    else says "$ix.unrecorded" "$unrecorded" "$numbers" "$hangul"; fi
  fi
done <<< "$rows"

if [ "$failures" -gt 0 ]; then echo "$failures failures"; exit 1; fi
echo "the notices of $n readings are said and hold (this release records $newest)"
