#!/bin/bash
# exports.sh <source dir> <library>...: nm -D --defined-only of each shared
# library lists exactly what the library exports on purpose. Every symbol
# listed is one of these:
#   libqorsvc   the services (Cos*, cos*, with their typeinfo, vtables and
#               thunks), the string helpers of cos_string.hpp and the trace
#               instance pointer gs_pclCosTraceInstance, the message
#               table gs_apszCosMessageTable;
#   libvqxtext  the functions declared ITL_API_EXPORT in its public headers
#               (plain names from the *.h files of headers/itl_api,
#               headers/itl_common and headers/itl_tl, C++ functions from the
#               *.hpp files of headers/itl_api), the engine calls (GTR*, VOZ_*, VOZStemUtil,
#               itlGetEngineType, voz_ClearStatus) and the members, typeinfo,
#               vtables and thunks of the classes declared in headers/itl_common;
#   libvqxthes  vozCNET*, itlThesaurus* and the lookup handle functions.
# And every plain function declared ITL_API_EXPORT in a public header of
# libvqxtext (all but itl_thesaurus.h) is listed for it.
# Prints each symbol outside its rule and each one missing, and fails.
set -euo pipefail
src=$1; shift
api=$src/headers/itl_api
declared() {  # names declared ITL_API_EXPORT in the files given
    cat "$@" | tr '\n' ' ' | grep -o 'ITL_API_EXPORT[^;(#]*(' |
        sed 's/($//; s/.*[ *&]//' | grep -vx __attribute__ | sort -u
}
public_c=("$api"/*.h "$src"/headers/itl_common/*.h "$src"/headers/itl_tl/*.h)
text_c=()
for header in "${public_c[@]}"; do
    [[ $header == */itl_thesaurus.h ]] || text_c+=("$header")
done
c_names=$(declared "${public_c[@]}")
text_c_names=$(declared "${text_c[@]}")
cxx_names=$(declared "$api"/*.hpp | paste -sd'|')
classes=$(grep -h -o -E '^(class|struct) Itl[A-Za-z0-9_]+[^;{]*\{' "$src"/headers/itl_common/*.hpp |
          awk '{print $2}' | sort -u | paste -sd'|')
special='(typeinfo for|typeinfo name for|vtable for|VTT for|guard variable for|non-virtual thunk to|virtual thunk to) '

bad=0
for lib in "$@"; do
    case $(basename "$lib") in
        libqorsvc*)
            rule="^((${special})?(Cos|cos)[A-Za-z0-9_]*(::|\\(|$)|(gs_pclCosTraceInstance|gs_apszCosMessageTable|strupr|strlwr|strcmpi|strncmpi|memicmp)$)" ;;
        libvqxtext*)
            rule="^((${cxx_names})\\(|(GTR[A-Za-z0-9_]*|VOZ_[A-Za-z0-9_]*|VOZStemUtil|itlGetEngineType|voz_ClearStatus)\\(|(${special})?(${classes})(::|$))" ;;
        libvqxthes*)
            rule="^(vozCNET[A-Za-z0-9_]*|itlThesaurus[A-Za-z0-9_]*|itlHandle(New|Delete)ThesaurusLookup)$" ;;
        *) echo "no rule for $lib"; exit 1 ;;
    esac
    # Plain (unmangled) names of libvqxtext are the C functions declared.
    raw=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//')
    outside=$(paste -d'\t' <(echo "$raw") <(echo "$raw" | c++filt) |
        while IFS=$'\t' read -r sym demangled; do
            if [[ $lib == *libvqxtext* && $sym != _Z* ]]; then
                [[ $'\n'$c_names$'\n' == *$'\n'$sym$'\n'* ]] || echo "$sym"
            else
                [[ $demangled =~ $rule ]] || echo "$demangled"
            fi
        done)
    if [ -n "$outside" ]; then
        echo "$(basename "$lib") exports what it should not:"; echo "$outside" | head -50
        bad=1
    fi
    if [[ $lib == *libvqxtext* ]]; then
        missing=$(comm -23 <(echo "$text_c_names") <(echo "$raw" | sort -u))
        if [ -n "$missing" ]; then
            echo "$(basename "$lib") does not export:"; echo "$missing"
            bad=1
        fi
    fi
done
exit $bad
