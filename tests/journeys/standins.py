# SPDX-License-Identifier: GPL-3.0-or-later
"""The journeys' own small stand-ins, until the world of stand-ins (tests/journeys/world) serves
the same: a web service on 127.0.0.1 that answers the official notices and records what it
received. Same shape as the world's: a context manager with start(), stop(), url and
requests()."""

from __future__ import annotations

import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class NoticeService:
    """Answers GET basic/officialmessage/message with the given notices (title, content, link,
    push time as "2026-12-25T09:00:00+00:00") in the service's JSON envelope; every other path
    with 404."""

    def __init__(self, notices: list[dict]):
        self.notices = notices
        self._requests: list[dict] = []
        self._lock = threading.Lock()
        self._server: ThreadingHTTPServer | None = None
        self._thread: threading.Thread | None = None

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self._server.server_address[1]}/"

    def requests(self) -> list[dict]:
        with self._lock:
            return list(self._requests)

    def _answer(self, handler: BaseHTTPRequestHandler) -> None:
        with self._lock:
            self._requests.append({"method": handler.command, "path": handler.path})
        if handler.command == "GET" and handler.path.startswith("/basic/officialmessage/message"):
            page = {"DataSource": [{"Title": n["title"], "Content": n["content"], "MessageLink": n["link"],
                                    "PushTime": n["pushTime"]} for n in self.notices],
                    "Current": 1, "PageSize": 10, "Total": len(self.notices)}
            body = json.dumps({"\U0001F984": 200, "\U0001F993": page}).encode()
            handler.send_response(200)
            handler.send_header("Content-Type", "application/json; charset=utf-8")
        else:
            body = b""
            handler.send_response(404)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)

    def start(self) -> "NoticeService":
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                owner._answer(self)

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                self.rfile.read(length)
                owner._answer(self)

            def log_message(self, *arguments):
                pass

        self._server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self) -> None:
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
            self._server = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *failure):
        self.stop()
