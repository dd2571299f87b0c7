#!/usr/bin/env bash
# The Windows converter under Wine writes the same JPEG, PNG and WebP files, byte for byte, as
# the Linux one for the same pictures (same libraries, same code), and reads through the Imaging
# Component what only it reads (a .jfif, a photo under a name that is not its format).
#   windows_outputs_match_linux.sh LINUX_CONVERT WINDOWS_CONVERT_EXE
set -euo pipefail
linux=$1
windows=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# One picture of every library format, with detail, transparency, 16 bits and a turn.
mkdir "$work/in"
cd "$work/in"
convert -size 173x97 gradient:'#2050e0-#f0a020' -swirl 120 base.png
convert base.png -quality 85 -sampling-factor 2x2 photo.jpg
convert base.png -quality 92 -interlace Plane progressive.jpg
convert base.png -orient RightTop -quality 90 turned.jpg
convert base.png \( +clone -fx 'i/w' \) -compose CopyOpacity -composite alpha.png
convert base.png -depth 16 deep.png
convert base.png -define webp:lossless=false -quality 80 lossy.webp
convert alpha.png -define webp:lossless=true clear.webp
convert base.png -compress lzw lzw.tif
convert base.png -colors 64 palette.gif
convert base.png BMP3:plain.bmp
rm base.png
inputs=(photo.jpg progressive.jpg turned.jpg alpha.png deep.png lossy.webp clear.webp lzw.tif
    palette.gif plain.bmp)

export WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="
option_sets=("--format jpg" "--format png" "--format webp" "--format jpg --quality 70 --max-edge 64"
    "--format png --max-edge 50")
for options in "${option_sets[@]}"; do
    name=${options//[ -]/_}
    mkdir "$work/linux$name" "$work/windows$name"
    "$linux" $options --out-dir "$work/linux$name" "${inputs[@]}" >"$work/linux.out" ||
        fail "linux converter ($options): $(cat "$work/linux.out")"
    wine "$windows" $options --out-dir "$work/windows$name" "${inputs[@]}" >"$work/windows.out" \
        </dev/null 2>&1 || fail "windows converter ($options): $(cat "$work/windows.out")"
    count=0
    for output in "$work/linux$name"/*; do
        other="$work/windows$name/$(basename "$output")"
        count=$((count + 1))
        cmp -s "$output" "$other" || fail "$(basename "$output") differs ($options)"
    done
    [[ $count -eq ${#inputs[@]} ]] || fail "$count outputs instead of ${#inputs[@]} ($options)"
done

# Read by the Imaging Component alone on Windows.
cp photo.jpg scan.jfif
cp alpha.png misnamed.heic
mkdir "$work/system"
wine "$windows" --out-dir "$work/system" scan.jfif misnamed.heic >"$work/system.out" </dev/null 2>&1 ||
    fail "imaging component: $(cat "$work/system.out")"
for output in scan.jpg misnamed.jpg; do
    [[ -s "$work/system/$output" ]] || fail "no $output from the imaging component"
done

if ((failures)); then
    exit 1
fi
echo "Windows outputs match Linux's for ${#inputs[@]} pictures in ${#option_sets[@]} option sets; the imaging component read 2"
