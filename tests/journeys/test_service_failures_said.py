# SPDX-License-Identifier: GPL-3.0-or-later
"""What a person reads, in English and in Chinese, when the game service answers in a way the
program cannot use: an answer marked gzip that is not gzip, an encrypted answer to a plain
request, a redirect to file:///etc/passwd, to lmr://args/shutdown or to the very address asked.
Each is said once in the person's words from the text tables (the library's own words stay in the
log) and asked once, while a transfer that breaks off is still asked again. A value too long to
use is named in words ("the list of sites"), its field only in the log. One check for updates
says "Checking for updates…" once, however often the person asks while it runs. The settings page
shows each storage figure as soon as its folder is measured, a large folder holding back none."""

import re

import pytest

import world
from harness import wait_until
from shell import RESPONSE_TEXT_TABLE, click_tab, notices, started, text_in
from test_settings import scroll_page_to

LANGUAGES = ["en", "zh-Hans"]
NOTICES = "/basic/officialmessage/message"


def said(language, key):
    """A text of the service's response table in the language."""
    return text_in(language, key, RESPONSE_TEXT_TABLE)


def start_in(session, language, service):
    session.use(service=service)
    if language != "en":
        session.settings("UISettings", Language=language)
    # No check of its own at the start: each check of a journey is one a person asks for.
    session.settings("GeneralSettings", AutoCheckAppUpdate=False, MessagePopupNotification=False)
    run = session.start()
    return run, started(run)


class UpdateChecks:
    """The About page's "Check for updates", as a person clicks it: each check's own messages and
    the requests it made."""

    def __init__(self, run, window, service, language):
        self.run, self.window, self.service, self.language = run, window, service, language
        click_tab(run, window, text_in(language, "About"))
        self.checking = text_in(language, "About_CheckingUpdate")
        # A first check that finds nothing new, for the address the checks ask.
        _, said_now = self.check()
        assert said_now == [text_in(language, "IsExistUpdateFalse")], said_now
        self.route = next(r.route for r in service.requests() if r.route.startswith("/basic/versions/"))

    def check(self, expect=None):
        """Clicks the link and waits until the check has said what it found (`expect`, else
        anything besides "Checking for updates…"); the check's requests to the update route and
        its messages besides that one. The window shows a message that reads like a standing one
        only once: each check waits for the earlier ones to go."""
        self.run.gone(self.window, objectName="snackbar:", prefix=True, what="the earlier messages to go")
        seen = max((number for number, _ in notices(self.run, self.window)), default=-1)
        asked = len(self.service.requests())
        self.run.click_text(text_in(self.language, "CheckUpdate"), self.window)

        def answered():
            new = [text for number, text in notices(self.run, self.window) if number > seen]
            results = [text for text in new if text != self.checking]
            if expect is not None:
                return results if expect in results else None
            return results or None

        results = wait_until(answered, what=f"the check to say {expect or 'what it found'}")
        requests = [r for r in self.service.requests()[asked:] if r.route.startswith("/basic/versions/")]
        return requests, results

    def hostile(self, **change):
        scenario = world.service.default_scenario()
        for name, answer in change.items():
            scenario[name] = {self.route: answer}
        self.service.load(scenario)


def program_log(session):
    return "".join(path.read_text(errors="replace") for path in session.profile.logs.rglob("*.log"))


@pytest.mark.parametrize("language", LANGUAGES)
def test_answers_the_program_cannot_use_are_said_in_the_persons_words(session, language):
    with world.GameService() as service:
        run, window = start_in(session, language, service)
        checks = UpdateChecks(run, window, service, language)
        cases = [
            ({"hostile": "not-gzip"}, said(language, "AnswerUnreadable")),
            ({"redirects": "file:///etc/passwd"}, said(language, "RedirectNotWeb_").replace("{0}", "file:")),
            ({"hostile": "encrypted-to-plain"}, said(language, "AnswerUnreadable")),
        ]
        for change, expected in cases:
            checks.hostile(**change)
            _, results = checks.check(expected)
            assert results == [expected], (change, results)
        run.picture(window, "failures-in-words")
        # Not a word of curl's, of the decoder's or of the program's own inside.
        for _, text in notices(run, window):
            for word in ("1006", "Client Error", "客户端错误", "Content", "gzip", "aes", "Parameter", "passwd",
                         "Unrecognized", "null"):
                assert word not in text, text
        # The detail is in the log.
        log = program_log(session)
        assert "incorrect header check" in log or "Content or Transfer-Encoding" in log
        assert "'aes'" in log
        assert "file:///etc/passwd" in log
        assert run.terminate() == 0


@pytest.mark.parametrize("language", LANGUAGES)
def test_a_refusal_that_cannot_change_is_asked_once(session, language):
    scenario = world.service.default_scenario()
    # The notices of the start ask again what breaks off on the way: 1, 10 retries, 1 resend.
    scenario["hostile"] = {NOTICES: "broken"}
    with world.GameService(scenario) as service:
        run, window = start_in(session, language, service)
        broken = said(language, "ServiceConnectionBroken")
        wait_until(lambda: [text for _, text in notices(run, window) if text == broken],
                   what="the word that the notices broke off")
        assert len([r for r in service.requests() if r.route == NOTICES]) == 12

        checks = UpdateChecks(run, window, service, language)
        cases = [
            ({"redirects": "file:///etc/passwd"}, said(language, "RedirectNotWeb_").replace("{0}", "file:")),
            ({"redirects": "lmr://args/shutdown"}, said(language, "RedirectNotWeb_").replace("{0}", "lmr:")),
            ({"hostile": "not-gzip"}, said(language, "AnswerUnreadable")),
            ({"hostile": "redirect-to-self"}, said(language, "RedirectLoop")),
        ]
        for change, expected in cases:
            checks.hostile(**change)
            requests, results = checks.check(expected)
            assert results == [expected], (change, results)
            assert len(requests) == 1, (change, [r.path for r in requests][:3], len(requests))
        run.picture(window, "refusals-asked-once")
        # lmr://args/shutdown was not followed: the program is still there to be ended.
        assert run.terminate() == 0


def over_long_update(length):
    """An update whose package address is longer than any real one."""
    return {"Id": "4c0b6b8e-2f57-4d0e-9a46-0d3c2a6e7f46", "Version": "9.0.0.0", "ReleaseNote": "Faster",
            "Platform": 8, "SupportedAbis": 0x80, "DisableAutomateUpdate": False,
            "Downloads": [{"DownloadType": 257, "SHA256": "0" * 64, "Length": 1,
                           "DownloadUrl": "https://updates.world.test/" + "a" * length, "DownloadChannelType": 1,
                           "SHA384": None}]}


@pytest.mark.parametrize("language", LANGUAGES)
def test_an_over_long_value_is_named_in_words(session, language):
    scenario = dict(world.service.default_scenario(),
                    **world.origin_catalogue("0b5d5f4e-7a7e-4e43-9d55-2b1f5c6d7e80", 443))
    scenario["projectgroups"][0]["Items"][0]["MatchDomainNames"] = "a" * (64 * 1024 + 1)
    with world.GameService(scenario) as service:
        run, window = start_in(session, language, service)
        refused = said(language, "AnswerValueTooLong_")
        sites = refused.replace("{0}", said(language, "AnswerValue_Sites"))
        click_tab(run, window, text_in(language, "CommunityFix"))
        wait_until(lambda: [text for _, text in notices(run, window) if text == sites],
                   what="the word that the list of sites was refused")

        checks = UpdateChecks(run, window, service, language)
        scenario["update"] = over_long_update(64 * 1024)
        service.load(scenario)
        address = refused.replace("{0}", said(language, "AnswerValue_UpdateAddress"))
        _, results = checks.check(address)
        assert results == [address], results
        run.picture(window, "over-long-values-in-words")
        for _, text in notices(run, window):
            assert "MatchDomainNames" not in text and "DownloadUrl" not in text, text
        # The record's field is named in the log.
        log = program_log(session)
        assert "MatchDomainNames" in log and "DownloadUrl" in log
        assert run.terminate() == 0


@pytest.mark.parametrize("language", LANGUAGES)
def test_one_check_for_updates_says_checking_once(session, language):
    with world.GameService() as service:
        run, window = start_in(session, language, service)
        checks = UpdateChecks(run, window, service, language)
        checking, latest = checks.checking, text_in(language, "IsExistUpdateFalse")
        # The service is slow to answer this check: the person asks again once the first word
        # has gone.
        scenario = world.service.default_scenario()
        scenario["slow"] = {checks.route: 10000}
        service.load(scenario)
        run.gone(window, objectName="snackbar:", prefix=True, what="the earlier messages to go")
        seen = max((number for number, _ in notices(run, window)), default=-1)
        asked = len(service.requests())
        shown = {}

        def said_now():
            shown.update((number, text) for number, text in notices(run, window) if number > seen)
            return list(shown.values())

        run.click_text(text_in(language, "CheckUpdate"), window)
        wait_until(lambda: checking in said_now(), what="the word that the program checks")
        wait_until(lambda: said_now() is not None and not [t for _, t in notices(run, window) if t == checking],
                   what="the word to go while the service has not answered")
        run.click_text(text_in(language, "CheckUpdate"), window)
        wait_until(lambda: latest in said_now(), what="the check to say that this is the latest version")
        run.picture(window, "checking-once")
        assert said_now().count(checking) == 1, said_now()
        assert said_now().count(latest) == 1, said_now()
        assert len([r for r in service.requests()[asked:] if r.route == checks.route]) == 1
        assert run.terminate() == 0


STORAGE_FOLDERS = ("App", "AppData", "Cache", "Logs")
# A figure as the page shows it: "0.00 B", "1.50 GB".
SIZE = re.compile(r"^\d+\.\d\d [KMGTPE]?B$")


@pytest.mark.parametrize("language", LANGUAGES)
def test_each_storage_figure_shows_when_its_folder_is_measured(session, language):
    # The data folder holds many files (a large one takes a while to measure); the others are small.
    many = session.profile.app_data / "many"
    for group in range(300):
        folder = many / f"{group:03}"
        folder.mkdir(parents=True)
        for number in range(1000):
            (folder / f"{number:04}").touch()
    if language != "en":
        session.settings("UISettings", Language=language)
    run = session.start()
    window = started(run)
    click_tab(run, window, text_in(language, "Settings"))
    calculating = text_in(language, "Settings_General_Calcing")
    seen = []

    def figures():
        # The figures as the page draws them, the card scrolled into sight or not.
        found = {item["objectName"].split(":", 1)[1]: item["text"]
                 for item in run.find(window, objectName="storageSize:", prefix=True, hidden=True)}
        return [found.get(name) for name in STORAGE_FOLDERS]

    def measured():
        seen.append(figures())
        return all(figure and SIZE.match(figure) for figure in seen[-1])

    wait_until(measured, what="the four storage figures")
    # While the data folder was still being measured, another figure was already shown; until
    # then the data folder's said that it was being calculated.
    waiting = [state for state in seen if not SIZE.match(state[1] or "")]
    assert any(SIZE.match(figure or "") for state in waiting for figure in state[:1] + state[2:]), seen[:5]
    assert all(state[1] == calculating for state in waiting), waiting[:3]
    scroll_page_to(run, window, "the storage figures", objectName="storageSize:Logs")
    shown = [item["text"] for item in run.find(window, objectName="storageSize:", prefix=True)]
    assert len(shown) == 4 and all(SIZE.match(text) for text in shown), shown
    run.picture(window, "storage-figures")
    assert run.terminate() == 0
