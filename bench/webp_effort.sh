#!/usr/bin/env bash
# Measures libwebp's lossless effort settings on the corpus (large/ and orientation/): for each
# setting, the total output size relative to libwebp's default lossless settings (cwebp
# -lossless: method 4, quality 75), the largest such ratio of a single picture, and the total
# encode time, as CPU seconds (user + system: other load on a shared machine counts less) and as
# wall seconds.
#
#   bench/webp_effort.sh [SETTING...]
#
# A setting is `zN` (WebPConfigLosslessPreset level N, as cwebp -z N), `mMqQ` (method M,
# quality Q) or `default`; without any, `default` and z0 to z9 but z6, which is the default
# (method 4, quality 75).
#
# The pictures are the ones vantrell-convert hands its encoder: each photo decoded and turned
# upright by vantrell-convert into a lossless WebP, then written as PAM by dwebp so that cwebp
# reads them without a decoder of its own in the timing. Every encode keeps the colour under
# transparent pixels (-exact), as ours does, and runs on one thread.
#
# Needs: webp (cwebp, dwebp), /usr/bin/time (package time), and build/release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${VANTRELL_CORPUS:-$root/../shared/corpus}
ours=${VANTRELL_CONVERT:-$root/build/release/src/vantrell-convert}
settings=("$@")
((${#settings[@]})) || settings=(default z0 z1 z2 z3 z4 z5 z7 z8 z9)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/decoded" "$work/pam"
"$ours" --format webp --out-dir "$work/decoded" "$corpus"/large/* "$corpus"/orientation/*.jpg \
    >/dev/null
for file in "$work"/decoded/*.webp; do
    name=$(basename "${file%.webp}")
    dwebp -quiet -pam "$file" -o "$work/pam/${name// /_}.pam"  # "kay (2)": one word per name
done
pictures=("$work"/pam/*.pam)
echo "${#pictures[@]} pictures"

options() {
    case "$1" in
        default) echo "" ;;
        z*) echo "-z ${1#z}" ;;
        m*q*) local m=${1#m} && echo "-m ${m%%q*} -q ${1#*q}" ;;
        *) echo "unknown setting: $1" >&2 && exit 2 ;;
    esac
}

# One line per picture: name, bytes, CPU seconds, wall seconds.
measure() {
    local setting=$1 picture name
    for picture in "${pictures[@]}"; do
        name=$(basename "$picture" .pam)
        # shellcheck disable=SC2046
        /usr/bin/time -f '%U %S %e' -o "$work/time" \
            cwebp -quiet -lossless -exact $(options "$setting") "$picture" -o "$work/out.webp"
        read -r user system wall <"$work/time"
        echo "$name $(stat -c %s "$work/out.webp") $(awk -v u="$user" -v s="$system" \
            'BEGIN {print u + s}') $wall"
    done >"$work/$setting.txt"
}

[[ " ${settings[*]} " == *" default "* ]] || settings=(default "${settings[@]}")
printf '%-9s %12s %8s %8s %9s %9s\n' setting bytes size worst cpu_s wall_s
for setting in "${settings[@]}"; do
    measure "$setting"
    awk -v setting="$setting" '
        NR == FNR {base[$1] = $2; next}
        {
            bytes += $2; total += base[$1]; cpu += $3; wall += $4
            ratio = $2 / base[$1]; if (ratio > worst) worst = ratio
        }
        END {printf "%-9s %12d %8.3f %8.3f %9.1f %9.1f\n", setting, bytes, bytes / total, worst, cpu, wall}
    ' "$work/default.txt" "$work/$setting.txt"
done
