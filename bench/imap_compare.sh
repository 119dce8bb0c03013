#!/usr/bin/env bash
# Fills a Dovecot user with 10,000 messages, a 10 MB and a 40 MB message, then times our IMAP
# session against Python's imaplib doing the same commands, and against the bare TLS transfer.
#   bench/imap_compare.sh [build folder, default build/release]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
if [[ -z "${TRELLISBAY_PEER_HARNESS:-}" ]]; then
  exec "$root/tests/env/run-with-peers" "$0" "$build"
fi
export BENCH_IMAP_USER=bench@localhost
home="$TRELLISBAY_TEST_IMAP_HOMES/$BENCH_IMAP_USER/Maildir"
/usr/bin/python3 - "$home" <<'PY'
import os, sys, time
home = sys.argv[1]
def put(folder, name, data):
    d = os.path.join(home, folder, "cur") if folder else os.path.join(home, "cur")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)
for i in range(10000):
    put("", f"{1700000000 + i}.b{i}.bench:2,S",
        (f"From: Sender {i} <s{i}@example.org>\r\nTo: bench@example.org\r\nSubject: Message number {i}\r\n"
         f"Date: Thu, 31 Dec 2026 10:00:00 +0100\r\nMessage-ID: <{i}@example.org>\r\n\r\n" + "Hello there.\r\n" * 20).encode())
def big(size):
    line = b"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0NTY3\r\n"
    body = line * (size // len(line))
    return (b"From: a@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
            b"--b\r\nContent-Type: text/plain\r\n\r\nsee attachment\r\n--b\r\nContent-Type: application/octet-stream\r\n"
            b"Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=big.bin\r\n\r\n" + body + b"--b--\r\n")
put(".Big", "1.big:2,S", big(10 * 1024 * 1024))
put(".Huge", "1.huge:2,S", big(40 * 1000 * 1000))
PY
if [[ $(id -u) -eq 0 ]]; then chown -R nobody:nogroup "$TRELLISBAY_TEST_IMAP_HOMES/$BENCH_IMAP_USER"; fi
echo "== ours"
"$build/bench/imap_session_bench" --benchmark_min_warmup_time=0
echo "== Python imaplib, same commands"
/usr/bin/python3 - <<'PY'
import imaplib, os, ssl, time
ctx = ssl.create_default_context(cafile=os.environ["TRELLISBAY_TEST_CA_FILE"])
port = int(os.environ["TRELLISBAY_TEST_IMAP_PORT"])
def session():
    m = imaplib.IMAP4_SSL("localhost", port, ssl_context=ctx)
    m.authenticate("PLAIN", lambda _: ("\0bench@localhost\0" + os.environ["TRELLISBAY_TEST_IMAP_PASSWORD"]).encode())
    return m
def timed(name, runs, fn):
    start = time.perf_counter()
    for _ in range(runs):
        fn()
    print(f"{name:40s} {(time.perf_counter() - start) / runs * 1000:8.1f} ms")
def warm():
    m = session(); m.select("INBOX"); m.select("Big"); m.logout()
warm()
def newest():
    m = session(); typ, data = m.select("INBOX"); n = int(data[0])
    m.fetch(f"{n-99}:{n}", "(UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)"); m.logout()
def big():
    m = session(); m.select("Big"); m.uid("FETCH", "1", "(BODY.PEEK[])"); m.logout()
timed("imaplib newest 100 of 10,000", 20, newest)
timed("imaplib open 10 MB message", 10, big)
PY
echo "== peak memory opening the 40 MB message"
"$build/bench/imap_session_bench" --peak-memory Huge
