# SPDX-License-Identifier: GPL-3.0-or-later
"""A 60 MB answer from the game service costs the program a few times its size at the most: the
notices answered in JSON with twenty million empty objects in a member nobody reads, beside the
one notice the bell shows."""

import json

import world
from harness import wait_until
from shell import started

NOTICES = "/basic/officialmessage/message"
NOTICE = {"Title": "The notice beside the bulk", "Content": "Read, shown, counted.",
          "PushTime": "2026-12-22T09:00:00+00:00"}
# The first run's notice: older, so that the second run's is unread again.
EARLIER = {"Title": "An earlier notice", "Content": "Alone.", "PushTime": "2026-12-01T09:00:00+00:00"}
EMPTY_OBJECTS = 20_000_000


def _peak_kib(run):
    with open(f"/proc/{run.pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


def _answer(path, bulk):
    """The notices page as the service writes it in JSON, with `bulk` empty objects in a member the
    client has no field for."""
    page = {"DataSource": [NOTICE], "Current": 1, "PageSize": 10, "Total": 1}
    head = json.dumps({"\U0001F984": 200, "\U0001F434": None, "\U0001F993": page}, ensure_ascii=False)[:-1]
    with open(path, "w", encoding="utf-8") as out:
        out.write(head + ',"Attachments":[')
        piece = "{}," * 100_000
        for _ in range(bulk // 100_000):
            out.write(piece)
        out.write("{}]}")
    return path.stat().st_size


def _peak_after_the_notices(session, scenario, notice):
    """The program's peak memory once it has read the notices and shows `notice` on the bell."""
    with world.GameService(scenario) as service:
        session.use(service=service)
        # Nothing looked at yet, so that each run's notice counts as unread.
        session.settings("GeneralSettings", MessagePopupNotification=False,
                         LastLookNoticeDateTime="0001-01-01T00:00:00+00:00")
        run = session.start()
        window = started(run)
        wait_until(lambda: [r for r in service.requests() if r.route == NOTICES], what="the notices to be asked for")
        run.item(window, objectName="noticesBadge", what="the unread badge on the bell", timeout=120)
        run.click(run.item(window, objectName="noticesButton"))
        run.item(window, text=notice["Title"], what="the notice in the flyout")
        peak = _peak_kib(run)
        run.picture(window, "notices-beside-the-bulk")
        assert run.terminate() == 0, run.stderr()
    return peak


def test_a_60_mb_answer_costs_a_few_times_its_size(session, tmp_path):
    small = world.service.default_scenario()
    small["notices"] = [EARLIER]
    before = _peak_after_the_notices(session, small, EARLIER)

    answer = tmp_path / "notices.json"
    size = _answer(answer, EMPTY_OBJECTS)
    assert size > 60_000_000
    large = world.service.default_scenario()
    large["files"] = {NOTICES: str(answer)}
    large["types"] = {NOTICES: "application/json"}
    after = _peak_after_the_notices(session, large, NOTICE)
    grown = (after - before) * 1024
    assert grown < 5 * size, f"the peak grew by {grown / 2**20:.0f} MiB for an answer of {size / 2**20:.0f} MiB"
