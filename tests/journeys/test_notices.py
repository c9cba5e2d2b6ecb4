# SPDX-License-Identifier: GPL-3.0-or-later
"""The bell in the title bar opens the notices; a notice counts as read only once it is shown."""

import world
from harness import wait_until
from shell import started

NEVER = "0001-01-01T00:00:00+00:00"

NOTICES = [
    {"Title": "Scheduled maintenance on 30 December", "Content": "The sign-in is unavailable from 02:00 to 04:00.",
     "MessageLink": "http://127.0.0.1:9/notice/1", "PushTime": "2026-12-22T09:00:00+00:00"},
    {"Title": "Welcome to Lumora", "Content": "Thanks for trying the toolbox.",
     "MessageLink": "http://127.0.0.1:9/notice/2", "PushTime": "2026-12-03T09:00:00+00:00"},
]


def last_look(session):
    return session.read_settings("GeneralSettings").get("GeneralSettings", {}).get("LastLookNoticeDateTime", NEVER)


def test_the_bell_opens_the_notices_and_only_shown_notices_count_as_read(session):
    scenario = world.service.default_scenario()
    scenario["notices"] = NOTICES
    with world.GameService(scenario) as service:
        session.use(service=service)
        session.settings("GeneralSettings", MessagePopupNotification=False)
        run = session.start()
        window = started(run)
        wait_until(lambda: [r for r in service.requests() if r.route == "/basic/officialmessage/message"],
                   what="the program to fetch the notices")
        # Unread notices: the bell has its badge, and nothing counts as read yet.
        run.item(window, objectName="noticesBadge", what="the unread badge on the bell")
        assert last_look(session) == NEVER
        assert not run.find(window, text=NOTICES[0]["Title"])

        run.click(run.item(window, objectName="noticesButton"))
        for notice in NOTICES:
            run.item(window, text=notice["Title"], what=f"the notice {notice['Title']!r} in the flyout")
        assert not run.find(window, objectName="emptyText")
        assert run.find(window, objectName="unreadDot"), "the flyout marks no notice unread on the first look"
        run.picture(window, "notices-flyout")

        # Shown: read. The badge goes and the last look is stored.
        run.gone(window, objectName="noticesBadge", what="the badge to go once the notices are shown")
        wait_until(lambda: last_look(session) != NEVER, what="the last look to be stored")
