#!/usr/bin/env bash
# Pictures larger than all the memory a converter may hold, converted in strips by a converter
# whose address space this test limits to 512 MiB, which leaves it a budget of 256 MiB: a
# 20000 x 20000 grey PNG (381 MiB of pixels) to JPEG and to PNG, a 20000 x 20000 grey TIFF in
# tiles of 256 (381 MiB) and a 10000 x 10000 bottom-up 8-bit BMP (286 MiB once its palette gives
# RGB) to JPEG. Held whole, none could be converted.
#   strips_memory_limit.sh CONVERT
set -euo pipefail
convert=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$(dirname "$0")/grey_png.py" "$work/grey.png" 20000 ramp
python3 - "$work" <<'PY'
import struct, sys, zlib

folder = sys.argv[1]
# Every tile of the ramp (each row shifted by one) holds the same samples: the file stores them
# once, and every tile's offset leads there.
side, tile = 20000, 256
across = (side + tile - 1) // tile
count = across * across
data = zlib.compress(bytes((x + y) % 256 for y in range(tile) for x in range(tile)))
tags = [(256, 4, 1, side), (257, 4, 1, side), (258, 3, 1, 8), (259, 3, 1, 8), (262, 3, 1, 1),
        (277, 3, 1, 1), (284, 3, 1, 1), (322, 4, 1, tile), (323, 4, 1, tile)]
ifd_at = 8
ifd_bytes = 2 + 12 * (len(tags) + 2) + 4
offsets_at = ifd_at + ifd_bytes
counts_at = offsets_at + 4 * count
data_at = counts_at + 4 * count
tags += [(324, 4, count, offsets_at), (325, 4, count, counts_at)]
with open(f"{folder}/grey-tiles.tif", "wb") as out:
    out.write(b"II*\0" + struct.pack("<I", ifd_at) + struct.pack("<H", len(tags)))
    for tag, kind, n, value in tags:
        out.write(struct.pack("<HHII", tag, kind, n, value) if kind == 4 or n > 1
                  else struct.pack("<HHIHH", tag, kind, n, value, 0))
    out.write(struct.pack("<I", 0))
    out.write(struct.pack(f"<{count}I", *([data_at] * count)))
    out.write(struct.pack(f"<{count}I", *([len(data)] * count)))
    out.write(data)

# A grey palette, and rows of a ramp shifted by one.
width = height = 10000
with open(f"{folder}/palette.bmp", "wb") as out:
    offset = 14 + 40 + 256 * 4
    out.write(b"BM" + struct.pack("<IHHI", offset + width * height, 0, 0, offset))
    out.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, width * height, 2835, 2835,
                          256, 0))
    out.write(b"".join(bytes((v, v, v, 0)) for v in range(256)))
    ramp = bytes(range(256)) * (width // 256 + 2)
    for y in range(height):
        out.write(ramp[y % 256 : y % 256 + width])
PY

for job in "grey.png jpg" "grey.png png" "grey-tiles.tif jpg" "palette.bmp jpg"; do
    read -r input format <<<"$job"
    stem=${input%.*}
    status=0
    (cd "$work" && timeout 300 prlimit --as=$((512 << 20)) -- "$convert" --format "$format" \
        --out-dir "out-$format" "$input") >"$work/lines" 2>"$work/errors" || status=$?
    cat "$work/lines"
    if [ "$status" -ne 0 ] ||
        ! grep -qxF "$(printf 'ok\t%s\tout-%s/%s.%s' "$input" "$format" "$stem" "$format")" \
            "$work/lines"; then
        echo "FAILED: $input did not convert to $format (exit status $status); standard error:" >&2
        cat "$work/errors" >&2
        exit 1
    fi
done
echo "pictures larger than the memory budget converted in strips: PNG to JPEG and PNG, TIFF tiles and BMP to JPEG"
