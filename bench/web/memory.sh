#!/usr/bin/env bash
# Memory of the application and its WebKit processes (sum of Pss from /proc/<pid>/smaps_rollup) for 1, 5 and
# 10 services, from a build without sanitizers, on the harness's Xvfb display.
#
#   bench/web/memory.sh [build folder, default build/bench-release]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/bench-release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target web_session_bench
"$root/tests/env/run-with-peers" "$build/bench/web_session_bench" --benchmark_filter='^Memory' \
  --benchmark_counters_tabular=true
