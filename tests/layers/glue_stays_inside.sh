#!/usr/bin/env bash
# A file of a layer above the engine, compiled with that layer's include roots, reaches the
# engine's public tables but not its codec glue.
#
#     glue_stays_inside.sh COMPILER "DIR;DIR;..."
set -euo pipefail
compiler=$1
IFS=';' read -r -a dirs <<<"$2"
flags=(-std=c++23 -fsyntax-only -x c++)
for dir in "${dirs[@]}"; do flags+=(-I"$dir"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The public face compiles: a failure below would otherwise say nothing about the glue.
printf '#include "convert/output_format_table.hpp"\n#include "convert/input_formats.hpp"\n' \
    >"$work/public.cpp"
"$compiler" "${flags[@]}" "$work/public.cpp"

for header in convert/codecs/format_table.hpp convert/codecs/encoders.hpp; do
    printf '#include "%s"\n' "$header" >"$work/glue.cpp"
    if "$compiler" "${flags[@]}" "$work/glue.cpp" 2>"$work/errors"; then
        echo "a layer above the engine compiled an include of $header" >&2
        exit 1
    fi
    grep -q "$header" "$work/errors" || { cat "$work/errors" >&2; exit 1; }
done
