# copy_programs.sh: sourced by the examples' tests that run the programs
# as another user. copyPrograms <bin dir> <folder> copies simpleindex and
# simplesearch into <folder>, and the libraries they load from outside
# the system's folders into <folder>/lib (LD_LIBRARY_PATH), readable by
# all: the build may lie in a folder only its owner may enter (a clone in
# a folder of mode 0700, root's home among them).
copyPrograms() {
    mkdir -p "$2/lib"
    cp "$1/simpleindex" "$1/simplesearch" "$2/"
    ldd "$1/simpleindex" "$1/simplesearch" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' \
        | sort -u | while read -r lib; do
            case $lib in /lib/* | /lib64/* | /usr/*) ;; *) cp -L "$lib" "$2/lib/" ;; esac
        done
    chmod -R a+rX "$2"
}
