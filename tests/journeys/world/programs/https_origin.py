#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An HTTPS origin on 127.0.0.1 for the accelerator's journeys, speaking the world's line protocol:
"READY <port>" once it listens, "REQUEST <json>" for each request before its answer, "SYNC <n>" on
standard input answered with "SYNCED <n>"; it ends on SIGTERM and when its standard input ends.

    https_origin.py <certificate.pem> <key.pem> <routes.json>

routes.json: {"/path": {"status": 200, "type": "text/html", "body": "..."}} ("body64" in place of
"body": the body's bytes in Base64, for a page in another charset); other paths answer a small
page naming the host and path the client asked for."""

import base64
import json
import signal
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()


def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    routes = {}

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        say("REQUEST " + json.dumps({"method": self.command, "path": self.path,
                                     "headers": [[k, v] for k, v in self.headers.items()],
                                     "body": base64.b64encode(body).decode(),
                                     "read": {"host": self.headers.get("Host", "")}}))
        route = self.routes.get(self.path.split("?", 1)[0])
        if route is None:
            route = {"status": 200, "type": "text/html; charset=utf-8",
                     "body": f"<html><head><title>World origin</title></head><body>"
                             f"<h1>World origin</h1><p id=\"host\">{self.headers.get('Host', '')}</p>"
                             f"<p id=\"path\">{self.path}</p></body></html>"}
        data = base64.b64decode(route["body64"]) if "body64" in route else route.get("body", "").encode()
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", route.get("type", "text/plain"))
        self.send_header("Content-Length", str(len(data)))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_OPTIONS = answer


def main():
    certificate, key, routes = sys.argv[1:4]
    with open(routes, encoding="utf-8") as file:
        Handler.routes = json.load(file)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())

    def commands():
        for line in sys.stdin:
            verb, _, rest = line.strip().partition(" ")
            if verb == "SYNC":
                say(f"SYNCED {rest}")
        server.shutdown()

    threading.Thread(target=commands, daemon=True).start()
    say(f"READY {server.server_address[1]}")
    server.serve_forever()


if __name__ == "__main__":
    main()
