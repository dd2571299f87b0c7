#!/usr/bin/env bash
# The Debian package of this build's programs (packaging/linux/make-deb): its name and fields,
# the programs behind their links in /usr/bin, the marker holding the version, the desktop
# entry's formats, the icon's sizes, and the converter started from the unpacked package at work.
#   debian_package.sh VERSION VANTRELL VANTRELL_CONVERT
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

deb=$("$root/packaging/linux/make-deb" "$version" "$2" "$3" "$work/out")
[[ "$deb" == "$work/out/vantrell_${version}_$(dpkg --print-architecture).deb" && -f "$deb" ]] ||
    fail "the package is $deb"
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == vantrell ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version)"
depends=$(field Depends)
for library in libc6 libheif1 libjxl libwebp7 libtiff6 libglfw3 libgtk-3-0; do
    [[ ", $depends" == *", $library"* ]] || fail "Depends names no $library: $depends"
done

dpkg-deb -x "$deb" "$work/root"
tree="$work/root"
for program in vantrell vantrell-convert; do
    [[ "$(readlink -f "$tree/usr/bin/$program")" == "$tree/usr/lib/vantrell/$program" ]] ||
        fail "/usr/bin/$program does not lead to /usr/lib/vantrell/$program"
    [[ -x "$tree/usr/lib/vantrell/$program" ]] || fail "$program is not executable"
done
[[ "$(cat "$tree/usr/lib/vantrell/installation.json")" == "{\"version\":\"$version\",\"managed_by\":\"dpkg\"}" ]] ||
    fail "installation.json holds $(cat "$tree/usr/lib/vantrell/installation.json")"

entry="$tree/usr/share/applications/vantrell.desktop"
grep -qx 'Exec=vantrell %F' "$entry" || fail "the desktop entry starts something else"
types=$(sed -n 's/^MimeType=//p' "$entry")
for type in heic heif avif jxl webp jpeg png bmp tiff gif; do
    [[ ";$types" == *";image/$type;"* ]] || fail "the desktop entry does not offer image/$type"
done
for size in 16 32 48 64 128 256; do
    icon="$tree/usr/share/icons/hicolor/${size}x${size}/apps/vantrell.png"
    [[ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" == "${size}x${size}" ]] ||
        fail "no ${size}x${size} icon"
done

convert -size 30x20 xc:red "$work/photo.bmp"
"$tree/usr/bin/vantrell-convert" --format png "$work/photo.bmp" >"$work/lines" ||
    fail "the packaged converter failed: $(cat "$work/lines")"
[[ -s "$work/photo.png" ]] || fail "the packaged converter wrote no photo.png"
echo "Debian package: fields, layout, desktop entry, icons, a conversion"
