# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop's notification server, on a session bus of its own that every user may join (a
journey runs as root, its program may run as a normal user). BUS_CONFIG is such a bus's
configuration (the harness's own system bus uses it too)."""

import ctypes
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

from ._process import WAIT, StandInProgram, program

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{type}</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def _end_with_the_harness():
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Notifications(StandInProgram):
    """`lumora_world_notifications` on a private session bus (`bus`, its address), which
    configure() gives the program as DBUS_SESSION_BUS_ADDRESS. requests() are the Notify calls
    (`read`: id, replaces_id, app_name, summary, body, hints; the "value" hint is a progress bar)
    and the CloseNotification calls (`read`: id)."""

    def __init__(self):
        super().__init__([program("lumora_world_notifications")])
        self.bus = None
        self._folder = None
        self._daemon = None

    def start(self):
        self._folder = Path(tempfile.mkdtemp(prefix="lumora-world-bus-"))
        self._folder.chmod(0o755)
        config = self._folder / "bus.conf"
        config.write_text(BUS_CONFIG.format(type="session", socket=self._folder / "bus"))
        self._daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                                         "--print-address=1"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                        preexec_fn=_end_with_the_harness)
        line = self._daemon.stdout.readline().decode().strip()
        if not line:
            self.stop()
            raise RuntimeError("the private session bus did not start")
        self.bus = line
        (self._folder / "bus").chmod(0o777)
        self._env = {"DBUS_SESSION_BUS_ADDRESS": self.bus}
        return super().start()

    def stop(self):
        if self._process is not None:
            super().stop()
        if self._daemon is not None:
            self._daemon.terminate()
            try:
                self._daemon.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self._daemon.kill()
            self._daemon = None
        if self._folder is not None:
            shutil.rmtree(self._folder, ignore_errors=True)
            self._folder = None

    def configure(self, profile):
        return {"DBUS_SESSION_BUS_ADDRESS": self.bus}

    def shown(self):
        """The Notify calls so far."""
        return [r.read for r in self.requests() if r.method == "Notify"]
