# SPDX-License-Identifier: GPL-3.0-or-later
"""A person's own HTTP proxy on 127.0.0.1, as a network that makes one mandatory has: CONNECT
opens a tunnel, an absolute-form request is forwarded in origin form. Every name it is asked for
is reached on 127.0.0.1 at the asked port (the world's names live there). heads() gives the
request line and headers of every request it took, in order. SocksProxy is the same for a person
whose proxy is a SOCKS5 one."""

import socket
import socketserver
import threading

from ._process import StandInServer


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


class ParentProxy(StandInServer):
    scheme = "http"
    server_class = _Server
    handler = _Handler

    def __init__(self):
        self._heads = []
        self._lock = threading.Lock()

    def _record(self, head):
        with self._lock:
            self._heads.append(head)

    def heads(self):
        with self._lock:
            return list(self._heads)



class _SocksHandler(socketserver.BaseRequestHandler):
    """SOCKS5 without authentication: CONNECT only, every name reached on 127.0.0.1."""

    def handle(self):
        client = self.request
        client.settimeout(20)

        def read(count):
            data = b""
            while len(data) < count:
                chunk = client.recv(count - len(data))
                if not chunk:
                    raise ConnectionError("closed")
                data += chunk
            return data

        try:
            version, methods = read(2)
            offered = read(methods)
            if version != 5 or 0 not in offered:
                client.sendall(b"\x05\xff")
                return
            client.sendall(b"\x05\x00")
            _, command, _, kind = read(4)
            if kind == 3:
                host = read(read(1)[0]).decode("latin-1")
            elif kind == 1:
                host = socket.inet_ntop(socket.AF_INET, read(4))
            else:
                host = socket.inet_ntop(socket.AF_INET6, read(16))
            port = int.from_bytes(read(2), "big")
        except (ConnectionError, ValueError, OSError):
            return
        self.server.owner._record((host, port))
        try:
            upstream = socket.create_connection(("127.0.0.1", port), timeout=20)
        except OSError:
            client.sendall(b"\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00")
            return
        client.sendall(b"\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00")
        with upstream:
            _relay(client, upstream)


class SocksProxy(ParentProxy):
    """A person's SOCKS5 proxy on 127.0.0.1; asked() gives the (host, port) of every CONNECT."""

    scheme = "socks5"
    handler = _SocksHandler

    def asked(self):
        return self.heads()

