#!/usr/bin/env bash
# Several pictures past the image library's 512 MiB budget, converted at once by a converter
# whose address space this test limits to 3 GiB: each file finishes, or fails alone as too large
# with its sizes, and the process is never killed. Together the five grey PNGs need more than
# the limit leaves, so some must wait for the memory the others give back.
#   memory_limit.sh CONVERT
set -euo pipefail
convert=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 24000 x 24000 grey (549 MiB of pixels, about 0.5 MB of file); a GIF whose screen is
# 65535 x 16383 (4 GiB as RGBA, inside 32-bit sizes) in a few dozen bytes.
python3 "$(dirname "$0")/grey_png.py" "$work/grey1.png" 24000
python3 - "$work" <<'EOF'
import struct, sys

screen = struct.pack("<HH", 65535, 16383)
with open(f"{sys.argv[1]}/screen.gif", "wb") as out:
    out.write(b"GIF89a" + screen + b"\x80\0\0" + b"\0\0\0\xff\xff\xff"
              + b"\x2c\0\0\0\0\x01\0\x01\0\0" + b"\x02\x02\x44\x01\0\x3b")
EOF
for n in 2 3 4 5; do cp "$work/grey1.png" "$work/grey$n.png"; done

status=0
(cd "$work" && timeout 300 prlimit --as=$((3 << 30)) -- "$convert" --jobs 6 --max-edge 64 \
    --out-dir out grey1.png grey2.png grey3.png grey4.png grey5.png screen.gif) \
    >"$work/lines" 2>"$work/errors" || status=$?
cat "$work/lines"
if [ "$status" -ne 1 ]; then
    echo "FAILED: exit status $status, expected 1 (one file too large); standard error:" >&2
    cat "$work/errors" >&2
    exit 1
fi
for n in 1 2 3 4 5; do
    if ! grep -qxF "$(printf 'ok\tgrey%s.png\tout/grey%s.jpg' "$n" "$n")" "$work/lines"; then
        echo "FAILED: grey$n.png did not convert" >&2
        exit 1
    fi
done
if ! grep -qE $'^failed\tscreen.gif\tThe image is too large to convert: 65535 x 16383 pixels take more than the [0-9.]+ GiB this process can hold$' "$work/lines"; then
    echo "FAILED: screen.gif did not fail as too large, with its sizes" >&2
    exit 1
fi
if [ "$(find "$work/out" -mindepth 1 | wc -l)" -ne 5 ]; then
    echo "FAILED: the output folder holds more than the five photos:" >&2
    ls -a "$work/out" >&2
    exit 1
fi
echo "every file converted or failed alone under the limit"
