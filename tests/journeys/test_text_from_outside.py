# SPDX-License-Identifier: GPL-3.0-or-later
"""What the game service relays from others is shown as text on the host's own pages: markup
planted in an article and a banner of the Home page, a notice, the account's nickname, an update's
notes and the service's own message of a refused request reads as its characters, and nothing is
asked of the address the markup names."""

import world
from harness import wait_until
from shell import ask_for_an_sms_code, open_page, open_sign_in, shown_as_text, sign_in_by_phone, started, steady
from world.markup import PLANTED, RecordingServer


def planted(server, place):
    """The planted texts of one place, each naming a path of its own on the recording server."""
    return [text.format(url=f"{server.url}/{place}") for text in PLANTED]


def nothing_fetched(run, server):
    """Ends the run (every text it showed was laid out and drawn long before) and checks that the
    markup fetched nothing."""
    assert run.terminate() == 0, run.stderr()
    assert not server.requests, f"the markup fetched {server.requests}"


def test_home_shows_the_articles_and_banners_of_the_service_as_text(session):
    with RecordingServer() as server:
        title, introduction, author = planted(server, "article")
        banner = planted(server, "banner")[0]
        scenario = world.service.default_scenario()
        scenario["articles"][0].update({"Title": title, "Introduction": introduction, "AuthorName": author})
        scenario["advertisements"] = [{"Id": "c0000000-0000-4000-8000-000000000001", "Name": banner, "Type": 16,
                                       "Order": 1}]
        with world.GameService(scenario) as service:
            session.use(service=service)
            run = session.start()
            window = started(run)
            run.click(run.item(window, objectName="tab:Zentra Dadodev-Welcome"))
            open_page(run, window, page="HomePage")
            shown_as_text(run, window, title, "the article's title")
            shown_as_text(run, window, introduction, "the article's text")
            shown_as_text(run, window, author, "the article's author")
            shown_as_text(run, window, banner, "the banner's name")
            run.picture(window, "home-markup")
            nothing_fetched(run, server)


def test_a_notice_of_the_service_is_shown_as_text(session):
    with RecordingServer() as server:
        title, content, _ = planted(server, "notice")
        scenario = world.service.default_scenario()
        scenario["notices"] = [{"Title": title, "Content": content, "MessageLink": f"{server.url}/notice.html",
                                "PushTime": "2026-12-22T09:00:00+00:00"}]
        with world.GameService(scenario) as service:
            session.use(service=service)
            session.settings("GeneralSettings", MessagePopupNotification=False)
            run = session.start()
            window = started(run)
            wait_until(lambda: [r for r in service.requests() if r.route == "/basic/officialmessage/message"],
                       what="the program to fetch the notices")
            run.click(run.item(window, objectName="noticesButton"))
            shown_as_text(run, window, title, "the notice's title")
            shown_as_text(run, window, content, "the notice's text")
            run.picture(window, "notice-markup")
            nothing_fetched(run, server)


def test_the_accounts_nickname_is_shown_as_text(session):
    with RecordingServer() as server:
        nickname = "".join(planted(server, "nickname"))
        scenario = world.service.default_scenario()
        scenario["user"]["NickName"] = nickname
        scenario["login"]["User"]["NickName"] = nickname
        with world.GameService(scenario) as service:
            session.use(service=service)
            run = session.start()
            window = started(run)
            sign_in_by_phone(run, window, service)
            run.click(run.item(window, objectName="accountButton"))
            shown_as_text(run, window, nickname, "the nickname in the account menu")
            run.picture(window, "nickname-markup")
            nothing_fetched(run, server)


def test_an_updates_notes_are_shown_as_text(session):
    with RecordingServer() as server:
        notes = "\n".join(planted(server, "notes"))
        scenario = world.service.default_scenario()
        scenario["update"] = {"Id": "b0000000-0000-4000-8000-000000000099", "Version": "99.0.0.0",
                              "ReleaseNote": notes, "DisableAutomateUpdate": True, "Downloads": []}
        with world.GameService(scenario) as service:
            session.use(service=service)
            session.settings("GeneralSettings", AutoCheckAppUpdate=True)
            run = session.start()
            window = started(run)
            run.item(window, text="Zentra Dadodev v99.0.0.0 version update", what="the new-version window", timeout=60)
            steady(run, "the new-version window", window=window, objectName="taskDialog")
            for line in notes.splitlines():
                shown_as_text(run, window, line, "a line of the update's notes")
            run.picture(window, "update-notes-markup")
            nothing_fetched(run, server)


def test_the_services_message_of_a_refused_request_is_shown_as_text(session):
    with RecordingServer() as server:
        message = "".join(planted(server, "refusal"))
        scenario = world.service.default_scenario()
        scenario["failures"] = {"/identity/vcodes/sms": {"code": 400, "message": message}}
        with world.GameService(scenario) as service:
            session.use(service=service)
            run = session.start()
            window = started(run)
            open_sign_in(run, window)
            ask_for_an_sms_code(run)
            toast = shown_as_text(run, None, message, "the service's message in the toast")[0]
            run.picture(next(w for w in run.windows() if w["id"] == toast["window"]), "refusal-markup")
            nothing_fetched(run, server)
