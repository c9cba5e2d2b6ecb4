# SPDX-License-Identifier: GPL-3.0-or-later
"""A person's own HTTP proxy on 127.0.0.1, as a network that makes one mandatory has: CONNECT
opens a tunnel, an absolute-form request is forwarded in origin form. Every name it is asked for
is reached on 127.0.0.1 at the asked port (the world's names live there). heads() gives the
request line and headers of every request it took, in order."""

import socket
import socketserver
import threading

from ._process import StandIn


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        client.settimeout(20)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = client.recv(65536)
            if not chunk:
                return
            data += chunk
        head, rest = data.split(b"\r\n\r\n", 1)
        text = head.decode("latin-1")
        self.server.owner._record(text)
        method, target, version = text.split("\r\n", 1)[0].split(" ", 2)
        if method == "CONNECT":
            port = int(target.rsplit(":", 1)[1])
            upstream = socket.create_connection(("127.0.0.1", port), timeout=20)
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        elif target.startswith("http://"):
            authority, _, path = target[len("http://"):].partition("/")
            port = int(authority.rsplit(":", 1)[1]) if ":" in authority else 80
            upstream = socket.create_connection(("127.0.0.1", port), timeout=20)
            lines = text.split("\r\n")
            lines[0] = f"{method} /{path} {version}"
            rest = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + rest
        else:
            client.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            return
        with upstream:
            if rest:
                upstream.sendall(rest)
            _relay(client, upstream)


def _relay(a, b):
    def pump(source, sink):
        try:
            while chunk := source.recv(65536):
                sink.sendall(chunk)
        except OSError:
            pass
        finally:
            try:
                sink.shutdown(socket.SHUT_WR)
            except OSError:
                pass
    other = threading.Thread(target=pump, args=(b, a), daemon=True)
    other.start()
    pump(a, b)
    other.join(20)


class _Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class ParentProxy(StandIn):
    scheme = "http"

    def __init__(self):
        self._heads = []
        self._lock = threading.Lock()
        self._server = None
        self.port = None

    def _record(self, head):
        with self._lock:
            self._heads.append(head)

    def heads(self):
        with self._lock:
            return list(self._heads)

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def start(self):
        self._server = _Server(("127.0.0.1", 0), _Handler)
        self._server.owner = self
        self.port = self._server.server_address[1]
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def stop(self):
        if self._server:
            self._server.shutdown()
            self._server.server_close()
