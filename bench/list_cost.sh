#!/usr/bin/env bash
# The list's cost as it grows: adding one folder of 300,000 empty .jpg files against
# `find DIR -name '*.jpg' | wc -l` on the same folder (the floor of any walk), 300 folders of 1,000
# added one at a time against one add of all of them, and the memory each listed photo keeps.
#
#     bench/list_cost.sh [RUNS] [LIST_BENCH]
#
# LIST_BENCH defaults to build/release/bench/list_bench (configure with -DVANTRELL_BENCH=ON).
# Each measurement runs RUNS times (default 3) after one warm-up that fills the page cache, and
# the median is shown. The folders are made once and kept in build/bench-list (about 600,000
# empty files); VANTRELL_BENCH_LIST_DIR puts them elsewhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
bench=$(realpath "${2:-$root/build/release/bench/list_bench}")
data=${VANTRELL_BENCH_LIST_DIR:-$root/build/bench-list}

# COUNT empty photos in FOLDER, made by one process: a shell loop would take minutes.
make_photos() {
    local folder=$1 count=$2
    [[ -f "$folder/.complete" ]] && return
    rm -rf "$folder"
    mkdir -p "$folder"
    python3 - "$folder" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    open(os.path.join(folder, f"IMG_{i:06d}.jpg"), "wb").close()
PY
    touch "$folder/.complete"
}

if [[ ! -f "$data/many/.complete" ]]; then
    rm -rf "$data/many"
    for f in $(seq -w 300); do make_photos "$data/many/folder-$f" 1000; done
    touch "$data/many/.complete"
fi
make_photos "$data/one" 300000

# The median of RUNS runs of a command that prints one line; the field FIELD is compared.
median_of() {
    local field=$1
    shift
    "$@" >/dev/null
    for _ in $(seq "$runs"); do "$@"; done | sort -n -k"$field" | awk -v n="$runs" \
        'NR == int((n + 1) / 2) { print }'
}

find_time() {
    local start end count
    start=$EPOCHREALTIME
    count=$(find "$1" -name '*.jpg' | wc -l)
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" -v c="$count" 'BEGIN { printf "find %d %.3f\n", c, e - s }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors" >&2
printf '%-5s %5s %8s %9s %10s %12s %11s\n' mode adds items seconds slowest_s heap_B/photo \
    rss_B/photo
find_line=$(median_of 3 find_time "$data/one")
one=$(median_of 4 "$bench" one "$data/one")
each=$(median_of 4 "$bench" each "$data/many")
all=$(median_of 4 "$bench" all "$data/many")
for line in "$one" "$each" "$all"; do
    read -r mode adds items seconds slowest heap rss <<<"$line"
    printf '%-5s %5d %8d %9.3f %10.3f %12d %11d\n' "$mode" "$adds" "$items" "$seconds" \
        "$slowest" "$heap" "$rss"
done
read -r _ found find_s <<<"$find_line"
printf 'find: %d files in %.3f s\n' "$found" "$find_s"
awk -v one="$(cut -d' ' -f4 <<<"$one")" -v f="$find_s" -v each="$(cut -d' ' -f4 <<<"$each")" \
    -v all="$(cut -d' ' -f4 <<<"$all")" 'BEGIN {
        printf "one folder of 300,000 / find: %.2fx\n", one / f
        printf "300 adds of 1,000 / one add of all: %.2fx\n", each / all
    }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
