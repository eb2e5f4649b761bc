#!/bin/bash
# damage_judgement_test.sh <examples bin dir> <source dir> <C compiler>:
# what simpleindex and simplesearch call a team's index (a setgid folder
# 2770 of the group, owner and member under umask 002) whose files cannot
# all be read, or hold what is not the index's, and that none of it is
# called damage but damage. Each case runs the member's simpleindex and
# simplesearch over the index as the fault leaves it:
#   - an engine file, and an engine folder, that lost group read (an
#     owner's chmod, a restore without modes): both exit 1, name the file,
#     the errno, its owner and mode and the one step that lets the group
#     in, which the owner runs as printed, and the member's runs pass;
#   - an engine file whose open fails with EIO (look_faults.c, preloaded):
#     both exit 1 naming the file and the errno;
#   - an entry that is not the index's at one of its names (a folder where
#     an engine file was, a symbolic link at a name map): named as what it
#     is;
# and none of them says "damaged" or advises a removal, and the index
# answers as before: the owner's search finds the same documents, and the
# tree is as it was (every entry, its mode and its bytes). A true loss (an
# engine folder removed) is still called damage, with the removal advice.
# The multi-user cases need root (setpriv); as another user the others run
# as that user.
set -euo pipefail
bin=$1; src=$2; cc=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ti_damage.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect() { grep -qxF -- "$3" "$2" || { fail "$1: no line '$3' in:"; cat "$2"; }; }
reject() { ! grep -qF -- "$3" "$2" || { fail "$1: '$3' in:"; cat "$2"; }; }

"$cc" -shared -fPIC "$src/tests/examples/look_faults.c" -ldl -o "$scratch/look_faults.so"

# The users: as root, the owner 61001 and the member 61002 of group 61000,
# running copies of the programs (copy_programs.sh); as anyone else, that
# user for both.
owner=(); member=(); asLib=; asBin=$bin
if [ "$(id -u)" = 0 ]; then
    owner=(setpriv --reuid=61001 --regid=61000 --groups=61000)
    member=(setpriv --reuid=61002 --regid=61000 --groups=61000)
    asBin=$scratch/bin
    asLib=$asBin/lib
    source "$src/tests/examples/copy_programs.sh"
    copyPrograms "$bin" "$asBin"
    chmod a+r "$scratch/look_faults.so"
    chmod 755 "$scratch"
else
    echo "SKIPPED: the member's cases of a file without group read (they need root)"
fi
# run <who> <log> <faults> <program> <argument>...: in the scratch folder,
# under umask 002; returns the exit code.
run() {
    local who=$1 log=$2 faults=$3 rc=0 as=()
    shift 3
    [ "$who" = owner ] && as=("${owner[@]}")
    [ "$who" = member ] && as=("${member[@]}")
    (cd "$scratch" && umask 002 && TMPDIR=$scratch/tmp TI_LOOK_FAULTS=$faults LD_LIBRARY_PATH=$asLib \
        LD_PRELOAD=${faults:+$scratch/look_faults.so} \
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        timeout 60 "${as[@]}" "$asBin/$@") > "$log" 2>&1 || rc=$?
    return $rc
}

# The team's folder and index: the owner's two runs leave both halves of
# the engine; the member's run adds to it.
mkdir -m 2770 "$scratch/team"
mkdir "$scratch/docs"
mkdir -m 1777 "$scratch/tmp"
for f in a b c; do echo "teamword $f" > "$scratch/docs/$f.txt"; done
chmod -R a+rX "$scratch/docs"
if [ ${#owner[@]} != 0 ]; then
    chown 61001:61000 "$scratch/team"
    chmod 755 "$scratch/docs"
fi
log=$scratch/log
out=$scratch/out
run owner "$log" "" simpleindex team/ix docs || { fail "the owner's first run"; cat "$log"; }
echo "teamword d" > "$scratch/docs/d.txt"
run member "$log" "" simpleindex team/ix docs || { fail "the member's run"; cat "$log"; }
run owner "$scratch/found" "" simplesearch team/ix teamword || { fail "the owner's search"; cat "$scratch/found"; }
grep -qx "4 documents found" "$scratch/found" || { fail "the owner's search finds"; cat "$scratch/found"; }
# tree <folder>: every entry below it with its kind, owner, mode and bytes.
tree() {
    (cd "$1" && find . -printf '%p %y %u %g %m %s\n' | sort &&
        find . -type f ! -name '*.lock' -print0 | sort -z | xargs -0 md5sum)
}
tree "$scratch/team" > "$scratch/tree.before"
# sound <what>: the index answers as before, and nothing of it changed.
sound() {
    run owner "$out" "" simplesearch team/ix teamword || { fail "$1: the owner's search afterwards"; cat "$out"; }
    cmp -s "$out" "$scratch/found" || { fail "$1: the owner's search finds otherwise"; cat "$out"; }
    tree "$scratch/team" | cmp -s - "$scratch/tree.before" \
        || { fail "$1: the index changed"; tree "$scratch/team" | diff "$scratch/tree.before" - || :; }
}
# noDamage <what> <log>: nothing called damaged, no removal advised.
noDamage() {
    reject "$1" "$2" " is damaged"
    reject "$1" "$2" "remove the"
}
# refused <what> <faults> <program> <argument>...: exits 1.
refused() {
    local what=$1 faults=$2 rc=0 program=$3
    run member "$log" "$faults" "${@:3}" || rc=$?
    [ "$rc" = 1 ] || { fail "$what, $program: exit code $rc, not 1"; cat "$log"; }
    noDamage "$what, $program" "$log"
}

# An engine file, an engine folder and a document map that lost group
# read (each made the owner's first, as a restore without modes leaves
# it): each program the loss refuses (a search lists no folder, and the
# folder's loss leaves it the same documents) names the part the library
# could not open, the errno, and the entry that withholds read from the
# group, with its owner and mode and the step; the owner runs the step as
# printed and the member's runs pass.
if [ ${#member[@]} != 0 ]; then
    part=team/ix/index/Fullmain/voz.POS
    while IFS='|' read -r entry named programs; do
        mode=$(stat -c %a "$scratch/$entry")
        user=$(stat -c %u "$scratch/$entry")
        chown 61001 "$scratch/$entry"
        chmod g-r "$scratch/$entry"
        shown=$(printf '%04o' "$(( 0$(stat -c %a "$scratch/$entry") ))")
        step="user 61001 or root runs: chmod g+r '$entry'"
        if [ "$programs" = simpleindex ]; then
            run member "$out" "" simplesearch team/ix teamword && cmp -s "$out" "$scratch/found" \
                || { fail "$entry without group read: the member's search"; cat "$out"; }
        fi
        for program in $programs; do
            what="$entry without group read"
            refused "$what" "" $program team/ix $([ $program = simpleindex ] && echo docs || echo teamword)
            expect "$what, $program" "$log" "$program: cannot read $named: Permission denied"
            expect "$what, $program" "$log" \
                "$program: '$entry' (owner user 61001, group 61000, mode $shown) withholds read access from its group, and this run (user 61002) is of its group; the index is not damaged: to let the group in, $step"
        done
        (cd "$scratch" && "${owner[@]}" sh -c "$(sed -n 's/.*to let the group in, user 61001 or root runs: //p' "$log")") \
            || fail "$entry: the step failed"
        [ "$(stat -c %a "$scratch/$entry")" = "$mode" ] || fail "$entry: the step gives mode $(stat -c %a "$scratch/$entry")"
        chown "$user" "$scratch/$entry"
        sound "$entry without group read"
        run member "$log" "" simpleindex team/ix docs || { fail "$entry, after the step: the member's run"; cat "$log"; }
        expect "$entry, after the step" "$log" \
            "0 indexed, 0 indexed with warnings, 4 unchanged, 0 removed, 0 skipped; 4 documents in the index"
        tree "$scratch/team" > "$scratch/tree.before"
    done <<END
$part/0000|$part|simplesearch simpleindex
$part|$part|simpleindex
team/ix/index.did|team/ix/index.did|simplesearch simpleindex
END
fi

# An engine file whose open fails with EIO: named with the errno as a
# failing disk, never as damage.
for program in simpleindex simplesearch; do
    what="an I/O error at team/ix/index/Fullmain/voz.POS/0000"
    refused "$what" "open:EIO:team/ix/index/Fullmain/voz.POS/0000" \
        $program team/ix $([ $program = simpleindex ] && echo docs || echo teamword)
    expect "$what, $program" "$log" "$program: cannot read team/ix/index/Fullmain/voz.POS: Input/output error"
    expect "$what, $program" "$log" \
        "$program: the disk or its file system failed to read it (the system's log names the device), which is no damage the library found: run again once the disk reads it"
done
sound "an I/O error"

# An entry that is not the index's at one of its names: named as what it
# is; the index answers again once its own entry is back, as it was.
while IFS='|' read -r entry kind put programs; do
    save=$scratch/saved
    mv "$scratch/$entry" "$save"
    (cd "$scratch" && eval "$put")
    for program in $programs; do
        what="$kind at $entry"
        refused "$what" "" $program team/ix $([ $program = simpleindex ] && echo docs || echo teamword)
        expect "$what, $program" "$log" \
            "$program: '$entry' is $kind that the index did not make, where it keeps one of its own: the library neither reads through it nor moves or removes it, and refuses the index meanwhile; the index is not damaged: put the index's own entry back at that name"
    done
    rm -r "${scratch:?}/$entry"
    mv "$save" "$scratch/$entry"
    sound "$kind at $entry"
done <<'END'
team/ix/index/Fullmain/voz.POS/0000|a folder|mkdir team/ix/index/Fullmain/voz.POS/0000|simpleindex
team/ix/index.tf|a symbolic link|ln -s ../../saved team/ix/index.tf|simpleindex simplesearch
END

# A true loss, an engine folder removed: damage, with the advice to make
# the index anew.
rm -r "$scratch/team/ix/index/Fullmain/voz.POS"
rc=0
run member "$log" "" simpleindex team/ix docs || rc=$?
[ "$rc" = 1 ] || { fail "a lost engine folder: exit code $rc, not 1"; cat "$log"; }
grep -q "^simpleindex: the index in team/ix is damaged (.*); nothing is changed: remove the files of its index from team/ix (.*) and index again\$" "$log" \
    || { fail "a lost engine folder: not called damaged"; cat "$log"; }
rc=0
run member "$out" "" simplesearch team/ix teamword || rc=$?
[ "$rc" = 1 ] || { fail "a lost engine folder, simplesearch: exit code $rc, not 1"; cat "$out"; }
expect "a lost engine folder, simplesearch" "$out" \
    "simplesearch: the index is damaged: restore its folder whole from a backup, or index the files again into a new, empty folder with simpleindex"

if [ "$failures" != 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
