# SPDX-License-Identifier: GPL-3.0-or-later
"""Markup planted in what other people write, and a server that such markup would fetch from.

PLANTED: texts that hold `<img src=…>`, `<b>`, `<font>`, `<a>` and `<br>`, each a template naming
the recording server's address as `{url}`: `text.format(url=server.url)`. Give each place its own
path to tell them apart, e.g. `text.format(url=f"{server.url}/notice-title")`. Shown as text, a
person reads the template filled in, character for character.

RecordingServer: a plain HTTP server on 127.0.0.1 (a port of the system's choice) that answers
every request with 404 and keeps what was asked (`requests`: "GET /x.png", in order). Used as a
context manager; `url` is its address."""

import http.server
import threading

PLANTED = (
    'Picture<img src="{url}/x.png" width="400" height="300">',
    '<b>Bold</b> <font color="#ff0000" size="7">Red</font>',
    '<a href="{url}/link.html">Link</a><br>Second line',
)


class RecordingServer:
    def __init__(self):
        self.requests = []
        self._lock = threading.Lock()
        self._server = None
        self.url = None

    def __enter__(self):
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self):
                with owner._lock:
                    owner.requests.append(f"{self.command} {self.path}")
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()

            do_GET = do_HEAD = do_POST = do_PUT = do_OPTIONS = answer

            def log_message(self, *_):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}"
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *_):
        self._server.shutdown()
        self._server.server_close()
