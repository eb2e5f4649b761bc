#!/bin/bash
# earlier_reading_test.sh <examples bin dir> <source dir>: an index that an
# earlier simpleindex made, searched and indexed again by these programs.
# That release read every space and apostrophe beyond ASCII as a word of
# its own, and an index keeps the reading it was made with. The fixture
# tests/examples/data/earlier_reading holds the folder files/ (UTF-8 text
# with U+00A0 and U+2019, ISO 8859-1 text with byte A0, plain ASCII, an XML
# note), the index that release's simpleindex made of it in index/, and in
# searches.txt what that release's simplesearch printed for each query (the
# query C-escaped, its exit code, its output C-escaped). From a copy of the
# fixture (its state moved along: the folder it names and its files'
# stamps are the copy's, as simpleindex finds a folder it indexed):
#   - simplesearch prints for each query exactly what it printed then;
#   - simpleindex run again over the folder with copies of four files
#     (their bytes unchanged, new names) indexes the copies alone, and
#     simplesearch then prints each copy exactly as its original (score
#     and marked line), each original's line as that release marked it;
#   - both programs say once a run, on standard error, that the index
#     keeps an earlier release's reading; a new file that is no UTF-8 is
#     read as ISO 8859-1 there, as that release read such files, while an
#     index made in a new folder reads it as windows-1252 and gives no
#     notice.
set -euo pipefail
bin=$(cd "$1" && pwd); src=$(cd "$2" && pwd)
fixture=$src/tests/examples/data/earlier_reading
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ti_earlier_reading.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

here=$scratch/folder
mkdir "$here"
cp -r "$fixture/files" "$fixture/index" "$here/"

# The state names the folder the fixture was made in and the stamps of its
# files there: it names the copies now.
state=$here/index/simpleindex.state
name=
while IFS= read -r line; do
  case $line in
    "directory "*) echo "directory $here" ;;
    "document "*) name=${line#document }; echo "$line" ;;
    "file "*|"hashed "*) echo "file $(stat -c '%s %i %.9Y %.9Z' "$here/$name")" ;;
    *) echo "$line" ;;
  esac
done < "$state" > "$scratch/state"
cp "$scratch/state" "$state"

# search <query> <out>: simplesearch from the folder; its exit code.
search() { (cd "$here" && "$bin/simplesearch" index "$1") > "$2" 2> "$2.err"; }

# alike <was> <now> <file>...: compares the documents simplesearch
# showed in <now> (its output after the copies were indexed) with those
# of <was> (the earlier release's output): each files/copy-<file> as
# files/<file>, score and lines, and the lines of files/<file> as in
# <was>. Prints what differs.
alike() {
  awk -v files="${*:3}" '
    # A document shown: its score and name, then its lines indented.
    /^ *[0-9]+\.[0-9]+  / { name = $0; sub(/^ *[0-9.]+  /, "", name)
                            score[FILENAME, name] = $1; next }
    /^    / { lines[FILENAME, name] = lines[FILENAME, name] $0 "\n" }
    END {
      split(files, f, " ")
      for (i in f) {
        o = "files/" f[i]; c = "files/copy-" f[i]
        if (score[now, o] != score[now, c] || lines[now, o] != lines[now, c])
          printf "%s is not shown as %s:\n  %s %s  %s %s", c, o, score[now, o],
                 lines[now, o], score[now, c], lines[now, c]
        if (lines[was, o] != lines[now, o])
          printf "%s is shown otherwise than by the earlier release:\n%s%s", o,
                 lines[was, o], lines[now, o]
      }
    }' was="$1" now="$2" "$1" "$2"
}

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

notice="keeps the reading of an earlier release"
[ "$(grep -c "$notice" "$scratch/got.1.err")" = 1 ] || {
  fail "simplesearch: no notice of the earlier reading, or more than one:"
  cat "$scratch/got.1.err"; }

# 2. Copies of files indexed now answer as their originals indexed then.
for f in nbsp.txt latin1.txt ascii.txt note.xml; do
  cp "$here/files/$f" "$here/files/copy-$f"
done
rc=0
(cd "$here" && "$bin/simpleindex" index files) > "$scratch/index.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || { fail "simpleindex over the copies: exit code $rc"; cat "$scratch/index.log"; }
grep -qF "4 indexed, 0 indexed with warnings, 4 unchanged, 0 removed" "$scratch/index.log" || {
  fail "simpleindex indexed more than the copies:"; cat "$scratch/index.log"; }
n=0
while IFS=$'\t' read -r query code output; do
  n=$((n + 1))
  search "$(printf '%b' "$query")" "$scratch/copies.$n" || true
  alike "$scratch/want.$n" "$scratch/copies.$n" nbsp.txt latin1.txt ascii.txt note.xml \
    > "$scratch/differs"
  [ ! -s "$scratch/differs" ] || { fail "query $query:"; cat "$scratch/differs"; }
done < "$fixture/searches.txt"

[ "$(grep -c "$notice" "$scratch/index.log")" = 1 ] || {
  fail "simpleindex: no notice of the earlier reading, or more than one:"
  cat "$scratch/index.log"; }

# 3. A file written on Windows (byte 92, the apostrophe of "don't"), new
# in the folder: the earlier index reads it as that release read it, ISO
# 8859-1 (92 a control character); an index made now, windows-1252.
printf 'we don\x92t know\n' > "$here/files/windows.txt"
(cd "$here" && "$bin/simpleindex" index files) > "$scratch/index2.log" 2>&1 ||
  fail "simpleindex over windows.txt: exit code $?"
grep -A1 -x "document files/windows.txt" "$here/index/simpleindex.state" |
  grep -qx "ccsid 819" || { fail "windows.txt: not read as ISO 8859-1";
                            cat "$here/index/simpleindex.state"; }
search "don't" "$scratch/dont" || true
! grep -q "windows.txt" "$scratch/dont" || fail "don't found windows.txt in the earlier index"
(cd "$here" && "$bin/simpleindex" new files) > "$scratch/new.log" 2>&1 ||
  fail "simpleindex into a new folder: exit code $?"
! grep -q "$notice" "$scratch/new.log" || fail "a new index is said to keep an earlier reading"
grep -A1 -x "document files/windows.txt" "$here/new/simpleindex.state" |
  grep -qx "ccsid 5348" || { fail "windows.txt: not read as windows-1252 in a new index";
                             cat "$here/new/simpleindex.state"; }
(cd "$here" && "$bin/simplesearch" new "don't") > "$scratch/dont.new" 2> "$scratch/dont.new.err" ||
  fail "simplesearch of the new index: exit code $?"
grep -q "windows.txt" "$scratch/dont.new" || { fail "don't does not find windows.txt in a new index"; cat "$scratch/dont.new"; }
! grep -q "$notice" "$scratch/dont.new.err" || fail "simplesearch: a new index is said to keep an earlier reading"

if [ "$failures" -gt 0 ]; then echo "$failures failures"; exit 1; fi
echo "the earlier index answers as it did: $n queries"
