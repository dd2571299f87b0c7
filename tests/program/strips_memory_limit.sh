#!/usr/bin/env bash
# A picture larger than all the memory a converter may hold, converted in strips: a 20000 x 20000
# grey PNG (381 MiB of pixels) to JPEG and to PNG by a converter whose address space this test
# limits to 512 MiB, which leaves it a budget of 256 MiB. Held whole, it could not be converted.
#   strips_memory_limit.sh CONVERT
set -euo pipefail
convert=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$(dirname "$0")/grey_png.py" "$work/grey.png" 20000 ramp

for format in jpg png; do
    status=0
    (cd "$work" && timeout 300 prlimit --as=$((512 << 20)) -- "$convert" --format "$format" \
        --out-dir "out-$format" grey.png) >"$work/lines" 2>"$work/errors" || status=$?
    cat "$work/lines"
    if [ "$status" -ne 0 ] ||
        ! grep -qxF "$(printf 'ok\tgrey.png\tout-%s/grey.%s' "$format" "$format")" "$work/lines"; then
        echo "FAILED: grey.png did not convert to $format (exit status $status); standard error:" >&2
        cat "$work/errors" >&2
        exit 1
    fi
done
echo "a picture larger than the memory budget converted in strips, to JPEG and PNG"
