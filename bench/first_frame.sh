#!/usr/bin/env bash
# Times the window's start: from the command that starts `vantrell` to its first frame on show,
# for an English and a Japanese interface, RUNS times each (default 9), and prints the median,
# the fastest and the slowest in milliseconds.
#
#     bench/first_frame.sh [RUNS] [PROGRAM]
#
# PROGRAM defaults to build/release/src/vantrell. Everything runs on a private X server
# (xvfb-run -a) inside a private session bus (dbus-run-session), as on a desktop, each start
# with a settings folder of its own that names the language and switches the update check off.
# The program reports the moment (VANTRELL_REPORT_FIRST_FRAME=1: "first-frame T" on standard
# error, T from the system clock once glFinish has returned after the first swap); the script
# takes the time from bash's $EPOCHREALTIME just before it starts the program, so process start,
# dynamic linking and any restart count. The window is closed once the line has come. cpu_ms
# is the processor time the program had used by then (/proc/PID/stat, 10 ms ticks), of the start
# with the median wall time.
# VANTRELL_BENCH_LANGUAGES="En Ja Ko" picks other languages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1:-}" != --inside ]]; then
    runs=${1:-9}
    program=$(realpath "${2:-$root/build/release/src/vantrell}")
    languages=${VANTRELL_BENCH_LANGUAGES:-En Ja}
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        dbus-run-session -- "$0" --inside "$runs" "$program" "$languages"
fi
runs=$2
program=$3
languages=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$root/bench/start_timing.sh"

# One start: prints the milliseconds from the command to the first frame and the processor time.
time_one_start() {
    local language=$1 config="$work/config-$1-$2"
    mkdir -p "$config/Vantrell"
    printf '{"auto_update":false,"language":"%s"}\n' "$language" >"$config/Vantrell/settings.json"
    time_start "$work/log-$1-$2" "$config" "$program"
}

printf '%-8s %10s %10s %10s %10s  %s\n' language median_ms min_ms max_ms cpu_ms runs
for language in $languages; do
    # One start not counted: the page cache holds the program, its libraries and fonts after it.
    time_one_start "$language" warm >/dev/null
    times=()
    for run in $(seq "$runs"); do
        times+=("$(time_one_start "$language" "$run")")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v language="$language" -v n="$runs" '
        { t[NR] = $1; cpu[NR] = $2 }
        END {
            median = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
            # The processor time of the start with the median wall time.
            printf "%-8s %10.1f %10.1f %10.1f %10d  %d\n", language, median, t[1], t[n],
                cpu[int((n + 1) / 2)], n
        }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
