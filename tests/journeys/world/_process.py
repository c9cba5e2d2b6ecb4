# SPDX-License-Identifier: GPL-3.0-or-later
"""The parts every stand-in shares: where the build is, the private profile's folders, settings
files, and a stand-in program that speaks the world's line protocol on its standard streams
("READY <port>", "REQUEST <json>", "SYNC <n>" / "SYNCED <n>")."""

import base64
import json
import os
import signal
import subprocess
import tempfile
import threading
from dataclasses import dataclass, field
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
WAIT = 20.0  # seconds: the bound of every wait for a stand-in


def build_dir():
    """The build tree the journeys use: $LUMORA_BUILD, else build/test under the repository."""
    return Path(os.environ.get("LUMORA_BUILD") or REPO / "build" / "test").resolve()


def built(relative):
    """A file of the build tree; a clear failure when it was not built."""
    path = build_dir() / relative
    if not path.exists():
        raise FileNotFoundError(f"{path} is missing: build the test build first (LUMORA_BUILD={build_dir()})")
    return path


def program(name):
    return built(Path("bin") / name)


@dataclass
class Profile:
    """A private HOME with its XDG folders, for the world's own tests; the harness has its own
    (any object with these five paths will do)."""

    home: Path
    data: Path
    cache: Path
    config: Path
    runtime: Path

    @classmethod
    def create(cls, root):
        root = Path(root)
        profile = cls(root / "home", root / "home/.local/share", root / "home/.cache", root / "home/.config",
                      root / "runtime")
        for folder in (profile.home, profile.data, profile.cache, profile.config, profile.runtime):
            folder.mkdir(parents=True, exist_ok=True)
        profile.runtime.chmod(0o700)
        return profile


def app_data(profile):
    """The program's data folder in a profile: $XDG_DATA_HOME/Lumora."""
    return Path(profile.data) / "Lumora"


def write_settings(profile, name, values, plugin=None):
    """Merges values into the settings file "Settings/<name>.json" of the program's data folder,
    or of a plugin's data folder ("Plugins/<plugin>/Settings"). The file holds one object named
    after the settings class ({"<name>": {...}}), as the program writes it; members not given
    keep the program's defaults."""
    folder = app_data(profile)
    if plugin:
        folder = folder / "Plugins" / plugin
    path = folder / "Settings" / f"{name}.json"
    path.parent.mkdir(parents=True, exist_ok=True)
    current = json.loads(path.read_text(encoding="utf-8")) if path.exists() else {}
    current.setdefault(name, {}).update(values)
    path.write_text(json.dumps(current, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")
    return path


@dataclass
class Request:
    """One request a stand-in received."""

    method: str
    path: str
    headers: list
    body: bytes
    read: dict = field(default_factory=dict)  # what the stand-in made of it (records, fields)

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    @property
    def route(self):
        """The path without its query."""
        return self.path.split("?", 1)[0]

    @classmethod
    def from_json(cls, item):
        return cls(item["method"], item["path"], [tuple(h) for h in item.get("headers", [])],
                   base64.b64decode(item.get("body", "")), item.get("read", {}))


class StandIn:
    """The context-manager frame of every stand-in: start(), stop(), url, requests()."""

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *failure):
        self.stop()

    def configure(self, profile):
        """Writes what points the program at this stand-in into the profile; extra environment."""
        return {}


class StandInServer(StandIn):
    """A stand-in served in this process on 127.0.0.1: a socketserver of `server_class` with
    `handler`, its `owner` the stand-in, on a thread of its own."""

    scheme = "http"
    server_class = None
    handler = None
    _server = None
    port = None

    @property
    def url(self):
        return f"{self.scheme}://127.0.0.1:{self.port}"

    def start(self):
        self._server = self.server_class(("127.0.0.1", 0), self.handler)
        self._server.owner = self
        self.port = self._server.server_address[1]
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def stop(self):
        if self._server:
            self._server.shutdown()
            self._server.server_close()


class StandInProgram(StandIn):
    """A stand-in program of the build (or a script) that says READY <port> once it listens."""

    scheme = "http"

    def __init__(self, command, env=None):
        self._command = [str(c) for c in command]
        self._env = env
        self._process = None
        self._lock = threading.Condition()
        self._requests = []
        self._info = {}
        self._lines = []
        self._synced = 0
        self._sync = 0
        self.port = None
        self._stderr = None

    @property
    def url(self):
        return f"{self.scheme}://127.0.0.1:{self.port}"

    def start(self):
        self._stderr = tempfile.TemporaryFile()
        environment = dict(os.environ, **(self._env or {}))
        self._process = subprocess.Popen(self._command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=self._stderr, env=environment)
        threading.Thread(target=self._read, daemon=True).start()
        with self._lock:
            if not self._lock.wait_for(lambda: self.port is not None or self._process.poll() is not None, WAIT):
                self.stop()
                raise TimeoutError(f"{self._command[0]} did not say READY within {WAIT} s")
            if self.port is None:
                raise RuntimeError(f"{self._command[0]} ended before it was ready: {self._error_text()}")
        return self

    def _error_text(self):
        self._process.wait(timeout=WAIT)
        self._stderr.seek(0)
        return self._stderr.read().decode(errors="replace").strip()

    def _read(self):
        for raw in self._process.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            verb, _, rest = line.partition(" ")
            with self._lock:
                if verb == "READY":
                    self.port = int(rest)
                elif verb == "REQUEST":
                    self._requests.append(Request.from_json(json.loads(rest)))
                elif verb == "SYNCED":
                    self._synced = int(rest)
                elif self.port is None and verb.isupper() and rest:
                    self._info[verb] = rest
                else:
                    self._lines.append(line)
                self._lock.notify_all()
        with self._lock:
            self._lock.notify_all()

    def info(self, name):
        """A "<NAME> <value>" line the program said before READY."""
        with self._lock:
            return self._info.get(name)

    def command(self, line, answer_prefix):
        """Sends a command line; waits for the answer line that starts with answer_prefix."""
        with self._lock:
            count = len(self._lines)
        self._send(line)
        with self._lock:
            found = self._lock.wait_for(
                lambda: any(l.startswith(answer_prefix) for l in self._lines[count:]) or self._process.poll() is not None,
                WAIT)
            if not found or self._process.poll() is not None:
                raise TimeoutError(f"no answer to {line!r}")
            return next(l for l in self._lines[count:] if l.startswith(answer_prefix))

    def _send(self, line):
        self._process.stdin.write((line + "\n").encode())
        self._process.stdin.flush()

    def requests(self):
        """Every request received so far, in order, including those whose answer is out."""
        if self._process is None:
            return list(self._requests)
        if self._process.poll() is None:
            with self._lock:
                self._sync += 1
                n = self._sync
            self._send(f"SYNC {n}")
            with self._lock:
                if not self._lock.wait_for(lambda: self._synced >= n or self._process.poll() is not None, WAIT):
                    raise TimeoutError(f"{self._command[0]} did not answer SYNC")
        with self._lock:
            return list(self._requests)

    def stop(self):
        process = self._process
        if process is None or process.poll() is not None:
            return
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        if process.returncode not in (0, -signal.SIGTERM):
            raise RuntimeError(f"{self._command[0]} ended with {process.returncode}: {self._error_text()}")

    @property
    def returncode(self):
        return None if self._process is None else self._process.poll()
