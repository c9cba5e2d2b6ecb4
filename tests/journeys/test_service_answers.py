# SPDX-License-Identifier: GPL-3.0-or-later
"""What a person sees when the game service answers badly: a compressed notices answer that
would unpack to hundreds of megabytes, an answer that declares a gigabyte, a session the
service no longer takes, and a sign-out while there is no network at all."""

import shutil
import subprocess

import pytest

import world
from harness import wait_until
from shell import RESPONSE_TEXT_TABLE, chinese, click_tab, sign_in_by_phone, started, steady

NOTICES = "/basic/officialmessage/message"


def snackbars(run, window, part):
    return [item for item in run.find(window, objectName="snackbarMessage") if part in item.get("text", "")]


def test_an_oversized_compressed_notices_answer_leaves_the_window_usable_with_one_error(session):
    scenario = world.service.default_scenario()
    scenario["bombs"] = {NOTICES: {"unpacks_to": 300 * 1024 * 1024}}
    with world.GameService(scenario) as service:
        session.use(service=service)
        session.settings("GeneralSettings", MessagePopupNotification=False)
        run = session.start()
        window = started(run)
        wait_until(lambda: snackbars(run, window, "256 MiB"), what="the error about the notices answer")
        # The window answers: the bell opens the flyout, which has nothing to show.
        run.click(run.item(window, objectName="noticesButton"))
        run.item(window, objectName="emptyText", what="the empty notices flyout")
        run.picture(window, "notices-refused")
        assert len(snackbars(run, window, "256 MiB")) == 1
        assert len([r for r in service.requests() if r.route == NOTICES]) == 1


def test_an_answer_declaring_a_gigabyte_is_refused_from_its_head_once_in_chinese(session):
    # The update check retries what the network breaks; an answer that declares more than the
    # program keeps is the service's answer, refused before a byte of it is read.
    scenario = world.service.default_scenario()
    scenario["oversize"] = {"/basic/versions/": 1 << 30}
    with world.GameService(scenario) as service:
        session.use(service=service)
        session.settings("UISettings", Language="zh-Hans")
        run = session.start()
        window = started(run)
        click_tab(run, window, chinese("About"))
        run.click_text(chinese("CheckUpdate"), window)
        refused = chinese("ResponseTooLarge_", RESPONSE_TEXT_TABLE).replace("{0}", "64")
        wait_until(lambda: snackbars(run, window, refused), what="the refusal of the answer")
        run.picture(window, "oversize-answer-refused")
        errors = [item.get("text") for item in run.find(window, objectName="snackbarMessage")
                  if item.get("text") != chinese("About_CheckingUpdate")]
        assert errors == [refused], errors
        assert len([r for r in service.requests() if r.route.startswith("/basic/versions/")]) == 1
        assert run.terminate() == 0


def test_a_sign_out_by_the_service_at_start_shows_one_message(session):
    scenario = world.service.default_scenario()
    with world.GameService(scenario) as service:
        session.use(service=service)
        run = session.start()
        sign_in_by_phone(run, started(run), service)
        assert run.terminate() == 0

        # The service no longer takes the session: the profile refresh at the next start is
        # refused, and so is the token refresh.
        scenario["failures"] = {"/identity/v1/manage/refreshuserinfo": {"status": 401},
                                "/identity/account/refreshtoken": {"status": 401}}
        service.load(scenario)
        before = len(service.requests())
        run = session.start()
        window = started(run)
        wait_until(lambda: [r for r in service.requests()[before:] if r.route == "/identity/account/refreshtoken"],
                   what="the start-up profile refresh and its token refresh")
        message = run.item(window, objectName="snackbarMessage", what="the message of the refused session")
        run.click(run.item(window, objectName="accountButton"))
        run.item(window, objectName="accountEntry:signIn", what="the signed-out account menu")
        run.picture(window, "signed-out-by-the-service")
        asked = [r.route for r in service.requests()[before:]]
        assert asked.count("/identity/v1/manage/refreshuserinfo") == 1, asked
        assert asked.count("/identity/account/refreshtoken") == 1, asked
        texts = [item.get("text") for item in run.find(window, objectName="snackbarMessage")]
        assert texts == [message.get("text")], (texts, asked[:3])


def offline_messages(run, window):
    return [item for item in run.find(window, objectName="snackbarMessage")
            if "Network connectivity is interrupted" in item.get("text", "")]


def can_take_the_network_away():
    return shutil.which("unshare") is not None and subprocess.run(
        ["unshare", "--net", "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


@pytest.mark.skipif(not can_take_the_network_away(), reason="no network namespace can be made here")
def test_a_sign_out_without_a_network_shows_one_message(session):
    scenario = world.service.default_scenario()
    with world.GameService(scenario) as service:
        session.use(service=service)
        run = session.start()
        sign_in_by_phone(run, started(run), service)
        assert run.terminate() == 0

        # The next start has no network at all: a network namespace of its own, with no route.
        run = session.start(wrapper=["unshare", "--net"], name="offline")
        window = started(run)
        # (What the start itself could not fetch is said on the pages; any word of it goes first.)
        wait_until(lambda: not offline_messages(run, window), what="the start's own messages to go")
        run.click(run.item(window, objectName="accountButton"))
        run.click(steady(run, "the sign-out entry", window=window, objectName="accountEntry:signOut"))
        # The menu's own entry reads "Log out" as the question does: the question's Yes tells them apart.
        yes = steady(run, what="the question's Yes", text="Yes")
        assert any(i["objectName"] != "accountEntry:signOut" for i in run.find(text="Log out", contains=True)), \
            "no question before signing out"
        run.click(yes)
        wait_until(lambda: offline_messages(run, window), what="the word that the network is gone")
        run.picture(window, "signed-out-offline")
        assert len(offline_messages(run, window)) == 1, [m["text"] for m in offline_messages(run, window)]
        # Signed out on this computer all the same.
        run.click(run.item(window, objectName="accountButton"))
        run.item(window, objectName="accountEntry:signIn", what="the signed-out account menu")
