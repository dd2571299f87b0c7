#!/usr/bin/env bash
# Time and peak memory of vantrell-convert on inputs built to cost it dearly, made here:
#   - N photos of one name converted into one folder (the search for free names must stay
#     linear: twice the photos, about twice the time);
#   - a PNG of 81 bytes claiming 1 x 536,000,000 pixels (must fail at once, in little memory);
#   - a folder that links to itself three times (its one photo is converted once);
#   - the PNGs of tests/corrupt whose colour profiles are built to cost without bound, beside
#     the same pictures without their profile (each must cost about what its twin costs).
#
#   bench/hostile_inputs.sh [N]      (default 2000; the same-name job also runs 2 x N)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-2000}
ours=${VANTRELL_CONVERT:-$root/build/release/src/vantrell-convert}
"$root/scripts/build" release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 4 x 4 RGB PNG, or one whose header claims another size (the data stays 4 x 4's).
png() {  # width height
    python3 - "$1" "$2" <<'EOF'
import struct, sys, zlib
w, h = int(sys.argv[1]), int(sys.argv[2])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
raw = b''.join(b'\0' + bytes(range(12)) for _ in range(4))
sys.stdout.buffer.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                        + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
EOF
}

measure() {  # label, then the command
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    # A failing run puts "Command exited with non-zero status" first.
    read -r seconds kb < <(tail -n 1 "$work/time")
    printf '%-58s %8.2f s %9d KB\n' "$label" "$seconds" "$kb"
}

png 4 4 >"$work/photo.png"
for n in "$count" $((count * 2)); do
    rm -rf "$work/same" "$work/out"
    for ((i = 0; i < n; i++)); do
        mkdir -p "$work/same/$i" && cp "$work/photo.png" "$work/same/$i/photo.png"
    done
    measure "$n photos of one name into one folder" \
        "$ours" --format png --out-dir "$work/out" "$work/same"
done

png 1 536000000 >"$work/tall.png"
measure "1 x 536,000,000 PNG of $(stat -c %s "$work/tall.png") bytes" \
    "$ours" --out-dir "$work/out-tall" "$work/tall.png"

mkdir -p "$work/loop"
cp "$work/photo.png" "$work/loop/photo.png"
ln -s . "$work/loop/a" && ln -s . "$work/loop/b" && ln -s . "$work/loop/c"
measure "folder linking to itself three times" "$ours" --out-dir "$work/out-loop" "$work/loop"
echo "outputs of the linked folder: $(find "$work/out-loop" -type f | wc -l)"

# The PNG without its iCCP chunk.
untagged() {  # in out
    python3 - "$1" "$2" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
out, at = data[:8], 8
while at < len(data):
    size, kind = struct.unpack('>I4s', data[at:at + 8])
    if kind != b'iCCP':
        out += data[at:at + 12 + size]
    at += 12 + size
open(sys.argv[2], 'wb').write(out)
EOF
}

for name in png-icc-float-pipeline-of-64-elements-naming-one-curve \
    png-icc-lut16-grid-claiming-490-mb; do
    untagged "$root/tests/corrupt/$name.png" "$work/$name-untagged.png"
    measure "$name" "$ours" --out-dir "$work/out-icc" "$root/tests/corrupt/$name.png"
    measure "  the same untagged" "$ours" --out-dir "$work/out-icc" "$work/$name-untagged.png"
done
