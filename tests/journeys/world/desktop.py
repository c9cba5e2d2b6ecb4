# SPDX-License-Identifier: GPL-3.0-or-later
"""Stand-ins of a gaming desktop for the game tools: a private sound server (PulseAudio with a
null sink, remembering each stream's mute by application name as a desktop's does) and a game,
the build's window_tool_test_app, with windows on the journey's X display and, when asked, a
stream of silence; copied under the Wine loader's name, it plays a Windows program."""

import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import threading
import time
from pathlib import Path

from ._process import WAIT, built


def _wait(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"no {what} within {timeout:.0f} s")
        time.sleep(0.05)


def _end(process, timeout=10.0):
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait(timeout=timeout)


class SoundServer:
    """A private PulseAudio in `folder`; `server` is its address (PULSE_SERVER). `streams()` lists
    its playback streams as {index, pid, name, muted}."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.socket = self.folder / "native"
        self.server = f"unix:{self.socket}"
        self.process = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    def start(self):
        if shutil.which("pulseaudio") is None or shutil.which("pactl") is None:
            raise FileNotFoundError("pulseaudio and pactl are missing (scripts/install-deps.sh installs them)")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.folder),
               "XDG_RUNTIME_DIR": str(self.folder), "PULSE_STATE_PATH": str(self.folder / "state"),
               "DBUS_SESSION_BUS_ADDRESS": "disabled:"}
        with open(self.folder / "pulseaudio.log", "wb") as log:
            self.process = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "--log-target=stderr", "-L", "module-null-sink sink_name=null",
                 "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
                 "-L", "module-stream-restore"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env, start_new_session=True)

        def up():
            if self.process.poll() is not None:
                raise RuntimeError(f"pulseaudio ended: {(self.folder / 'pulseaudio.log').read_text()[-2000:]}")
            with socket.socket(socket.AF_UNIX) as probe:
                return probe.connect_ex(str(self.socket)) == 0
        _wait(up, "sound server")

    def stop(self):
        if self.process is not None:
            self.resume()
            _end(self.process)
            self.process = None

    def pause(self):
        """Stops the server as a hung one is: it still takes connections and answers nothing."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def resume(self):
        os.kill(self.process.pid, signal.SIGCONT)

    def streams(self):
        # A server busy with many clients may find its queue of new connections full for a moment
        # and refuse one: asked again until it takes it, within the wait.
        deadline = time.monotonic() + WAIT
        while True:
            done = subprocess.run(["pactl", "--server", self.server, "list", "sink-inputs"], capture_output=True,
                                  text=True, timeout=WAIT)
            if done.returncode == 0 or "Connection refused" not in done.stderr or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        done.check_returncode()
        out = done.stdout
        streams, current = [], None
        for line in out.splitlines():
            text = line.strip()
            if text.startswith("Sink Input #"):
                current = {"index": int(text[len("Sink Input #"):]), "pid": None, "name": "", "muted": None}
                streams.append(current)
            elif current is None:
                continue
            elif text.startswith("Mute:"):
                current["muted"] = text.split(":", 1)[1].strip() == "yes"
            elif text.startswith("application.process.id = "):
                current["pid"] = int(text.split("=", 1)[1].strip().strip('"'))
            elif text.startswith("application.name = "):
                current["name"] = text.split("=", 1)[1].strip().strip('"')
        return streams

    def stream_of(self, pid):
        return next((s for s in self.streams() if s["pid"] == pid), None)

    def streams_of(self, pid):
        return [s for s in self.streams() if s["pid"] == pid]


class StallingRelay:
    """A relay in `folder` between the sound server's clients and the server at `socket_path`
    (`server` is its address, for PULSE_SERVER): it passes every byte on, except that the answers
    to the next client after `hold_next_client_from(n)` stop coming from that client's n-th
    packet on, while its packets still reach the server: a server that stalls in the middle of
    a call, carries out what it was asked and answers when nobody waits any more. The held
    answers are dropped with the client's connection. The clients use no shared memory
    (`client_config` says so, for PULSE_CLIENTCONFIG), so that everything passes the relay.
    Packets are counted by the native protocol's frame descriptors (five 32-bit words: the
    payload's length, its channel, ~0 for a packet)."""

    def __init__(self, folder, socket_path):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.path = self.folder / "relay"
        self.server = f"unix:{self.path}"
        self.client_config = self.folder / "client.conf"
        self.client_config.write_text("enable-shm = no\nenable-memfd = no\nautospawn = no\n")
        self.target = str(socket_path)
        self.hold_from = 0
        self.held = 0
        self.holding_now = False
        self.lock = threading.Lock()
        self.stopping = False

    def __enter__(self):
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(str(self.path))
        self.listener.listen(64)
        os.chmod(self.path, 0o777)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stopping = True
        self.thread.join(timeout=10)
        self.listener.close()

    def hold_next_client_from(self, packet):
        with self.lock:
            self.hold_from = packet

    def holding(self):
        """Whether a client's answers are being held now (the server stalls in its call)."""
        with self.lock:
            return self.holding_now

    def held_clients(self):
        """How many clients' answers were held and their connections ended since."""
        with self.lock:
            return self.held

    def _run(self):
        pairs = []  # [client, server, hold_from, packets, descriptor bytes, bytes to skip]
        while not self.stopping:
            watched = [self.listener]
            for pair in pairs:
                watched.append(pair[0])
                if not (pair[2] and pair[3] >= pair[2]):
                    watched.append(pair[1])
            with self.lock:
                self.holding_now = any(pair[2] and pair[3] >= pair[2] for pair in pairs)
            readable, _, _ = select.select(watched, [], [], 0.1)
            for each in readable:
                if each is self.listener:
                    client, _ = self.listener.accept()
                    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    try:
                        server.connect(self.target)
                    except OSError:
                        client.close()
                        continue
                    with self.lock:
                        hold, self.hold_from = self.hold_from, 0
                    pairs.append([client, server, hold, 0, b"", 0])
                    continue
                pair = next((p for p in pairs if each in (p[0], p[1])), None)
                if pair is None:  # its other end ended it in this same turn
                    continue
                try:
                    data = each.recv(65536)
                    if data and each is pair[0]:
                        self._count(pair, data)
                        pair[1].sendall(data)
                    elif data:
                        pair[0].sendall(data)
                except OSError:
                    # One end went while the other's bytes were passed to it (a client killed):
                    # the pair ends, as at either end's close; the relay goes on for the others.
                    data = b""
                if not data:
                    if pair[2] and pair[3] >= pair[2]:
                        with self.lock:
                            self.held += 1
                    pair[0].close()
                    pair[1].close()
                    pairs.remove(pair)
        for pair in pairs:
            pair[0].close()
            pair[1].close()

    @staticmethod
    def _count(pair, data):
        view = memoryview(data)
        while view:
            if pair[5]:
                step = min(pair[5], len(view))
                pair[5] -= step
                view = view[step:]
                continue
            step = min(20 - len(pair[4]), len(view))
            pair[4] += bytes(view[:step])
            view = view[step:]
            if len(pair[4]) == 20:
                length, channel = struct.unpack(">II", pair[4][:8])
                pair[5] = length
                if channel == 0xFFFFFFFF:
                    pair[3] += 1
                pair[4] = b""


class Game:
    """The stand-in game on the display of `env` (DISPLAY, and PULSE_SERVER for `stream`): one
    window per (title, x, y, width, height), ready once the window manager manages them all
    (`windows`: their ids). With `windows_program` ("C:\\games\\alpha.exe") it runs from a copy
    named as the Wine loader, in `folder`; with `name`, from a copy of that name in `folder` (a
    program of its own). `options` come before the windows ("replaced": its program file is
    replaced as it starts). Ends when closed (its standard input closes)."""

    def __init__(self, env, windows, stream=False, windows_program=None, folder=None, name=None, options=()):
        executable = built(Path("tests") / "window_tool_test_app")
        arguments = []
        if windows_program or name:
            copy = Path(folder) / (name or "wine64-preloader")
            if not copy.exists():
                shutil.copy2(executable, copy)
            executable = copy
        if windows_program:
            arguments.append(windows_program)
        arguments += list(options)
        for title, x, y, width, height in windows:
            arguments += ["window", title, str(x), str(y), str(width), str(height)]
        if stream:
            arguments.append("stream")
        self.process = subprocess.Popen([str(executable), *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env={**os.environ, **env}, start_new_session=True)
        self.pid = self.process.pid
        line = self._line()
        if not line.startswith("ready "):
            self.close()
            raise RuntimeError(f"the game stand-in said {line!r}")
        self.windows = [int(w) for w in line.split()[1:]]

    def _line(self):
        deadline = time.monotonic() + WAIT
        data = b""
        while not data.endswith(b"\n"):
            if time.monotonic() > deadline or self.process.poll() is not None:
                return data.decode(errors="replace")
            ready, _, _ = select.select([self.process.stdout], [], [], 0.1)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 1)
                if not chunk:
                    break
                data += chunk
        return data.decode().strip()

    def running(self):
        return self.process.poll() is None

    def open_stream(self):
        """Opens one more stream, as a game does for a new sound."""
        self.process.stdin.write(b"s")
        self.process.stdin.flush()

    def ask(self, letter):
        """One of the stand-in's own commands ("t" a thread, "e" its end, "h" a hundred threads);
        the line it answers."""
        self.process.stdin.write(letter.encode())
        self.process.stdin.flush()
        return self._line()

    def close(self):
        """Ends the game as a person quits it: its standard input closes, then SIGTERM."""
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            _end(self.process)
        if self.process.stdout:
            self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
