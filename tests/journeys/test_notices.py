# SPDX-License-Identifier: GPL-3.0-or-later
"""The bell in the title bar opens the notices; a notice counts as read only once it is shown."""

from harness import wait_until
from shell import started
from standins import NoticeService

NEVER = "0001-01-01T00:00:00+00:00"

NOTICES = [
    {"title": "Scheduled maintenance on 30 December", "content": "The sign-in is unavailable from 02:00 to 04:00.",
     "link": "http://127.0.0.1:9/notice/1", "pushTime": "2026-12-22T09:00:00+00:00"},
    {"title": "Welcome to Lumora", "content": "Thanks for trying the toolbox.",
     "link": "http://127.0.0.1:9/notice/2", "pushTime": "2026-12-03T09:00:00+00:00"},
]


def last_look(session):
    return session.read_settings("GeneralSettings").get("GeneralSettings", {}).get("LastLookNoticeDateTime", NEVER)


def test_the_bell_opens_the_notices_and_only_shown_notices_count_as_read(session):
    with NoticeService(NOTICES) as service:
        session.settings("WebServiceSettings", ApiBaseUrl=service.url)
        session.settings("GeneralSettings", MessagePopupNotification=False)
        run = session.start()
        window = started(run)
        wait_until(lambda: [r for r in service.requests() if r["path"].startswith("/basic/officialmessage/message")],
                   what="the program to fetch the notices")
        # Unread notices: the bell has its badge, and nothing counts as read yet.
        run.item(window, objectName="noticesBadge", what="the unread badge on the bell")
        assert last_look(session) == NEVER
        assert not run.find(window, text=NOTICES[0]["title"])

        run.click(run.item(window, objectName="noticesButton"))
        for notice in NOTICES:
            run.item(window, text=notice["title"], what=f"the notice {notice['title']!r} in the flyout")
        assert not run.find(window, objectName="emptyText")
        assert run.find(window, objectName="unreadDot"), "the flyout marks no notice unread on the first look"
        run.picture(window, "notices-flyout")

        # Shown: read. The badge goes and the last look is stored.
        run.gone(window, objectName="noticesBadge", what="the badge to go once the notices are shown")
        wait_until(lambda: last_look(session) != NEVER, what="the last look to be stored")
