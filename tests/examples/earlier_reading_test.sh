#!/bin/bash
# earlier_reading_test.sh <examples bin dir> <source dir> [<fixture>]: an
# index that an earlier simpleindex made, searched and indexed again by
# these programs. An index keeps the reading of characters it was made
# with, and the examples feed files to it as that release's did. The
# fixture tests/examples/data/<fixture> holds the folder files/, the index
# that release's simpleindex made of it in index/, and in searches.txt what
# that release's simplesearch printed for each query (the query C-escaped,
# its exit code, its output C-escaped). The fixtures, by the release:
#   earlier_reading   (4d62112) UTF-8 text with U+00A0 and U+2019, ISO
#       8859-1 text with byte A0, plain ASCII, an XML note; the index
#       without NFKC, every space and apostrophe beyond ASCII a word of
#       its own; it records no reading, and the library records 3 at the
#       first commit;
#   typed_first_reading   (a329a6c) those files and windows-1252 text
#       (undeclared) and XML (declared), a file with U+2018, U+2011,
#       U+202F, a ligature and U+2122; the index with NFKC, those
#       characters but U+2018 read as typed; it records no reading, and
#       the library records 2;
#   typed_reading   (aaf9c5f) the same files; the index with NFKC, every
#       such character read as typed, a symbol such as U+2122 as the
#       letters it stands for, joined to the word before it ("core" does
#       not find "Core™"); it records 1.
# From a copy of the fixture (its state moved along: the folder it names
# and its files' stamps are the copy's, as simpleindex finds a folder it
# indexed):
#   - simplesearch prints for each query exactly what it printed then, and
#     says once that the index keeps an earlier reading (not yet recorded,
#     the second release's, by its NFKC, or the third's, recorded);
#   - simpleindex run again over the folder with a copy of every file
#     (its bytes unchanged, a new name) indexes the copies alone, records
#     the release's reading, says once which it is, and simplesearch then
#     prints each copy exactly as its original (score and marked line),
#     each original's line as that release marked it, and finds twice as
#     many documents; in the second release's index `don't` and `don`
#     U+2019 `t` find the same files;
#   - simpleindex run over another copy of the fixture whose files were
#     all written again (their bytes unchanged) indexes each anew, and
#     simplesearch then finds every document as it did then, its score
#     and marked line;
#   - a new file that is no UTF-8 is read as ISO 8859-1 there, as the
#     first two releases read such files, also once the reading is
#     recorded (as windows-1252 in the third's, as it read them), while an
#     index made in a new folder reads it as windows-1252 and gives no
#     notice.
set -euo pipefail
bin=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
name=${3:-earlier_reading}
fixture=$src/tests/examples/data/$name
# recorded: the reading the index records after a writer; made: whether
# the fixture records it already; says: what the notice says of it; sure:
# whether the notice can tell it before a writer; ccsid: what a new TEXT
# file that is no UTF-8 is read as there.
made=0; ccsid=819
case $name in
  earlier_reading) recorded=3; says="are characters of their own in it"; sure=0 ;;
  typed_first_reading) recorded=2; says="but the opening quote U+2018 as a character of its own"
                   sure=1 ;;
  typed_reading) recorded=1; says="as the letters it stands for"; sure=1; made=1; ccsid=5348 ;;
  *) echo "no fixture $name"; exit 2 ;;
esac
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ti_earlier_reading.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# fresh <folder>: a copy of the fixture there, which `here` names. The
# state names the folder the fixture was made in and the stamps of its
# files there: it names the copies now.
fresh() {
  here=$1
  mkdir "$here"
  cp -r "$fixture/files" "$fixture/index" "$here/"
  local state=$here/index/simpleindex.state name= line
  while IFS= read -r line; do
    case $line in
      "directory "*) echo "directory $here" ;;
      "document "*) name=${line#document }; echo "$line" ;;
      "file "*|"hashed "*) echo "file $(stat -c '%s %i %.9Y %.9Z' "$here/$name")" ;;
      *) echo "$line" ;;
    esac
  done < "$state" > "$scratch/state"
  cp "$scratch/state" "$state"
}
fresh "$scratch/folder"

# search <query> <out>: simplesearch from the folder; its exit code.
search() { (cd "$here" && "$bin/simplesearch" index "$1") > "$2" 2> "$2.err"; }

# alike <was> <now> <file>...: compares the documents simplesearch
# showed in <now> (its output after a copy of every file was indexed) with
# those of <was> (the earlier release's output): twice as many found; each
# files/copy-<file> as files/<file>, score and lines, and the lines of
# files/<file> as in <was>. simplesearch shows the 10 best: where it cut
# through documents of one score, a file shown without its copy (or the
# other way) has that score. Prints what differs.
alike() {
  awk -v files="${*:3}" '
    # A document shown: its score and name, then its lines indented.
    /^ *[0-9]+\.[0-9]+  / { name = $0; sub(/^ *[0-9.]+  /, "", name)
                            score[FILENAME, name] = $1; shown[FILENAME]++
                            if (FILENAME == now && (low == "" || $1 + 0 < low + 0)) low = $1
                            next }
    /^    / { lines[FILENAME, name] = lines[FILENAME, name] $0 "\n"; next }
    /^[0-9]+ documents found/ { found[FILENAME] = $1 }
    END {
      if (found[now] != 2 * found[was])
        printf "%s documents found, not twice %s\n", found[now], found[was]
      cut = shown[now] == 10
      split(files, f, " ")
      for (i in f) {
        o = "files/" f[i]; c = "files/copy-" f[i]
        if (((now, o) in score) && ((now, c) in score)) {
          if (score[now, o] != score[now, c] || lines[now, o] != lines[now, c])
            printf "%s is not shown as %s:\n  %s %s  %s %s", c, o, score[now, o],
                   lines[now, o], score[now, c], lines[now, c]
        } else if ((now, o) in score || (now, c) in score) {
          s = (now, o) in score ? score[now, o] : score[now, c]
          if (!cut || s != low)
            printf "%s and %s: one is shown (%s), not both\n", o, c, s
        } else if ((was, o) in score && !cut)
          printf "%s is found no more\n", o
        if (((now, o) in score) && lines[was, o] != lines[now, o])
          printf "%s is shown otherwise than by the earlier release:\n%s%s", o,
                 lines[was, o], lines[now, o]
      }
    }' was="$1" now="$2" "$1" "$2"
}

# documents: simplesearch's output on standard input, a line a document
# (its score, name and lines), sorted.
documents() { awk '/^    / { d = d "\t" $0; next } { if (d != "") print d; d = $0 }
                   END { print d }' | sort; }

# 1. Every query prints what the earlier release printed.
n=0
while IFS=$'\t' read -r query code output; do
  n=$((n + 1))
  q=$(printf '%b' "$query")
  printf '%b' "$output" > "$scratch/want.$n"
  rc=0; search "$q" "$scratch/got.$n" || rc=$?
  [ "$rc" = "$code" ] || fail "query $query: exit code $rc, was $code"
  cmp -s "$scratch/want.$n" "$scratch/got.$n" || {
    fail "query $query: output differs from the earlier release's:"
    diff "$scratch/want.$n" "$scratch/got.$n" || true; }
done < "$fixture/searches.txt"

# The notice: once, and true. Before a writer the index records no
# reading; the second release's, with NFKC, is known by that alone.
notice="keeps the reading of an earlier release"
[ "$(grep -c "$notice" "$scratch/got.1.err")" = 1 ] || {
  fail "simplesearch: no notice of the earlier reading, or more than one:"
  cat "$scratch/got.1.err"; }
if [ "$made" = 1 ]; then
  grep -qx "CharacterReading = $recorded" "$here/index/index.ini" || fail "the fixture records no reading"
else
  ! grep -qi "CharacterReading" "$here/index/index.ini" || fail "the fixture records a reading"
fi
if [ "$sure" = 1 ]; then
  grep -qF "$says" "$scratch/got.1.err" || {
    fail "simplesearch does not say which reading:"; cat "$scratch/got.1.err"; }
else
  grep -qF "which it has not recorded yet" "$scratch/got.1.err" || {
    fail "simplesearch says a reading the index does not record:"; cat "$scratch/got.1.err"; }
fi

# 2. Copies of files indexed now answer as their originals indexed then.
files=()
for f in "$here"/files/*; do
  files+=("${f##*/}"); cp "$f" "$here/files/copy-${f##*/}"
done
rc=0
(cd "$here" && "$bin/simpleindex" index files) > "$scratch/index.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || { fail "simpleindex over the copies: exit code $rc"; cat "$scratch/index.log"; }
k=${#files[@]}
grep -qF "$k indexed, 0 indexed with warnings, $k unchanged, 0 removed" "$scratch/index.log" || {
  fail "simpleindex indexed more than the copies:"; cat "$scratch/index.log"; }
n=0
while IFS=$'\t' read -r query code output; do
  n=$((n + 1))
  search "$(printf '%b' "$query")" "$scratch/copies.$n" || true
  alike "$scratch/want.$n" "$scratch/copies.$n" "${files[@]}" > "$scratch/differs"
  [ ! -s "$scratch/differs" ] || { fail "query $query:"; cat "$scratch/differs"; }
done < "$fixture/searches.txt"

# The commit recorded the release's reading, and the notice says which.
grep -qx "CharacterReading = $recorded" "$here/index/index.ini" || {
  fail "the index does not record reading $recorded:"; cat "$here/index/index.ini"; }
[ "$(grep -c "$notice" "$scratch/index.log")" = 1 ] || {
  fail "simpleindex: no notice of the earlier reading, or more than one:"
  cat "$scratch/index.log"; }
grep -qF "$says" "$scratch/index.log" || {
  fail "simpleindex does not say which reading:"; cat "$scratch/index.log"; }

# The apostrophe typed and the typographic one: one word in the second
# release's reading, two in the first's, for the files indexed then and
# their copies alike.
search "don't" "$scratch/ascii" || true
search $'Don\u2019t' "$scratch/typographic" || true
if [ "$sure" = 1 ]; then
  cmp -s "$scratch/ascii" "$scratch/typographic" || {
    fail "don't and Don\u2019t find other files:"; diff "$scratch/ascii" "$scratch/typographic"; }
  grep -q "files/copy-nbsp.txt" "$scratch/ascii" || fail "don't does not find copy-nbsp.txt"
else
  ! grep -q "nbsp.txt" "$scratch/ascii" || fail "don't finds nbsp.txt in the first reading"
fi

# Every file changed (its bytes written again, a new inode): indexed now,
# each query finds every document as the earlier release did, its score
# and line (documents of one score in another order).
fresh "$scratch/changed"
for f in "${files[@]}"; do cp "$here/files/$f" "$scratch/f" && mv "$scratch/f" "$here/files/$f"; done
(cd "$here" && "$bin/simpleindex" index files) > "$scratch/changed.log" 2>&1 ||
  fail "simpleindex over the changed files: exit code $?"
grep -qF "$k indexed, 0 indexed with warnings, 0 unchanged, 0 removed" \
  "$scratch/changed.log" || { fail "simpleindex did not index the changed files:"
                              cat "$scratch/changed.log"; }
n=0
while IFS=$'\t' read -r query code output; do
  n=$((n + 1))
  search "$(printf '%b' "$query")" "$scratch/changed.$n" || true
  documents < "$scratch/want.$n" > "$scratch/want.sorted"
  documents < "$scratch/changed.$n" > "$scratch/changed.sorted"
  cmp -s "$scratch/want.sorted" "$scratch/changed.sorted" || {
    fail "query $query over the changed files: output differs from the earlier release's:"
    diff "$scratch/want.$n" "$scratch/changed.$n" || true; }
done < "$fixture/searches.txt"

# 3. A file written on Windows (byte 92, the apostrophe of "don't"), new
# in the folder: the earlier index, its reading recorded now, reads it as
# its release read it, ISO 8859-1 (92 a control character) or, in the
# third's, windows-1252; an index made now, windows-1252.
printf 'we don\x92t know\n' > "$here/files/written.txt"
(cd "$here" && "$bin/simpleindex" index files) > "$scratch/index2.log" 2>&1 ||
  fail "simpleindex over written.txt: exit code $?"
grep -A1 -x "document files/written.txt" "$here/index/simpleindex.state" |
  grep -qx "ccsid $ccsid" || { fail "written.txt: not read as CCSID $ccsid";
                               cat "$here/index/simpleindex.state"; }
[ "$(grep -c "$notice" "$scratch/index2.log")" = 1 ] && grep -qF "$says" "$scratch/index2.log" || {
  fail "simpleindex over a recorded reading: no true notice, or more than one:"
  cat "$scratch/index2.log"; }
search "don't" "$scratch/dont" || true
if [ "$ccsid" = 819 ]; then
  ! grep -q "written.txt" "$scratch/dont" || fail "don't found written.txt in the earlier index"
else
  grep -q "written.txt" "$scratch/dont" || fail "don't does not find written.txt in the earlier index"
fi
(cd "$here" && "$bin/simpleindex" new files) > "$scratch/new.log" 2>&1 ||
  fail "simpleindex into a new folder: exit code $?"
! grep -q "$notice" "$scratch/new.log" || fail "a new index is said to keep an earlier reading"
grep -A1 -x "document files/written.txt" "$here/new/simpleindex.state" |
  grep -qx "ccsid 5348" || { fail "written.txt: not read as windows-1252 in a new index";
                             cat "$here/new/simpleindex.state"; }
(cd "$here" && "$bin/simplesearch" new "don't") > "$scratch/dont.new" 2> "$scratch/dont.new.err" ||
  fail "simplesearch of the new index: exit code $?"
grep -q "written.txt" "$scratch/dont.new" || { fail "don't does not find written.txt in a new index"; cat "$scratch/dont.new"; }
! grep -q "$notice" "$scratch/dont.new.err" || fail "simplesearch: a new index is said to keep an earlier reading"

if [ "$failures" -gt 0 ]; then echo "$failures failures"; exit 1; fi
echo "the earlier index of $name answers as it did: $n queries"
