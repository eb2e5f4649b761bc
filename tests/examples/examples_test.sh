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
# hang). Then what a run must never report as done: the index folder
# inside a folder given (passed over) or given as the folder (refused), a
# damaged engine file (exit code 1), a file unreadable when its
# transaction runs (skipped, and the next run works), warnings under the
# document's name and counted apart (622 among them), a UTF-16 file cut
# inside a character (skipped without a retry of its neighbours), XML
# declared in ISO 8859-1 or another CCSID of the library highlighted, an
# index folder path that is too long (refused, nothing made), a run from
# another directory (refused), a state written before a commit the run
# may not have ended, a folder without an index. Last it builds and runs
# the short program of the root README against the index template.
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
    "100 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 1 skipped; 100 documents in the index"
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
    "0 indexed, 0 indexed with warnings, 99 unchanged, 1 removed, 1 skipped; 99 documents in the index"
reject "run after the removal" "$scratch/run3.log" "merging"
for run in 4 5; do
    last=$(started)
    index "$scratch/run$run.log" || { fail "run $run"; cat "$scratch/run$run.log"; }
    expect "run $run" "$scratch/run$run.log" \
        "0 indexed, 0 indexed with warnings, 99 unchanged, 0 removed, 1 skipped; 99 documents in the index"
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
printf '<html><head><meta http-equiv="Content-Type" content="text/html; charset=koi8-u"></head><body>\xf0\xd2\xc9\xd7\xc5\xd4</body></html>' \
    > "$scratch/f2/koi.html"
(cd "$scratch" && timeout 60 "$bin/simpleindex" idx2 f1 f2/) > "$scratch/two.log" 2>&1 \
    || { fail "two folders"; cat "$scratch/two.log"; }
expect "two folders" "$scratch/two.log" \
    "2 indexed, 1 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 3 documents in the index"
grep -qF 'simpleindex: f2/koi.html declares the encoding "koi8-u", which the library does not read' \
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

# si <dir> <log> <argument>...: simpleindex run in <dir>; its exit code.
si() {
    local dir=$1 log=$2 rc=0
    shift 2
    (cd "$dir" && timeout 60 "$bin/simpleindex" "$@") > "$log" 2>&1 || rc=$?
    return $rc
}
# expectRun <what> <wanted exit code> <dir> <log> <argument>...
expectRun() {
    local what=$1 want=$2 rc=0
    shift 2
    si "$@" || rc=$?
    [ "$rc" = "$want" ] || { fail "$what: exit code $rc, not $want"; cat "$2"; }
}
log=$scratch/row.log

# The index folder inside a folder given is passed over: one document, the
# state lists no file of the index, and the next run finds it unchanged.
# A folder that is the index folder is refused before anything is made.
mkdir -p "$scratch/own" "$scratch/own2"
echo lonely > "$scratch/own/a.txt"
echo lonely > "$scratch/own2/a.txt"
expectRun "index inside" 0 "$scratch" "$log" own/ix own
expect "index inside" "$log" \
    "1 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 1 documents in the index"
[ "$(grep -c '^document ' "$scratch/own/ix/simpleindex.state")" = 1 ] \
    || { fail "index inside: the state lists:"; cat "$scratch/own/ix/simpleindex.state"; }
expectRun "index inside, again" 0 "$scratch" "$log" own/ix own
expect "index inside, again" "$log" \
    "0 indexed, 0 indexed with warnings, 1 unchanged, 0 removed, 0 skipped; 1 documents in the index"
expectRun "index is the folder" 1 "$scratch" "$log" own2 own2
expect "index is the folder" "$log" \
    "simpleindex: own2/ is the index folder: the index would index its own files; give the index a folder of its own"
[ "$(ls "$scratch/own2")" = a.txt ] || { fail "index is the folder: files made"; ls "$scratch/own2"; }

# A damaged engine file is the index's fault, not the new document's: the
# run stops with exit code 1 and says so.
mkdir "$scratch/dmg"
echo first > "$scratch/dmg/a.txt"
expectRun "damaged engine file, first run" 0 "$scratch" "$log" dix dmg
engineFile=$scratch/dix/index/Fullmain/voz.LEY/0000
[ -f "$engineFile" ] || fail "damaged engine file: no $engineFile"
: > "$engineFile"
echo second > "$scratch/dmg/b.txt"
expectRun "damaged engine file" 1 "$scratch" "$log" dix dmg
grep -q "reason 103 " "$log" && grep -qF "simpleindex: the index in dix is damaged" "$log" \
    || { fail "damaged engine file: no message"; cat "$log"; }

# A file whose read fails when its transaction runs (like one removed
# after the walk: a read of /proc/self/mem fails with EIO) is skipped and
# never enters the state, so the next run works.
if [ -e /proc/self/mem ]; then
    mkdir "$scratch/gone"
    echo kept > "$scratch/gone/a.txt"
    ln -s /proc/self/mem "$scratch/gone/b.txt"
    expectRun "unreadable file" 0 "$scratch" "$log" gix gone
    expect "unreadable file" "$log" \
        "1 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 1 skipped; 1 documents in the index"
    expectRun "the run after an unreadable file" 0 "$scratch" "$log" gix gone
    expect "the run after an unreadable file" "$log" \
        "0 indexed, 0 indexed with warnings, 1 unchanged, 0 removed, 1 skipped; 1 documents in the index"
fi

# Warnings under the document's name, and such documents counted apart: an
# HTML file that declares an encoding the library does not read, an XML
# file that declares a bare number (its parse stops, 622: the text is
# lost). A UTF-16 file cut inside a character among them is skipped with
# its reason and costs the others nothing: each is indexed once, its
# warnings shown once.
mkdir "$scratch/warn"
printf '<html><head><meta http-equiv="Content-Type" content="text/html; charset=koi8-u"></head><body>x</body></html>' \
    > "$scratch/warn/a-koi.html"
printf '\xff\xfea\0b\0c' > "$scratch/warn/b-cut16.txt"
printf '<?xml version="1.0" encoding="1251"?><n>lost words</n>' > "$scratch/warn/c1251.xml"
echo plain words > "$scratch/warn/d.txt"
expectRun "warnings" 0 "$scratch" "$log" wix warn
expect "warnings" "$log" \
    "simpleindex: warn/c1251.xml: warning: reason 622 (ItlEnReasonCode_Xmlparser_unexpected_error): Context: (1,30); the XML parse stopped there: the text after it is not indexed"
expect "warnings" "$log" "simpleindex: warn/b-cut16.txt is skipped"
expect "warnings" "$log" \
    "1 indexed, 2 indexed with warnings, 0 unchanged, 0 removed, 1 skipped; 3 documents in the index"
[ "$(grep -c 'a-koi.html declares the encoding' "$log")" = 1 ] \
    || { fail "warnings: the warning of a-koi.html not shown once"; cat "$log"; }

# XML declared in ISO 8859-1 (under each name) or in another CCSID of the
# library's table is converted for the highlighter and gets its line.
mkdir "$scratch/latin"
for name in iso-8859-1 Latin-1 latin1; do
    printf '<?xml version="1.0" encoding="%s"?><note><body>Caf\xe9 latinword</body></note>' "$name" \
        > "$scratch/latin/$name.xml"
done
printf '<?xml version="1.0" encoding="ibm-1251"?><note><body>\xcf\xf0\xe8\xe2\xe5\xf2 latinword</body></note>' \
    > "$scratch/latin/cyrillic.xml"
expectRun "Latin-1 XML" 0 "$scratch" "$log" lix latin
(cd / && timeout 60 "$bin/simplesearch" "$scratch/lix" latinword) > "$out" 2>&1 \
    || fail "latinword: exit code"
[ "$(grep -cF 'Café >>latinword<<</body></note>' "$out")" = 3 ] &&
    grep -qF 'Привет >>latinword<<</body></note>' "$out" \
    || { fail "latinword: the XML files are not all highlighted"; cat "$out"; }

# An index folder path longer than the library takes is refused before
# anything is made; the longest it takes works.
longPath() {  # longPath <bytes>: a path of that length below $scratch/long
    local p=$scratch/long
    while [ ${#p} -lt "$1" ]; do p=$p/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; done
    p=${p:0:$1}
    [ "${p: -1}" != / ] || p=${p:0:$1-1}y
    echo "$p"
}
long=$(longPath 2025)
mkdir -p "$(dirname "$long")"
expectRun "a too long index path" 1 "$scratch" "$log" "$long" f1
expect "a too long index path" "$log" \
    "simpleindex: the index folder path is 2025 bytes long, and the library takes at most 2024; nothing is made: give a shorter one"
[ ! -e "$long" ] || fail "a too long index path: $long made"
long=$(longPath 2024)
mkdir -p "$(dirname "$long")"
expectRun "the longest index path" 0 "$scratch" "$log" "$long" f1

# A run from another directory than the state records, whose names are not
# absolute, would give the files other names: refused, nothing changed.
mkdir "$scratch/elsewhere"
cp "$scratch/idx2/simpleindex.state" "$scratch/state.before"
expectRun "another directory" 1 "$scratch/elsewhere" "$log" ../idx2 ../f1 ../f2
grep -qF "simpleindex: the documents of ../idx2 are named by their paths from $scratch," "$log" \
    || { fail "another directory: no message"; cat "$log"; }
cmp -s "$scratch/state.before" "$scratch/idx2/simpleindex.state" \
    || fail "another directory: the state changed"

# A run killed between a commit and the state written after it: the state
# written before the commit names that commit's documents "maybe", and the
# next run takes those the index holds and drops the others.
sed -i 's|^document f1/a.txt$|maybe f1/a.txt|; $a maybe f1/never.txt' "$scratch/idx2/simpleindex.state"
expectRun "a commit the state may not hold" 0 "$scratch" "$log" idx2 f1 f2
expect "a commit the state may not hold" "$log" \
    "0 indexed, 0 indexed with warnings, 3 unchanged, 0 removed, 0 skipped; 3 documents in the index"

# A folder without an index: said plainly.
rc=0
(cd "$scratch" && timeout 60 "$bin/simplesearch" nosuchix foo) > "$out" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "no index: exit code $rc, not 1"
expect "no index" "$out" "simplesearch: there is no index in nosuchix (No such file or directory)"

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
