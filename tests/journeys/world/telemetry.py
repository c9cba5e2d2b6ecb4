# SPDX-License-Identifier: GPL-3.0-or-later
"""The usage-statistics endpoint on 127.0.0.1: it takes the program's batches of logs (POST
/bigdataanalysis/logs, JSON {"logs": [...]}) and answers each with success. logs() gives every
log it took, in order; events() the (name, properties) of the "event" ones."""

import http.server
import json
import threading

from ._process import StandInServer, write_settings

LOGS_PATH = "/bigdataanalysis/logs"


class _Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path.split("?", 1)[0] != LOGS_PATH:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.server.owner._record(self.headers.get("App-Secret"), json.loads(body or b"{}").get("logs") or [])
        answer = b'{"status":"Success"}'
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *_):
        pass


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


class Telemetry(StandInServer):
    """configure() writes Settings/TelemetrySettings.json (AnalyticsBaseAddress, AppSecret, and
    SendUsageStatistics as given: on unless asked otherwise)."""

    secret = "world-telemetry-secret"
    server_class = _Server
    handler = _Handler

    def __init__(self, usage_statistics=True):
        self.usage_statistics = usage_statistics
        self._logs = []
        self._secrets = set()
        self._lock = threading.Lock()

    def _record(self, secret, logs):
        with self._lock:
            self._secrets.add(secret)
            self._logs.extend(logs)


    def configure(self, profile):
        write_settings(profile, "TelemetrySettings", {"AnalyticsBaseAddress": self.url, "AppSecret": self.secret,
                                                      "SendUsageStatistics": self.usage_statistics})
        return {}

    def logs(self):
        with self._lock:
            return list(self._logs)

    def secrets(self):
        """The App-Secret headers the batches came with."""
        with self._lock:
            return set(self._secrets)

    def events(self):
        return [(log.get("name"), log.get("properties") or {}) for log in self.logs() if log.get("type") == "event"]
