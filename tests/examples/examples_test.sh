#!/bin/bash
# examples_test.sh <examples bin dir> <source dir> <C compiler> <library dir>
#                  [<extra compiler flag>...]:
# runs simpleindex and simplesearch as a user would on the fixture folder
# tests/examples/data/docs (UTF-8 with accents and CJK, ISO 8859-1, an HTML
# page and an XML note that declare their encodings, an XML note in UTF-16
# with its byte-order mark, punctuation, a phrase, a word four times in one
# file and once in another) and checks what they print: found, ranked best
# first, hits marked exactly, a price of full-width digits and a chat line
# of jamo wrapped at a line end found as a reader sees them (in an index of
# their own), a binary file skipped by name, a masked word
# over the mask limit warned about, exit codes; words typed plainly found
# where a file writes them another way that looks the same (a no-break
# space, a typographic apostrophe, a combining accent, a ligature), marked
# on the file's bytes. Then it removes a file and
# indexes three times (the removal must stay done without a merge, the
# state must advance), indexes two folders that hold files of the same
# name (both found; overlapping folders refused; a declared encoding left
# to the library, no warning of simpleindex's own; a run given one of them
# keeps the other's documents but for files gone), tries a run while
# another writer holds the index (refused, exit code 3), damages the
# document map (a clear error, no hang, an advice that names the index's
# files and no file of the user's beside them). Then what a run must never
# report as done: the index folder inside a folder given (passed over) or
# given as the folder (refused), each engine file a search reads emptied
# in turn (exit code 1 naming it, nothing changed, also with no file
# changed; the advice followed makes the index anew), a file unreadable
# when its transaction runs (named with its errno, exit code 4, its old
# version kept; also at an injected failure of its open or read and as
# another user, running copies of the programs from the scratch folder,
# for a file of mode 000; simplesearch says why it cannot show it; an
# index folder that user cannot enter, said alike by both programs, and
# one whose files it cannot read, each named by simplesearch with the
# reason), a
# file whose times lie past the run's start (its bytes tell a change, not
# its times: no file called changed that is not), warnings
# that lose text under the document's name and counted apart (622 among
# them, and XML cut short, whose warning simplesearch prints once), files
# cut inside their last character (UTF-8, and UTF-16 of an odd length:
# indexed, their words found and marked), warnings that lose no text
# counted in one line (each named under -v), a changed file that fails to
# index tried again by the next run (and its hits not marked meanwhile),
# UTF-8 without a byte-order mark cut inside its last character (Cyrillic
# and German words found and shown as written), a TEXT file that is no
# UTF-8 read as windows-1252 (its apostrophe found by "don't" typed, the
# bytes it leaves undefined harmless), what the walk
# passes over (FIFOs, links to nothing, in a loop or to a folder) named
# under -v, folders and files the walk cannot look at (their documents
# kept, each named, exit code 4; the folder given too), hits anywhere in
# a large TEXT file in three encodings (the line shown as of a small file
# of the hit's neighbourhood), formats by the extension (SVG and XHTML as XML), the limits of
# XML depth and name length refused with a context that says them, XML
# declared in ISO 8859-1 or another CCSID of the library highlighted (also
# from a state of an earlier simpleindex, which recorded no CCSIDs), HTML
# and XML declared in ISO 8859-2 as the library reads them found, their
# CCSID recorded in the state and the XML marked exactly, declarations the
# library alone reads (a "charset=" in a page's text, a META tag with
# blanks around "=", an XHTML page's XML declaration: every word found, no
# warning), an XML file edited after its run searched (one line says so,
# no warning per element path), an index folder path that is too long
# (refused, nothing made), a run from another directory (refused; when
# the folder moved, the advice followed takes the index up), a state
# written before a commit the run may not have ended, files replaced by
# older ones (indexed again, whatever their time), a first run interrupted
# part way (taken up: the same index as an uninterrupted run, its committed
# files not indexed again; one interrupted before its first commit starts
# over), a first run cut short before each call that makes, renames or
# removes a name in its folder, at moments of its first 120 ms, or with an
# I/O error at a sync (the next run takes the folder and ends with every
# document), first runs at once on one new folder (one makes the index,
# every other exits 3 and changes nothing), an index folder that holds a
# user's files (refused, nothing
# written in it, the message naming them) or only the state a first run
# was writing (taken), a folder without an index (also one whose index.ini
# is the user's: nothing written). Last it builds and runs the short
# program of the root README against the index template, and a
# transaction with a document nested too deep
# (tests/examples/deep_transaction.c), whose calls must return what point
# 19 of the guide says. A call of a helper or command that does not exist
# fails the test. A check that depends on how a run judged a file's times
# waits for the clock first (pastClock, settle), so that it holds on a
# fast machine and a slow one, and on a file system of whole seconds.
set -euo pipefail
bin=$1; src=$2; cc=$3; libdir=$4; shift 4
extra=("$@")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ti_examples.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# A call of a helper or command that does not exist fails the test, also
# where set -e does not stop the script (a call whose exit code is tested,
# in a function called so) and inside the subshells the runs are made in:
# bash runs this handler in a subshell of its own, so it leaves a mark
# that the end of the script counts.
missing=$scratch/missing
command_not_found_handle() {
    echo "FAILED: $1: no such helper or command" >&2
    echo "$1" >> "$missing"
    return 127
}
# The handler at work: a helper that does not exist, called where its
# exit code is tested, leaves its mark.
(no_such_helper_of_the_examples_test) 2> /dev/null || :
[ -s "$missing" ] || fail "a call of a helper that does not exist goes unnoticed"
rm -f "$missing"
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

# Runs follow the files they are given at once: a file written in the
# tick a run starts in is no changed file for the next run, so the exact
# counts below hold without a wait.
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
# What a run records of a file depends on its times against the run's
# start, read on the real-time clock the kernel stamps files from, which
# moves a tick at a time (1 to 10 ms; example_stamp.h). A check that needs
# one kind of stamp, or two runs that start apart, first waits for the
# clock, so that it holds on a fast machine and a slow one alike.
# pastClock <seconds[.fraction]>: returns once that clock has passed the
# time by more than a tick.
pastClock() {
    local s=${1%.*} f=${1#*.} until
    [ "$f" != "$1" ] || f=0
    f=${f}000000000
    until=$((10#$s * 1000000000 + 10#${f:0:9} + 50000000))
    while [ "$(date +%s%N)" -le "$until" ]; do sleep 0.01; done
}
# settle <path>...: once the times of every file under the paths lie
# before the clock, so that the next run judges the files by their times
# and records them so ("file", not "hashed"); a change time of whole
# seconds may stand up to 2 s before the change it records.
settle() {
    pastClock "$(find "$@" -type f -exec stat -c '%.9Y %.9Z' {} + | awk '
        { for (i = 1; i <= 2; ++i) { t = $i + 0; if (i == 2 && $i ~ /\.0+$/) t += 2; if (t > m) m = t } }
        END { printf "%.6f", m }')"
}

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
# Under the NFKC the examples set, a line end reads as a reader sees it:
# a price of full-width digits broken in Japanese is one number, found
# whole and marked across the line end; jamo wrapped in a chat line are
# two words, as on one line. In an index of their own.
mkdir "$scratch/wrapped"
printf '価格は１２３\n４円です。\n' > "$scratch/wrapped/price.txt"
printf 'ㅋㅋㅋ\nㅎㅎ 좋아요\n' > "$scratch/wrapped/chat.txt"
(cd "$scratch" && timeout 60 "$bin/simpleindex" idxw wrapped) > "$scratch/wrapped.log" 2>&1 \
    || { fail "the wrapped lines: simpleindex"; cat "$scratch/wrapped.log"; }
while IFS='|' read -r query found line; do
    rc=0
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/idxw" "$query") < /dev/null > "$out" 2>&1 || rc=$?
    [ "$rc" = 0 ] || { fail "$query: exit code $rc"; cat "$out"; }
    expect "$query" "$out" "$found documents found"
    [ -z "$line" ] || expect "$query" "$out" "$line"
done <<'END'
１２３４|1|    価格は>>１２３ ４<<円です。
1234|1|    価格は>>１２３ ４<<円です。
１２３ ４|0|
ㅋㅋㅋ ㅎㅎ|1|    >>ㅋㅋㅋ ㅎㅎ<< 좋아요
ㅋㅋㅋㅎㅎ|0|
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
# the state (each starts in a later tick than the one before).
rm "$docs/punctuation.txt"
before=$(started)
pastClock "$before"
index "$scratch/run3.log" || { fail "run after the removal"; cat "$scratch/run3.log"; }
expect "run after the removal" "$scratch/run3.log" \
    "0 indexed, 0 indexed with warnings, 99 unchanged, 1 removed, 1 skipped; 99 documents in the index"
reject "run after the removal" "$scratch/run3.log" "merging"
for run in 4 5; do
    last=$(started)
    pastClock "$last"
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
# found by its own word. An HTML file that declares an encoding is left to
# the library, without a warning of simpleindex's own. Folders that overlap
# are refused, naming both, before anything is made.
mkdir -p "$scratch/f1" "$scratch/f2"
echo unicornis > "$scratch/f1/a.txt"
echo pegasus > "$scratch/f2/a.txt"
printf '<html><head><meta http-equiv="Content-Type" content="text/html; charset=koi8-u"></head><body>\xf0\xd2\xc9\xd7\xc5\xd4</body></html>' \
    > "$scratch/f2/koi.html"
(cd "$scratch" && timeout 60 "$bin/simpleindex" idx2 f1 f2/) > "$scratch/two.log" 2>&1 \
    || { fail "two folders"; cat "$scratch/two.log"; }
expect "two folders" "$scratch/two.log" \
    "3 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 3 documents in the index"
reject "two folders" "$scratch/two.log" "declares the encoding"
for pair in unicornis:f1 pegasus:f2; do
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/idx2" "${pair%%:*}") > "$out" 2>&1 \
        || fail "${pair%%:*}: exit code"
    grep -q "^ *[0-9.]*  ${pair#*:}/a\.txt\$" "$out" \
        || { fail "${pair%%:*}: not found in ${pair#*:}/a.txt"; cat "$out"; }
    expect "${pair%%:*}" "$out" "1 documents found"
done
# A run given one of those folders keeps the documents of the other
# (files that still exist), removes only those whose files are gone, and
# takes a folder given under another name as the same files, under their
# new names (no document twice).
# si4 <log> <folder>...: simpleindex idx4 on the folders, from $scratch.
si4() {
    local log=$1
    shift
    (cd "$scratch" && timeout 60 "$bin/simpleindex" idx4 "$@") > "$log" 2>&1 \
        || { fail "simpleindex idx4 $*"; cat "$log"; }
}
si4 "$scratch/one.log" f1 f2
si4 "$scratch/one.log" f2
expect "one of two folders" "$scratch/one.log" \
    "0 indexed, 0 indexed with warnings, 2 unchanged, 0 removed, 0 skipped; 3 documents in the index"
(cd / && timeout 60 "$bin/simplesearch" "$scratch/idx4" unicornis) > "$out" 2>&1
expect "the other folder's document" "$out" "1 documents found"
echo hippogriff > "$scratch/f1/b.txt"
si4 "$scratch/one.log" f1
rm "$scratch/f1/b.txt"
si4 "$scratch/one.log" f2
expect "a file of the other folder gone" "$scratch/one.log" \
    "0 indexed, 0 indexed with warnings, 2 unchanged, 1 removed, 0 skipped; 3 documents in the index"
si4 "$scratch/one.log" ./f2
expect "a folder named otherwise" "$scratch/one.log" \
    "2 indexed, 0 indexed with warnings, 0 unchanged, 2 removed, 0 skipped; 3 documents in the index"
rc=0
(cd "$scratch" && timeout 60 "$bin/simpleindex" idx3 f1 f2 ./f1) > "$scratch/overlap.log" 2>&1 || rc=$?
[ "$rc" = 1 ] && [ ! -e "$scratch/idx3" ] || { fail "overlapping folders: exit code $rc"; cat "$scratch/overlap.log"; }
expect "overlapping folders" "$scratch/overlap.log" \
    "simpleindex: f1/ and ./f1/ are the same folder: give it once"

# A damaged document map: a clear error and exit 1, never a hang or a
# success. The advice names the index's own files, never a file of the
# user's kept beside them, nor the folder.
map=$idx/index.did
head -c "$(stat -c %s "$map")" /dev/zero | tr '\0' Z > "$map.new"
mv "$map.new" "$map"
echo "my own notes" > "$idx/notes.txt"
rc=0
index "$scratch/run6.log" || rc=$?
[ "$rc" = 1 ] || { fail "damaged map: exit code $rc, not 1"; cat "$scratch/run6.log"; }
grep -q "is damaged" "$scratch/run6.log" || { fail "damaged map: no message"; cat "$scratch/run6.log"; }
grep -q "nothing is changed: remove the files of its index from idx (TMP_index/, index/, index.an, index.as, index.cml, index.ded, index.dei, index.del, index.did, index.dii, index.ini, index.mdx, index.mox, index.tf) and index again\$" \
    "$scratch/run6.log" || { fail "damaged map: the advice"; cat "$scratch/run6.log"; }
reject "damaged map" "$scratch/run6.log" "notes.txt"
reject "damaged map" "$scratch/run6.log" "remove the folder"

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
# found <what> <index> <query> <document> <line>: simplesearch on the index
# finds the query in that document alone and shows its line as given, byte
# for byte (its \x escapes read as printf %b reads them).
found() {
    local rc=0
    (cd / && timeout 60 "$bin/simplesearch" "$2" "$3") > "$out" 2>&1 || rc=$?
    [ "$rc" = 0 ] || fail "$1: exit code $rc"
    grep -q "^ *[0-9.]*  $4\$" "$out" || { fail "$1: not found in $4"; cat "$out"; }
    LC_ALL=C grep -qxF -- "$(printf '%b' "$5")" "$out" \
        || { fail "$1: no line '$5' in:"; cat -v "$out"; }
    expect "$1" "$out" "1 documents found"
}

# What a user types finds what a file writes another way that looks the
# same: a phrase across a no-break space, a word with the typographic
# apostrophe U+2019, one with a combining accent (U+0301, simpleindex's
# NFKC reads it as the letter it makes with the one before) and one with
# the ligature U+FB01 (NFKC reads it as "fi"). Each is found by the words
# typed plainly, and still by them as the file writes them (the query is
# read as the documents are), its hit marked on the file's own bytes.
# Marks after characters NFKC joins into one (half-width kana and its
# voiced mark, conjoining Hangul jamo) stay on their words, also in files
# of code pages that are no Unicode, which simpleindex indexes converted to
# UTF-8 so that NFKC reads them too: ISO 8859-1 with the characters NFKC
# makes longer (a quarter, an acute accent), XML declared windows-1252 (an
# ellipsis, a trade mark), Shift_JIS and EUC-JP (half-width kana with its
# voiced mark), each marked after them; a micro sign typed as the Greek
# letter finds the ISO 8859-1 one, and the era name typed in its two
# letters the Shift_JIS sign that NFKC reads as them. A word before a trade
# mark, in UTF-8 and as byte 99 of a windows-1252 file, is found by the
# word alone: NFKC keeps the symbol apart, as no normalisation does.
mkdir "$scratch/typed"
printf 'Meet me in New\xc2\xa0York on Monday\n' > "$scratch/typed/nbsp.txt"
printf 'Don\xe2\x80\x99t panic\n' > "$scratch/typed/apostrophe.txt"
printf 'un cafe\xcc\x81 noir\n' > "$scratch/typed/accent.txt"
printf 'the \xef\xac\x81nance report\n' > "$scratch/typed/ligature.txt"
printf 'the Core\xe2\x84\xa2 engine\n' > "$scratch/typed/trademark.txt"
printf 'a Tea\x99 pot\n' > "$scratch/typed/trademark1252.txt"
printf 'kana \xef\xbd\xb6\xef\xbe\x9e then joinedkana\n' > "$scratch/typed/kana.txt"
printf 'jamo \xe1\x84\x80\xe1\x85\xa1 then joinedjamo\n' > "$scratch/typed/jamo.txt"
printf 'a \xbc cup then quarterword, \xb4 then acuteword, 5 \xb5sec\n' > "$scratch/typed/latin1.txt"
printf '<?xml version="1.0" encoding="windows-1252"?><n>wait\x85 then ellipsisword \x99 then trademarkword</n>\n' > "$scratch/typed/cp1252.xml"
printf '<?xml version="1.0" encoding="Shift_JIS"?><n>kana \xb6\xde \x87\x8d then sjiskana</n>\n' > "$scratch/typed/sjis.xml"
printf '<?xml version="1.0" encoding="EUC-JP"?><n>kana \x8e\xb6\x8e\xde then eucjpkana</n>\n' > "$scratch/typed/eucjp.xml"
expectRun "typed plainly" 0 "$scratch" "$log" tix typed
while IFS='|' read -r query file line; do
    query=$(printf '%b' "$query")
    found "typed plainly, $query" "$scratch/tix" "$query" "typed/$file" "$line"
done <<'END'
"new york"|nbsp.txt|    Meet me in >>New\xc2\xa0York<< on Monday
don't|apostrophe.txt|    >>Don\xe2\x80\x99t<< panic
don\xe2\x80\x99t|apostrophe.txt|    >>Don\xe2\x80\x99t<< panic
café|accent.txt|    un >>cafe\xcc\x81<< noir
cafe\xcc\x81|accent.txt|    un >>cafe\xcc\x81<< noir
finance|ligature.txt|    the >>\xef\xac\x81nance<< report
\xef\xac\x81nance|ligature.txt|    the >>\xef\xac\x81nance<< report
joinedkana|kana.txt|    kana \xef\xbd\xb6\xef\xbe\x9e then >>joinedkana<<
joinedjamo|jamo.txt|    jamo \xe1\x84\x80\xe1\x85\xa1 then >>joinedjamo<<
quarterword|latin1.txt|    a \xc2\xbc cup then >>quarterword<<, \xc2\xb4 then acuteword, 5 \xc2\xb5sec
acuteword|latin1.txt|    a \xc2\xbc cup then quarterword, \xc2\xb4 then >>acuteword<<, 5 \xc2\xb5sec
\xce\xbcsec|latin1.txt|    cup then quarterword, \xc2\xb4 then acuteword, 5 >>\xc2\xb5sec<<
ellipsisword|cp1252.xml|    encoding="windows-1252"?><n>wait\xe2\x80\xa6 then >>ellipsisword<< \xe2\x84\xa2 then trademarkword</n>
trademarkword|cp1252.xml|    encoding="windows-1252"?><n>wait\xe2\x80\xa6 then ellipsisword \xe2\x84\xa2 then >>trademarkword<<</n>
sjiskana|sjis.xml|    encoding="Shift_JIS"?><n>kana \xef\xbd\xb6\xef\xbe\x9e \xe3\x8d\xbe then >>sjiskana<<</n>
\xe6\x98\x8e\xe6\xb2\xbb|sjis.xml|    version="1.0" encoding="Shift_JIS"?><n>kana \xef\xbd\xb6\xef\xbe\x9e >>\xe3\x8d\xbe<< then sjiskana</n>
eucjpkana|eucjp.xml|    version="1.0" encoding="EUC-JP"?><n>kana \xef\xbd\xb6\xef\xbe\x9e then >>eucjpkana<<</n>
core|trademark.txt|    the >>Core<<\xe2\x84\xa2 engine
tea|trademark1252.txt|    a >>Tea<<\xe2\x84\xa2 pot
END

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

# A damaged engine file: a search fails on it, so a run stops with exit
# code 1 and the library's reason whether a file changed or not, and
# changes nothing. Each file a search reads is emptied in turn, in a copy
# of an index with both halves (a second run adds the second): the keys
# and the postings of the word and the attribute parts, of the words and
# of their n-grams. An empty index is no damaged one.
mkdir "$scratch/dmg" "$scratch/empty"
echo first > "$scratch/dmg/a.txt"
expectRun "damaged engine file, first run" 0 "$scratch" "$log" dix dmg
echo second > "$scratch/dmg/b.txt"
expectRun "damaged engine file, second run" 0 "$scratch" "$log" dix dmg
snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
emptied=0
for engineFile in $(cd "$scratch/dix" && find index -path '*/voz.*' -type f | sort); do
    rm -rf "$scratch/dcx"
    cp -a "$scratch/dix" "$scratch/dcx"
    : > "$scratch/dcx/$engineFile"
    snapshot "$scratch/dcx" > "$scratch/before.sums"
    expectRun "$engineFile emptied" 1 "$scratch" "$log" dcx dmg
    grep -q "reason 103 " "$log" && grep -qF "'dcx/${engineFile%/0000}'" "$log" &&
        grep -qF "simpleindex: the index in dcx is damaged" "$log" \
        || { fail "$engineFile emptied: no message that names it"; cat "$log"; }
    snapshot "$scratch/dcx" | cmp -s - "$scratch/before.sums" \
        || fail "$engineFile emptied: the run changed the index or its state"
    emptied=$((emptied + 1))
done
rm -rf "$scratch/dcx"
[ "$emptied" -ge 12 ] || fail "damaged engine file: only $emptied engine files"
engineFile=$scratch/dix/index/Fullmain/voz.POS/0000
: > "$engineFile"
echo third > "$scratch/dmg/c.txt"
echo "my own notes" > "$scratch/dix/notes.txt"
expectRun "damaged engine file" 1 "$scratch" "$log" dix dmg
grep -qF "simpleindex: the index in dix is damaged" "$log" \
    || { fail "damaged engine file: no message"; cat "$log"; }
# The advice followed: what it names removed, the next run makes the index
# anew beside the user's file, which stays.
advised=$(sed -n 's/.*remove the files of its index from dix (\(.*\)) and index again$/\1/p' "$log")
if [ -n "$advised" ]; then
    (cd "$scratch/dix" && IFS=', ' && rm -r $advised)
    expectRun "the advice followed" 0 "$scratch" "$log" dix dmg
    expect "the advice followed" "$log" \
        "3 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 3 documents in the index"
    [ "$(cat "$scratch/dix/notes.txt")" = "my own notes" ] || fail "the advice followed: notes.txt changed"
else
    fail "damaged engine file: no advice"; cat "$log"
fi
for run in 1 2; do
    expectRun "an empty index, run $run" 0 "$scratch" "$log" eix empty
    expect "an empty index, run $run" "$log" \
        "0 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 0 documents in the index"
done

# A file whose read fails when its transaction runs (a read of
# /proc/self/mem fails with EIO) is named with the errno's text, never
# enters the state, and the run exits 4; so does the next run, which tries
# it again, while the rest of the index stays as it is.
if [ -e /proc/self/mem ]; then
    mkdir "$scratch/gone"
    echo kept > "$scratch/gone/a.txt"
    ln -s /proc/self/mem "$scratch/gone/b.txt"
    for run in first second; do
        expectRun "unreadable file, $run run" 4 "$scratch" "$log" gix gone
        expect "unreadable file, $run run" "$log" \
            "simpleindex: gone/b.txt: cannot read the file: Input/output error (what the index holds of it stays)"
    done
    expect "unreadable file" "$log" \
        "0 indexed, 0 indexed with warnings, 1 unchanged, 0 removed, 0 skipped; 1 documents in the index"
    grep -q 'gone/b\.txt' "$scratch/gix/simpleindex.state" && fail "unreadable file: in the state"
fi

# Warnings under the document's name, and such documents counted apart: an
# XML file that declares a bare number (its parse stops, 622: the text is
# lost), XML files cut short (611), each warning shown once. A file cut
# inside its last character is indexed, that character read as U+FFFD:
# UTF-8, and UTF-16 of an odd length, TEXT and XML; simplesearch finds the
# words of each, marks them on the line as the library read it, and
# prints the warning of a cut XML file once.
mkdir "$scratch/warn"
printf '\xff\xfec\0u\0t\0s\0i\0x\0 \0w\0o\0r\0d\0s\0x' > "$scratch/warn/b-cut16.txt"
printf '\xff\xfe<\0n\0o\0t\0e\0>\0c\0u\0t\0s\0i\0x\0t\0e\0e\0n\0 \0w\0o\0r\0d\0s\0\xd8' \
    > "$scratch/warn/g-cut16.xml"
printf '<note><body>cutxml words' > "$scratch/warn/f-cut.xml"
printf '\xef\xbb\xbfcutwords \xc3' > "$scratch/warn/e-cut8.txt"
printf '<?xml version="1.0" encoding="1251"?><n>lost words</n>' > "$scratch/warn/c1251.xml"
echo plain words > "$scratch/warn/d.txt"
expectRun "warnings" 0 "$scratch" "$log" wix warn
expect "warnings" "$log" \
    "simpleindex: warn/c1251.xml: warning: reason 622 (ItlEnReasonCode_Xmlparser_unexpected_error): Context: (1,30); the XML parse stopped there: the text after it is not indexed"
reject "warnings" "$log" "is skipped"
reject "warnings" "$log" "e-cut8.txt"
reject "warnings" "$log" "b-cut16.txt"
expect "warnings" "$log" \
    "3 indexed, 3 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 6 documents in the index"
for file in c1251.xml f-cut.xml g-cut16.xml; do
    [ "$(grep -c "^simpleindex: warn/$file: warning: reason 6" "$log")" = 1 ] \
        || { fail "warnings: the warning of $file not shown once"; cat "$log"; }
done
while IFS='|' read -r word file warned line; do
    found "cut, $word" "$scratch/wix" "$word" "warn/$file" "$line"
    [ "$(grep -c '^simplesearch: warning: ' "$out")" = "$warned" ] \
        || { fail "cut, $word: not $warned warnings"; cat "$out"; }
done <<'END'
cutsix|b-cut16.txt|0|    >>cutsix<< words\xef\xbf\xbd
cutsixteen|g-cut16.xml|1|    <note>>>cutsixteen<< words\xef\xbf\xbd
cutxml|f-cut.xml|1|    <note><body>>>cutxml<< words
cutwords|e-cut8.txt|0|    >>cutwords<< \xc3
END

# UTF-8 without a byte-order mark cut inside its last character (a log
# still being written, a download cut short), after its first, second or
# third byte: read as UTF-8, each Cyrillic and German word found alone
# and its line shown as the file holds it (simplesearch prints the file's
# bytes, the cut ones too); ASCII before more than a lead byte, and an
# HTML page too. ASCII and a lone lead byte
# at the end reads as well as windows-1252 ("caf" and E9 is "café"), and a
# byte that is no UTF-8 before the end keeps a file windows-1252: both
# stay so.
mkdir "$scratch/cut"
printf 'Москва Петербург Новосибирск \xd0' > "$scratch/cut/ru.txt"
printf 'Größe Straße \xe2\x82' > "$scratch/cut/de.txt"
printf 'Ärger über Öl \xf0\x9f\x98' > "$scratch/cut/four.txt"
printf 'Übung macht Meister \xf0' > "$scratch/cut/lead.txt"
printf 'Price 20 \xe2\x82' > "$scratch/cut/ascii.txt"
printf '<html><body><p>Привет</p><p>Fußgänger</p></body></html>\n\xd1' > "$scratch/cut/page.html"
printf 'caf\xe9' > "$scratch/cut/latin.txt"
printf 'Fa\xe7ade na\xefve \xd0' > "$scratch/cut/latinend.txt"
expectRun "cut UTF-8" 0 "$scratch" "$log" ctx cut
expect "cut UTF-8" "$log" \
    "8 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 8 documents in the index"
while IFS='|' read -r word file ccsid line; do
    found "cut UTF-8, $word" "$scratch/ctx" "$word" "cut/$file" "$line"
    grep -A1 -xF "document cut/$file" "$scratch/ctx/simpleindex.state" | grep -qx "ccsid $ccsid" \
        || { fail "cut UTF-8, $word: the state records no CCSID $ccsid"; cat "$scratch/ctx/simpleindex.state"; }
done <<'END'
Москва|ru.txt|1208|    >>Москва<< Петербург Новосибирск \xd0
Новосибирск|ru.txt|1208|    Москва Петербург >>Новосибирск<< \xd0
Größe|de.txt|1208|    >>Größe<< Straße \xe2\x82
straße|de.txt|1208|    Größe >>Straße<< \xe2\x82
über|four.txt|1208|    Ärger >>über<< Öl \xf0\x9f\x98
Öl|four.txt|1208|    Ärger über >>Öl<< \xf0\x9f\x98
Übung|lead.txt|1208|    >>Übung<< macht Meister \xf0
price|ascii.txt|1208|    >>Price<< 20 \xe2\x82
Привет|page.html|1208|    (an HTML file: the highlighter reads TEXT and XML)
fußgänger|page.html|1208|    (an HTML file: the highlighter reads TEXT and XML)
café|latin.txt|5348|    >>café<<
façade|latinend.txt|5348|    >>Façade<< naïve Ð
END

# A TEXT file that is no UTF-8 and declares nothing is read as
# windows-1252 (5348, which the state records), as a file written on
# Windows means its bytes 80 to 9F, which ISO 8859-1 reads as control
# characters: its apostrophe 92 found by "don't" and "it's" as typed, and
# shown, with its quotes, ellipsis and euro sign, as those characters. The
# five bytes windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) are read
# as the controls ISO 8859-1 reads them as: the file indexes, its words
# are found and marked after them.
mkdir "$scratch/win"
printf 'Don\x92t panic, it\x92s \x93fine\x94 \x85 \x80 5 \x81\x8d\x8f\x90\x9d then lastword\n' \
    > "$scratch/win/note.txt"
expectRun "windows-1252" 0 "$scratch" "$log" wnx win
expect "windows-1252" "$log" \
    "1 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 1 documents in the index"
grep -A1 -xF "document win/note.txt" "$scratch/wnx/simpleindex.state" | grep -qx "ccsid 5348" \
    || { fail "windows-1252: the state records no CCSID 5348"; cat "$scratch/wnx/simpleindex.state"; }
shown='Don\xe2\x80\x99t panic, it\xe2\x80\x99s \xe2\x80\x9cfine\xe2\x80\x9d \xe2\x80\xa6 \xe2\x82\xac 5 \xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d then lastword'
while IFS='|' read -r query marked; do
    found "windows-1252, $query" "$scratch/wnx" "$query" win/note.txt "    ${shown/"$marked"/">>$marked<<"}"
done <<'END'
don't|Don\xe2\x80\x99t
it's|it\xe2\x80\x99s
lastword|lastword
END

# Warnings that lose no text, as the pages of the main job give them (an
# unknown character reference, a META statement without content): no line
# under the page's name, one line that counts them by reason; -v shows each
# under its page's name.
mkdir "$scratch/pages"
printf '<html><head><meta charset="utf-8"><title>One</title></head><body>a &nosuch; b &nosuch; c</body></html>' \
    > "$scratch/pages/one.html"
# ("&nowhere;": no name of the table begins it; "&nothere;" would read as
# the not sign and "here;", as browsers read it.)
printf '<html><body>two &nowhere; pages</body></html>' > "$scratch/pages/two.html"
expectRun "pages" 0 "$scratch" "$log" pix pages
reject "pages" "$log" ": warning: "
[ "$(grep -c '^warnings that lose no text: ' "$log")" = 1 ] &&
    grep -q '^warnings that lose no text: .*632 unknown character reference: 3 in 2 documents; -v lists them$' "$log" \
    || { fail "pages: no summary line"; cat "$log"; }
expect "pages" "$log" \
    "2 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 2 documents in the index"
rm -r "$scratch/pix"
expectRun "pages -v" 0 "$scratch" "$log" -v pix pages
expect "pages -v" "$log" \
    "simpleindex: pages/two.html: warning: reason 632 (ItlEnReasonCode_Htmlparser_undefined_entity): Entity: &nowhere;"
[ "$(grep -c '^simpleindex: pages/one.html: warning: reason 632 ' "$log")" = 2 ] \
    || { fail "pages -v: the warnings of one.html not listed"; cat "$log"; }

# The same on the pages of the main job, when this machine has them: a link
# to each HTML page below /usr/share/doc (under 1 MB, which keeps the test
# short), indexed, gives no warning of the library under a page's name
# (none of them loses text) and at most the one line that counts them.
if [ -d /usr/share/doc ]; then
    mkdir "$scratch/docpages"
    find /usr/share/doc -name '*.html' -type f -size -1000k -print0 2> /dev/null \
        | xargs -0 -r cp -s --parents -t "$scratch/docpages"
    n=$(find "$scratch/docpages" -type l | wc -l)
    if [ "$n" -gt 0 ]; then
        expectRun "the main job's pages" 0 "$scratch" "$log" dpx docpages
        reject "the main job's pages" "$log" ": warning: reason"
        [ "$(grep -c '^warnings that lose no text: ' "$log")" -le 1 ] \
            || { fail "the main job's pages: more than one summary line"; cat "$log"; }
        grep -q "^[0-9]* indexed, [0-9]* indexed with warnings, 0 unchanged, 0 removed, 0 skipped; $n documents in the index\$" "$log" \
            || { fail "the main job's pages: not all indexed"; cat "$log"; }
    fi
fi

# A changed file that fails to index (XML nested too deep) keeps its old
# version in the index and is tried again by every run until it indexes,
# however old it is.
mkdir "$scratch/retry"
echo '<n>firstversion</n>' > "$scratch/retry/a.xml"
expectRun "retry, first run" 0 "$scratch" "$log" rix retry
{ printf '<e>%.0s' $(seq 513); printf x; printf '</e>%.0s' $(seq 513); } > "$scratch/retry/a.xml"
for run in changed again; do
    expectRun "retry, $run" 0 "$scratch" "$log" rix retry
    expect "retry, $run" "$log" "simpleindex: retry/a.xml is skipped"
    expect "retry, $run" "$log" \
        "0 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 1 skipped; 1 documents in the index"
done
# The index holds the first version: its hits in the changed file are not
# marked, and the line under it says why.
(cd / && timeout 60 "$bin/simplesearch" "$scratch/rix" firstversion) > "$out" 2>&1 || fail "firstversion: exit code"
expect "retry, searched" "$out" \
    "    (the file changed since it was indexed, so its hits cannot be marked: run simpleindex)"
echo '<n>secondversion</n>' > "$scratch/retry/a.xml"
touch -d 2000-01-01 "$scratch/retry/a.xml"
expectRun "retry, mended" 0 "$scratch" "$log" rix retry
expect "retry, mended" "$log" \
    "1 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 1 documents in the index"
(cd / && timeout 60 "$bin/simplesearch" "$scratch/rix" secondversion) > "$out" 2>&1 || fail "secondversion: exit code"
expect "retry, mended" "$out" "1 documents found"
expectRun "retry, done" 0 "$scratch" "$log" rix retry
expect "retry, done" "$log" \
    "0 indexed, 0 indexed with warnings, 1 unchanged, 0 removed, 0 skipped; 1 documents in the index"

# What the walk passes over is counted as skipped, and named with the
# reason under -v: a FIFO (never opened: no hang), a link to nothing, links
# in a loop, a link to a folder (not followed).
mkdir -p "$scratch/odd/sub"
echo oddword > "$scratch/odd/sub/a.txt"
ln -s nowhere "$scratch/odd/dangling.txt"
ln -s loop2 "$scratch/odd/loop1"
ln -s loop1 "$scratch/odd/loop2"
ln -s sub "$scratch/odd/sublink"
passed=4
if mkfifo "$scratch/odd/pipe" 2> /dev/null; then passed=5; fi
expectRun "passed over" 0 "$scratch" "$log" oix odd
expect "passed over" "$log" \
    "1 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, $passed skipped; 1 documents in the index"
reject "passed over" "$log" "(skipped)"
rm -r "$scratch/oix"
expectRun "passed over -v" 0 "$scratch" "$log" -v oix odd
for line in "odd/dangling.txt: a link to nothing" "odd/loop1: a link in a loop" \
        "odd/loop2: a link in a loop" "odd/sublink: a link to a folder, not followed"; do
    expect "passed over -v" "$log" "simpleindex: $line (skipped)"
done
[ "$passed" = 4 ] || expect "passed over -v" "$log" "simpleindex: odd/pipe: a FIFO (skipped)"

# Folders and files the walk cannot look at, as a failing disk or a folder
# without permission leaves them (look_faults.c, preloaded, fails the looks
# TI_LOOK_FAULTS names, whoever runs the test): a folder that cannot be
# opened (EIO, EACCES), one whose listing fails part way, a file whose
# lstat fails (EIO, EACCES), a link whose target's stat fails. What the
# index holds of them stays, every document found; the run names each
# with its errno's text, commits what it could read (a new file indexed, a
# removed file removed: only "no such file" means gone) and exits 4. So
# too when
# the folder given cannot be listed; one that cannot be looked at is
# refused before anything changes. The run after them, with every look
# back, exits 0 and removes nothing.
"$cc" -shared -fPIC "$src/tests/examples/look_faults.c" -ldl -o "$scratch/look_faults.so" \
    || fail "look faults: the library does not build"
lookRun() {  # lookRun <log> <faults> <argument>...: simpleindex under the faults
    local log=$1 faults=$2 rc=0
    shift 2
    (cd "$scratch" && TI_LOOK_FAULTS=$faults LD_PRELOAD=$scratch/look_faults.so \
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        timeout 60 "$bin/simpleindex" "$@") > "$log" 2>&1 || rc=$?
    return $rc
}
mkdir -p "$scratch/look/eio" "$scratch/look/eacces" "$scratch/look/half/sub" "$scratch/look/files"
# Every file holds lookword: one search names every document.
for f in eio/a eacces/a half/a half/b half/c half/sub/d files/eio files/eacces files/gone; do
    echo "lookword $f" > "$scratch/look/$f.txt"
done
echo "lookword link" > "$scratch/looktarget.txt"
ln -s ../../looktarget.txt "$scratch/look/files/link.txt"
expectRun "look faults, first run" 0 "$scratch" "$log" lkx look
expect "look faults, first run" "$log" \
    "10 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 10 documents in the index"
rm "$scratch/look/files/gone.txt"
echo "lookword new" > "$scratch/look/files/new.txt"
rc=0
lookRun "$log" "opendir:EIO:look/eio opendir:EACCES:look/eacces readdir:EIO:look/half
lstat:EIO:look/files/eio.txt lstat:EACCES:look/files/eacces.txt stat:EIO:look/files/link.txt" \
    lkx look || rc=$?
[ "$rc" = 4 ] || { fail "look faults: exit code $rc, not 4"; cat "$log"; }
while IFS='|' read -r path why; do
    expect "look faults" "$log" "simpleindex: $path: $why (what the index holds of it stays)"
done <<'END'
look/eio|cannot list the folder: Input/output error
look/eacces|cannot list the folder: Permission denied
look/half|cannot list the folder: Input/output error
look/files/eio.txt|cannot look at it: Input/output error
look/files/eacces.txt|cannot look at it: Permission denied
look/files/link.txt|cannot look at the file it links to: Input/output error
END
expect "look faults" "$log" \
    "1 indexed, 0 indexed with warnings, 0 unchanged, 1 removed, 0 skipped; 10 documents in the index"
expect "look faults" "$log" \
    "simpleindex: 6 folders or files could not be looked at or read (named above): their documents stay in the index as they were; run again once they can be read"
lookFound() {  # lookFound <what>: the documents of lookword, by name
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/lkx" lookword) > "$out" 2>&1 || :
    [ "$(sed -n 's/^ *[0-9][0-9.]*  //p' "$out" | sort | tr '\n' ' ')" = \
        "look/eacces/a.txt look/eio/a.txt look/files/eacces.txt look/files/eio.txt look/files/link.txt look/files/new.txt look/half/a.txt look/half/b.txt look/half/c.txt look/half/sub/d.txt " ] \
        || { fail "$1: the documents"; cat "$out"; }
}
lookFound "look faults"
rc=0
lookRun "$log" "opendir:EACCES:look" lkx look || rc=$?
[ "$rc" = 4 ] || { fail "the folder given unlistable: exit code $rc, not 4"; cat "$log"; }
expect "the folder given unlistable" "$log" \
    "simpleindex: look: cannot list the folder: Permission denied (what the index holds of it stays)"
expect "the folder given unlistable" "$log" \
    "0 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 10 documents in the index"
lookFound "the folder given unlistable"
# A folder given that cannot be looked at at all is refused before
# anything changes, with the errno's text.
cp "$scratch/lkx/simpleindex.state" "$scratch/lkx.state"
rc=0
lookRun "$log" "stat:EIO:look" lkx look || rc=$?
[ "$rc" = 1 ] || { fail "the folder given unlooked: exit code $rc, not 1"; cat "$log"; }
expect "the folder given unlooked" "$log" "simpleindex: cannot look at look: Input/output error"
cmp -s "$scratch/lkx.state" "$scratch/lkx/simpleindex.state" \
    || fail "the folder given unlooked: the state changed"
expectRun "look faults, all back" 0 "$scratch" "$log" lkx look
grep -q '^[0-9]* indexed, 0 indexed with warnings, [0-9]* unchanged, 0 removed, 0 skipped; 10 documents in the index$' "$log" \
    || { fail "look faults, all back: the count"; cat "$log"; }
lookFound "look faults, all back"

# A file whose look passes but whose read fails is named with the errno's
# text and what the index holds of it stays, its old version found; the
# run commits the rest and exits 4, and the next run that can read it
# indexes it: an injected failure (look_faults.c) of a read (EIO) or of the
# open (EACCES), and a file of mode 000 to another user ("nobody" when the
# test runs as root, whom no mode stops). simplesearch says why it cannot
# show a file it cannot open or read (never that it is not found). The
# other user runs copies of the programs, and of the libraries they load
# from outside the system's folders, in the scratch folder: the build may
# lie in a folder only its owner can enter (a clone in a folder of mode
# 0700, root's home among them).
as=()
asBin=$bin
asLib=
if [ "$(id -u)" = 0 ]; then
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 711 "$scratch"
    asBin=$scratch/asbin
    asLib=$asBin/lib
    source "$src/tests/examples/copy_programs.sh"
    copyPrograms "$bin" "$asBin"
fi
mkdir -p "$scratch/rd/docs"
for f in a b c d e; do echo "readword first $f" > "$scratch/rd/docs/$f.txt"; done
[ "$(id -u)" = 0 ] && chown -R 65534:65534 "$scratch/rd"
asUser() {  # asUser <log> <faults> <program> <argument>...: in rd, as the user
    local log=$1 faults=$2 rc=0
    shift 2
    (cd "$scratch/rd" && TMPDIR=$scratch/rd TI_LOOK_FAULTS=$faults \
        LD_PRELOAD=$scratch/look_faults.so LD_LIBRARY_PATH=$asLib \
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        timeout 60 "${as[@]}" "$@") > "$log" 2>&1 || rc=$?
    return $rc
}
# The other user must reach the folder, and run the programs (their
# usage: exit code 2); where it cannot, this part runs as this user.
mode000=c
reach=0
asUser "$out" "" test -w "$scratch/rd/docs" || reach=$?
rc=0
asUser "$log" "" "$asBin/simpleindex" || rc=$?
if [ "$reach" != 0 ] || [ "$rc" != 2 ]; then
    if [ "$reach" != 0 ]; then
        echo "SKIPPED: the file of mode 000: another user cannot reach $scratch/rd"
    else
        echo "SKIPPED: the file of mode 000: another user cannot run $asBin/simpleindex (exit code $rc):"
        cat "$log"
    fi
    as=()
    asBin=$bin
    asLib=
    [ "$(id -u)" = 0 ] && mode000=
fi
# Recorded by their times: simplesearch would read a file of a hashed
# stamp to hash it, and take d and e, whose read and open fail below, for
# changed files.
settle "$scratch/rd/docs"
rc=0
asUser "$log" "" "$asBin/simpleindex" rx docs || rc=$?
[ "$rc" = 0 ] || { fail "read faults, first run: exit code $rc"; cat "$log"; }
for f in a b c f; do echo "readword second $f" > "$scratch/rd/docs/$f.txt"; done
[ -n "$mode000" ] && chmod 000 "$scratch/rd/docs/c.txt"
rc=0
asUser "$log" "read:EIO:docs/a.txt open:EACCES:docs/b.txt read:EIO:docs/f.txt" \
    "$asBin/simpleindex" rx docs || rc=$?
[ "$rc" = 4 ] || { fail "read faults: exit code $rc, not 4"; cat "$log"; }
while IFS='|' read -r path why; do
    [ "$path" = docs/c.txt ] && [ -z "$mode000" ] && continue
    expect "read faults" "$log" "simpleindex: $path: cannot read the file: $why (what the index holds of it stays)"
done <<'END'
docs/a.txt|Input/output error
docs/b.txt|Permission denied
docs/c.txt|Permission denied
docs/f.txt|Input/output error
END
expect "read faults" "$log" \
    "$([ -n "$mode000" ] && echo 0 || echo 1) indexed, 0 indexed with warnings, 2 unchanged, 0 removed, 0 skipped; 5 documents in the index"
# The old versions stay; the files that cannot be opened or read now are
# said so: c (mode 000), d (a read fails), e (its open fails).
directory=$(sed -n 's/^directory //p' "$scratch/rd/rx/simpleindex.state")
rc=0
asUser "$out" "read:EIO:$directory/docs/d.txt open:EACCES:$directory/docs/e.txt" \
    "$asBin/simplesearch" "$scratch/rd/rx" first || rc=$?
[ "$rc" = 0 ] || { fail "read faults: simplesearch's exit code $rc"; cat "$out"; }
expect "read faults, the old versions" "$out" "$([ -n "$mode000" ] && echo 5 || echo 4) documents found"
for pair in "a|(the file changed since it was indexed, so its hits cannot be marked: run simpleindex)" \
        "c|(the file cannot be read: Permission denied)" "d|(the file cannot be read: Input/output error)" \
        "e|(the file cannot be read: Permission denied)"; do
    [ "${pair%%|*}" = c ] && [ -z "$mode000" ] && continue
    [ "$(grep -A1 "  docs/${pair%%|*}\.txt\$" "$out" | sed -n 2p)" = "    ${pair#*|}" ] \
        || { fail "read faults: simplesearch on docs/${pair%%|*}.txt"; cat "$out"; }
done
reject "read faults" "$out" "not found"
chmod 644 "$scratch/rd/docs/c.txt"
rc=0
asUser "$log" "" "$asBin/simpleindex" rx docs || rc=$?
[ "$rc" = 0 ] || { fail "read faults, all back: exit code $rc"; cat "$log"; }
expect "read faults, all back" "$log" \
    "$([ -n "$mode000" ] && echo 4 || echo 3) indexed, 0 indexed with warnings, $([ -n "$mode000" ] && echo 2 || echo 3) unchanged, 0 removed, 0 skipped; 6 documents in the index"
# An index folder the user cannot enter (a copy of the index, of mode
# 000): both programs say so alike, plainly, naming the folder (never the
# library's failure at a file inside it), and exit 1.
if [ -n "$mode000" ]; then
    cp -a "$scratch/rd/rx" "$scratch/rd/ix3"
    chmod 000 "$scratch/rd/ix3"
    for run in "simpleindex ix3 docs" "simplesearch ix3 readword"; do
        program=${run%% *}
        rc=0
        asUser "$log" "" "$asBin/$program" ${run#* } || rc=$?
        [ "$rc" = 1 ] || { fail "a folder the user cannot enter, $program: exit code $rc, not 1"; cat "$log"; }
        expect "a folder the user cannot enter, $program" "$log" "$program: cannot read ix3: Permission denied"
    done
    chmod 755 "$scratch/rd/ix3"
    # One the user may enter whose files it may not read (each of the
    # configuration, the commit lock, a name map and an engine file of
    # mode 000 in turn): simplesearch names the file and the reason as it
    # names a folder, never by a bare errno, and exits 1.
    for file in index.ini index.cml index.tf index/Fullmain/voz.KEY; do
        mode=$(stat -c %a "$scratch/rd/ix3/$file")
        chmod 000 "$scratch/rd/ix3/$file"
        rc=0
        asUser "$log" "" "$asBin/simplesearch" ix3 readword || rc=$?
        [ "$rc" = 1 ] || { fail "an index file the user cannot read, $file: exit code $rc, not 1"; cat "$log"; }
        expect "an index file the user cannot read, $file" "$log" \
            "simplesearch: cannot read ix3/$file: Permission denied"
        chmod "$mode" "$scratch/rd/ix3/$file"
    done
    # A folder another user's run made under umask 022, in a folder both
    # may write in: its lock file (0644) keeps this user's run out, which
    # says which file, whose it is and its mode, that no run holds it and
    # the one step that lets it in (it said only "Permission denied", then
    # "chmod -R g+w", no help where root made the index), exits 1 and
    # changes nothing. The step, run as printed by the user it names (root
    # here), lets the user's next run through.
    mkdir -m 777 "$scratch/rd/lk"
    si "$scratch/rd" "$log" lk docs || { fail "another user's folder: the first run"; cat "$log"; }
    chmod 644 "$scratch/rd/lk/simpleindex.lock"
    before=$(cd "$scratch/rd/lk" && find . -printf '%p %i %s %m %u\n' | sort)
    rc=0
    asUser "$log" "" "$asBin/simpleindex" lk docs || rc=$?
    [ "$rc" = 1 ] || { fail "another user's lock file: exit code $rc, not 1"; cat "$log"; }
    expect "another user's lock file" "$log" \
        "simpleindex: cannot lock lk/simpleindex.lock: Permission denied: this run (user 65534) may not open it for writing (owner user 0, group 0, mode 0644), and no other run holds it: to let it in, root runs: find 'lk' -xdev \( -type f -o -type d \) -exec chown -h 65534:65534 {} +"
    [ "$(cd "$scratch/rd/lk" && find . -printf '%p %i %s %m %u\n' | sort)" = "$before" ] \
        || fail "another user's lock file: the folder changed"
    (cd "$scratch/rd" && sh -c "$(sed -n 's/.*: to let it in, root runs: //p' "$log")") \
        || fail "another user's lock file: the step failed"
    rc=0
    asUser "$log" "" "$asBin/simpleindex" lk docs || rc=$?
    [ "$rc" = 0 ] || { fail "another user's lock file, after the step: exit code $rc"; cat "$log"; }
fi

# Root's run (an admin's sudo simpleindex) on a user's index (the owner's
# folder, 0755, the owner's umask 022) and on a team's (a setgid folder
# 2770 of the group, owner and member under umask 002), under root's umask
# 022, 027 and 077: what root makes, the library's files and simpleindex's
# own alike, takes the index's owner, group and modes, so the owner's
# simpleindex and simplesearch, and in the team's folder a member's, exit
# 0 after it as before. Root's state stayed 0600 (0640), and the owner's
# next run said "cannot read f/ix: Permission denied". A state an earlier
# simpleindex left root's is named, with the one step that lets the owner
# in, which root runs as printed.
if [ "$(id -u)" = 0 ] && [ ${#as[@]} != 0 ]; then
    asId() {  # asId <uid> <umask> <log> <program> <argument>...: in rt, as that user of the group 61000
        local uid=$1 mask=$2 log=$3 rc=0
        shift 3
        (cd "$scratch/rt" && umask "$mask" && TMPDIR=$scratch/rt/tmp LD_LIBRARY_PATH=$asLib \
            timeout 60 setpriv --reuid="$uid" --regid=61000 --groups=61000 "$@") > "$log" 2>&1 || rc=$?
        return $rc
    }
    mkdir -p "$scratch/rt/docs" "$scratch/rt/tmp"
    chmod 755 "$scratch/rt"
    chmod 1777 "$scratch/rt/tmp"
    for place in "0755 61001 022" "2770 0 002"; do
        read -r mode folderOwner ownerMask <<< "$place"
        for rootMask in 022 027 077; do
            what="root's run under umask $rootMask, folder $mode"
            rm -rf "$scratch/rt/f" "$scratch/rt/docs"/*
            mkdir "$scratch/rt/f"
            chown "$folderOwner:61000" "$scratch/rt/f"
            chmod "$mode" "$scratch/rt/f"
            echo "rootword owner" > "$scratch/rt/docs/o.txt"
            chmod -R a+rX "$scratch/rt/docs"
            rc=0
            asId 61001 "$ownerMask" "$log" "$asBin/simpleindex" f/ix docs || rc=$?
            [ "$rc" = 0 ] || { fail "$what: the owner's first run: exit code $rc"; cat "$log"; }
            echo "rootword root" > "$scratch/rt/docs/r.txt"
            chmod a+r "$scratch/rt/docs/r.txt"
            rc=0
            (cd "$scratch/rt" && umask "$rootMask" && timeout 60 "$bin/simpleindex" f/ix docs) > "$log" 2>&1 || rc=$?
            [ "$rc" = 0 ] || { fail "$what: exit code $rc"; cat "$log"; }
            [ -z "$(find "$scratch/rt/f" -mindepth 1 -uid 0)" ] \
                || { fail "$what: root's entries stay"; find "$scratch/rt/f" -mindepth 1 -uid 0 -printf '%p %m\n'; }
            users="61001:$ownerMask"
            [ "$mode" = 2770 ] && users="$users 61002:002"
            for user in $users; do
                echo "rootword ${user%%:*}" > "$scratch/rt/docs/${user%%:*}.txt"
                chmod a+r "$scratch/rt/docs/${user%%:*}.txt"
                rc=0
                asId "${user%%:*}" "${user#*:}" "$log" "$asBin/simpleindex" f/ix docs || rc=$?
                [ "$rc" = 0 ] || { fail "$what: user ${user%%:*}'s simpleindex: exit code $rc"; cat "$log"; }
                rc=0
                asId "${user%%:*}" "${user#*:}" "$out" "$asBin/simplesearch" f/ix rootword || rc=$?
                [ "$rc" = 0 ] || { fail "$what: user ${user%%:*}'s simplesearch: exit code $rc"; cat "$out"; }
                reject "$what: user ${user%%:*}'s simplesearch" "$out" "cannot"
            done
        done
    done
    # The owner's index of the last round (2770) with a state an earlier
    # simpleindex left root's (0600).
    chown 0:0 "$scratch/rt/f/ix/simpleindex.state"
    chmod 600 "$scratch/rt/f/ix/simpleindex.state"
    rc=0
    asId 61001 002 "$log" "$asBin/simpleindex" f/ix docs || rc=$?
    [ "$rc" = 1 ] || { fail "root's state: exit code $rc, not 1"; cat "$log"; }
    expect "root's state" "$log" \
        "simpleindex: cannot read f/ix/simpleindex.state: Permission denied (owner user 0, group 0, mode 0600; this run is user 61001): to let it in, root runs: chown -h 61001:61000 'f/ix/simpleindex.state' && find 'f/ix/simpleindex.state' -type f -exec chmod 0660 {} +; the index's files take its owner, group and mode"
    (cd "$scratch/rt" && sh -c "$(sed -n 's/.*: to let it in, root runs: \(.*\); the index.*/\1/p' "$log")") \
        || fail "root's state: the step failed"
    for user in 61001 61002; do
        rc=0
        asId "$user" 002 "$log" "$asBin/simpleindex" f/ix docs || rc=$?
        [ "$rc" = 0 ] || { fail "root's state, after the step: user $user's exit code $rc"; cat "$log"; }
    done
fi

# Formats by the extension: the XML family as XML (an SVG picture's title
# is its words, its attribute names are none; an XHTML page's tags are no
# words), and a file of the XML family that is no XML (it does not start
# with "<") as TEXT.
mkdir "$scratch/fmt"
printf '<svg xmlns="http://www.w3.org/2000/svg"><title>Circle picture</title><circle r="4" stroke="red" fill="none"/></svg>' \
    > "$scratch/fmt/pic.svg"
printf '<html><body><p>xhtmlword</p></body></html>' > "$scratch/fmt/page.XHTML"
printf '// a resource script\nRESOURCE rsstextword { }\n' > "$scratch/fmt/script.rss"
expectRun "formats" 0 "$scratch" "$log" fix fmt
expect "formats" "$log" \
    "3 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 3 documents in the index"
while read -r word found; do
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/fix" "$word") > "$out" 2>&1 || fail "$word: exit code"
    expect "formats: $word" "$out" "$found documents found"
done <<'END'
picture 1
circle 1
stroke 0
fill 0
xhtmlword 1
body 0
rsstextword 1
END

# The limits, refused with their reason and a context that says them: XML
# nested deeper than 512 levels (512 is taken), a name longer than the
# 1,024 bytes of simpleindex's index.
mkdir "$scratch/lim"
{ printf '<e>%.0s' $(seq 513); printf x; printf '</e>%.0s' $(seq 513); } > "$scratch/lim/d513.xml"
{ printf '<e>%.0s' $(seq 512); printf x; printf '</e>%.0s' $(seq 512); } > "$scratch/lim/d512.xml"
longDir=lim
for i in 1 2 3 4 5; do longDir=$longDir/$(printf "$i%.0s" $(seq 200)); done
mkdir -p "$scratch/$longDir"
longName=$longDir/$(printf 'n%.0s' $(seq 91))
echo longword > "$scratch/$longName"
[ ${#longName} = 1100 ] || fail "limits: the long name is ${#longName} bytes"
expectRun "limits" 0 "$scratch" "$log" lmx lim
expect "limits" "$log" \
    "simpleindex: itlIndexUpdateDocument of lim/d513.xml failed: reason 39 (ItlEnReasonCode_Stackoverflow): Context: nested deeper than 512 levels"
expect "limits" "$log" \
    "simpleindex: itlDocumentIDSetName of $longName failed: reason 12 (ItlEnReasonCode_Invalid_docid): Context: the name is 1,100 bytes long; at most 1,024"
expect "limits" "$log" \
    "1 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 2 skipped; 1 documents in the index"

# XML declared in ISO 8859-1 (under each name, none warned about as unread)
# or in another CCSID of the library's table is converted for the
# highlighter and gets its line. So it
# is from a state of an earlier simpleindex, which recorded no CCSIDs and
# no stamps: that state reads, its documents are converted from the CCSID
# derived as that simpleindex gave it, and its files are not indexed again
# but get their stamps.
mkdir "$scratch/latin"
for name in iso-8859-1 Latin-1 latin1 IBM-819; do
    printf '<?xml version="1.0" encoding="%s"?><note><body>Caf\xe9 latinword</body></note>' "$name" \
        > "$scratch/latin/$name.xml"
done
printf '<?xml version="1.0" encoding="ibm-1251"?><note><body>\xcf\xf0\xe8\xe2\xe5\xf2 latinword</body></note>' \
    > "$scratch/latin/cyrillic.xml"
# The earlier state judges the files by their times against its run's
# start, as that simpleindex did, and the run after it records their
# stamps: the files' times lie before both.
settle "$scratch/latin"
expectRun "Latin-1 XML" 0 "$scratch" "$log" lix latin
expect "Latin-1 XML" "$log" \
    "5 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 5 documents in the index"
for state in recorded earlier; do
    if [ $state = earlier ]; then
        sed -i '/^ccsid /d; /^file /d; /^hashed /d' "$scratch/lix/simpleindex.state"
        expectRun "Latin-1 XML, $state state" 0 "$scratch" "$log" lix latin
        expect "Latin-1 XML, $state state" "$log" \
            "0 indexed, 0 indexed with warnings, 5 unchanged, 0 removed, 0 skipped; 5 documents in the index"
        [ "$(grep -c '^file ' "$scratch/lix/simpleindex.state")" = 5 ] \
            || { fail "Latin-1 XML, $state state: no stamps recorded"; cat "$scratch/lix/simpleindex.state"; }
    fi
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/lix" latinword) > "$out" 2>&1 \
        || fail "latinword, $state state: exit code"
    [ "$(grep -cF 'Café >>latinword<<</body></note>' "$out")" = 4 ] &&
        grep -qF 'Привет >>latinword<<</body></note>' "$out" \
        || { fail "latinword, $state state: the XML files are not all highlighted"; cat "$out"; }
done

# Documents in a declared encoding the library reads other than ISO 8859-1:
# HTML pages by <meta charset> and by an http-equiv charset in capitals, an
# XML file by a single-quoted declaration in lower case. Each word holds a
# letter of ISO 8859-2 whose byte is no letter in ISO 8859-1 (0xB3 ł, 0xB6
# ś): each is found, the CCSID the library read (912) follows its document
# line in the state, and the XML word is marked alone (HTML gets no line).
mkdir "$scratch/latin2"
printf '<html><head><meta charset="iso-8859-2"></head><body><p>Ma\xb3pa skacze</p></body></html>' \
    > "$scratch/latin2/meta.html"
printf '<html><head><meta http-equiv="Content-Type" content="text/html; charset=ISO-8859-2"></head><body><p>\xb6liwka ro\xb6nie</p></body></html>' \
    > "$scratch/latin2/equiv.html"
printf "<?xml version='1.0' encoding='iso-8859-2'?><note><body>G\xb3o\xb6nik gra</body></note>" \
    > "$scratch/latin2/note.xml"
expectRun "ISO 8859-2" 0 "$scratch" "$log" l2x latin2
expect "ISO 8859-2" "$log" \
    "3 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 3 documents in the index"
while IFS='|' read -r word file line; do
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/l2x" "$word") > "$out" 2>&1 \
        || fail "$word: exit code"
    grep -q "^ *[0-9.]*  latin2/$file\$" "$out" || { fail "$word: not found in $file"; cat "$out"; }
    expect "$word" "$out" "$line"
    expect "$word" "$out" "1 documents found"
    grep -A1 -xF "document latin2/$file" "$scratch/l2x/simpleindex.state" | grep -qx 'ccsid 912' \
        || { fail "$word: the state records no CCSID 912"; cat "$scratch/l2x/simpleindex.state"; }
done <<'END'
małpa|meta.html|    (an HTML file: the highlighter reads TEXT and XML)
śliwka|equiv.html|    (an HTML file: the highlighter reads TEXT and XML)
głośnik|note.xml|    version='1.0' encoding='iso-8859-2'?><note><body>>>Głośnik<< gra</body></note>
END

# The library reads the declarations, simpleindex none of its own: a UTF-8
# page whose only "charset=" stands in its text, a META tag with blanks
# around "=", an XHTML page whose only declaration is its XML one. Every
# word is found, nothing is warned about, and the state records the CCSID
# the library read.
mkdir "$scratch/decl"
printf '<html><head><title>Set charset=latin2 in the editor</title></head><body><p>Größe zählt</p></body></html>' \
    > "$scratch/decl/text.html"
printf '<html><head><meta charset = "windows-1251"></head><body><p>\xcc\xee\xf1\xea\xe2\xe0 stadt</p></body></html>' \
    > "$scratch/decl/blank.html"
printf '<?xml version="1.0" encoding="iso-8859-2"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><body><p>G\xb3o\xb6nik gra</p></body></html>' \
    > "$scratch/decl/page.xhtml"
expectRun "declarations" 0 "$scratch" "$log" dcl decl
expect "declarations" "$log" \
    "3 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 3 documents in the index"
reject "declarations" "$log" ": warning"
reject "declarations" "$log" "declares"
while IFS='|' read -r word file ccsid; do
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/dcl" "$word") > "$out" 2>&1 \
        || fail "$word: exit code"
    grep -q "^ *[0-9.]*  decl/$file\$" "$out" || { fail "$word: not found in $file"; cat "$out"; }
    expect "$word" "$out" "1 documents found"
    grep -A1 -xF "document decl/$file" "$scratch/dcl/simpleindex.state" | grep -qx "ccsid $ccsid" \
        || { fail "$word: the state records no CCSID $ccsid"; cat "$scratch/dcl/simpleindex.state"; }
done <<'END'
Größe|text.html|1208
zählt|text.html|1208
Москва|blank.html|5347
głośnik|page.xhtml|912
END
grep -qF '<body><p>>>Głośnik<< gra</p></body></html>' "$out" \
    || { fail "głośnik: the XHTML page is not marked"; cat "$out"; }

# An XML file edited after its run: its hits are not marked, and one line
# says why, no warning per element path the index does not know, also with
# an old time put on it. With the state made to record the file as it now
# is (a change that nothing recorded of the file tells), by its times
# whichever stamp the run gave it (a hashed one when the file was written
# in the tick the run started in), the highlighter's warnings 403 are
# counted in one line.
mkdir "$scratch/edit"
printf '<doc><a>editword here</a></doc>' > "$scratch/edit/n.xml"
expectRun "edited XML" 0 "$scratch" "$log" edx edit
{ printf '<doc>'; for i in $(seq 300); do printf '<e%d>text</e%d>' "$i" "$i"; done
  printf '<a>editword here</a></doc>'; } > "$scratch/edit/n.xml"
for when in new old unrecorded; do
    [ $when != old ] || touch -d 2000-01-01 "$scratch/edit/n.xml"
    [ $when != unrecorded ] ||
        sed -i "s/^\(file\|hashed\) .*/$(stat -c 'file %s %i %.9Y %.9Z' "$scratch/edit/n.xml")/" "$scratch/edx/simpleindex.state"
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/edx" editword) > "$out" 2>&1 \
        || fail "edited XML, $when: exit code"
    expect "edited XML, $when" "$out" \
        "    (the file changed since it was indexed, so its hits cannot be marked: run simpleindex)"
    expect "edited XML, $when" "$out" "1 documents found"
    reject "edited XML, $when" "$out" "reason 403"
    [ "$(wc -l < "$out")" -le 4 ] || { fail "edited XML, $when: more than 4 lines"; cat "$out"; }
done
grep -q '^simplesearch: edit/n.xml changed since it was indexed: [0-9]* warnings 403, element paths the index does not know, so its marks cannot be placed$' "$out" \
    || { fail "edited XML: the warnings not counted in one line"; cat "$out"; }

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

# The folder that holds the documents and the index moved: the directory
# the state records is gone, and a run from the new place is refused with
# an advice that works: followed, the next run finds every file
# unchanged, and simplesearch finds and marks them from the new place.
mkdir -p "$scratch/project/docs"
echo "movedword here" > "$scratch/project/docs/a.txt"
expectRun "a moved folder, first run" 0 "$scratch/project" "$log" ix docs
mv "$scratch/project" "$scratch/moved"
expectRun "a moved folder" 1 "$scratch/moved" "$log" ix docs
expect "a moved folder" "$log" \
    "simpleindex: the documents of ix are named by their paths from $scratch/project, where its runs started, and $scratch/project is gone; nothing is changed: if that folder was moved, write its new path on the line \"directory $scratch/project\" of ix/simpleindex.state and run simpleindex from there, or index into another folder"
sed -i "s|^directory $scratch/project\$|directory $scratch/moved|" "$scratch/moved/ix/simpleindex.state"
expectRun "a moved folder, the advice followed" 0 "$scratch/moved" "$log" ix docs
expect "a moved folder, the advice followed" "$log" \
    "0 indexed, 0 indexed with warnings, 1 unchanged, 0 removed, 0 skipped; 1 documents in the index"
(cd / && timeout 60 "$bin/simplesearch" "$scratch/moved/ix" movedword) > "$out" 2>&1 \
    || fail "a moved folder: simplesearch's exit code"
expect "a moved folder" "$out" "    >>movedword<< here"

# A run killed between a commit and the state written after it: the state
# written before the commit names that commit's documents "maybe", and the
# next run takes those the index holds and drops the others.
sed -i 's|^document f1/a.txt$|maybe f1/a.txt|; $a maybe f1/never.txt' "$scratch/idx2/simpleindex.state"
expectRun "a commit the state may not hold" 0 "$scratch" "$log" idx2 f1 f2
expect "a commit the state may not hold" "$log" \
    "0 indexed, 0 indexed with warnings, 3 unchanged, 0 removed, 0 skipped; 3 documents in the index"

# Files replaced by older ones, as tar x, cp -p or a restore leave them:
# one of the same size and modification time with other words (only its
# change time tells), one that cp -p wrote over with an older file, one an
# older file was moved onto (a new inode). simplesearch says they changed
# until the next run, which indexes them again: their new words are found
# and marked, their old ones no more; the run after it finds them
# unchanged.
mkdir "$scratch/older"
printf 'alpha first words\n' > "$scratch/older/a.txt"
echo 'beta first' > "$scratch/older/b.txt"
echo 'gamma first' > "$scratch/older/c.txt"
echo 'delta stays' > "$scratch/older/d.txt"
cp -p "$scratch/older/a.txt" "$scratch/a.before"
expectRun "older, first run" 0 "$scratch" "$log" orx older
printf 'alpha newer words\n' > "$scratch/older/a.txt"
touch -r "$scratch/a.before" "$scratch/older/a.txt"
echo 'beta secondword' > "$scratch/b.older"
echo 'gamma thirdword' > "$scratch/c.older"
touch -d 2001-01-01 "$scratch/b.older" "$scratch/c.older"
cp -p "$scratch/b.older" "$scratch/older/b.txt"
mv "$scratch/c.older" "$scratch/older/c.txt"
(cd / && timeout 60 "$bin/simplesearch" "$scratch/orx" alpha) > "$out" 2>&1 || fail "older, before the run: exit code"
expect "older, before the run" "$out" \
    "    (the file changed since it was indexed, so its hits cannot be marked: run simpleindex)"
expectRun "older, run" 0 "$scratch" "$log" orx older
expect "older, run" "$log" \
    "3 indexed, 0 indexed with warnings, 1 unchanged, 0 removed, 0 skipped; 4 documents in the index"
while IFS='|' read -r word line; do
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/orx" "$word") > "$out" 2>&1 || fail "older, $word: exit code"
    expect "older, $word" "$out" "$line"
    reject "older, $word" "$out" "changed since it was indexed"
done <<'END'
newer|    alpha >>newer<< words
secondword|    beta >>secondword<<
thirdword|    gamma >>thirdword<<
first|0 documents found
END
expectRun "older, again" 0 "$scratch" "$log" orx older
expect "older, again" "$log" \
    "0 indexed, 0 indexed with warnings, 4 unchanged, 0 removed, 0 skipped; 4 documents in the index"

# A file whose times do not lie before the run's start (written in the
# tick the run started in, or stamped with a time to come: an hour ahead
# here, which makes it certain) is no changed file: the run records its
# stamp with a hash of the bytes it indexed, simplesearch marks its hits,
# and the next run counts it unchanged. Its bytes tell a change its times
# cannot: a hash that is not theirs (a state edited) calls it changed, and
# the next run indexes it again.
mkdir -p "$scratch/tick/d"
printf 'alpha kappaw omega\n' > "$scratch/tick/d/a.txt"
printf 'alpha kappaz omega\n' > "$scratch/tick/d/b.txt"
touch -d "@$(($(date +%s) + 3600))" "$scratch/tick/d/a.txt"
tickSearch() {  # tickSearch <what> <line under d/a.txt>
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/tick/ix" kappaw) > "$out" 2>&1 \
        || fail "$1: simplesearch's exit code"
    [ "$(grep -A1 '  d/a\.txt$' "$out" | sed -n 2p)" = "$2" ] || { fail "$1: simplesearch"; cat "$out"; }
}
expectRun "a file past the run's start" 0 "$scratch/tick" "$log" ix d
expect "a file past the run's start" "$log" \
    "2 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 2 documents in the index"
grep -q '^hashed [0-9]* [0-9]* [0-9.]* [0-9.]* [0-9a-f]\{16\}$' "$scratch/tick/ix/simpleindex.state" \
    || { fail "a file past the run's start: no hashed stamp"; cat "$scratch/tick/ix/simpleindex.state"; }
tickSearch "a file past the run's start" "    alpha >>kappaw<< omega"
expectRun "a file past the run's start, again" 0 "$scratch/tick" "$log" ix d
expect "a file past the run's start, again" "$log" \
    "0 indexed, 0 indexed with warnings, 2 unchanged, 0 removed, 0 skipped; 2 documents in the index"
sed -i '/^document d\/a\.txt$/,/^hashed / s/^\(hashed .*\) [0-9a-f]*$/\1 0000000000000000/' \
    "$scratch/tick/ix/simpleindex.state"
tickSearch "a file past the run's start, its bytes not those indexed" \
    "    (the file changed since it was indexed, so its hits cannot be marked: run simpleindex)"
expectRun "a file past the run's start, its bytes not those indexed" 0 "$scratch/tick" "$log" ix d
expect "a file past the run's start, its bytes not those indexed" "$log" \
    "1 indexed, 0 indexed with warnings, 1 unchanged, 0 removed, 0 skipped; 2 documents in the index"
tickSearch "a file past the run's start, indexed again" "    alpha >>kappaw<< omega"

# Hits anywhere in a large TEXT file in UTF-8, UTF-16 and ISO 8859-1: the
# positions before the hit are counted piece by piece (example_positions.h:
# ASCII lines by the kinds the library gave, other lines by the
# highlighter), and the highlighter is handed a window of whole lines
# around it. far.txt (large_text.awk: about 125 KB of random lines of every
# kind, one line of 70 KB) holds 4 hits; near<k>.txt holds hit k's
# neighbourhood alone, short enough to be handed whole: the line shown of
# the far file, and of its UTF-16 copy, must be the one shown of the near
# one, its hit marked; so for the ISO 8859-1 copies of both (the
# characters beyond ISO 8859-1 left out).
seed=${TEST_SEED:-$((RANDOM * 32768 + RANDOM))}
echo "hits in a large file: seed $seed (TEST_SEED=$seed replays it)"
mkdir "$scratch/hits"
LC_ALL=C awk -v seed="$seed" -v dir="$scratch/hits" -f "$src/tests/examples/large_text.awk"
encodings=("")
if command -v iconv > /dev/null; then
    encodings+=(.u16 .l1)
    iconv -f UTF-8 -t UTF-16 "$scratch/hits/far.txt" > "$scratch/hits/far.u16.txt"
    for f in "$scratch"/hits/*[0-9r].txt; do
        iconv -c -f UTF-8 -t ISO-8859-1 "$f" > "${f%.txt}.l1.txt" || :
    done
fi
touch -d '1 hour ago' "$scratch"/hits/*
settle "$scratch/hits"
expectRun "hits" 0 "$scratch" "$log" hdx hits
for k in 0 1 2 3; do
    query=qzxmark$k
    [ "$k" = 0 ] && query='"qzxphrase qzxnext"'
    (cd / && timeout 60 "$bin/simplesearch" "$scratch/hdx" "$query") > "$out" 2>&1 \
        || fail "hits, $query: exit code"
    for e in "${encodings[@]}"; do
        far=$(grep -A1 "  hits/far$e\.txt\$" "$out" | sed -n 2p)
        near=$(grep -A1 "  hits/near$k${e/.u16/}\.txt\$" "$out" | sed -n 2p)
        [[ $far == *'>>qzx'* && $far == "$near" ]] \
            || { fail "hits, $query in far$e.txt (seed $seed)"; cat "$out"; }
    done
done

# A first run killed part way (SIGKILL, no chance to tidy up; it is held
# once its first batch of 1,000 files is committed by writing names under
# -v into a pipe nobody reads) keeps what it committed: the next run says
# so, indexes only the files the first did not reach, and ends with the
# index an uninterrupted run makes (the same state, the same answers). A
# run interrupted by SIGINT (SIGTERM where env cannot give the run SIGINT
# back, which a background job ignores) before its first commit: the next
# says that it starts over.
mkdir -p "$scratch/bulk/a" "$scratch/bulk/b" "$scratch/bulk/c"
for i in $(seq -w 1 1000); do echo "bulk $i words" > "$scratch/bulk/a/f$i.txt"; done
for i in 1 2 3; do echo "tailword$i" > "$scratch/bulk/c/t$i.txt"; done
long=$(printf 'x%.0s' $(seq 200))
for i in $(seq -w 1 400); do echo "nowhere/$i$long"; done \
    | (cd "$scratch/bulk/b" && xargs ln -s -t .)
# Both runs record every file by its times, so that their states compare.
settle "$scratch/bulk"
expectRun "uninterrupted" 0 "$scratch" "$log" bkx bulk
expect "uninterrupted" "$log" \
    "1003 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 400 skipped; 1003 documents in the index"
# interrupt <signal> <index> <folder>...: a first run held by its output,
# sent the signal once it printed its first line (the walk's first link,
# after the index was made and the batches before the links committed);
# its exit code.
interrupt() {
    local signal=$1 ix=$2 pid rc=0 line
    shift 2
    rm -f "$scratch/held"
    mkfifo "$scratch/held"
    exec 7<> "$scratch/held"
    (cd "$scratch" && exec env ${defaultSignal:+--default-signal=INT} "$bin/simpleindex" -v "$ix" "$@") \
        2>&7 > /dev/null 7>&- &
    pid=$!
    read -r -t 120 line <&7 || fail "interrupted by $signal: no line from simpleindex"
    kill "-$signal" "$pid"
    { wait "$pid" || rc=$?; } 2> /dev/null
    exec 7>&-
    rm "$scratch/held"
    return $rc
}
defaultSignal=
! env --default-signal=INT true 2> /dev/null || defaultSignal=yes
sed '/^started /d' "$scratch/bkx/simpleindex.state" > "$scratch/bkx.state"
(cd / && timeout 60 "$bin/simplesearch" "$scratch/bkx" words tailword2) > "$scratch/bkx.out" 2>&1 || :
rc=0
interrupt KILL bkk bulk || rc=$?
[ "$rc" -gt 128 ] || fail "killed: exit code $rc"
[ "$(grep -c '^document ' "$scratch/bkk/simpleindex.state")" = 1000 ] \
    || { fail "killed: the state lists"; grep -c '^document ' "$scratch/bkk/simpleindex.state"; }
expectRun "after the kill" 0 "$scratch" "$log" bkk bulk
grep -q "^simpleindex: the run on bkk that began [-0-9]* [0-9:]* did not end; the 1000 documents committed until then are kept, and this run takes up the rest\$" "$log" \
    || { fail "after the kill: no line that says it takes up the run"; cat "$log"; }
expect "after the kill" "$log" \
    "3 indexed, 0 indexed with warnings, 1000 unchanged, 0 removed, 400 skipped; 1003 documents in the index"
sed '/^started /d' "$scratch/bkk/simpleindex.state" | cmp -s - "$scratch/bkx.state" \
    || { fail "after the kill: not the state of an uninterrupted run"; diff "$scratch/bkx.state" "$scratch/bkk/simpleindex.state" | head; }
(cd / && timeout 60 "$bin/simplesearch" "$scratch/bkk" words tailword2) > "$out" 2>&1 || :
sed "s|bkk|bkx|g" "$out" | cmp -s - "$scratch/bkx.out" \
    || { fail "after the kill: not the answers of an uninterrupted run"; cat "$out"; }
signal=TERM
[ -z "$defaultSignal" ] || signal=INT
rc=0
interrupt $signal bko bulk/b bulk/c || rc=$?
[ "$rc" -gt 128 ] || fail "interrupted by $signal before its first commit: exit code $rc"
expectRun "interrupted before its first commit" 0 "$scratch" "$log" bko bulk/b bulk/c
grep -q "^simpleindex: the run on bko that began [-0-9]* [0-9:]* did not end, and committed nothing; this run starts over\$" "$log" \
    || { fail "interrupted before its first commit: no line that says it starts over"; cat "$log"; }
expect "interrupted before its first commit" "$log" \
    "3 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 400 skipped; 3 documents in the index"

# A first run cut short at any instant: killed before each call that
# makes, renames or removes a name in its index folder, at moments of its
# first 120 ms, or with the I/O error of one of its syncs
# (tests/examples/cut_short.c, preloaded): the next run takes the folder,
# starting over or taking up the rest, and ends with every document. A
# folder it left with the state's work file alone, or with what the
# library's create left, was refused as the user's. CI cuts before each of
# the first 10 calls, every fourth call after them (every eighth in the
# sanitizer build) and at every second sync (every fourth);
# EXAMPLES_CUTS=all cuts at every one.
"$cc" -shared -fPIC -O1 "$src/tests/examples/cut_short.c" -o "$scratch/cut_short.so" -ldl \
    || fail "cut short: the preloaded library does not build"
cut=$scratch/cut
mkdir -p "$cut/docs"
for i in 1 2 3; do echo "cutword$i common" > "$cut/docs/f$i.txt"; done
stride=4
[[ " ${extra[*]} " != *" -fsanitize="* ]] || stride=8
[ "${EXAMPLES_CUTS:-}" != all ] || stride=1
# cutRun <variable=value>...: the first run of $cut/ix with the preloaded
# library, its settings given.
cutRun() {
    { (cd "$cut" && timeout 60 env CUT_UNDER="$cut/ix" "$@" LD_PRELOAD="$scratch/cut_short.so" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        "$bin/simpleindex" "$cut/ix" docs) > /dev/null 2>&1; } 2> /dev/null || :
}
# cutNext <what>: the next run ends with the three documents.
cutNext() {
    local rc=0
    (cd "$cut" && timeout 60 "$bin/simpleindex" "$cut/ix" docs) > "$log" 2>&1 || rc=$?
    if [ "$rc" != 0 ] || ! tail -1 "$log" | grep -qE \
            '^[0-9] indexed, 0 indexed with warnings, [0-9] unchanged, 0 removed, 0 skipped; 3 documents in the index$'; then
        fail "cut short, $1: the next run (exit code $rc):"; cat "$log"; ls -A "$cut/ix"
    fi
    rm -rf "$cut/ix"
}
cutRun CUT_COUNTS="$cut/counts"
read -r cutNames cutSyncs < "$cut/counts" || fail "cut short: no counts"
rm -rf "$cut/ix"
[ "${cutNames:-0}" -gt 50 ] && [ "${cutSyncs:-0}" -gt 10 ] \
    || fail "cut short: ${cutNames:-?} names and ${cutSyncs:-?} syncs counted"
for k in $(seq 1 "${cutNames:-0}"); do
    [ "$k" -le 10 ] || [ $((k % stride)) = 0 ] || continue
    cutRun CUT_KILL_AT="$k"
    cutNext "killed before call $k of $cutNames"
done
for k in $(seq 1 "${cutSyncs:-0}"); do
    [ "$stride" = 1 ] || [ $((k % (stride / 2))) = 0 ] || continue
    cutRun CUT_SYNC_AT="$k"
    cutNext "sync $k of $cutSyncs failed"
done
for delay in 0 0.005 0.01 0.02 0.03 0.05 0.07 0.1 0.12; do
    (cd "$cut" && exec "$bin/simpleindex" "$cut/ix" docs) > /dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -KILL "$pid" 2> /dev/null || :
    wait "$pid" 2> /dev/null || :
    cutNext "killed after $delay s"
done

# First runs at once on one index folder (two cron jobs, a second run
# started by hand): the run that holds the folder's lock makes the index;
# every other is refused at its start with exit code 3 and its message,
# or, started after that run ended, finds every file unchanged; no run
# takes away what another made, and the index ends whole. Each try starts
# two or three runs, each after a delay of 0 to 5 ms, on a folder that is
# missing, empty, or holds only the lock file a run left, drawn from a
# printed seed (TEST_SEED replays it).
seed=${TEST_SEED:-$((RANDOM * 32768 + RANDOM))}
echo "first runs at once: seed $seed (TEST_SEED=$seed replays it)"
RANDOM=$seed
race=$scratch/race
mkdir -p "$race/docs"
for i in $(seq 1 40); do echo "raceword$i common" > "$race/docs/f$i.txt"; done
busyLine="simpleindex: another update of ix is running; nothing was changed: run again when it has ended"
for try in $(seq 1 12); do
    rm -rf "$race/ix"
    case $((RANDOM % 3)) in
        1) mkdir "$race/ix" ;;
        2) mkdir "$race/ix" && : > "$race/ix/simpleindex.lock" ;;
    esac
    runs=$((2 + RANDOM % 2))
    pids=()
    for r in $(seq 1 "$runs"); do
        delay=$(printf '0.%03d' $((RANDOM % 6)))
        (sleep "$delay" && cd "$race" && exec timeout 60 "$bin/simpleindex" ix docs) \
            > "$race/run$r.log" 2>&1 &
        pids+=($!)
    done
    made=0
    for r in $(seq 1 "$runs"); do
        rc=0
        wait "${pids[$((r - 1))]}" || rc=$?
        runLog=$race/run$r.log
        if [ "$rc" = 3 ] && grep -qxF "$busyLine" "$runLog"; then
            continue
        elif [ "$rc" = 0 ] && tail -1 "$runLog" | grep -qxF \
                "40 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 40 documents in the index"; then
            made=$((made + 1))
        elif [ "$rc" != 0 ] || ! tail -1 "$runLog" | grep -qxF \
                "0 indexed, 0 indexed with warnings, 40 unchanged, 0 removed, 0 skipped; 40 documents in the index"; then
            fail "first runs at once, try $try of seed $seed, run $r of $runs: exit code $rc"; cat "$runLog"
        fi
    done
    [ "$made" = 1 ] || fail "first runs at once, try $try of seed $seed: $made runs made the index"
    expectRun "first runs at once, try $try of seed $seed: the next run" 0 "$race" "$log" ix docs
    expect "first runs at once, try $try of seed $seed: the next run" "$log" \
        "0 indexed, 0 indexed with warnings, 40 unchanged, 0 removed, 0 skipped; 40 documents in the index"
done
(cd / && timeout 60 "$bin/simplesearch" "$race/ix" raceword7) > "$out" 2>&1 \
    || fail "first runs at once: simplesearch's exit code"
expect "first runs at once" "$out" "    >>raceword7<< common"

# An index folder is simpleindex's own: one that holds a user's files (an
# index.ini of the user's among them) is refused, and nothing is written
# in it, no working folder either; an empty one is taken.
refused="nothing is written there: move them out of it, or give the index an empty folder or a new one"
for own in index.ini notes.txt simpleindex.state; do
    rm -rf "$scratch/mine"
    mkdir "$scratch/mine"
    echo "[the user's own]" > "$scratch/mine/$own"
    expectRun "a user's folder with $own" 1 "$scratch" "$log" mine f1
    if [ "$own" = index.ini ]; then
        expect "a user's folder with $own" "$log" \
            "simpleindex: mine holds index.ini, files of an index the library cannot read (reason 110: Section: IndexId), and no state of simpleindex's; $refused"
    else
        expect "a user's folder with $own" "$log" \
            "simpleindex: mine holds files simpleindex did not make ($own); $refused"
    fi
    [ "$(ls -A "$scratch/mine")" = "$own" ] && [ "$(cat "$scratch/mine/$own")" = "[the user's own]" ] \
        || { fail "a user's folder with $own: written in"; ls -A "$scratch/mine"; }
done
rm -rf "$scratch/mine"
mkdir "$scratch/mine"
expectRun "an empty folder" 0 "$scratch" "$log" mine f1
expect "an empty folder" "$log" \
    "1 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 1 documents in the index"
# A first run that a power cut stopped before its state was in place left
# only the state it was writing: the folder is taken as empty.
rm -rf "$scratch/mine"
mkdir "$scratch/mine"
: > "$scratch/mine/simpleindex.state.new"
expectRun "a first run's state being written" 0 "$scratch" "$log" mine f1
expect "a first run's state being written" "$log" \
    "1 indexed, 0 indexed with warnings, 0 unchanged, 0 removed, 0 skipped; 1 documents in the index"

# A folder without an index: said plainly.
rc=0
(cd "$scratch" && timeout 60 "$bin/simplesearch" nosuchix foo) > "$out" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "no index: exit code $rc, not 1"
expect "no index" "$out" "simplesearch: there is no index in nosuchix (No such file or directory)"
# A folder whose index.ini is the user's holds no index either, and a
# search writes nothing there (it made the working folder TMP_index).
rm -rf "$scratch/mine"
mkdir "$scratch/mine"
echo "[the user's own]" > "$scratch/mine/index.ini"
rc=0
(cd "$scratch" && timeout 60 "$bin/simplesearch" mine foo) > "$out" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "a user's index.ini: exit code $rc, not 1"
expect "a user's index.ini" "$out" \
    "simplesearch: there is no index in mine (index.ini is no index's configuration: reason 110, Section: IndexId)"
[ "$(ls -A "$scratch/mine")" = index.ini ] || { fail "a user's index.ini: written in"; ls -A "$scratch/mine"; }

# ---- an index snapshotted with hard links ("cp -al") ---------------------
# A snapshot of the index folder whose files are second names of the
# index's: simplesearch finds on the index, simpleindex updates it (a
# changed file, a new one, a merge-free run), and the snapshot keeps every
# byte it had and is itself an index that searches (each file of the
# index was refused as "not the index's", and its advice moved the
# index's own file away). A folder of its own: the runs above and below
# keep theirs.
linked=$scratch/linked
mkdir -p "$linked/docs"
printf 'snapshot alpha one\n' > "$linked/docs/one.txt"
printf 'snapshot alpha two\n' > "$linked/docs/two.txt"
linkedIndex() {  # linkedIndex <log>: simpleindex on "$linked/ix"
    local rc=0
    (cd "$linked" && timeout 60 "$bin/simpleindex" ix docs) > "$1" 2>&1 || rc=$?
    return $rc
}
linkedSearch() {  # linkedSearch <out> <folder> <word>
    local rc=0
    (cd / && timeout 60 "$bin/simplesearch" "$2" "$3") < /dev/null > "$1" 2>&1 || rc=$?
    return $rc
}
snapshotBytes() { (cd "$linked/ix.snap" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
linkedIndex "$scratch/linked1.log" || { fail "snapshot: the first run"; cat "$scratch/linked1.log"; }
cp -al "$linked/ix" "$linked/ix.snap"
snapshotBytes > "$scratch/snap.before"
linkedSearch "$out" "$linked/ix" alpha || { fail "snapshot: a search of the index"; cat "$out"; }
expect "snapshot: a search of the index" "$out" "2 documents found"
printf 'snapshot alpha beta two\n' > "$linked/docs/two.txt"
printf 'snapshot alpha three\n' > "$linked/docs/three.txt"
linkedIndex "$scratch/linked2.log" || { fail "snapshot: a run on the index"; cat "$scratch/linked2.log"; }
linkedSearch "$out" "$linked/ix" alpha || { fail "snapshot: a search after the run"; cat "$out"; }
expect "snapshot: a search after the run" "$out" "3 documents found"
linkedSearch "$out" "$linked/ix" beta || { fail "snapshot: beta"; cat "$out"; }
expect "snapshot: beta" "$out" "1 documents found"
snapshotBytes > "$scratch/snap.after"
cmp -s "$scratch/snap.before" "$scratch/snap.after" \
    || { fail "snapshot: the run wrote into the snapshot"; diff "$scratch/snap.before" "$scratch/snap.after"; }
linkedSearch "$out" "$linked/ix.snap" alpha || { fail "snapshot: a search of the snapshot"; cat "$out"; }
expect "snapshot: a search of the snapshot" "$out" "2 documents found"
linkedSearch "$out" "$linked/ix.snap" beta || true
reject "snapshot: the snapshot's beta" "$out" "1 documents found"
# ---- end of the snapshot -------------------------------------------------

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

# The guide's point 19 on a document nested too deep, tried as a caller
# who read it: what each call of the transaction returns, and the same
# words in the guide. The refusal breaks the transaction: the documents
# before it are lost, and every call after it names it.
"$cc" -std=c99 -Wall -Wextra -Werror -pedantic-errors "${extra[@]}" \
    "$src/tests/examples/deep_transaction.c" \
    -I"$src/headers/itl_api" -I"$src/headers/itl_common" -L"$libdir" -lvqxtext \
    -Wl,-rpath,"$libdir" -o "$scratch/deep" || fail "deep transaction: the program does not build"
mkdir "$scratch/deep_index"
"$scratch/deep" "$scratch/deep_index" "$src/examples/index-template.ini" > "$out" 2>&1 \
    || { fail "deep transaction: the program failed"; cat "$out"; }
broken="8 109 ItlEnErrorAction_Rollback Context: an earlier call of this transaction was refused with reason 39; roll it back | Context: nested deeper than 512 levels"
for line in "good1: 0" \
        "deep: 8 39 ItlEnErrorAction_Rollback Context: nested deeper than 512 levels" \
        "good2: $broken" "process: $broken" "commit: $broken" "rollback: 0" "documents: 0"; do
    expect "deep transaction" "$out" "$line"
done
guide=$(sed -n '/^ \* 19\. Limits/,/^ \*\//p' "$src/headers/itl_api/itl_api.h" \
    | sed 's/^ \*\/\{0,1\} *//' | tr '\n' ' ' | tr -s ' ')
for words in 'reason 39, action Rollback, and "Context: nested deeper than 512 levels"' \
        'the documents given before it in the transaction are lost' \
        'fails with reason 109, action Rollback' \
        '"Context: an earlier call of this transaction was refused with reason 39; roll it back" followed by that refusal'"'"'s context'; do
    [[ $guide == *"$words"* ]] || fail "deep transaction: point 19 of the guide does not say: $words"
done

[ ! -s "$missing" ] || fail "calls of what does not exist: $(sort -u "$missing" | tr '\n' ' ')"
[ "$failures" = 0 ] || exit 1
echo "the examples work"
