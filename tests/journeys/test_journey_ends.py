# SPDX-License-Identifier: GPL-3.0-or-later
"""The harness itself: a run that ends badly fails its journey, one that ends in order does not.
A small stand-in takes the program's place: it ends, at the SIGTERM the session's end sends, as
each case says."""

from __future__ import annotations

import signal
import sys
import textwrap
from pathlib import Path

import pytest

import harness

STAND_IN = textwrap.dedent("""\
    import os, signal, subprocess, sys, time
    how = sys.argv[1]
    if how == "child lingers":
        # A process it started that does not end with it.
        child = subprocess.Popen([sys.executable, "-c", "import signal, time\\n"
                                  "signal.signal(signal.SIGTERM, signal.SIG_IGN)\\nprint(flush=True)\\n"
                                  "time.sleep(600)"], stdout=subprocess.PIPE)
        child.stdout.readline()
    def end(number, frame):
        if how == "aborts":
            os.abort()
        if how == "reports":
            sys.stderr.write("==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1\\n")
        if how == "child crashed":
            sys.stderr.write("lumora: The sub-process /x (2) ended by signal 11 (Segmentation fault).\\n")
        if how == "fails":
            sys.exit(3)
        sys.exit(0)
    signal.signal(signal.SIGTERM, end)
    open(sys.argv[2], "w").close()
    while True:
        time.sleep(1)
""")


@pytest.fixture
def stand_in(tmp_path) -> Path:
    script = tmp_path / "stand-in.py"
    script.write_text(STAND_IN)
    program = tmp_path / "lumora"
    program.write_text(f"#!/bin/sh\nexec {sys.executable} {script} \"$@\"\n")
    program.chmod(0o755)
    return program


@pytest.mark.parametrize("how, expected, fault", [
    ("ends in order", None, ""),
    ("aborts", None, "ended with signal SIGABRT"),
    ("reports", None, "AddressSanitizer"),
    ("child crashed", None, "ended by signal 11"),
    ("child lingers", None, "left processes running"),
    ("fails", None, "ended with code 3"),
    ("fails", "failure", ""),
    ("aborts", "killed", ""),
])
def test_a_run_that_ends_badly_fails_its_journey(tmp_path, pictures, stand_in, monkeypatch, how, expected, fault):
    monkeypatch.setattr(harness, "GROUP_END_TIMEOUT", 3.0)
    session = harness.Session("journey-ends", pictures, program=stand_in)
    try:
        ready = tmp_path / "ready"
        run = session.start(how, str(ready), automation=False)
        harness.wait_until(lambda: ready.exists(), harness.START_TIMEOUT, "the stand-in to start")
        if expected == "failure":
            run.expect_failure()
        elif expected == "killed":
            assert run.kill() == -signal.SIGKILL
        faults = session.end_faults()
    finally:
        session.close()
    if fault:
        assert len(faults) == 1 and fault in faults[0], faults
    else:
        assert faults == []
