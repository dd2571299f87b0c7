#!/usr/bin/env bash
# What a colour profile costs: bench/colour_bench converts one 5120 x 2880 JPEG to JPEG as it is
# and with a Display P3 profile embedded, and times the colour step alone per layout. Prints
# the medians of CPU time (the machine is shared, wall time says less) as a table and fails when
# the profile costs the conversion more than 10 %.
#
#   bench/colour_cost.sh [REPETITIONS]     (default 7)
#
# Builds into build/bench (the engine and the benchmarks only). Needs libbenchmark-dev.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${VANTRELL_CORPUS:-$root/../shared/corpus}
repetitions=${1:-7}
build=$root/build/bench

"$root/scripts/setup"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTRELL_WERROR=ON \
    -DVANTRELL_BENCH=ON -DVANTRELL_TESTS=OFF -DVANTRELL_GUI=OFF >/dev/null
cmake --build "$build" --target colour_bench >/dev/null

json=$(mktemp)
trap 'rm -f "$json"' EXIT
VANTRELL_BENCH_JPEG=${VANTRELL_BENCH_JPEG:-$corpus/large/volna-5120x2880.jpg} \
    "$build/bench/colour_bench" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$json"

python3 - "$json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}
def ms(name, key):
    return median[name][key]
print("| job | cpu ms (median) | wall ms (median) |")
print("|---|---|---|")
for name, r in median.items():
    print(f"| {name} | {r['cpu_time']:.3g} | {r['real_time']:.3g} |")
untagged = ms("BM_ConvertJpegToJpeg/untagged", "cpu_time")
p3 = ms("BM_ConvertJpegToJpeg/display_p3", "cpu_time")
ratio = p3 / untagged
print(f"\nDisplay P3 JPEG -> JPEG costs {ratio:.3f} times the untagged one (at most 1.10).")
sys.exit(0 if ratio <= 1.10 else 1)
PY
