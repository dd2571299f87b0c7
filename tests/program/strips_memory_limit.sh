#!/usr/bin/env bash
# A picture larger than all the memory a converter may hold, converted in strips: a 20000 x 20000
# grey PNG (381 MiB of pixels) to JPEG and to PNG by a converter whose address space this test
# limits to 512 MiB, which leaves it a budget of 256 MiB. Held whole, it could not be converted.
#   strips_memory_limit.sh CONVERT
set -euo pipefail
convert=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys, zlib

def chunk(kind, data):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)

side = 20000
with open(f"{sys.argv[1]}/grey.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n")
    out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)))
    pack = zlib.compressobj(6)
    # Rows that differ, so that the picture is no flat field: a ramp shifted row by row.
    ramp = bytes(range(256)) * (side // 256 + 2)
    data = bytearray()
    for y in range(side):
        data += pack.compress(b"\0" + ramp[y % 256 : y % 256 + side])
    data += pack.flush()
    out.write(chunk(b"IDAT", bytes(data)) + chunk(b"IEND", b""))
PY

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
