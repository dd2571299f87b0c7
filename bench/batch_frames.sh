#!/usr/bin/env bash
# The window while a batch keeps every core busy: the time between frames, and the resident
# memory once the batch has ended, for a batch of N and of 10 × N copies of one 5120 × 2880 photo
# (default N = 20), converted to JPEG into a private folder.
#
#     bench/batch_frames.sh [N] [PROGRAM]
#
# PROGRAM defaults to build/release/src/vantrell. It runs on a private X server (xvfb-run -a),
# logs every frame (VANTRELL_REPORT_FRAMES=1: "frame T DRAW_MS RUNNING ANIMATING" on standard
# error) and is
# made to convert by a click on its Convert button (xdotool; the button's place in the 720 × 620
# window at 100 %). While a converting row is in view its spinner asks for the next frame 33 ms
# later: the gap after such a frame shows how long the window waited for the processor (gaps
# after other frames are the window sleeping until something happens, and are left out).
# DRAW_MS is the frame's own time, from the start of drawing to the swap. Once the last result is in,
# the script waits 2 s and reads VmRSS from /proc. The photo (ImageMagick's plasma) is made once
# and kept in build/bench-pictures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1:-}" != --inside ]]; then
    small=${1:-20}
    program=$(realpath "${2:-$root/build/release/src/vantrell}")
    picture="$root/build/bench-pictures/plasma-5120x2880.jpg"
    if [[ ! -s "$picture" ]]; then
        mkdir -p "$(dirname "$picture")"
        convert -size 5120x2880 plasma: -quality 90 "$picture.tmp.jpg"
        mv "$picture.tmp.jpg" "$picture"
    fi
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors" >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        "$0" --inside "$small" "$program" "$picture"
fi
small=$2
program=$3
picture=$4

work=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; [[ -n "${VANTRELL_BENCH_KEEP:-}" ]] || rm -rf "$work"' EXIT

# One batch of COUNT photos: prints "COUNT FRAMES MEDIAN_GAP P99_GAP MAX_GAP MAX_DRAW RSS_MIB".
run_batch() {
    local count=$1 config="$work/config-$1" photos="$work/photos-$1" out="$work/out-$1"
    local log="$work/log-$1"
    mkdir -p "$config/Vantrell" "$photos" "$out"
    # Copies: the walk lists a file once however many names it has, so links would add one.
    for i in $(seq -w "$count"); do cp "$picture" "$photos/photo-$i.jpg"; done
    printf '{"auto_update":false,"language":"En","format":"Jpg","out_dir":"%s"}\n' "$out" \
        >"$config/Vantrell/settings.json"
    XDG_CONFIG_HOME="$config" VANTRELL_REPORT_FRAMES=1 "$program" "$photos" 2>"$log" &
    pid=$!
    local window=
    for _ in $(seq 500); do
        window=$(xdotool search --name '^Vantrell$' 2>/dev/null | head -1) && [[ -n "$window" ]] &&
            grep -q '^frame ' "$log" && break
        sleep 0.02
    done
    [[ -n "$window" ]] || { echo "no window" >&2; exit 1; }
    sleep 0.5
    # The Convert button, 130 × 542 in the window at 100 %.
    xdotool mousemove --window "$window" 130 542
    sleep 0.2
    xdotool click 1
    # Bounded: 20 minutes at most for the batch to start and end.
    local seen=0
    for _ in $(seq 12000); do
        if ((seen == 0)) && grep -q ' 1$' "$log"; then seen=1; fi
        if ((seen == 1)) && [[ "$(tail -1 "$log" | awk '{print $4}')" == 0 ]]; then break; fi
        sleep 0.1
    done
    ((seen == 1)) || { echo "the batch of $count did not start" >&2; exit 1; }
    sleep 2
    local rss
    rss=$(awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
    local written
    written=$(find "$out" -name '*.jpg' | wc -l)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    ((written == count)) || { echo "only $written of $count converted; log in $log" >&2; exit 1; }
    # Gaps after animating frames while the batch ran (both frames inside it).
    local frames max_draw
    frames=$(awk '$1 == "frame" && $4 == 1' "$log" | wc -l)
    max_draw=$(awk '$1 == "frame" && $4 == 1 && $3 > m { m = $3 } END { print m + 0 }' "$log")
    awk '$1 == "frame" && $4 == 1 { if (last) print ($2 - last) * 1000; last = ($5 == 1) ? $2 : 0; next }
         $1 == "frame" { last = 0 }' "$log" | sort -n | awk -v count="$count" -v rss="$rss" \
        -v frames="$frames" -v max_draw="$max_draw" '
        { g[NR] = $1 }
        END {
            p99 = int(NR * 0.99); if (p99 < 1) p99 = 1
            printf "%6d %7d %10.1f %10.1f %10.1f %10.1f %8d\n", count, frames, g[int((NR + 1) / 2)],
                g[p99], g[NR], max_draw, rss
        }'
    rm -rf "$photos" "$out"
}

printf '%6s %7s %10s %10s %10s %10s %8s\n' photos frames median_gap p99_gap max_gap max_draw rss_mib
run_batch "$small"
run_batch $((small * 10))
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
