#!/usr/bin/python3
"""Test web server on loopback, also usable as an HTTP proxy for any host name.

Requests in origin form (GET /path) and in proxy form (GET http://host:port/path) are both served:
files come from <root>/<host>/<path> when that folder exists, else from <root>/<path>. Every request is
appended to the log file as "<method> <host> <path>" so tests can prove what was (not) requested.
A few dynamic paths help the tests: /_status/<code>, /_slow/<seconds>, /_headers (echoes request headers
as JSON), /_set-cookie/<name>/<value>, /_big/<bytes> (that many bytes of JSON-looking text), /_nodes/<count> (a page
of that many elements; with ?then=<address> it goes on there once loaded, as a page that sends the user to
a sign-in provider does).
With a certificate and key as fourth and fifth argument it speaks HTTPS.
"""
import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

ROOT = os.path.abspath(sys.argv[2])
LOG = sys.argv[3]
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _target(self):
        parsed = urllib.parse.urlsplit(self.path)
        if parsed.scheme:
            host = parsed.hostname or ""
            path = parsed.path or "/"
            query = parsed.query
        else:
            host = (self.headers.get("Host") or "").split(":")[0]
            path = parsed.path or "/"
            query = parsed.query
        return host.lower(), path, query

    def _send(self, code, body, content_type="text/html; charset=utf-8", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _handle(self):
        host, path, query = self._target()
        with log_lock, open(LOG, "a") as log:
            log.write(f"{self.command} {host} {path}{'?' + query if query else ''}\n")
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(min(length, 1 << 20))
        parts = [p for p in path.split("/") if p]
        if parts[:1] == ["_status"] and len(parts) == 2 and parts[1].isdigit():
            return self._send(int(parts[1]), b"status\n", "text/plain")
        if parts[:1] == ["_slow"] and len(parts) == 2:
            time.sleep(min(float(parts[1]), 30))
            return self._send(200, b"slow\n", "text/plain")
        if parts[:1] == ["_nodes"] and len(parts) == 2 and parts[1].isdigit():
            # A page of that many elements, for memory measurements.
            count = min(int(parts[1]), 100000)
            items = "".join(f"<li><span>item {i}</span></li>" for i in range(count // 2))
            then = urllib.parse.parse_qs(query).get("then", [""])[0]
            onward = ""
            if then.startswith(("http://", "https://")):
                # A script literal that cannot end the script element early.
                target = json.dumps(then).replace("<", "\\u003c")
                onward = f"<script>addEventListener('load', () => setTimeout(() => {{ location.href = {target}; }}, 0));</script>"
            body = f"<!doctype html><html><head><title>{host}</title>{onward}</head><body><h1>{host}</h1><ul>{items}</ul></body></html>"
            return self._send(200, body.encode())
        if parts[:1] == ["_big"] and len(parts) == 2 and parts[1].isdigit():
            return self._send(200, b"[" + b" " * min(int(parts[1]), 64 << 20) + b"]", "application/json")
        if parts[:1] == ["_headers"]:
            body = json.dumps(dict(self.headers.items())).encode()
            return self._send(200, body, "application/json")
        if parts[:1] == ["_set-cookie"] and len(parts) == 3:
            return self._send(200, b"<p>cookie set</p>", extra=[("Set-Cookie", f"{parts[1]}={parts[2]}; Path=/")])
        rel = os.path.normpath("/" + urllib.parse.unquote(path)).lstrip("/")
        candidates = []
        if host and os.path.isdir(os.path.join(ROOT, host)):
            candidates.append(os.path.join(ROOT, host, rel))
        candidates.append(os.path.join(ROOT, rel))
        for candidate in candidates:
            if os.path.isdir(candidate):
                candidate = os.path.join(candidate, "index.html")
            if os.path.isfile(candidate) and os.path.abspath(candidate).startswith(ROOT):
                with open(candidate, "rb") as f:
                    body = f.read()
                return self._send(200, body, self._type(candidate))
        return self._send(404, b"not found\n", "text/plain")

    @staticmethod
    def _type(name):
        for ending, kind in ((".html", "text/html; charset=utf-8"), (".js", "text/javascript"),
                             (".css", "text/css"), (".json", "application/json"), (".png", "image/png"),
                             (".txt", "text/plain; charset=utf-8")):
            if name.endswith(ending):
                return kind
        return "application/octet-stream"

    do_GET = do_POST = do_HEAD = _handle


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    port = int(sys.argv[1])
    server = Server(("127.0.0.1", port), Handler)
    if len(sys.argv) > 5:
        # HTTPS with the run's throw-away certificate: <port> <root> <log> <cert> <key>
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()
