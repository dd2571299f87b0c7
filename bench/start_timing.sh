# Sourced by the start benchmarks (first_frame.sh, startup_against_triangle.sh).
#
# time_start LOG CONFIG_HOME COMMAND: starts COMMAND with VANTRELL_REPORT_FIRST_FRAME set and
# XDG_CONFIG_HOME=CONFIG_HOME, waits for its "first-frame T" line on standard error (written to
# LOG; T from the system clock once glFinish has returned after the first swap), ends it, and
# prints the milliseconds from bash's $EPOCHREALTIME just before the start to T, then the
# processor time it had used by then (/proc/PID/stat, 10 ms ticks; it includes the few frames
# that follow). Exits the script when no first frame comes.
time_start() {
    local log=$1 config=$2 command=$3
    local start=$EPOCHREALTIME
    XDG_CONFIG_HOME="$config" VANTRELL_REPORT_FIRST_FRAME=1 "$command" 2>"$log" &
    local pid=$!
    # Bounded wait: 20 s at most.
    for _ in $(seq 2000); do
        grep -qs '^first-frame ' "$log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    # Processor time so far (all threads, user and system, in clock ticks): less dependent on
    # what else the machine runs than the wall time.
    local ticks
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    local shown
    shown=$(sed -n 's/^first-frame //p' "$log")
    if [[ -z "$shown" ]]; then
        echo "no first frame from $command:" >&2
        cat "$log" >&2
        exit 1
    fi
    awk -v a="${start/,/.}" -v b="$shown" -v ticks="$ticks" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.1f %.0f\n", (b - a) * 1000, ticks * 1000 / hz }'
}
