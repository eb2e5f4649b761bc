#!/bin/bash
# own_files_test.sh <examples bin dir> <source dir> <C compiler>: what a
# member of a team may put at simpleindex's own names (its state
# simpleindex.state and its lock file simpleindex.lock) in the team's
# index folder, and what root's and the owner's simpleindex and
# simplesearch make of it. Needs root (it runs them as users of one
# group, 61000: the index's owner 61001 and a member 61002).
#  - A symbolic link to root's private file, a FIFO, and a file of
#    another user (63103, of no group of the index's) at each name: both
#    programs, run by root and by the owner, return at once (a FIFO made
#    them wait for good), exit non-zero, name what stands there and print
#    no chown or chmod (they printed one for the link, with its 0777 as
#    the file's mode, which root ran onto the link's target); the entry
#    and the link's target stay as they were.
#  - A state and a lock file root's run left 0600: the step the owner's
#    refusal names, run by root as printed (in /bin/sh) after a member
#    swapped a link in at that name, changes nothing of the link's
#    target; run again once the file is back, it lets the owner in.
#  - A member swapping links in at both names (renameat2 RENAME_EXCHANGE,
#    swap_names.c) all through root's runs: each run exits 0, or 1 naming
#    one of the names; the links' targets are never handed over nor
#    written.
set -euo pipefail
bin=$1; src=$2; cc=$3
if [ "$(id -u)" != 0 ] || ! command -v setpriv > /dev/null; then
    echo "SKIPPED: needs root and setpriv to run as users of one group"
    exit 0
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ti_own_files.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
owner=61001 member=61002 other=63103

# The programs where every user reaches them, and the member's swapper.
. "$src/tests/examples/copy_programs.sh"
run=$scratch/bin
copyPrograms "$bin" "$run"
"$cc" -O1 -Wall -o "$run/swap_names" "$src/tests/examples/swap_names.c"
chmod a+rx "$run/swap_names"
log=$scratch/log

# as <uid> <log> <program> <argument>...: in $scratch/rt as that user of
# the group 61000 (0: root), umask 002, ended after 60 seconds (124).
as() {
    local uid=$1 out=$2 rc=0 who=()
    shift 2
    [ "$uid" = 0 ] || who=(setpriv --reuid="$uid" --regid=61000 --groups=61000)
    (cd "$scratch/rt" && umask 002 && LD_LIBRARY_PATH=$run/lib \
        timeout 60 ${who[@]+"${who[@]}"} "$@") < /dev/null > "$out" 2>&1 || rc=$?
    return $rc
}

# A team's folder rt/f (2770, root's, of the group) holding the owner's
# index f/ix of rt/docs.
fresh() {
    rm -rf "$scratch/rt"
    mkdir -p "$scratch/rt/docs"
    echo "ownword one" > "$scratch/rt/docs/a.txt"
    chmod -R a+rX "$scratch/rt"
    mkdir "$scratch/rt/f"
    chgrp 61000 "$scratch/rt/f"
    chmod 2770 "$scratch/rt/f"
    as "$owner" "$log" "$run/simpleindex" f/ix docs || { fail "the owner's first run"; cat "$log"; }
}

# Root's private files, which the member's links point at.
secrets=("$scratch/secret1" "$scratch/secret2")
for s in "${secrets[@]}"; do printf 'root only\n' > "$s"; chmod 640 "$s"; done
look() { for s in "${secrets[@]}"; do stat -c '%u:%g %a %s' "$s"; cksum < "$s"; done; }
secretsBefore=$(look)

for name in simpleindex.state simpleindex.lock; do
    fresh
    at=f/ix/$name
    cp -a "$scratch/rt/$at" "$scratch/kept"
    for kind in link fifo file; do
        rm -f "$scratch/rt/$at"
        case $kind in
            link) as "$member" "$log" ln -s "${secrets[0]}" "$at"; said="is a symbolic link (owner user $member" ;;
            fifo) as "$member" "$log" mkfifo "$at"; said="is a FIFO (owner user $member" ;;
            file) printf 'simpleindex state 3\nstarted 0\n' > "$scratch/rt/$at"
                  chown "$other:$other" "$scratch/rt/$at"
                  said="is another user's file (owner user $other, group $other, mode 0644" ;;
        esac
        standing=$(stat -c '%F %u:%g %a %s' "$scratch/rt/$at")
        for user in 0 "$owner"; do
            for program in "simpleindex f/ix docs" "simplesearch f/ix ownword"; do
                what="$kind at $name, user $user's ${program%% *}"
                rc=0
                # shellcheck disable=SC2086
                as "$user" "$log" "$run/${program%% *}" ${program#* } || rc=$?
                [ "$rc" != 0 ] && [ "$rc" != 124 ] || { fail "$what: exit code $rc"; cat "$log"; }
                grep -qF "${program%% *}: $at $said" "$log" || { fail "$what: not named"; cat "$log"; }
                ! grep -qE 'chown|chmod|0777' "$log" || { fail "$what: a step printed"; cat "$log"; }
            done
        done
        [ "$(stat -c '%F %u:%g %a %s' "$scratch/rt/$at")" = "$standing" ] \
            || fail "$kind at $name: it changed"
    done
    rm -f "$scratch/rt/$at"
    cp -a "$scratch/kept" "$scratch/rt/$at"
    rc=0
    as "$owner" "$log" "$run/simpleindex" f/ix docs || rc=$?
    [ "$rc" = 0 ] || { fail "$name back: exit code $rc"; cat "$log"; }
done
[ "$(look)" = "$secretsBefore" ] || fail "what stood at the names: a link's target changed"

# The steps of a state and a lock file root's run left 0600: run as
# printed with a member's link swapped in, then with the file back.
for name in simpleindex.state simpleindex.lock; do
    fresh
    chown 0:0 "$scratch/rt/f/ix/$name"
    chmod 600 "$scratch/rt/f/ix/$name"
    rc=0
    as "$owner" "$log" "$run/simpleindex" f/ix docs || rc=$?
    [ "$rc" = 1 ] || { fail "root's $name: exit code $rc"; cat "$log"; }
    step=$(sed -n 's/.*: to let it in, root runs: //p' "$log" | sed 's/; the index.s files take .*//')
    [ -n "$step" ] && [ "${step#*\*}" = "$step" ] || { fail "root's $name: the step"; cat "$log"; }
    as "$member" "$log" ln -s "${secrets[0]}" f/key
    as "$member" "$log" "$run/swap_names" 1 f/key "f/ix/$name"
    [ -L "$scratch/rt/f/ix/$name" ] || fail "root's $name: the link was not swapped in"
    (cd "$scratch/rt" && sh -c "$step") > "$log" 2>&1 || :
    [ "$(look)" = "$secretsBefore" ] || fail "root's $name: the step ran through the link: $step"
    as "$member" "$log" "$run/swap_names" 1 f/key "f/ix/$name"
    (cd "$scratch/rt" && sh -c "$step") > "$log" 2>&1 || { fail "root's $name: the step failed: $step"; cat "$log"; }
    rc=0
    as "$owner" "$log" "$run/simpleindex" f/ix docs || rc=$?
    [ "$rc" = 0 ] || { fail "root's $name, after the step: exit code $rc"; cat "$log"; }
done

# Root's runs while a member swaps links in at both names.
for round in 1 2 3 4; do
    fresh
    as "$member" "$log" ln -s "${secrets[0]}" f/l1
    as "$member" "$log" ln -s "${secrets[1]}" f/l2
    echo "ownword round $round" > "$scratch/rt/docs/r$round.txt"
    chmod a+r "$scratch/rt/docs/r$round.txt"
    as "$member" "$scratch/swap.log" "$run/swap_names" 100000 \
        f/l1 f/ix/simpleindex.state f/l2 f/ix/simpleindex.lock &
    swapper=$!
    rc=0
    as 0 "$log" "$run/simpleindex" f/ix docs || rc=$?
    wait "$swapper" || fail "round $round: the swapper failed"
    case $rc in
        0) ;;
        1) grep -qE 'simpleindex\.(state|lock)' "$log" || { fail "round $round: exit code 1"; cat "$log"; } ;;
        *) fail "round $round: exit code $rc"; cat "$log" ;;
    esac
    [ "$(look)" = "$secretsBefore" ] || { fail "round $round: a link's target changed"; cat "$log"; }
done

if [ "$failures" != 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all passed"
