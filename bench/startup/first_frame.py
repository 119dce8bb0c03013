#!/usr/bin/python3
"""Start to first frame: the program with a large configuration beside a bare gtkmm window, in one run.

Each sample is the time from spawning the process to the first frame its window painted (both print the
monotonic clock at their first "after-paint"). The two programs take turns, so that a busy moment of the
machine falls on both alike. Run under the peer harness, which provides the display and session bus:

    tests/env/run-with-peers bench/startup/first_frame.py --build build/release --runs 15

When the build has startup_bare_window_webkit (the bare window linked against WebKitGTK), it runs in
the same turns and the script prints what linking WebKit alone adds.

The services are configured switched off by default: 1,000 running web sessions are not a start-up
anyone has, and each would start a web process of its own. --enabled N switches on the first N services
of the selected realm.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid


def new_id():
    return str(uuid.uuid4()).upper()


def large_config(realms, services, groups, enabled):
    port = os.environ.get("TRELLISBAY_TEST_HTTP_PORT", "9")
    config = {"version": 1, "acceptedDisclaimer": True, "realms": []}
    for r in range(realms):
        group_ids = [new_id() for _ in range(groups)]
        realm = {"id": new_id(), "name": f"Realm {r + 1}", "symbol": "briefcase.fill", "colorHex": "3D9BE9",
                 "groups": [{"id": g, "name": f"Group {i + 1}"} for i, g in enumerate(group_ids)],
                 "services": []}
        for s in range(services):
            realm["services"].append({
                "id": new_id(), "typeID": "custom", "name": f"Service {r + 1}.{s + 1}",
                "customURL": f"http://127.0.0.1:{port}/index.html", "dataStoreID": new_id(),
                "isEnabled": r == 0 and s < enabled,
                **({"groupID": group_ids[s % groups]} if groups and s % 5 else {}),
            })
        config["realms"].append(realm)
    config["selectedRealmID"] = config["realms"][0]["id"]
    config["selectedServiceID"] = config["realms"][0]["services"][0]["id"]
    return config


def prepare_home(config, first_run=False):
    home = tempfile.mkdtemp(prefix="trellisbay-startup-")
    folder = os.path.join(home, "config", "trellisbay")
    os.makedirs(folder)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as out:
        json.dump(config, out)
    settings = os.path.join(home, "config", "glib-2.0", "settings")
    os.makedirs(settings)
    with open(os.path.join(settings, "keyfile"), "w", encoding="utf-8") as out:
        # A configuration of this size is no first run: the one-time offer of an app lock was made
        # long ago. --first-run measures the start that shows it over the window.
        out.write("[de/pellworth/trellisbay]\ncheck-for-updates=false\n")
        if not first_run:
            out.write("offered-app-lock=true\n")
    return home


def environment(home, build):
    env = dict(os.environ)
    env.update({
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "GSETTINGS_BACKEND": "keyfile",
        "GSETTINGS_SCHEMA_DIR": os.path.join(build, "resources", "schemas"),
        "TRELLISBAY_FIRST_FRAME_PROBE": "1",
    })
    env.pop("TRELLISBAY_TEST_MODE", None)
    return env


def first_frame_ms(command, env):
    """Milliseconds from the spawn to the first painted frame the program reports."""
    started = time.monotonic_ns() // 1000
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
    for line in result.stdout.splitlines():
        if line.startswith("first-frame "):
            return (int(line.split()[1]) - started) / 1000.0
    sys.exit(f"{command[0]} reported no first frame (exit {result.returncode}):\n{result.stderr[-2000:]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--realms", type=int, default=20)
    parser.add_argument("--services", type=int, default=50)
    parser.add_argument("--groups", type=int, default=4, help="groups per realm")
    parser.add_argument("--enabled", type=int, default=0)
    parser.add_argument("--first-run", action="store_true", help="the app lock not offered yet")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "trellisbay")
    bare = os.path.join(build, "bench", "startup_bare_window")
    for path in (program, bare):
        if not os.access(path, os.X_OK):
            sys.exit(f"missing {path}: build the targets trellisbay and startup_bare_window in {build}")
    # The bare window linked against WebKitGTK: the share of the gap that is WebKit's load and relocation.
    bare_webkit = os.path.join(build, "bench", "startup_bare_window_webkit")
    programs = [("bare gtkmm window", bare), ("trellisbay", program)]
    if os.access(bare_webkit, os.X_OK):
        programs.insert(1, ("bare + WebKit linked", bare_webkit))

    home = prepare_home(large_config(args.realms, args.services, args.groups, args.enabled), args.first_run)
    try:
        env = environment(home, build)
        # One warm-up each: the first start of a program reads its libraries from disk.
        for _, command in programs:
            first_frame_ms([command], env)
        samples = {label: [] for label, _ in programs}
        for run in range(args.runs):
            for label, command in programs if run % 2 == 0 else reversed(programs):
                samples[label].append(first_frame_ms([command], env))
    finally:
        shutil.rmtree(home, ignore_errors=True)

    print(f"start to first frame, {args.realms} realms x {args.services} services "
          f"({args.enabled} enabled{', first run' if args.first_run else ''}), median of {args.runs} runs:")
    medians = {}
    for label, values in samples.items():
        medians[label] = statistics.median(values)
        print(f"  {label:20} median {medians[label]:7.1f} ms   min {min(values):7.1f}   max {max(values):7.1f}")
    bare_ms = medians["bare gtkmm window"]
    print(f"  ratio                {medians['trellisbay'] / bare_ms:.2f}x")
    if "bare + WebKit linked" in medians:
        print(f"  WebKit linked alone  +{medians['bare + WebKit linked'] - bare_ms:.1f} ms "
              f"({medians['bare + WebKit linked'] / bare_ms:.2f}x)")


if __name__ == "__main__":
    main()
