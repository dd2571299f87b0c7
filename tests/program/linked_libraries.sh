#!/usr/bin/env bash
# The programs link none of the libraries they open on first use: the HEIF, HEVC and JPEG XL
# decoders (with every codec under them), GTK, ATK with its bridge, and libcurl, which would
# otherwise be loaded at every start.
#   linked_libraries.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=$1
shift
for program in "$@"; do
    needed=$("$objdump" -p "$program" | awk '/NEEDED/ {print $2}')
    if grep -E '^lib(heif|jxl|jxl_threads|gtk-3|atk-1.0|atk-bridge-2.0|curl|de265|avcodec|avutil|x265|dav1d|aom)\.so' <<<"$needed"; then
        echo "FAILED: $program links the libraries above" >&2
        exit 1
    fi
done
echo "no program links a library it opens on first use"
