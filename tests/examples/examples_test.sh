#!/bin/bash
# examples_test.sh <examples bin dir> <source dir> <C compiler> <library dir>
#                  [<extra compiler flag>...]:
# runs simpleindex and simplesearch as a user would on the fixture folder
# tests/examples/data/docs (UTF-8 with accents and CJK, ISO 8859-1, an HTML
# page and an XML note that declare their encodings, an XML note in UTF-16
# with its byte-order mark, punctuation, a phrase, a word four times in one
# file and once in another) and checks what they print: found, ranked best
# first, hits marked exactly, a binary file skipped by name, a masked word
# over the mask limit warned about, exit codes. Then it removes a file and
# indexes three times (the removal must stay done without a merge, the
# state must advance), indexes two folders that hold files of the same
# name (both found; overlapping folders refused; an encoding the library
# does not read warned about), tries a run while another writer holds the
# index (refused, exit code 3), damages the document map (a clear error, no
# hang), and builds and runs the short program of the root README against
# the index template.
set -euo pipefail
bin=$1; src=$2; cc=$3; libdir=$4; shift 4
extra=("$@")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ti_examples.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# expect <what> <file> <fixed line>: the output holds exactly that line.
expect() { grep -qxF -- "$3" "$2" || { fail "$1: no line '$3' in:"; cat "$2"; }; }
reject() { ! grep -qF -- "$3" "$2" || { fail "$1: '$3' in:"; cat "$2"; }; }

# Documents are named by their paths as simpleindex walks them: it runs in
# the scratch folder on the folder "docs"; simplesearch runs elsewhere and
# finds the files again through the state.
docs=$scratch/docs
idx=$scratch/idx
cp -r "$src/tests/examples/data/docs" "$docs"
# 91 more documents: with 100 in the index a removal is not worth a merge,
# so the removed document stays in the index's maps until one. Their 1092
# words zzNNMM are more than a mask may resolve (MaskResolutionLimit 1000).
mkdir "$docs/filler"
for i in $(seq -w 1 91); do
    { echo "filler text $i"; for j in $(seq -w 1 12); do printf 'zz%s%s ' "$i" "$j"; done; echo; } \
        > "$docs/filler/f$i.txt"
done
# A binary file: skipped, and named under -v.
printf 'GIF89a\0\0\0binary' > "$docs/image.gif"

index() {  # index <log> [<option>]: runs simpleindex, returns its exit code
    local rc=0
    (cd "$scratch" && timeout 60 "$bin/simpleindex" ${2:+"$2"} idx docs) > "$1" 2>&1 || rc=$?
    return $rc
}
search() {  # search <out> <query>...: runs simplesearch, returns its exit code
    local out=$1 rc=0
    shift
    (cd / && timeout 60 "$bin/simplesearch" "$idx" "$@") < /dev/null > "$out" 2>&1 || rc=$?
    return $rc
}
started() { sed -n 's/^started //p' "$idx/simpleindex.state"; }

index "$scratch/run1.log" -v || { fail "first run"; cat "$scratch/run1.log"; }
expect "first run" "$scratch/run1.log" \
    "100 indexed, 0 unchanged, 0 removed, 1 skipped; 100 documents in the index"
expect "first run" "$scratch/run1.log" "simpleindex: docs/image.gif: binary (skipped)"

# Each query (its arguments as a shell reads them): what simplesearch must
# print, line for line (the scores aside). UTF-8, ISO 8859-1 and XML files
# are highlighted; HTML is not. The mask of zebra* marks the whole word
# between brackets and parentheses. A phrase comes quoted in an argument or as
# an argument with a blank (the shell took the quotes); "brown quick" on
# the next line is no hit.
out=$scratch/out
search "$out" Müller || fail "Müller: exit code"
expect "Müller" "$out" "    Herr >>Müller<< trinkt café in 東京."
expect "Müller" "$out" "    Frau >>Müller<< liest."
grep -qF '<note><body>Ein Brief an >>Müller<<.</body></note>' "$out" \
    || { fail "Müller: the XML note is not marked"; cat "$out"; }
grep -q '^ *[0-9.]*  docs/page\.html$' "$out" || { fail "Müller: no docs/page.html"; cat "$out"; }
expect "Müller" "$out" "4 documents found"
# The XML note in UTF-16 with a byte-order mark: indexed, and marked.
search "$out" Kowalczyk || fail "Kowalczyk: exit code"
grep -q '^ *[0-9.]*  docs/note16\.xml$' "$out" || { fail "Kowalczyk: no docs/note16.xml"; cat "$out"; }
grep -qF '<note><body>Ein Brief in UTF-16 an Zoë >>Kowalczyk<<.</body></note>' "$out" \
    || { fail "Kowalczyk: the UTF-16 note is not marked"; cat "$out"; }
# A masked word that matches more words than the mask limit: the warning
# on standard error, and the count said to be cut short.
search "$out" 'zz*' || fail "zz*: exit code"
expect "zz*" "$out" "simplesearch: warning: reason 380 (ItlEnReasonCode_Search_threshold_met)"
grep -q '^[0-9]* documents found (a limit cut the search short: more may match)$' "$out" \
    || { fail "zz*: the count does not say it is cut short"; cat "$out"; }
while IFS='|' read -r query line; do
    eval "search \"\$out\" $query" || fail "$query: exit code"
    expect "$query" "$out" "$line"
    expect "$query" "$out" "1 documents found"
done <<'END'
café 東京|    Herr Müller trinkt >>café<< in >>東京<<.
'zebra*'|    x (y) [z] >>zebrabax<< end
'"quick  brown"' 'lazy dog'|    The >>quick brown<< fox jumps over the >>lazy dog<<. A brown quick
END
# Ranked: the document with the word four times first, scores falling.
search "$out" quokka || fail "quokka: exit code"
grep -E '^ *[0-9]+\.[0-9]+  docs/quokka[14]\.txt$' "$out" > "$scratch/ranked" || :
if [ "$(awk '{print $2}' "$scratch/ranked" | tr '\n' ' ')" != "docs/quokka4.txt docs/quokka1.txt " ] ||
   ! awk 'NR == 1 {a = $1} NR == 2 {exit !(a > $1)}' "$scratch/ranked"; then
    fail "quokka: not ranked"; cat "$out"
fi
expect "quokka" "$out" "    >>quokka<< >>quokka<<; the >>quokka<< met a >>quokka<<."
# An empty query is a usage error.
rc=0
search "$out" '' || rc=$?
[ "$rc" = 2 ] || { fail "empty query: exit code $rc, not 2"; cat "$out"; }

# A removed file leaves the index; the runs after it succeed and advance
# the state.
rm "$docs/punctuation.txt"
before=$(started)
index "$scratch/run3.log" || { fail "run after the removal"; cat "$scratch/run3.log"; }
expect "run after the removal" "$scratch/run3.log" \
    "0 indexed, 99 unchanged, 1 removed, 1 skipped; 99 documents in the index"
reject "run after the removal" "$scratch/run3.log" "merging"
for run in 4 5; do
    last=$(started)
    index "$scratch/run$run.log" || { fail "run $run"; cat "$scratch/run$run.log"; }
    expect "run $run" "$scratch/run$run.log" \
        "0 indexed, 99 unchanged, 0 removed, 1 skipped; 99 documents in the index"
    [ "$(started)" != "$last" ] || fail "run $run: the state did not advance"
done
[ "$(started)" != "$before" ] || fail "the state did not advance"

# A second run while another writer holds the index (flock(1) holds the
# index's writer lock, as a first run does all through its run): refused at
# its start with exit code 3 and its message, and nothing changes.
if command -v flock > /dev/null; then
    last=$(started)
    rc=0
    flock "$idx/index.lck" bash -c "cd '$scratch' && timeout 60 '$bin/simpleindex' idx docs" \
        > "$scratch/busy.log" 2>&1 || rc=$?
    [ "$rc" = 3 ] || { fail "a second run: exit code $rc, not 3"; cat "$scratch/busy.log"; }
    expect "a second run" "$scratch/busy.log" \
        "simpleindex: another update of idx is running; nothing was changed: run again when it has ended"
    [ "$(started)" = "$last" ] || fail "a refused run changed the state"
    index "$scratch/run6.log" || { fail "the run after a refused one"; cat "$scratch/run6.log"; }
else
    echo "flock(1) missing: the second run is not tried"
fi

# Two folders that hold a file of the same name: both are documents, each
# found by its own word. An HTML file that declares an encoding the library
# does not read is indexed with a warning. Folders that overlap are
# refused, naming both, before anything is made.
mkdir -p "$scratch/f1" "$scratch/f2"
echo unicornis > "$scratch/f1/a.txt"
echo pegasus > "$scratch/f2/a.txt"
printf '<html><head><meta http-equiv="Content-Type" content="text/html; charset=koi8-r"></head><body>\xf0\xd2\xc9\xd7\xc5\xd4</body></html>' \
    > "$scratch/f2/koi.html"
(cd "$scratch" && timeout 60 "$bin/simpleindex" idx2 f1 f2/) > "$scratch/two.log" 2>&1 \
    || { fail "two folders"; cat "$scratch/two.log"; }
expect "two folders" "$scratch/two.log" \
    "3 indexed, 0 unchanged, 0 removed, 0 skipped; 3 documents in the index"
grep -qF 'simpleindex: f2/koi.html declares the encoding "koi8-r", which the library does not read' \
    "$scratch/two.log" || { fail "two folders: no encoding warning"; cat "$scratch/two.log"; }
for pair in unicornis:f1 pegasus:f2; do
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/idx2" "${pair%%:*}") > "$out" 2>&1 \
        || fail "${pair%%:*}: exit code"
    grep -q "^ *[0-9.]*  ${pair#*:}/a\.txt\$" "$out" \
        || { fail "${pair%%:*}: not found in ${pair#*:}/a.txt"; cat "$out"; }
    expect "${pair%%:*}" "$out" "1 documents found"
done
rc=0
(cd "$scratch" && timeout 60 "$bin/simpleindex" idx3 f1 f2 ./f1) > "$scratch/overlap.log" 2>&1 || rc=$?
[ "$rc" = 1 ] && [ ! -e "$scratch/idx3" ] || { fail "overlapping folders: exit code $rc"; cat "$scratch/overlap.log"; }
expect "overlapping folders" "$scratch/overlap.log" \
    "simpleindex: f1/ and ./f1/ are the same folder: give it once"

# A damaged document map: a clear error and exit 1, never a hang or a
# success.
map=$idx/index.did
head -c "$(stat -c %s "$map")" /dev/zero | tr '\0' Z > "$map.new"
mv "$map.new" "$map"
rc=0
index "$scratch/run6.log" || rc=$?
[ "$rc" = 1 ] || { fail "damaged map: exit code $rc, not 1"; cat "$scratch/run6.log"; }
grep -q "is damaged" "$scratch/run6.log" || { fail "damaged map: no message"; cat "$scratch/run6.log"; }

# The short program of the root README, built against the library and run
# on the index template.
awk '/^```c$/ {on = 1; next} /^```$/ {on = 0} on' "$src/README.md" > "$scratch/hello.c"
[ -s "$scratch/hello.c" ] || fail "README: no C program"
"$cc" -std=c99 -Wall -Wextra -Werror -pedantic-errors "${extra[@]}" "$scratch/hello.c" \
    -I"$src/headers/itl_api" -I"$src/headers/itl_common" -L"$libdir" -lvqxtext \
    -Wl,-rpath,"$libdir" -o "$scratch/hello" || fail "README: the program does not build"
mkdir "$scratch/hello_index"
if "$scratch/hello" "$scratch/hello_index" "$src/examples/index-template.ini" \
        > "$out" 2>&1; then
    [ "$(cat "$out")" = "$(printf 'spain.txt\nplain.txt')" ] \
        || { fail "README program printed:"; cat "$out"; }
else
    fail "README program failed:"; cat "$out"
fi

[ "$failures" = 0 ] || exit 1
echo "the examples work"
