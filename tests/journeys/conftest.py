# SPDX-License-Identifier: GPL-3.0-or-later
"""Fixtures of the journeys.

- `session`: a journey's own desktop and private profile (see harness.Session); `session.start()`
  starts lumora in it. Every process is ended when the journey ends; a failing journey's stderr
  and log are printed and kept beside its pictures.
- `lumora`: the program started as a person starts it (no arguments), its main window shown.
- `pictures`: the folder of the journey's pictures (LUMORA_JOURNEY_PICTURES, else
  <build>/journeys-pictures/<journey>).

Journeys run side by side (scripts/journeys.sh): each has its own display, bus, home and ports.
A journey that changes something they share (the build tree, the machine) is marked `alone`, and
LUMORA_JOURNEY_GROUP picks a run's journeys: "together" (the others) or "alone" (those). Journeys
marked `long` are handed out first, one to each worker, so that none starts last and keeps the
others waiting.
"""

from __future__ import annotations

import os
import re
from pathlib import Path

import pytest

import harness

# The world's stand-ins find their programs in the same build as the harness.
os.environ["LUMORA_BUILD"] = str(harness.build_folder())


def pytest_configure(config):
    config.addinivalue_line("markers", "alone: changes what other journeys share; runs with no other journey")
    config.addinivalue_line("markers", "long: takes far longer than most journeys; starts first")


def pytest_collection_modifyitems(config, items):
    group = os.environ.get("LUMORA_JOURNEY_GROUP", "")
    if group in ("together", "alone"):
        wanted = group == "alone"
        kept = [item for item in items if (item.get_closest_marker("alone") is not None) == wanted]
        dropped = [item for item in items if (item.get_closest_marker("alone") is not None) != wanted]
        if dropped:
            config.hook.pytest_deselected(items=dropped)
        items[:] = kept
    items[:] = long_journeys_first(items, int(os.environ.get("PYTEST_XDIST_WORKER_COUNT", "1")))


def long_journeys_first(items, workers):
    """The journeys in the order they are handed out: the long ones first, the rest in their order.
    pytest-xdist's load scheduling gives each worker a first run of consecutive journeys, a quarter
    of its share; each such run begins with a long journey while there are some, so that no worker
    gets them all one after another."""
    long = [item for item in items if item.get_closest_marker("long") is not None]
    rest = [item for item in items if item.get_closest_marker("long") is None]
    if workers <= 1 or not long:
        return long + rest
    run = max(len(items) // workers // 4, 2)
    order = []
    for _ in range(workers):
        first = [long.pop(0)] if long else []
        take = run - len(first)
        order += first + rest[:take]
        del rest[:take]
    return order + long + rest


@pytest.hookimpl(hookwrapper=True, tryfirst=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)


def _journey_name(request) -> str:
    return re.sub(r"[^A-Za-z0-9_.-]+", "-", request.node.name).strip("-")


@pytest.fixture
def pictures(request) -> Path:
    root = Path(os.environ.get("LUMORA_JOURNEY_PICTURES", harness.build_folder() / "journeys-pictures"))
    folder = root / _journey_name(request)
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("*"):
        if old.is_file():
            old.unlink()
    return folder


@pytest.fixture
def session(request, pictures):
    journey = harness.Session(_journey_name(request), pictures)
    try:
        yield journey
    finally:
        # Whatever the teardown below meets, the desktop and every run end.
        try:
            _end_journey(request, journey, pictures)
        finally:
            journey.close(keep=True)


def _end_journey(request, journey, pictures):
    failed = any(getattr(request.node, f"report_{when}", None) is not None
                 and getattr(request.node, f"report_{when}").failed for when in ("setup", "call"))
    if failed:
        report = journey.report()
        (pictures / "failure.txt").write_text(report)
        print(f"\n===== {request.node.name}: the program's output and log =====\n{report}")
        # A last look at whatever is shown, and at the notices that came and went.
        for run in journey.runs:
            if run.running() and run.channel is not None:
                try:
                    trail = run.call("trail")["trail"]
                except (harness.JourneyError, OSError, ValueError, KeyError):
                    trail = []
                if trail:
                    lines = "\n".join(_trail_line(entry) for entry in trail)
                    print(f"--- {run.name}: the notices and dialogs shown ---\n{lines}")
                    with open(pictures / "failure.txt", "a") as kept:
                        kept.write(f"\n--- {run.name}: the notices and dialogs shown ---\n{lines}\n")
                try:
                    shown = [window for window in run.windows() if window["visible"]]
                except (harness.JourneyError, OSError, ValueError, KeyError):
                    continue
                for window in shown:
                    try:
                        run.picture(window, f"failure-{run.name}-window{window['id']}")
                    except (harness.JourneyError, OSError, ValueError, KeyError):
                        pass
    # Every run ends in order, and the sanitizer build reports faults on stderr, where a passing
    # journey would hide them.
    faults = journey.end_faults()
    told = "" if failed or not faults else journey.report()
    journey.close(keep=failed)
    if failed:
        if faults:
            print("the runs also ended badly:\n" + "\n".join(faults))
        print(f"(the journey's home and output stay in {journey.root})")
    if told:
        pytest.fail("the program ended badly:\n" + "\n".join(faults) + "\n" + told)


def _trail_line(entry):
    """One line of what the program showed: when, what kind, and its words."""
    said = {"notice": f"[{entry.get('severity')}] {entry.get('title', '')}  {entry.get('message', '')}",
            "dialog": f"{entry.get('title', '')}  {entry.get('message', '')[:200]}",
            "answer": f"{entry.get('title', '')} -> {entry.get('result')}"}.get(entry.get("kind"), str(entry))
    return f"{entry.get('at', 0) / 1000:8.1f} s  {entry.get('kind', '?'):7} {said}"


@pytest.fixture
def lumora(session):
    run = session.start()
    run.main_window()
    return run
