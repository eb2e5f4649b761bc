# programs_for_all.sh: sourced by the examples' tests that run the
# programs as other users (examples_test.sh, own_files_test.sh).
#
# copyForAll <bin dir> <dest>: simpleindex and simplesearch, and the
# libraries they load from outside the system's folders (into
# <dest>/lib), copied where every user reaches them: the build may lie in
# a folder only its owner can enter (a clone in a folder of mode 0700,
# root's home among them).
copyForAll() {
    mkdir -p "$2/lib"
    cp "$1/simpleindex" "$1/simplesearch" "$2/"
    ldd "$1/simpleindex" "$1/simplesearch" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' \
        | sort -u | while read -r lib; do
            case $lib in /lib/* | /lib64/* | /usr/*) ;; *) cp -L "$lib" "$2/lib/" ;; esac
        done
    chmod -R a+rX "$2"
}
