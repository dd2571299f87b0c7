#!/usr/bin/env bash
# The window's batch against the same batch through vantrell-convert: the processor time of each
# (user + system, the whole process), the window's frames while its batch runs (how many, how
# many a second, and the drawing time of the first and the last quarter of them: flat when the
# frame does not grow as results come in), for N copies of one photo (default 10,000, 1024 × 768,
# ImageMagick's plasma), converted to JPEG with the default number of workers. ROUNDS (default
# 2) alternate the two, so the ratio is of the same run.
#
#     bench/window_batch.sh [N] [BUILD] [ROUNDS]
#
# BUILD is the folder holding src/vantrell and src/vantrell-convert (default build/release).
# The window runs on a private X server (xvfb-run -a), reports every frame
# (VANTRELL_REPORT_FRAMES=1) and is made to convert by a click on its Convert button (xdotool;
# its place in the 720 × 620 window at 100 %). Its processor time is read from /proc just before
# the click and once the last result is in; the converter's is its whole run's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1:-}" != --inside ]]; then
    count=${1:-10000}
    build=$(realpath "${2:-$root/build/release}")
    rounds=${3:-2}
    picture="$root/build/bench-pictures/plasma-1024x768.jpg"
    if [[ ! -s "$picture" ]]; then
        mkdir -p "$(dirname "$picture")"
        convert -size 1024x768 plasma: -quality 90 "$picture.tmp.jpg"
        mv "$picture.tmp.jpg" "$picture"
    fi
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors" >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        "$0" --inside "$count" "$build" "$rounds" "$picture"
fi
count=$2
build=$3
rounds=$4
picture=$5
tick=$(getconf CLK_TCK)

work=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
photos="$work/photos"
mkdir -p "$photos"
# Copies: the walk lists a file once however many names it has.
for i in $(seq -w "$count"); do cp "$picture" "$photos/photo-$i.jpg"; done

# Processor ticks of a process so far (user + system).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Prints "CPU_S WALL_S".
run_convert() {
    local out="$work/out-convert"
    rm -rf "$out"
    mkdir -p "$out"
    /usr/bin/time -f '%U %S %e' -o "$work/time" \
        "$build/src/vantrell-convert" --format jpg --out-dir "$out" "$photos" >/dev/null
    local written
    written=$(find "$out" -name '*.jpg' | wc -l)
    ((written == count)) || { echo "the converter wrote $written of $count" >&2; exit 1; }
    awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' "$work/time"
}

# Prints "CPU_S WALL_S FRAMES FPS DRAW_MS_FIRST_QUARTER DRAW_MS_LAST_QUARTER MAX_DRAW_MS".
run_window() {
    local config="$work/config" out="$work/out-window" log="$work/log"
    rm -rf "$config" "$out"
    mkdir -p "$config/Vantrell" "$out"
    printf '{"auto_update":false,"language":"En","format":"Jpg","out_dir":"%s"}\n' "$out" \
        >"$config/Vantrell/settings.json"
    XDG_CONFIG_HOME="$config" VANTRELL_REPORT_FRAMES=1 "$build/src/vantrell" "$photos" 2>"$log" &
    pid=$!
    local window=
    for _ in $(seq 1500); do
        window=$(xdotool search --name '^Vantrell$' 2>/dev/null | head -1) && [[ -n "$window" ]] &&
            grep -q '^frame ' "$log" && break
        sleep 0.02
    done
    [[ -n "$window" ]] || { echo "no window" >&2; exit 1; }
    sleep 1
    xdotool mousemove --window "$window" 130 542
    sleep 0.3
    local before start
    before=$(ticks "$pid")
    start=$(date +%s.%N)
    xdotool click 1
    # Bounded: 30 minutes at most for the batch to start and end.
    local seen=0
    for _ in $(seq 18000); do
        if ((seen == 0)) && awk '$1 == "frame" && $4 == 1 { found = 1 } END { exit !found }' "$log"
        then seen=1; fi
        if ((seen == 1)) && [[ "$(grep '^frame ' "$log" | tail -1 | awk '{print $4}')" == 0 ]]; then
            break
        fi
        sleep 0.05
    done
    ((seen == 1)) || { echo "the window's batch did not start" >&2; exit 1; }
    local after end
    after=$(ticks "$pid")
    end=$(date +%s.%N)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    local written
    written=$(find "$out" -name '*.jpg' | wc -l)
    ((written == count)) || { echo "the window wrote $written of $count; log in $log" >&2; exit 1; }
    awk '$1 == "frame" && $4 == 1 { print $2, $3 }' "$log" | awk -v cpu=$(((after - before))) \
        -v tick="$tick" -v wall="$(echo "$end - $start" | bc)" '
        { t[NR] = $1; d[NR] = $2; if ($2 > m) m = $2 }
        END {
            q = int(NR / 4); if (q < 1) q = 1
            for (i = 1; i <= q; i++) { a += d[i]; b += d[NR - q + i] }
            span = t[NR] - t[1]; if (span <= 0) span = 1
            printf "%.2f %.2f %d %.1f %.2f %.2f %.2f\n", cpu / tick, wall, NR, (NR - 1) / span,
                a / q, b / q, m
        }'
}

printf '%5s %9s %8s %8s %9s %7s %6s %12s %11s %10s %6s\n' round cli_cpu_s cli_wall \
    win_cpu_s win_wall frames fps draw_ms_first draw_ms_last max_draw ratio
for round in $(seq "$rounds"); do
    read -r cli_cpu cli_wall < <(run_convert)
    read -r win_cpu win_wall frames fps first last max < <(run_window)
    printf '%5d %9.2f %8.2f %8.2f %9.2f %7d %6.1f %12.2f %11.2f %10.2f %6.2f\n' "$round" \
        "$cli_cpu" "$cli_wall" "$win_cpu" "$win_wall" "$frames" "$fps" "$first" "$last" "$max" \
        "$(echo "$win_cpu / $cli_cpu" | bc -l)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
