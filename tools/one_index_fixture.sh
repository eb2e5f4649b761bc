# one_index_fixture.sh: sourced by the scripts that make a fixture of one
# index (make_typed_nfkc_fixture.sh, make_line_ends_fixture.sh,
# make_line_words_fixture.sh, make_script_words_fixture.sh).
#
#   oif_build <release build folder> <program.c> <scratch> <binary>
#
# compiles the program with tools/one_index_fixture.c and the probes of
# tools/earlier_reading_fixture.c against the public headers and libraries
# of the release (a build folder of this project at the commit whose
# answers are to be kept: cmake -S <tree> -B <build> -G Ninja && cmake
# --build <build> --target qorsvc vqxtext vqxthes), and sets oif_commit to
# the commit of that release's tree.
oif_build() {
  local build=$1 program=$2 scratch=$3 binary=$4
  local tools src
  tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  oif_commit=$(git -C "$src" log -1 --format='%H ("%s")' 2>/dev/null || echo "unknown")
  local libs=("$build/source/libvqxtext.so" "$build/source/itl_cnet/libvqxthes.so"
              "$build/cos/libqorsvc.so")
  local includes=(-I"$tools" -I"$src/headers/itl_api" -I"$src/headers/itl_common"
                  -I"$src/headers/itl_cnet")
  cc -std=c99 -Wall -Wextra "${includes[@]}" -c "$program" -o "$scratch/fixture.o"
  cc -std=c99 -Wall -Wextra "${includes[@]}" -c "$tools/one_index_fixture.c" \
     -o "$scratch/one_index.o"
  cc -std=c99 -Wall -Wextra "${includes[@]}" -Dmain=erfFixtureMain \
     -c "$tools/earlier_reading_fixture.c" -o "$scratch/probes.o"
  c++ -std=c++17 -Wall -Wextra "${includes[@]}" -I"$src/source/itl_base" \
      -c "$tools/earlier_reading_expansion.cpp" -o "$scratch/expansion.o"
  c++ -o "$binary" "$scratch/fixture.o" "$scratch/one_index.o" \
      "$scratch/probes.o" "$scratch/expansion.o" "${libs[@]}" \
      -Wl,-rpath,"$build/source:$build/source/itl_cnet:$build/cos"
}

#   oif_make_set <binary> <set> <folder> <scratch>
#
# makes the fixture of the program's set <set> anew in <folder> (working
# files under <scratch>), its bytes marked to be kept as written.
oif_make_set() {
  local binary=$1 set=$2 dir=$3 scratch=$4
  rm -rf "$dir" && mkdir -p "$dir" "$scratch/work-$set"
  "$binary" "$set" "$dir" "$scratch/work-$set"
  printf '# Made by an earlier release: every byte kept as written (README.md).\n* -text\n' \
    > "$dir/.gitattributes"
}

#   oif_made_by <script>
#
# prints the closing paragraph of a fixture's README: made by
# tools/<script> with the release at oif_commit, never to be made again.
oif_made_by() {
  cat <<END

Made by \`tools/$1\` with the release at commit
$oif_commit
of this project's own history (a build of \`git worktree add <dir>
<commit>\`). Every file here is as that release wrote it, and every answer
is that release's. Never make it again with a newer release.
END
}
