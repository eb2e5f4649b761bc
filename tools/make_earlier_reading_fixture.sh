#!/bin/bash
# make_earlier_reading_fixture.sh <release build folder> <output folder>
#                                 [<fixture folder name> [<part>...]]
#
# Makes the fixtures that keep how a release read spaces, apostrophes and
# hyphens, with the answers that release gave, for the tests that replay
# them against the library (the folder name, earlier_reading by default,
# names the release: typed_first_reading for a329a6c, typed_reading for
# aaf9c5f):
#
#   <out>/itl_api/data/<name>    indexes "plain", "block", "plainnfc",
#       "blocknfc", "plainnfkc", "blocknfkc" and "nfkc" made through the
#       exported functions, their documents and the answers to every query
#       (tools/earlier_reading_fixture.c);
#   <out>/itl_cnet/data/<name>   the thesaurus dictionaries "th" (UTF-8)
#       and "tw" (windows-1252) compiled from their definitions, and the
#       answers to their lookups, expansions and dumps;
#   <out>/examples/data/<name>   the folder files/, the index that the
#       release's simpleindex made of it in index/, and what the release's
#       simplesearch printed for each query of searches.txt;
#   <out>/itl_api/data/<name>_titled   the index "plain" of ASCII texts
#       whose STRING attribute "title" holds the characters, its documents,
#       their titles and its answers to queries of its text and its titles.
#
# The parts made are those named (api, thesaurus, examples, titled), by
# default the first three.
#
# Copy them into the tree with `cp -r <out>/. tests/`. The release is a
# build folder of this project at the commit whose answers are to be kept
# (cmake -S <tree> -B <build> -G Ninja && cmake --build <build> --target
# qorsvc vqxtext vqxthes simpleindex simplesearch); the programs here are
# compiled against its headers and libraries. Each fixture folder gets a
# README.md naming the commit. A fixture made by a newer release keeps
# nothing of the earlier reading: never make them again with one.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
name=${3:-earlier_reading}
parts=("${@:4}")
[ ${#parts[@]} -gt 0 ] || parts=(api thesaurus examples)
wanted() { [[ " ${parts[*]} " == *" $1 "* ]]; }
tools=$(cd "$(dirname "$0")" && pwd)
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
commit=$(git -C "$src" log -1 --format='%H ("%s")' 2>/dev/null || echo "unknown")
# How that release read the characters, for the READMEs.
case "$commit" in
  4d62112*) how="they keep how it read spaces, apostrophes and hyphens
(each such character beyond ASCII a word of its own), which a newer
release no longer does when it makes an index or a dictionary";;
  a329a6c*) how="they keep how it read spaces, apostrophes and hyphens
(every White_Space character the blank, U+2019 and U+201B the
apostrophe, U+2010 and U+2011 the hyphen, U+2018 a character of its
own; Unicode normalisation of documents of the Unicode pages only), which
it recorded nowhere, and which a newer release no longer gives an index
it makes";;
  aaf9c5f*) how="they keep how it read spaces, apostrophes and hyphens
(every White_Space character the blank, U+2018, U+2019 and U+201B the
apostrophe, U+2010 and U+2011 the hyphen; Unicode normalisation of
documents of every page, NFKC reading a symbol such as U+2122 as the
letters it stands for, joined to the word before it), recorded as
CharacterReading = 1, which a newer release no longer gives an index it
makes";;
  *) how="they keep how it read spaces, apostrophes and hyphens";;
esac
scratch=$(mktemp -d "${TMPDIR:-/tmp}/earlier_reading.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

libs=("$build/source/libvqxtext.so" "$build/source/itl_cnet/libvqxthes.so"
      "$build/cos/libqorsvc.so")
includes=(-I"$tools" -I"$src/headers/itl_api" -I"$src/headers/itl_common"
          -I"$src/headers/itl_cnet")
cc -std=c99 -Wall -Wextra "${includes[@]}" -c "$tools/earlier_reading_fixture.c" \
   -o "$scratch/fixture.o"
c++ -std=c++17 -Wall -Wextra "${includes[@]}" -I"$src/source/itl_base" \
    -c "$tools/earlier_reading_expansion.cpp" -o "$scratch/expansion.o"
c++ -o "$scratch/earlier_reading_fixture" "$scratch/fixture.o" "$scratch/expansion.o" \
    "${libs[@]}" -Wl,-rpath,"$build/source:$build/source/itl_cnet:$build/cos"
gen=$scratch/earlier_reading_fixture

# README.md of a fixture folder: what it holds ($2), who made it, and
# that it is never made again; and .gitattributes, which keeps its bytes
# from any conversion of line ends.
readme() {  # readme <folder> <what it holds> [<part>]
  printf '# Made by an earlier release: every byte kept as written (README.md).\n* -text\n' \
    > "$1/.gitattributes"
  cat > "$1/README.md" <<END
# $(basename "$1"): made by an earlier release, never made again

$2

Made by \`tools/make_earlier_reading_fixture.sh\`${3:+ (its part \`$3\`)} with the release at
commit $commit
of this project's own history (a build of \`git worktree add <dir>
<commit>\`). Every file here is as that release wrote it, and every answer
is that release's: $how. Never
make them again with a newer release: its files would hold its own
reading, and the tests could no longer tell an index or a dictionary made
by that release from one made now. To add a case, build the release at
that commit and run the script against that build.
END
}

mkdir -p "$scratch/work"
if wanted api; then
api=$out/itl_api/data/$name
rm -rf "$api" && mkdir -p "$api"
"$gen" api "$api" "$scratch/work"
readme "$api" "The indexes \`plain\` (BlockMode OFF, its two transactions merged),
\`block\` (BlockMode ON, two halves), the same under UnicodeNormalization
NFC (\`plainnfc\`, \`blocknfc\`) and NFKC (\`plainnfkc\`, \`blocknfkc\`),
and \`nfkc\` (NFKC, the documents it changes) in \`indexes/\`, made through
the exported functions from the
documents in \`docs/<set>/\` (listed in \`documents.txt\`: set, name,
format, CCSID), and in \`answers-<index>.txt\` the answer of each to
every query of its table, a line each: the query C-escaped, a tab, the
documents found, their hits and the highlighter's marks
(\`tools/earlier_reading_fixture.h\`, erfAnswer; the marks of a document
in a page that is no Unicode are those of its copy converted to UTF-8,
as that release placed them). Replayed by
\`tests/itl_api/api_earlier_reading_test.cpp\`."
fi

if wanted titled; then
titled=$out/itl_api/data/${name}_titled
rm -rf "$titled" && mkdir -p "$titled"
"$gen" titled "$titled" "$scratch/work"
readme "$titled" "The index \`plain\` (BlockMode OFF) in \`indexes/\`, made through the
exported functions from the documents in \`docs/titled/\` (listed in
\`documents.txt\`: set, name, format, CCSID), each with a STRING attribute
\`title\` (\`attributes.txt\`: the document, the attribute, its value
C-escaped): their text is ASCII, and the titles hold the characters, so
the words of the index that hold one stand in its attribute keys alone.
In \`answers-plain.txt\` its answer to every query of its text (as
erfAnswer gives it, \`tools/earlier_reading_fixture.h\`), in
\`answers-plain-title.txt\` to a condition on \`title\` of every value of
a table (the value C-escaped, a tab, the documents found,
erfAttributeAnswer). Replayed by
\`tests/itl_api/api_earlier_reading_test.cpp\`." titled
fi

if wanted thesaurus; then
cnet=$out/itl_cnet/data/$name
rm -rf "$cnet" && mkdir -p "$cnet"
"$gen" thesaurus "$cnet"
readme "$cnet" "The thesaurus dictionaries \`th\` (UTF-8, engine code page 34) and
\`tw\` (windows-1252, engine code page 8) compiled from \`th.def\` and
\`tw.def\`, with their word indexes (the folders \`th\` and \`tw\`), and in
\`answers-<name>.txt\` the answers of each to the probes of every term of
a table, typed with the characters and in ASCII, a line each: the probe
and the term C-escaped, a tab, the answer (\`tools/earlier_reading_fixture.h\`):
\`lookup\` (erfLookupAnswerIn), \`dump\` (erfDumpAnswer), \`expand<cp>\` (a
structured condition of the term in code page cp, erfExpansionAnswerIn),
and \`simple<cp>\`, \`query<cp>\` and \`mixed<cp>\` (the term and a few
texts as a simple query, a query text and a query text behind an item,
erfTextExpansionAnswer). Replayed by
\`tests/itl_cnet/earlier_releases_test.cpp\`."
fi

# simpleindex over files/, from the fixture folder, so that the documents
# are named files/<name>; then simplesearch's output for each query.
if wanted examples; then
ex=$out/examples/data/$name
rm -rf "$ex" && mkdir -p "$ex"
"$gen" files "$ex/files"
sleep 1  # the files' times before the run's start: stamped by their times
(cd "$ex" && "$build/examples/simpleindex" index files > "$scratch/index.log" 2>&1) || {
  cat "$scratch/index.log"; exit 1; }
queries=(omni beta delta stop '"new york"' $'New\u00A0York' "don't" $'Don\u2019t'
         $'caf\u00E9' know "'90s" $'\u201890s' x-ray $'x\u2011ray' '"5 km"' finance
         $'\uFB01nance' tea teatm core)
: > "$ex/searches.txt"
for q in "${queries[@]}"; do
  rc=0
  (cd "$ex" && "$build/examples/simplesearch" index "$q") > "$scratch/out" 2>/dev/null || rc=$?
  printf '%s\t%s\t%s\n' "$("$gen" escape "$q")" "$rc" "$("$gen" escape < "$scratch/out")" \
    >> "$ex/searches.txt"
done
readme "$ex" "The folder \`files/\`, the index that release's \`simpleindex\` made
of it in \`index/\` (run from this folder as \`simpleindex index files\`:
its state names the folder it was made in and its files' stamps there,
which the test moves to its copy), and in \`searches.txt\` what that
release's \`simplesearch\` printed for each query, a line each: the
query C-escaped, its exit code, its output C-escaped. Replayed by
\`tests/examples/earlier_reading_test.sh\`."
fi
echo "fixtures made in $out by the release at $commit"
