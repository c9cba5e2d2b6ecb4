# SPDX-License-Identifier: GPL-3.0-or-later
"""The journeys' harness: the real lumora of a build, started as a person starts it, on an X
display of its own (Xvfb with openbox), in a private home, XDG folders and runtime folder, and
driven through the program's automation channel (a test build's local socket).

Nothing here sleeps to let time pass: every wait polls a condition with a bounded time-out
(`wait_until`). Every process started here runs in a process group of its own and is ended,
group by group, when its owner closes, also when a journey fails.
"""

from __future__ import annotations

import ctypes
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Callable, Iterable, Optional

REPO = Path(__file__).resolve().parents[3]

# Sanitizer builds run many times slower than a plain build, and a busy machine slower still:
# the time-outs are generous bounds, never waits. LUMORA_JOURNEY_TIMEOUT_SCALE stretches them.
SCALE = float(os.environ.get("LUMORA_JOURNEY_TIMEOUT_SCALE", "1"))
START_TIMEOUT = 90.0 * SCALE
STEP_TIMEOUT = 30.0 * SCALE
END_TIMEOUT = 60.0 * SCALE
# How long the processes a run started may outlive its main process at its end.
GROUP_END_TIMEOUT = STEP_TIMEOUT

# The discard port: nothing listens there, so a request to it fails at once, on this machine.
CLOSED_PORT = 9

# The product's window title.
PRODUCT = "Zentra Dadodev"

# What a bad end leaves on stderr: the C library's heap checks, the sanitizers, an exception Qt
# caught or nobody caught, and the program's own word on a process it started that crashed.
_BAD_END = re.compile(r"corrupted size vs|corrupted double-linked|\(\): corrupted|double free or corruption"
                      r"|Segmentation fault|AddressSanitizer|: runtime error: |caught an exception"
                      r"|terminate called after|ended by signal")


class JourneyError(AssertionError):
    """A condition a journey waited for did not come, or the program refused a request."""


class ProgramEnded(JourneyError):
    """The program ended while a journey still drove it: no wait can bring anything back."""


_handed_out: set[int] = set()
_ports = random.Random(os.getpid() ^ time.monotonic_ns())


def free_ports(count: int = 1) -> list[int]:
    """`count` ports that nothing listens on, for the program or a stand-in to listen on. They are
    taken below the system's range of ephemeral ports, where no outgoing connection of another
    program (a journey beside this one, a test) takes one between the pick and its use, and each
    is handed out once in this process."""
    try:
        ephemeral = int(Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        ephemeral = 32768
    low, high = 10000, ephemeral - 1
    picked: list[int] = []
    for _ in range(20000):
        if len(picked) == count:
            return picked
        port = _ports.randint(low, high) if high > low else 0
        if port in _handed_out:
            continue
        with socket.socket() as probe:
            try:
                probe.bind(("0.0.0.0", port))
            except OSError:
                continue
            port = probe.getsockname()[1]
        _handed_out.add(port)
        picked.append(port)
    raise JourneyError(f"no {count} free ports between {low} and {high}")


def free_port() -> int:
    return free_ports(1)[0]


def wait_until(condition: Callable[[], object], timeout: float = STEP_TIMEOUT, what: str = "the condition",
               interval: float = 0.05):
    """Polls `condition` until it returns a true value and returns that value; fails with a
    message naming `what` when `timeout` seconds pass first. The pause between polls only keeps
    the poll from spinning; no result depends on it."""
    deadline = time.monotonic() + timeout
    last_error: Optional[BaseException] = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except ProgramEnded:
            raise
        except (JourneyError, OSError) as failure:
            last_error = failure
        if time.monotonic() >= deadline:
            detail = f" (last: {last_error})" if last_error else ""
            raise JourneyError(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def build_folder() -> Path:
    """The build folder whose bin/lumora the journeys run: LUMORA_BUILD, else build/test."""
    folder = Path(os.environ.get("LUMORA_BUILD", REPO / "build" / "test"))
    if not folder.is_absolute():
        folder = REPO / folder
    return folder


def _end_group(process: subprocess.Popen, timeout: float = 10.0) -> None:
    """Ends a process and everything in its process group: SIGTERM, then SIGKILL."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            pass
    # The leader may be gone while children of its group live on.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    if process.poll() is None:
        process.wait(timeout=timeout)


def group_members(pgid: int) -> list[int]:
    """The processes whose process group is `pgid`."""
    members = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the name: state, ppid, pgrp.
        if int(fields[2]) == pgid and fields[0] != "Z":
            members.append(int(entry.name))
    return members


class Profile:
    """A private home with its XDG folders and a runtime folder (0700)."""

    def __init__(self, root: Path):
        self.root = root
        self.home = root / "home"
        self.config = self.home / ".config"
        self.data = self.home / ".local" / "share"
        self.cache = self.home / ".cache"
        self.runtime = root / "run"
        for folder in (self.home, self.config, self.data, self.cache):
            folder.mkdir(parents=True, exist_ok=True)
        self.runtime.mkdir(mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)

    @property
    def app_data(self) -> Path:
        """The program's data folder (settings live in its Settings folder)."""
        return self.data / "Lumora"

    @property
    def logs(self) -> Path:
        return self.cache / "Lumora" / "Logs"

    def environment(self) -> dict[str, str]:
        return {
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_DATA_HOME": str(self.data),
            "XDG_CACHE_HOME": str(self.cache),
            "XDG_RUNTIME_DIR": str(self.runtime),
        }


# A window line of `xwininfo -tree`: indent, id, name, WM_CLASS (instance and class).
_WINDOW_LINE = re.compile(r'^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((?:"([^"]*)" "([^"]*)")?.*\)')


class Desktop:
    """An X display of its own (Xvfb, the display number chosen by the server through
    -displayfd), openbox on it, a private session bus and a private system bus with nothing on
    it (system_bus: its address); a system tray (trayer, the freedesktop.org XEmbed tray) when a
    journey asks for one."""

    def __init__(self, root: Path, size: str = "1280x800x24"):
        self.root = root
        self.processes: list[subprocess.Popen] = []
        self.display = ""
        self.bus = ""
        self.system_bus = ""
        self.system_bus_folder: Optional[Path] = None
        read_end, write_end = os.pipe()
        try:
            xvfb = self._start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp",
                                "-noreset"], pass_fds=(write_end,), log="xvfb.log")
            os.close(write_end)
            write_end = -1
            number = self._read_line(read_end, xvfb, "Xvfb's display number")
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)
        self.display = f":{number}"
        wait_until(lambda: Path(f"/tmp/.X11-unix/X{number}").exists(), STEP_TIMEOUT, "the X display")
        self.bus = self._start_bus(["--session"], "dbus.log", "the session bus's address")
        self.system_bus = self._start_bus(["--config-file=" + str(self._system_bus_config())], "system-dbus.log",
                                          "the system bus's address")
        openbox = self._start(["openbox", "--sm-disable"], env=self.environment(), log="openbox.log")
        # openbox names itself on the root window once it manages the screen.
        wait_until(lambda: openbox.poll() is None and b"window id #" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env={**os.environ, **self.environment()},
            capture_output=True, timeout=STEP_TIMEOUT).stdout, START_TIMEOUT, "openbox")

    def _system_bus_config(self) -> Path:
        # In a folder every user may enter: polkitd, the program run as a normal user.
        folder = self.system_bus_folder = Path(tempfile.mkdtemp(prefix="lumora-system-bus-", dir="/tmp"))
        os.chmod(folder, 0o755)
        config = folder / "bus.conf"
        # A system bus of the journey's own: the machine's (with or without polkit's authority,
        # logind and the rest) never answers the program.
        from world.notifications import BUS_CONFIG
        config.write_text(BUS_CONFIG.format(type="system", socket=folder / "socket"))
        return config

    def _start_bus(self, options: list[str], log: str, what: str) -> str:
        """Starts a dbus-daemon with `options`; its address."""
        bus_read, bus_write = os.pipe()
        try:
            bus = self._start(["dbus-daemon", *options, "--nofork", "--nopidfile", f"--print-address={bus_write}"],
                              pass_fds=(bus_write,), log=log)
            os.close(bus_write)
            bus_write = -1
            return self._read_line(bus_read, bus, what)
        finally:
            if bus_write >= 0:
                os.close(bus_write)
            os.close(bus_read)

    def start_polkit(self) -> None:
        """Starts polkit's authority (the machine's polkitd) on the journey's system bus and waits
        until it owns its name there."""
        daemon = next((path for path in ("/usr/lib/polkit-1/polkitd", "/usr/libexec/polkitd",
                                         "/usr/libexec/polkit-1/polkitd") if os.access(path, os.X_OK)), None)
        if daemon is None:
            raise JourneyError("polkitd is missing (Debian's polkitd package installs it)")
        env = {**os.environ, "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus}
        authority = self._start([daemon, "--no-debug"], env=env, log="polkitd.log")

        def owned():
            if authority.poll() is not None:
                return True
            asked = subprocess.run(["gdbus", "call", "--system", "--dest", "org.freedesktop.DBus", "--object-path",
                                    "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                                    "org.freedesktop.PolicyKit1"], env=env, capture_output=True, text=True,
                                   timeout=STEP_TIMEOUT)
            return "true" in asked.stdout
        wait_until(owned, START_TIMEOUT, "polkit's authority on the system bus")
        if authority.poll() is not None:
            raise JourneyError(f"polkitd ended with {authority.returncode}; see {self.root / 'polkitd.log'}")

    def start_tray(self) -> None:
        """Starts the tray host at the screen's bottom right and waits until it owns the tray
        selection, so a program started afterwards finds the tray."""
        if shutil.which("trayer") is None:
            raise JourneyError("trayer is missing (scripts/install-deps.sh installs it)")
        tray = self._start(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                            "--height", "32", "--SetDockType", "true", "--SetPartialStrut", "true"],
                           env={**os.environ, **self.environment()}, log="trayer.log")
        wait_until(lambda: tray.poll() is None and self._selection_owned("_NET_SYSTEM_TRAY_S0"), START_TIMEOUT,
                   "the tray host to take the tray")

    def _selection_owned(self, selection: str) -> bool:
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise JourneyError(f"cannot open the display {self.display}")
        try:
            return x11.XGetSelectionOwner(display, x11.XInternAtom(display, selection.encode(), 0)) != 0
        finally:
            x11.XCloseDisplay(display)

    def activate(self, window: int) -> None:
        """Gives the window the focus as a pager or task bar asks the window manager for it
        (_NET_ACTIVE_WINDOW), and waits until the window manager says it has."""

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise JourneyError(f"cannot open the display {self.display}")
        try:
            event = ClientMessage()
            event.type = 33  # ClientMessage
            event.send_event = 1
            event.window = window
            event.message_type = x11.XInternAtom(display, b"_NET_ACTIVE_WINDOW", 0)
            event.format = 32
            event.data[0] = 2  # from a pager
            root = x11.XDefaultRootWindow(display)
            # SubstructureRedirectMask | SubstructureNotifyMask
            x11.XSendEvent(display, root, 0, (1 << 20) | (1 << 19), ctypes.byref(event))
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

        def active():
            out = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env={**os.environ, **self.environment()},
                                 capture_output=True, text=True, timeout=STEP_TIMEOUT).stdout
            return out.strip().endswith(hex(window))
        wait_until(active, what=f"the window {hex(window)} to have the focus")

    def tray_icons(self) -> list[dict]:
        """The windows embedded in the tray host's panel, as {id, name, instance, class}; none
        without a tray."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env={**os.environ, **self.environment()},
                              capture_output=True, text=True, timeout=STEP_TIMEOUT).stdout
        icons: list[dict] = []
        panel_indent = None
        for line in tree.splitlines():
            match = _WINDOW_LINE.match(line)
            if not match:
                continue
            indent, window, name, instance, klass = match.groups()
            if panel_indent is not None and len(indent) <= panel_indent:
                panel_indent = None
            if (instance, klass) == ("panel", "trayer"):
                panel_indent = len(indent)
            elif panel_indent is not None and instance:
                icons.append({"id": window, "name": name or "", "instance": instance, "class": klass})
        return icons

    def window_names(self) -> list[str]:
        """The names of the X windows on the display, also those the automation channel does not
        see (the widgets' message boxes)."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env={**os.environ, **self.environment()},
                              capture_output=True, text=True, timeout=STEP_TIMEOUT).stdout
        return [m.group(3) for m in map(_WINDOW_LINE.match, tree.splitlines()) if m and m.group(3)]

    def _start(self, command: list[str], pass_fds=(), env=None, log: str = "") -> subprocess.Popen:
        with open(self.root / log, "wb") as output:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                       pass_fds=pass_fds, env=env, start_new_session=True)
        self.processes.append(process)
        return process

    @staticmethod
    def _read_line(fd: int, process: subprocess.Popen, what: str) -> str:
        data = b""
        deadline = time.monotonic() + START_TIMEOUT
        os.set_blocking(fd, False)
        while b"\n" not in data:
            try:
                chunk = os.read(fd, 4096)
                if chunk:
                    data += chunk
                    continue
            except BlockingIOError:
                pass
            if process.poll() is not None:
                raise JourneyError(f"{process.args[0]} ended before giving {what}")
            if time.monotonic() > deadline:
                raise JourneyError(f"no {what}")
            time.sleep(0.02)
        return data.split(b"\n", 1)[0].decode().strip()

    def environment(self) -> dict[str, str]:
        return {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus,
                "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus}

    def close(self) -> None:
        for process in reversed(self.processes):
            try:
                _end_group(process)
            except (OSError, subprocess.SubprocessError):
                pass  # the next ones end all the same
        self.processes.clear()
        if self.system_bus_folder is not None:
            shutil.rmtree(self.system_bus_folder, ignore_errors=True)
            self.system_bus_folder = None


class Automation:
    """A connection to the program's automation channel: one JSON request a line, one answer."""

    def __init__(self, path: Path, timeout: float = STEP_TIMEOUT):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.settimeout(timeout)
        self.socket.connect(str(path))
        self.buffer = b""

    def request(self, command: str, **arguments) -> dict:
        """Sends one request and reads its answer. A request that fails half-way (a time-out,
        a broken connection, an answer that is not JSON) closes the connection: its late answer
        would otherwise be read as the answer to the next request. The next call connects anew."""
        if self.socket is None:
            raise ConnectionResetError("the automation channel was closed after a failed request")
        line = json.dumps({"cmd": command, **arguments}) + "\n"
        try:
            self.socket.sendall(line.encode())
            while b"\n" not in self.buffer:
                chunk = self.socket.recv(65536)
                if not chunk:
                    raise ConnectionResetError("the program closed the automation channel")
                self.buffer += chunk
            answer, self.buffer = self.buffer.split(b"\n", 1)
            return json.loads(answer)
        except (OSError, ValueError):
            self.close()
            raise

    def call(self, command: str, **arguments) -> dict:
        answer = self.request(command, **arguments)
        if not answer.get("ok"):
            raise JourneyError(f"{command} {arguments}: {answer.get('error')}")
        return answer

    @property
    def closed(self) -> bool:
        return self.socket is None

    def close(self) -> None:
        if self.socket is not None:
            self.socket.close()
            self.socket = None
        self.buffer = b""


class Lumora:
    """One run of the program: its process (a group of its own), its output and, when it has a
    window, its automation channel."""

    def __init__(self, session: "Session", arguments: Iterable[str], name: str, automation: bool,
                 extra_env: Optional[dict] = None, wrapper: Optional[list] = None):
        self.session = session
        self.arguments = list(arguments)
        self.name = name
        self.stdout_path = session.root / f"{name}.stdout"
        self.stderr_path = session.root / f"{name}.stderr"
        self.socket_path = session.sockets / f"automation-{name}.sock"
        env = session.environment()
        env.update(extra_env or {})
        if automation:
            env["LUMORA_AUTOMATION_SOCKET"] = str(self.socket_path)
        # A run as a normal user owns the journey's folders (files written since included).
        user = {}
        if session.user is not None:
            session.hand_over_folders()
            user = {"user": session.user[0], "group": session.user[1], "extra_groups": []}
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            # A wrapper (e.g. "unshare --net") execs the program in its place: the same process.
            self.process = subprocess.Popen([*(wrapper or []), str(session.program), *self.arguments],
                                            stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err, env=env, cwd=session.profile.home,
                                            start_new_session=True, **user)
        self.channel: Optional[Automation] = None
        self.started = time.monotonic()
        # How the journey means this run to end (expect_end): by default in order, with 0.
        self.expected_codes: set[int] = {0}
        # What was wrong with the run's end, found when it was closed.
        self.end_faults: list[str] = []
        self.closed = False

    @property
    def pid(self) -> int:
        return self.process.pid

    def running(self) -> bool:
        return self.process.poll() is None

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace")

    def connect(self, timeout: float = START_TIMEOUT) -> Automation:
        """Waits for the automation channel and connects to it."""
        if self.channel is None:
            def ready():
                if not self.running():
                    raise ProgramEnded(f"lumora ended with {self.process.returncode} before its automation "
                                       f"channel came up; stderr:\n{self.stderr()[-3000:]}")
                if not self.socket_path.exists():
                    return None
                return Automation(self.socket_path)
            try:
                self.channel = wait_until(ready, timeout, "the automation channel")
            except JourneyError as failure:
                if not self.running():
                    raise JourneyError(f"lumora ended with {self.process.returncode}; stderr:\n"
                                       f"{self.stderr()[-3000:]}") from failure
                raise
        return self.channel

    def call(self, command: str, **arguments) -> dict:
        try:
            return self.connect().call(command, **arguments)
        except (OSError, ValueError) as failure:
            # A connection closed by a failed request is made anew by the next call.
            if self.channel is not None and self.channel.closed:
                self.channel = None
            if not self.running():
                raise ProgramEnded(f"lumora ended with {self.process.returncode}; stderr:\n"
                                   f"{self.stderr()[-3000:]}") from failure
            raise

    # ---- what a person sees ----

    def windows(self) -> list[dict]:
        return self.call("windows")["windows"]

    def main_window(self, timeout: float = START_TIMEOUT) -> dict:
        """The product's main window, once it is shown."""
        return wait_until(lambda: next((w for w in self.windows() if w["title"] == PRODUCT and w["visible"]), None),
                          timeout, "the main window")

    def find(self, window: Optional[dict] = None, **query) -> list[dict]:
        if window is not None:
            query["window"] = window["id"]
        return self.call("find", **query)["items"]

    def texts(self, window: Optional[dict] = None) -> list[str]:
        """Every text shown in the window (or in every shown window)."""
        return [item["text"] for item in self.find(window)]

    def item(self, window: Optional[dict] = None, timeout: float = STEP_TIMEOUT, what: str = "", **query) -> dict:
        """The first shown item that matches, once there is one."""
        return wait_until(lambda: next(iter(self.find(window, **query)), None), timeout,
                          what or f"an item with {query}")

    def gone(self, window: Optional[dict] = None, timeout: float = STEP_TIMEOUT, what: str = "", **query) -> None:
        wait_until(lambda: not self.find(window, **query), timeout, what or f"no item with {query}")

    def click(self, item: dict, button: str = "left") -> None:
        self.call("click", item=item["id"], button=button)

    def click_text(self, text: str, window: Optional[dict] = None, **query) -> dict:
        target = self.item(window, text=text, **query)
        self.click(target)
        return target

    def wheel(self, item: dict, steps: int = 1) -> Optional[dict]:
        """Turns the mouse wheel over the item (positive steps scroll down) and waits until the
        scrolling stops; the scrolling item that took the turn, as its "flickable" id."""
        answer = self.call("wheel", item=item["id"], steps=steps)
        flickable = answer.get("flickable")
        if flickable is None:
            return None
        wait_until(lambda: self.call("property", item=flickable, name="moving")["value"] is False,
                   what="the scrolling to stop")
        return {"id": flickable}

    def scroll_to(self, window: dict, over: dict, what: str = "", limit: int = 40, steps: int = 3, **query) -> dict:
        """Turns the wheel over `over` (a scrolling page or list), `steps` notches a turn, until an
        item that matches `query` is wholly in sight, down to the end first, then up to the
        beginning; the item. A short view wants single notches, or a turn passes a short item by."""
        for direction, end in ((1, "atYEnd"), (-1, "atYBeginning")):
            for _ in range(limit):
                found = [item for item in self.find(window, **query) if "shown" not in item]
                if found:
                    return found[0]
                # A turn can land on something that stands over the view a moment (a page
                # still sliding in, a tooltip the last click left): the turn is given again for
                # a few seconds before the view counts as one that does not scroll.
                try:
                    flickable = wait_until(lambda: self.wheel(over, steps * direction), 5, "a view to take the turn")
                except JourneyError:
                    break
                if self.property(flickable, end):
                    break
        found = [item for item in self.find(window, **query) if "shown" not in item]
        if found:
            return found[0]
        raise JourneyError(f"no {what or query} came into sight")

    def type(self, text: str, window: Optional[dict] = None) -> None:
        self.call("type", text=text, **({"window": window["id"]} if window else {}))

    def key(self, key: str, window: Optional[dict] = None) -> None:
        self.call("key", key=key, **({"window": window["id"]} if window else {}))

    def property(self, item: dict, name: str):
        return self.call("property", item=item["id"], name=name)["value"]

    def picture(self, window: dict, name: str) -> Path:
        """Saves a picture of the window for a person to look at."""
        path = self.session.pictures / f"{name}.png"
        if self.session.user is None:
            self.call("grab", window=window["id"], path=str(path))
            return path
        # A run as another user saves it where that user may write; it is moved to the pictures.
        grabbed = self.session.sockets / f"{name}.png"
        self.call("grab", window=window["id"], path=str(grabbed))
        shutil.move(grabbed, path)
        return path

    # ---- the end ----

    def expect_end(self, *codes: int) -> None:
        """Says that this run is meant to end otherwise than in order with 0: with one of these
        exit codes (a negative one is the signal that ends it, as Popen gives it). Without it, any
        other end fails the journey when the session closes."""
        self.expected_codes = set(codes)

    def expect_failure(self) -> None:
        """This run is meant to fail with an exit code of its own (1-125), not a signal."""
        self.expect_end(*range(1, 126))

    def kill(self, group: bool = False) -> int:
        """Kills the main process with SIGKILL, on purpose (a crash or a power cut halfway), and
        with it the processes it started when `group` is true (else they are left to notice it).
        The exit code."""
        self.expect_end(-signal.SIGKILL)
        if group:
            os.killpg(self.process.pid, signal.SIGKILL)
        else:
            self.process.kill()
        return self.wait()

    def wait(self, timeout: float = END_TIMEOUT) -> int:
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired as failure:
            raise JourneyError(f"lumora {' '.join(self.arguments)} did not end within {timeout:.0f} s") from failure

    def terminate(self, timeout: float = END_TIMEOUT) -> int:
        """SIGTERM, as a session's end sends it; the exit code."""
        if self.channel is not None:
            self.channel.close()
            self.channel = None
        self.process.send_signal(signal.SIGTERM)
        return self.wait(timeout)

    def close(self) -> None:
        """Ends the run as a desktop session's end does, with SIGTERM to its process group, if it
        still runs, and notes what was wrong with its end: an exit code the journey did not
        expect, a process of its group still running once the main process is gone (ended then
        with SIGKILL), a crash or sanitizer report on stderr (the processes it started write
        there too)."""
        if self.channel is not None:
            self.channel.close()
            self.channel = None
        if self.closed:
            return
        self.closed = True
        try:
            self._note_end()
        finally:
            # Whatever the notes met, nothing of the run is left running.
            _end_group(self.process)

    def _note_end(self) -> None:
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(timeout=END_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.end_faults.append(f"{self.name} did not end within {END_TIMEOUT:.0f} s of SIGTERM")
        code = self.process.poll()
        killed = -signal.SIGKILL in self.expected_codes
        if code is not None and code not in self.expected_codes:
            how = f"signal {signal.Signals(-code).name}" if code < 0 and -code in signal.valid_signals() \
                else f"code {code}"
            self.end_faults.append(f"{self.name} (lumora {' '.join(self.arguments)}) ended with {how}")
        if code is not None and not killed:
            try:
                wait_until(lambda: not group_members(self.process.pid), GROUP_END_TIMEOUT,
                           "the run's processes to end")
            except JourneyError:
                left = ", ".join(_describe(pid) for pid in group_members(self.process.pid))
                if left:
                    self.end_faults.append(f"{self.name} left processes running after its end: {left}")
        _end_group(self.process)
        bad = [line for line in self.stderr().splitlines() if _BAD_END.search(line)]
        if bad:
            self.end_faults.append(f"{self.name}'s stderr tells of a bad end: " + " | ".join(bad[:5]))


def _describe(pid: int) -> str:
    try:
        command = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return str(pid)
    return f"{pid} ({command.strip()[:120]})"


class Session:
    """One journey's world: a desktop, a profile, the program runs it started, the pictures
    folder. Closing it ends every process it started."""

    def __init__(self, name: str, pictures: Path, program: Optional[Path] = None):
        self.name = name
        self.program = program or build_folder() / "bin" / "lumora"
        if not os.access(self.program, os.X_OK):
            raise JourneyError(f"no program at {self.program}: build the lumora target of {build_folder()} first")
        self.root = Path(tempfile.mkdtemp(prefix=f"lumora-journey-{name[:40]}-"))
        # The automation sockets (and the stand-ins' own), in a folder whose path is short
        # wherever the temporary folder lies: a socket's path has at most 107 bytes.
        self.sockets = Path(tempfile.mkdtemp(prefix="lumora-", dir="/tmp"))
        # The copy of the program that a run as another user starts (run_as).
        self.copies: Optional[Path] = None
        # Files of the journey's folders that keep their owner when a run as another user takes
        # the folders over (a file left root-owned by a run with sudo, say).
        self.kept_owners: set[str] = set()
        self.pictures = pictures
        self.pictures.mkdir(parents=True, exist_ok=True)
        self.profile = Profile(self.root)
        self.runs: list[Lumora] = []
        self.extra_env: dict[str, str] = {}
        self.user: Optional[tuple[int, int]] = None
        self.desktop: Optional[Desktop] = None
        self._stay_local()
        try:
            self.desktop = Desktop(self.root)
        except BaseException:
            self.close(keep=True)
            raise

    def environment(self) -> dict[str, str]:
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("LUMORA_", "XDG_", "QT_", "DBUS_", "WAYLAND_"))
               and key.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}
        env.update(self.profile.environment())
        env.update(self.desktop.environment() if self.desktop else {})
        env["QT_QPA_PLATFORM"] = "xcb"
        # The sanitizers' own reports go to the run's stderr, and a leak report does not turn a
        # journey's clean exit into a failure of its own.
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        env.update(self.extra_env)
        return env

    def start(self, *arguments: str, automation: bool = True, name: Optional[str] = None,
              env: Optional[dict] = None, wrapper: Optional[list] = None) -> Lumora:
        run = Lumora(self, arguments, name or f"run{len(self.runs) + 1}", automation, env, wrapper)
        self.runs.append(run)
        return run

    def run_as(self, name: str) -> None:
        """The next runs are those of the unprivileged user `name` (the journey runs as root):
        the journey's folders become theirs at each start, and they run a copy of the program
        (with its modules) in a folder of their own, made for this journey and removed with it,
        since the build may lie where only its owner may enter (a clone in a home of mode 0700)."""
        import pwd
        entry = pwd.getpwnam(name)
        self.user = (entry.pw_uid, entry.pw_gid)
        if self.copies is None:
            self.program = self.copy_program()

    def copy_program(self, modules: bool = True) -> Path:
        """Copies the program, with its modules and native libraries unless `modules` is false,
        into a folder of <copies> (bin, or bare without them), owned by the journey's user, and
        gives the copy's path. Outside the temporary folder, where the program refuses to run,
        and outside the build, which other users may not reach."""
        if self.copies is None:
            self.copies = Path(tempfile.mkdtemp(prefix=f"lumora-journey-programs-{self.name[:40]}-", dir="/var/tmp"))
            os.chmod(self.copies, 0o755)
        source = self.program.parent
        bin_folder = self.copies / ("bin" if modules else "bare")
        bin_folder.mkdir(exist_ok=True)
        shutil.copy2(self.program, bin_folder)
        for folder in ("modules", "native") if modules else ():
            if (source / folder).is_dir() and not (bin_folder / folder).exists():
                shutil.copytree(source / folder, bin_folder / folder, symlinks=True)
        if self.user is not None:
            uid, gid = self.user
            for folder, names, files in os.walk(self.copies):
                os.chown(folder, uid, gid)
                for each in files:
                    path = os.path.join(folder, each)
                    if not os.path.islink(path):
                        os.chown(path, uid, gid)
        return bin_folder / self.program.name

    def hand_over_folders(self) -> None:
        uid, gid = self.user
        os.chown(self.root, uid, gid)
        os.chown(self.sockets, uid, gid)
        for folder, names, files in os.walk(self.root):
            for each in names + files:
                path = os.path.join(folder, each)
                if not os.path.islink(path) and path not in self.kept_owners:
                    os.chown(path, uid, gid)

    def tray(self) -> None:
        """Gives the desktop a system tray, for the program runs started afterwards."""
        self.desktop.start_tray()

    def tray_icons(self) -> list[dict]:
        return self.desktop.tray_icons()

    def polkit(self) -> None:
        """Gives the journey's system bus polkit's authority, for the program runs started
        afterwards."""
        self.desktop.start_polkit()

    def window_names(self) -> list[str]:
        return self.desktop.window_names()

    def use(self, **stand_ins) -> None:
        """Points the program at the world's stand-ins (tests/journeys/world), started first:
        their settings and files go into the profile, their environment into the next runs."""
        import world
        self.extra_env.update(world.configure_program(self.profile, **stand_ins))

    def settings_file(self, name: str) -> Path:
        return self.profile.app_data / "Settings" / f"{name}.json"

    def read_settings(self, name: str) -> dict:
        path = self.settings_file(name)
        return json.loads(path.read_text()) if path.exists() else {}

    def settings(self, name: str, **values) -> None:
        """Sets values of the settings class `name` in its file ({"<name>": {...}}), keeping
        the file's other values; the program reads them at its next start."""
        path = self.settings_file(name)
        path.parent.mkdir(parents=True, exist_ok=True)
        current = json.loads(path.read_text()) if path.exists() else {}
        current.setdefault(name, {}).update(values)
        path.write_text(json.dumps(current, indent=2))

    def _stay_local(self) -> None:
        """Every outside address the program knows by default points at a closed loopback port,
        and its HTTP goes through a proxy there: a journey reaches only what it starts."""
        nowhere = f"http://127.0.0.1:{CLOSED_PORT}"
        self.settings("SteamWebSettings", **{key: nowhere for key in (
            "SteamWebApiUrl", "SteamStoreUrl", "SteamLoginUrl", "SteamCommunityUrl", "SteamChatUrl",
            "CardPriceServiceUrl", "SteamGridDBUrl")})
        self.settings("WebServiceSettings", MyIPv4Url=nowhere, MyIPv6Url=nowhere)
        self.settings("GeneralSettings", AutoCheckAppUpdate=False)
        for variable in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
            self.extra_env[variable] = nowhere
        self.extra_env["no_proxy"] = self.extra_env["NO_PROXY"] = "127.0.0.1,localhost,::1"

    def end_faults(self) -> list[str]:
        """What was wrong with the ends of the runs (closed first, Lumora.close)."""
        faults = []
        for run in self.runs:
            try:
                run.close()
            except Exception as failure:  # noqa: BLE001 - every run is closed, each fault told
                faults.append(f"{run.name} could not be closed: {failure!r}")
            faults.extend(run.end_faults)
        return faults

    def report(self) -> str:
        """The runs' stderr and the end of the program's log, for a failing journey."""
        parts = []
        for run in self.runs:
            code = run.process.poll()
            parts.append(f"--- {run.name}: lumora {' '.join(run.arguments)} (exit {code}) stderr ---\n"
                         f"{run.stderr()[-6000:]}")
        for log in sorted(self.profile.logs.glob("*.log")) if self.profile.logs.exists() else []:
            parts.append(f"--- {log.name} (end) ---\n{log.read_text(errors='replace')[-6000:]}")
        return "\n".join(parts)

    def close(self, keep: bool = False) -> None:
        try:
            for run in reversed(self.runs):
                try:
                    run.close()
                except Exception:  # noqa: BLE001 - the others and the desktop are ended all the same
                    _end_group(run.process)
        finally:
            if self.desktop is not None:
                self.desktop.close()
        shutil.rmtree(self.sockets, ignore_errors=True)
        if self.copies is not None:
            shutil.rmtree(self.copies, ignore_errors=True)
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)
