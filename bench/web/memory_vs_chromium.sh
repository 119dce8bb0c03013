#!/usr/bin/env bash
# Memory of N = 1, 5, 10 services, each its own site with a page of 2,000 elements, in Trellisbay's WebKit
# sessions and, in the same run, in Debian's Chromium holding the same pages as tabs — what an
# Electron-based peer pays. Two cases: the pages as opened ("plain"), and the pages reached through a
# sign-in provider of another site and back ("detour"). For each: PSS (shared pages divided among the
# processes that map them) and USS (pages of a process alone) of every process, by kind.
#   bench/web/memory_vs_chromium.sh [build folder, default build/bench-release]
# Needs Debian's chromium and curl (apt-get install chromium curl); the test run does not. PSS moves with
# whatever else maps the same libraries on the machine: compare figures of one run only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build/bench-release}
if [[ -z "${TRELLISBAY_PEER_HARNESS:-}" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target web_session_bench
  exec "$root/tests/env/run-with-peers" "$0" "$build"
fi
command -v chromium >/dev/null || { echo "chromium is not installed (apt-get install chromium)"; exit 1; }

# One line from the benchmark's JSON report.
summary='
import json, sys
run = json.load(sys.stdin)["benchmarks"][0]
mib = lambda kind: run.get(kind + "_MiB")
kinds = " ".join("%s=%.1f" % (k, mib(k)) for k in ("ui", "web", "network", "other") if mib(k) is not None)
print("%-18s PSS_MiB=%.1f USS_MiB=%.1f web_processes=%d  PSS by kind: %s"
      % (run["name"].split("/iter")[0], run["PSS_MiB"], run["USS_MiB"], run.get("web_processes", 0), kinds))
'

echo "== Trellisbay (WebKitGTK)"
for case in MemorySites MemoryDetours; do
  for n in 1 5 10; do  # each in a process of its own, so that no case counts another's web processes
    "$build/bench/web_session_bench" --benchmark_filter="^$case/$n/" --benchmark_format=json 2>/dev/null |
      /usr/bin/python3 -c "$summary"
  done
done

# PSS and USS (MiB) of a process and everything below it, by the kind Chromium gives each (--type=).
measure() {
  /usr/bin/python3 - "$1" <<'EOF'
import collections, os, sys
root = int(sys.argv[1])
parents = {}
for entry in os.listdir("/proc"):
    if entry.isdigit():
        try:
            stat = open(f"/proc/{entry}/stat").read()
            parents[int(entry)] = int(stat[stat.rfind(")") + 2:].split()[1])
        except OSError:
            pass
kinds = collections.defaultdict(lambda: [0, 0.0, 0.0])
for pid in parents:
    up = pid
    while up > 1 and up != root:
        up = parents.get(up, 0)
    if up != root:
        continue
    try:
        args = open(f"/proc/{pid}/cmdline").read().replace("\0", " ").split()
        rollup = open(f"/proc/{pid}/smaps_rollup").read().splitlines()
    except OSError:
        continue
    kind = next((a[7:] for a in args if a.startswith("--type=")), "browser")
    fields = {line.split(":")[0]: int(line.split()[1]) for line in rollup[1:]}
    kinds[kind][0] += 1
    kinds[kind][1] += fields.get("Pss", 0) / 1024
    kinds[kind][2] += (fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)) / 1024
pss = sum(k[1] for k in kinds.values())
uss = sum(k[2] for k in kinds.values())
by_kind = " ".join(f"{name}={k[1]:.1f}({k[0]})" for name, k in sorted(kinds.items()))
print(f"PSS_MiB={pss:.1f} USS_MiB={uss:.1f} renderers={kinds['renderer'][0]}  PSS by kind (processes): {by_kind}")
EOF
}

# The address Trellisbay's MemoryDetours opens: the page, then the provider, then the page again.
detour() {
  /usr/bin/python3 -c '
import sys, urllib.parse as u
page = sys.argv[1]
print(page + "?then=" + u.quote("http://signin-provider.test/_nodes/20?then=" + u.quote(page, safe=""), safe=""))' "$1"
}

echo "== Chromium $(chromium --version 2>/dev/null | awk '{print $2}')"
sandbox=()
[[ $(id -u) -eq 0 ]] && sandbox=(--no-sandbox)  # Chromium refuses to start as root with its sandbox
for case in plain detour; do
  for n in 1 5 10; do
    : >"$TRELLISBAY_TEST_HTTP_LOG"
    pages=()
    for i in $(seq "$n"); do
      page="http://mem$i.test/_nodes/2000"
      [[ $case == detour ]] && page=$(detour "$page")
      pages+=("$page")
    done
    profile=$(mktemp -d)
    # Headless Chromium opens one target from the command line; the others come through DevTools.
    debug=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    chromium --headless=new "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync \
      --proxy-server="http://127.0.0.1:$TRELLISBAY_TEST_HTTP_PORT" --user-data-dir="$profile" \
      --remote-debugging-port="$debug" "${pages[0]}" >/dev/null 2>&1 &
    browser=$!
    for _ in $(seq 100); do
      curl -sf "http://127.0.0.1:$debug/json/version" >/dev/null && break
      sleep 0.2
    done
    for page in "${pages[@]:1}"; do
      curl -sf -X PUT "http://127.0.0.1:$debug/json/new?$page" >/dev/null
    done
    # Every tab has asked for its page at its own address, after the detour too.
    for _ in $(seq 150); do
      [[ $(grep -cE " /_nodes/2000$" "$TRELLISBAY_TEST_HTTP_LOG" || true) -ge $n ]] && break
      sleep 0.2
    done
    sleep 5  # let every tab finish layout and settle, as the Trellisbay side does
    echo "$case/$n  $(measure "$browser")"
    kill "$browser" 2>/dev/null || true
    wait "$browser" 2>/dev/null || true
    rm -rf "$profile" 2>/dev/null || true
  done
done
