#!/usr/bin/env bash
# Times vantrell-convert against other tools on the same jobs, one file per run, and prints each
# job's median wall time and peak memory (from /usr/bin/time -v) with the ratios to ours.
#
#   bench/compare_tools.sh [RUNS]      (default 5 runs per command)
#   VANTRELL_BENCH_ONLY=batch bench/compare_tools.sh    (only the jobs whose name holds "batch")
#
# The last job is a whole batch: ours with one worker and with two, the others as two processes
# side by side (xargs -P 2). Two workers must take at most 0.6 of the time of one.
#
# The "windows" jobs run the Windows build (scripts/build-windows) under Wine on the JPEG and PNG
# jobs beside the Linux build: it must take at most 1.3 times as long.
#
#   VANTRELL_BENCH_ONLY=big bench/compare_tools.sh 1   (the big pictures, against vips)
#
# Needs: /usr/bin/time (package time), libjpeg-turbo-progs, libvips-tools, imagemagick,
# libheif-examples, libjxl-tools, wine. Tools that are missing are skipped.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${VANTRELL_CORPUS:-$root/../shared/corpus}
runs=${1:-5}
ours=${VANTRELL_CONVERT:-$root/build/release/src/vantrell-convert}
# Always rebuild: a stale binary would measure old code.
"$root/scripts/build" release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

large=$corpus/large
volna=$large/volna-5120x2880.jpg
altai=$large/altai-5120x2880.png
heic=$large/volna-5120x2880.heic
jxl=$large/safelanding-5120x2880.jxl
avif=$large/kay-5120x2880.avif

have() { command -v "$1" >/dev/null 2>&1; }

# Runs a command line $runs times in a fresh output folder; prints "median_seconds median_kb size".
measure() {
    local times=() mems=() size=0
    for ((i = 0; i < runs; i++)); do
        rm -rf "$work/out" && mkdir -p "$work/out"
        local log=$work/time.log
        if ! /usr/bin/time -v -o "$log" bash -c "$1" >/dev/null 2>"$work/err"; then
            echo "FAILED"
            return
        fi
        times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (k = 1; k <= n; k++) s = s * 60 + p[k]; print s}' "$log")")
        mems+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")")
        size=$(find "$work/out" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    done
    local t m
    t=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
    m=$(printf '%s\n' "${mems[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
    echo "$t $m $size"
}

ours_line=""
last_line=""
report() {  # job, tool, command
    [[ -n "${VANTRELL_BENCH_ONLY:-}" && "$1" != *"$VANTRELL_BENCH_ONLY"* ]] && return
    local result
    result=$(measure "$3")
    if [[ "$result" == FAILED ]]; then
        printf '%-28s %-26s failed: %s\n' "$1" "$2" "$(head -c 200 "$work/err")"
        return
    fi
    read -r t m s <<<"$result"
    last_line="$t $m $s"
    if [[ "$2" == vantrell* ]]; then
        ours_line="$t $m $s"
        printf '%-28s %-26s %8.3f s %8d KB %10d B\n' "$1" "$2" "$t" "$m" "$s"
    else
        read -r ot om os <<<"$ours_line"
        printf '%-28s %-26s %8.3f s %8d KB %10d B   ours/this: time %.2f  memory %.2f  size %.2f\n' \
            "$1" "$2" "$t" "$m" "$s" "$(awk -v a="$ot" -v b="$t" 'BEGIN {print a / b}')" \
            "$(awk -v a="$om" -v b="$m" 'BEGIN {print a / b}')" \
            "$(awk -v a="$os" -v b="$s" 'BEGIN {print (b > 0) ? a / b : 0}')"
    fi
}

echo "runs per command: $runs; medians"
printf '%-28s %-26s %10s %11s %12s\n' job tool time memory output

job="jpeg->jpeg q90 (volna)"
report "$job" vantrell "$ours --out-dir $work/out $volna"
have djpeg && report "$job" "djpeg|cjpeg -sample 1x1" "djpeg $volna | cjpeg -quality 90 -sample 1x1 > $work/out/o.jpg"
have vips && report "$job" vips "vips copy $volna $work/out/o.jpg[Q=90,subsample-mode=off]"
have convert && report "$job" imagemagick "convert $volna -quality 90 -sampling-factor 1x1 $work/out/o.jpg"

job="jpeg->jpeg 2048 (volna)"
report "$job" vantrell "$ours --max-edge 2048 --out-dir $work/out $volna"
have vips && report "$job" "vips resize lanczos3" "vips resize $volna $work/out/o.jpg[Q=90,subsample-mode=off] 0.4 --kernel lanczos3"
have convert && report "$job" imagemagick "convert $volna -filter Lanczos -resize 2048x2048 -quality 90 -sampling-factor 1x1 $work/out/o.jpg"

job="png->jpeg q90 (altai)"
report "$job" vantrell "$ours --out-dir $work/out $altai"
have vips && report "$job" vips "vips copy $altai $work/out/o.jpg[Q=90,subsample-mode=off]"
have convert && report "$job" imagemagick "convert $altai -quality 90 -sampling-factor 1x1 $work/out/o.jpg"

# Big pictures, made once from the corpus into a folder of their own that later runs reuse
# (VANTRELL_BIG_PICTURES, by default under the system's temporary folder): a 20000 x 20000 PNG
# (the altai photo tiled), a 100-megapixel baseline JPEG, a 60-megapixel 16-bit TIFF in strips, a
# 60-megapixel TIFF in tiles and a 60-megapixel bottom-up 24-bit BMP (volna enlarged) and a
# 33000 x 33000 PNG. The load at the
# start is printed, since both tools share the machine.
wants() { [[ -z "${VANTRELL_BENCH_ONLY:-}" || "$1" == *"$VANTRELL_BENCH_ONLY"* ]]; }
if have vips && wants "big"; then
    big=${VANTRELL_BIG_PICTURES:-${TMPDIR:-/tmp}/vantrell-big-pictures}
    mkdir -p "$big"
    if [[ ! -s $big/square-20000.png ]]; then
        vips replicate "$altai" "$big/tiles.v" 4 7 &&
            vips crop "$big/tiles.v" "$big/square-20000.png" 0 0 20000 20000
        rm -f "$big/tiles.v"
    fi
    [[ -s $big/volna-100mp.jpg ]] ||
        vips resize "$volna" "$big/volna-100mp.jpg[Q=90,subsample-mode=off]" 2.6
    if [[ ! -s $big/tiff16-60mp.tif ]]; then
        vips resize "$volna" "$big/wide.v" 2.0 && vips cast "$big/wide.v" "$big/deep.v" ushort --shift &&
            vips tiffsave "$big/deep.v" "$big/tiff16-60mp.tif"
        rm -f "$big/wide.v" "$big/deep.v"
    fi
    if [[ ! -s $big/tiled-60mp.tif ]]; then
        vips resize "$volna" "$big/wide.v" 2.0 &&
            vips tiffsave "$big/wide.v" "$big/tiled-60mp.tif" --tile --tile-width 256 \
                --tile-height 256 --compression deflate
        rm -f "$big/wide.v"
    fi
    # vips writes BMPs only through ImageMagick, whose limits refuse this size: the rows are
    # written as B, G, R, bottom row first, behind a header of our own (10240 pixels make rows
    # a multiple of 4 bytes, so there is no padding).
    if [[ ! -s $big/bottom-up-60mp.bmp ]]; then
        vips resize "$volna" "$big/wide.v" 2.0 && vips flip "$big/wide.v" "$big/flipped.v" vertical &&
            vips extract_band "$big/flipped.v" "$big/r.v" 0 && vips extract_band "$big/flipped.v" "$big/g.v" 1 &&
            vips extract_band "$big/flipped.v" "$big/b.v" 2 &&
            vips bandjoin "$big/b.v $big/g.v $big/r.v" "$big/bgr.v" &&
            vips rawsave "$big/bgr.v" "$big/bgr.raw" &&
            python3 - "$big/bgr.raw" "$big/bottom-up-60mp.bmp" "$(vipsheader -f width "$big/bgr.v")" \
                "$(vipsheader -f height "$big/bgr.v")" <<'PY'
import shutil, struct, sys
raw, out, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
size = width * 3 * height
with open(out, "wb") as bmp, open(raw, "rb") as rows:
    bmp.write(b"BM" + struct.pack("<IHHI", 54 + size, 0, 0, 54))
    bmp.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, size, 2835, 2835, 0, 0))
    shutil.copyfileobj(rows, bmp, 1 << 20)
PY
        rm -f "$big/wide.v" "$big/flipped.v" "$big/r.v" "$big/g.v" "$big/b.v" "$big/bgr.v" "$big/bgr.raw"
    fi
    if [[ ! -s $big/square-33000.png ]]; then
        vips replicate "$altai" "$big/tiles.v" 7 12 &&
            vips crop "$big/tiles.v" "$big/square-33000.png" 0 0 33000 33000
        rm -f "$big/tiles.v"
    fi
    # Eight copies under names of their own (the walk lists a hard-linked file once).
    for n in 1 2 3 4 5 6 7 8; do
        [[ -s $big/eight/square-$n.png ]] ||
            { mkdir -p "$big/eight" && cp "$big/square-20000.png" "$big/eight/square-$n.png"; }
    done
    echo "load before the big pictures: $(cut -d' ' -f1-3 /proc/loadavg)"

    job="big png->jpeg (20000x20000)"
    report "$job" vantrell "$ours --out-dir $work/out $big/square-20000.png"
    report "$job" vips "vips copy $big/square-20000.png $work/out/o.jpg[Q=90,subsample-mode=off]"

    job="big jpeg->jpeg (100 MP)"
    report "$job" vantrell "$ours --out-dir $work/out $big/volna-100mp.jpg"
    report "$job" vips "vips copy $big/volna-100mp.jpg $work/out/o.jpg[Q=90,subsample-mode=off]"

    job="big tiff 16-bit->jpeg (60 MP)"
    report "$job" vantrell "$ours --out-dir $work/out $big/tiff16-60mp.tif"
    report "$job" vips "vips copy $big/tiff16-60mp.tif $work/out/o.jpg[Q=90,subsample-mode=off]"

    job="big tiff in tiles->jpeg (60 MP)"
    report "$job" vantrell "$ours --out-dir $work/out $big/tiled-60mp.tif"
    report "$job" vips "vips copy $big/tiled-60mp.tif $work/out/o.jpg[Q=90,subsample-mode=off]"

    # vips reads a BMP only through ImageMagick.
    job="big bmp bottom-up->jpeg (60 MP)"
    report "$job" vantrell "$ours --out-dir $work/out $big/bottom-up-60mp.bmp"
    report "$job" vips "vips copy $big/bottom-up-60mp.bmp $work/out/o.jpg[Q=90,subsample-mode=off]"

    job="big png->jpeg 2048 (20000x20000)"
    report "$job" vantrell "$ours --max-edge 2048 --out-dir $work/out $big/square-20000.png"
    report "$job" "vips resize lanczos3" \
        "vips resize $big/square-20000.png $work/out/o.jpg[Q=90,subsample-mode=off] 0.1024 --kernel lanczos3"

    job="big png->jpeg, eight at once"
    report "$job" "vantrell --jobs 8" "$ours --jobs 8 --out-dir $work/out $big/eight/*.png"
    report "$job" "vips (xargs -P 8)" \
        "printf '%s\\n' $big/eight/*.png | xargs -P 8 -I{} sh -c 'vips copy \"\$1\" \"\$2/\$(basename \"\$1\").jpg[Q=90,subsample-mode=off]\"' _ {} $work/out"

    job="big png->jpeg (33000x33000)"
    report "$job" vantrell "$ours --out-dir $work/out $big/square-33000.png"
    report "$job" vips "vips copy $big/square-33000.png $work/out/o.jpg[Q=90,subsample-mode=off]"
fi

job="jpeg->png (volna)"
report "$job" vantrell "$ours --format png --out-dir $work/out $volna"
have vips && report "$job" vips "vips copy $volna $work/out/o.png"
have convert && report "$job" imagemagick "convert $volna $work/out/o.png"

job="heic->jpeg q90 (volna)"
report "$job" vantrell "$ours --out-dir $work/out $heic"
have heif-convert && report "$job" "heif-convert -q 90" "heif-convert -q 90 $heic $work/out/o.jpg"
have vips && report "$job" vips "vips copy $heic $work/out/o.jpg[Q=90,subsample-mode=off]"
have convert && report "$job" imagemagick "convert $heic -quality 90 -sampling-factor 1x1 $work/out/o.jpg"

# A HEIC as phones write it: 4032 x 3024 in 512 x 512 tiles (volna cut down), made once into
# the big pictures' folder, since heif-enc takes a while over its 48 tiles.
phone_heic=${VANTRELL_BIG_PICTURES:-${TMPDIR:-/tmp}/vantrell-big-pictures}/volna-phone-grid.heic
job="heic grid->jpeg q90 (phone)"
if wants "$job" && have heif-enc && have convert && [[ ! -s $phone_heic ]]; then
    mkdir -p "$(dirname "$phone_heic")"
    convert "$volna" -resize '4032x3024!' "$work/phone.png" &&
        python3 "$root/bench/heic_grid.py" "$work/phone.png" "$phone_heic"
fi
if [[ -s $phone_heic ]]; then
    report "$job" vantrell "$ours --out-dir $work/out $phone_heic"
    have heif-convert && report "$job" "heif-convert -q 90" "heif-convert -q 90 $phone_heic $work/out/o.jpg"
fi

job="jxl->jpeg q90 (safelanding)"
report "$job" vantrell "$ours --out-dir $work/out $jxl"
have djxl && report "$job" "djxl|cjpeg" "djxl $jxl $work/o.ppm >/dev/null 2>&1 && cjpeg -quality 90 -sample 1x1 $work/o.ppm > $work/out/o.jpg"

job="avif->jpeg q90 (kay)"
report "$job" vantrell "$ours --out-dir $work/out $avif"
have heif-convert && report "$job" "heif-convert -q 90" "heif-convert -q 90 $avif $work/out/o.jpg"

job="jpeg->webp (volna)"
report "$job" vantrell "$ours --format webp --out-dir $work/out $volna"
have cwebp && report "$job" "djpeg|cwebp -lossless" "djpeg $volna > $work/o.ppm && cwebp -quiet -lossless $work/o.ppm -o $work/out/o.webp"

job="orientation set -> jpeg"
report "$job" vantrell "$ours --out-dir $work/out $corpus/orientation/*.jpg"
have vips && report "$job" "vips autorot (loop)" "for f in $corpus/orientation/*.jpg; do vips autorot \$f $work/out/\$(basename \$f)[Q=90,subsample-mode=off] || exit 1; done"
have convert && report "$job" "imagemagick (loop)" "for f in $corpus/orientation/*.jpg; do convert \$f -auto-orient -quality 90 -sampling-factor 1x1 $work/out/\$(basename \$f) || exit 1; done"

# One batch: the orientation photos and the large pictures that every tool here reads (JPEG XL is
# left out: this ImageMagick has no reader for it). Stems repeat (volna .jpg and .heic), so the
# other tools keep the input's extension in the output name; ours numbers the second one.
# Workers take files in list order, so a slow file at the end leaves the other worker idle:
# VANTRELL_BENCH_ORDER=slow-last puts the HEIC and AVIF last instead of first.
if [[ "${VANTRELL_BENCH_ORDER:-}" == slow-last ]]; then
    batch=("$corpus"/orientation/*.jpg "$large"/*.jpg "$large"/*.png "$heic" "$avif")
else
    batch=("$heic" "$avif" "$large"/*.jpg "$large"/*.png "$corpus"/orientation/*.jpg)
fi
job="batch of ${#batch[@]} -> jpeg"
report "$job" "vantrell --jobs 1" "$ours --jobs 1 --out-dir $work/out ${batch[*]}"
read -r one_worker _ <<<"$ours_line"
report "$job" "vantrell --jobs 2" "$ours --jobs 2 --out-dir $work/out ${batch[*]}"
read -r two_workers _ <<<"$ours_line"
have vips && report "$job" "vips autorot (xargs -P 2)" \
    "printf '%s\\n' ${batch[*]} | xargs -P 2 -I{} sh -c 'vips autorot \"\$1\" \"\$2/\$(basename \"\$1\").jpg[Q=90,subsample-mode=off]\"' _ {} $work/out"
have convert && report "$job" "imagemagick (xargs -P 2)" \
    "printf '%s\\n' ${batch[*]} | xargs -P 2 -I{} sh -c 'convert \"\$1\" -auto-orient -quality 90 -sampling-factor 1x1 \"\$2/\$(basename \"\$1\").jpg\"' _ {} $work/out"
ratio_line() {  # what, one-worker seconds, two-worker seconds
    [[ -n "$2" && -n "$3" ]] || return
    awk -v what="$1" -v one="$2" -v two="$3" 'BEGIN {
        ratio = two / one
        printf "%s: two workers / one worker: %.2f (at most 0.60: %s)\n", what, ratio, (ratio <= 0.6) ? "yes" : "NO"
    }'
}
ratio_line "$job" "${one_worker:-}" "${two_workers:-}"


# The Windows build under Wine. One Wine server stays up for every run, so a run pays for the
# start of one Wine process, as a program started on Windows pays for its own start.
windows=${VANTRELL_WINDOWS_CONVERT:-$root/build/windows/vantrell-convert.exe}
if have wine && [[ -z "${VANTRELL_BENCH_ONLY:-}" || windows == *"${VANTRELL_BENCH_ONLY}"* ]]; then
    "$root/scripts/build-windows" >/dev/null
    export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
    mkdir -p "$WINEPREFIX"
    wineserver -p
    wine wineboot --init >/dev/null 2>&1
    windows_ratio() {  # job
        [[ -n "$ours_line" && -n "$windows_line" ]] || return
        awk -v job="$1" -v linux="${ours_line%% *}" -v win="${windows_line%% *}" 'BEGIN {
            ratio = win / linux
            printf "%s: windows under wine / linux: %.2f (at most 1.30: %s)\n", job, ratio, (ratio <= 1.3) ? "yes" : "NO"
        }'
    }
    for job_input in "jpeg->jpeg q90 (volna), windows|$volna" "png->jpeg q90 (altai), windows|$altai"; do
        job=${job_input%%|*}
        input=${job_input##*|}
        report "$job" vantrell "$ours --out-dir $work/out $input"
        report "$job" "wine vantrell-convert.exe" "wine $windows --out-dir $work/out $input"
        windows_line=$last_line
        windows_ratio "$job"
    done
    wineserver -k
fi
