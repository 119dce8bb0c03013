#!/usr/bin/env bash
# Memory (sum of Pss over every process) of N = 1, 5, 10 services, each its own site with a page of 2,000
# elements, in Trellisbay's WebKit sessions and, in the same run, in Debian's Chromium holding the same
# pages as tabs — what an Electron-based peer pays.
#   bench/web/memory_vs_chromium.sh [build folder, default build/bench-release]
# Needs Debian's chromium and curl (apt-get install chromium curl); the test run does not.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/bench-release}
if [[ -z "${TRELLISBAY_PEER_HARNESS:-}" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target web_session_bench
  exec "$root/tests/env/run-with-peers" "$0" "$build"
fi
command -v chromium >/dev/null || { echo "chromium is not installed (apt-get install chromium)"; exit 1; }

echo "== Trellisbay (WebKitGTK)"
for n in 1 5 10; do  # each in a process of its own, so that no case counts another's web processes
  "$build/bench/web_session_bench" --benchmark_filter="^MemorySites/$n/" --benchmark_counters_tabular=true \
    2>/dev/null | grep -E "^MemorySites" | awk '{printf "%s  PSS_MiB=%.1f\n", $1, $(NF-1)}'
done

pss_of() {  # sum of Pss (MiB) of the processes whose command line holds $1
  local total=0 kib
  for pid in $(pgrep -f -- "$1"); do
    kib=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kib:-0}))
  done
  awk -v kib="$total" 'BEGIN { printf "%.1f", kib / 1024 }' 
}

echo "== Chromium $(chromium --version 2>/dev/null | awk '{print $2}')"
sandbox=()
[[ $(id -u) -eq 0 ]] && sandbox=(--no-sandbox)  # Chromium refuses to start as root with its sandbox
: >"$TRELLISBAY_TEST_HTTP_LOG"
for n in 1 5 10; do
  profile=$(mktemp -d)
  # Headless Chromium opens one target from the command line; the others come through DevTools.
  debug=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  chromium --headless=new "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --proxy-server="http://127.0.0.1:$TRELLISBAY_TEST_HTTP_PORT" --user-data-dir="$profile" \
    --remote-debugging-port="$debug" "http://mem1.test/_nodes/2000" >/dev/null 2>&1 &
  browser=$!
  for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:$debug/json/version" >/dev/null && break
    sleep 0.2
  done
  for i in $(seq 2 "$n"); do
    curl -sf -X PUT "http://127.0.0.1:$debug/json/new?http://mem$i.test/_nodes/2000" >/dev/null
  done
  for _ in $(seq 100); do
    [[ $(grep -c "_nodes/2000" "$TRELLISBAY_TEST_HTTP_LOG" || true) -ge $n ]] && break
    sleep 0.2
  done
  sleep 5  # let every tab finish layout and settle
  echo "MemorySites/$n  PSS_MiB=$(pss_of "$profile")"
  kill "$browser" 2>/dev/null || true
  wait "$browser" 2>/dev/null || true
  : >"$TRELLISBAY_TEST_HTTP_LOG"
  rm -rf "$profile" 2>/dev/null || true
done
