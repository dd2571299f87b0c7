#!/usr/bin/env bash
# Times the window's start against a bare GLFW window with an OpenGL 3 context that draws one
# triangle (bench/triangle_window.cpp), side by side in one run: starts alternate (program,
# triangle, program, …), RUNS of each (default 31), and the medians and their ratio are printed.
#
#     bench/startup_against_triangle.sh [RUNS] [PROGRAM] [TRIANGLE]
#
# PROGRAM defaults to build/release/src/vantrell, TRIANGLE to build/release/bench/triangle_window
# (configure with -DVANTRELL_BENCH=ON). The moment of the first frame is found as by
# bench/first_frame.sh: both write "first-frame T" on standard error when
# VANTRELL_REPORT_FIRST_FRAME is set, T from the system clock once glFinish has returned after
# the first swap; the start is bash's $EPOCHREALTIME just before the command. One X server
# (xvfb-run -a) and one session bus serve every start; the program gets an English settings
# folder of its own with the update check off. cpu_ms is the processor time used by then.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1:-}" != --inside ]]; then
    runs=${1:-31}
    program=$(realpath "${2:-$root/build/release/src/vantrell}")
    triangle=$(realpath "${3:-$root/build/release/bench/triangle_window}")
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        dbus-run-session -- "$0" --inside "$runs" "$program" "$triangle"
fi
runs=$2 program=$3 triangle=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/Vantrell"
printf '{"auto_update":false,"language":"En"}\n' >"$work/config/Vantrell/settings.json"

source "$root/bench/start_timing.sh"
time_one_start() {
    time_start "$work/log" "$work/config" "$1"
}

# One start of each not counted: the page cache holds both and their libraries after it.
time_one_start "$program" >/dev/null
time_one_start "$triangle" >/dev/null
: >"$work/program.times"
: >"$work/triangle.times"
for _ in $(seq "$runs"); do
    time_one_start "$program" >>"$work/program.times"
    time_one_start "$triangle" >>"$work/triangle.times"
done

median_of() {
    sort -n "$1" | awk '{ t[NR] = $1; cpu[NR] = $2 }
        END {
            m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
            printf "%.1f %.1f %.1f %d\n", m, t[1], t[NR], cpu[int((NR + 1) / 2)]
        }'
}
read -r p_median p_min p_max p_cpu <<<"$(median_of "$work/program.times")"
read -r t_median t_min t_max t_cpu <<<"$(median_of "$work/triangle.times")"
printf '%-10s %10s %10s %10s %10s  %s\n' start median_ms min_ms max_ms cpu_ms runs
printf '%-10s %10s %10s %10s %10s  %s\n' vantrell "$p_median" "$p_min" "$p_max" "$p_cpu" "$runs"
printf '%-10s %10s %10s %10s %10s  %s\n' triangle "$t_median" "$t_min" "$t_max" "$t_cpu" "$runs"
awk -v p="$p_median" -v t="$t_median" 'BEGIN { printf "ratio of the medians: %.2f\n", p / t }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
