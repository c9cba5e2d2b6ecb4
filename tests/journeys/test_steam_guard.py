# SPDX-License-Identifier: GPL-3.0-or-later
"""Steam guard as a person reaches it from the authenticator list, against the fake Steam web:
a Steam authenticator brought in from the Steam mobile app's data, its trade confirmation
accepted after signing in on its confirmations page (as the app, remembered), then a QR sign-in
approved with that remembered session."""

import base64
import json
import time

import pytest

import world
from harness import SCALE, wait_until
from shell import click_once_still, open_page, started
from test_authenticator_vault import click_unlock

ACCOUNT = "alice"
PASSWORD = "hunter2"
STEAM_ID = "76561198000000042"
GUARD_FILE = {"shared_secret": base64.b64encode(bytes(range(1, 21))).decode(),
              "identity_secret": base64.b64encode(bytes(range(21, 41))).decode(),
              "serial_number": "1234567890", "revocation_code": "R12345", "account_name": ACCOUNT,
              "steamid": STEAM_ID, "status": 1}
DEVICE_ID = "android:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"


def authenticator_page(run):
    window = started(run)
    tab = wait_until(lambda: next((t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
                                   and "Authenticator" in t.get("text", "")), None), what="the authenticator's tab")
    # The tab may lie beyond the pane's fold: scrolled into sight first.
    run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
    open_page(run, window, page="AuthenticatorHomePage")
    return window


def type_into(run, window, object_name, text):
    field = run.item(window, objectName=object_name, what=f"the field {object_name}")
    if run.property(field, "text") == text:
        return field  # filled in already (the page knows the account's name)
    run.click(field)
    run.type(text, window)
    wait_until(lambda: run.property(field, "text") == text, what=f"{object_name} to hold the typed text")
    return field


def import_from_the_mobile_app(run, window, name, guard=None):
    """Import -> Steam Guard: the device id, the mobile app's data (`guard`, else GUARD_FILE) and
    the name typed, then Import."""
    run.click(wait_until(lambda: next((i for i in run.find(window, objectName="addButton") if i.get("enabled")), None),
                         what="Import to be offered"))
    methods = run.item(window, objectName="importMethods", what="the import methods")
    run.click(run.scroll_to(window, methods, "the Steam Guard method", text="SteamGuard Import"))
    type_into(run, window, "phoneImportUuid", DEVICE_ID)
    type_into(run, window, "phoneImportSteamGuard", json.dumps(guard or GUARD_FILE))
    type_into(run, window, "importAuthNewName", name)
    run.key("Return", window)
    run.click(run.item(window, objectName="importButton"))
    run.item(text="Token added successfully", what="the import's success notice")
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))


def list_at_rest(run, window):
    """Whether the list page runs no vault operation: its toolbar is disabled while one runs. A
    reading of the list makes the cards anew as it ends, and the menu of a card it replaced
    closes with that card."""
    bars = run.find(window, objectName="toolbar")
    return bool(bars) and all(bar.get("enabled") for bar in bars)


def menu_shown(run):
    return any("MenuItem" in item["className"] for item in run.find())


def card_menu(run, window, name):
    """Opens the menu of the card that shows `name`: its button is clicked once the list is at
    rest and the button stands still, and again while no menu has come for a few seconds (the
    click went to cards made anew in between); never while a menu shows."""
    def button():
        if not list_at_rest(run, window):
            return None
        title = next((i for i in run.find(window, objectName="authName") if name in i["text"]), None)
        if title is None:
            return None
        return min(run.find(window, objectName="menuButton"),
                   key=lambda b: abs(b["y"] - title["y"]) + abs(b["x"] - title["x"]))

    def click():
        click_once_still(run, button, f"the menu button of the card of {name!r}")
        return time.monotonic()

    clicked = [click()]

    def shown():
        if menu_shown(run):
            return True
        if time.monotonic() - clicked[0] > 3 * SCALE:
            clicked[0] = click()
        return False

    wait_until(shown, what=f"the menu of the card of {name!r}")


def card_menu_entry(run, window, name, what, **query):
    """The entry of the menu of the card that shows `name` that `query` finds (objectName= or
    text=), once the menu stands still; a menu that closed before (its card was made anew) is
    opened again."""
    card_menu(run, window, name)

    def missing():
        if not menu_shown(run):
            card_menu(run, window, name)
    return settled_entry(run, what, missing, **query)


def menu_entry(run, object_name, what):
    """A menu's entry once the menu has stopped moving (it opens with an animation)."""
    return settled_entry(run, what, lambda: None, objectName=object_name)


def settled_entry(run, what, missing, **query):
    """The item `query` finds once it stands in the same place at two looks in a row; while it is
    not there, `missing` is called (and the place seen before forgotten)."""
    last = {}

    def settled():
        found = next(iter(run.find(**query)), None)
        if found is None:
            last.clear()
            missing()
            return None
        place = (found["x"], found["y"], found["width"], found["height"])
        steady = last.get("place") == place
        last["place"] = place
        return found if steady else None
    return wait_until(settled, what=what)


def sign_in_on_confirmations(run, window):
    """Opens the card's confirmations and signs in there, as the mobile app, remembered."""
    run.click(card_menu_entry(run, window, ACCOUNT, "Confirmations in the card's menu",
                              objectName="steamConfirmations"))
    run.item(window, objectName="signInCard", what="the confirmations page's sign-in")
    sign_in_as_the_app(run, window)


def sign_in_as_the_app(run, window):
    """Signs in on the confirmations page's sign-in card as the mobile app, remembered: the QR
    approval needs that session."""
    run.click(run.item(window, objectName="appSignIn"))
    remember = run.item(window, objectName="rememberLogin")
    if not run.property(remember, "checked"):
        run.click(remember)
    type_into(run, window, "userName", ACCOUNT)
    type_into(run, window, "password", PASSWORD)
    run.click(run.item(window, objectName="signIn"))


def set_vault_password(run, window, password):
    """Token settings -> a custom password, typed twice; the vault open under it."""
    from test_authenticator_idle_lock import answer_password_dialog, steady

    run.click(steady(run, window, "the token settings button", text="Token settings"))
    run.click(menu_entry(run, "passwordProtection", "the password entry of the token settings"))
    answer_password_dialog(run, "Set a new token password", password)
    answer_password_dialog(run, "again", password)
    wait_until(lambda: any(b.get("visible", True) for b in run.find(window, objectName="lockButton")),
               what="the vault to be open under its password")


def read_qr_request(run, window):
    """From the card's menu: the QR approval page, the link used and its request read; the
    "Confirm Steam login" button once it is offered."""
    run.click(card_menu_entry(run, window, ACCOUNT, "Approve a sign-in in the card's menu",
                              objectName="steamQrApproval"))
    type_into(run, window, "qrLink", "https://s.team/q/1/777")
    run.click(run.item(window, objectName="useLink"))
    # The request is read on "Read the request", once; the page may also read it itself, before
    # the button is clicked or between the look at it and the click.
    clicked = set()

    def offered():
        review = next((b for b in run.find(window, objectName="reviewRequest")
                       if b.get("enabled") and b["id"] not in clicked), None)
        if review:
            clicked.add(review["id"])
            run.click(review)
        return next((b for b in run.find(window, objectName="approveLogin") if b.get("enabled")), None)

    return wait_until(offered, what="the request to be read and Confirm Steam login offered")


def test_a_trade_confirmation_is_accepted_and_a_qr_sign_in_approved_from_the_card(session):
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        run = session.start()
        window = authenticator_page(run)
        import_from_the_mobile_app(run, window, ACCOUNT)
        # Stored as "(Steam)alice", read with a space.
        wait_until(lambda: run.find(window, objectName="authName", text=f"(Steam) {ACCOUNT}"),
                   what="the card named (Steam) alice")

        run.click(card_menu_entry(run, window, ACCOUNT, "Confirmations in the card's menu",
                                  objectName="steamConfirmations"))
        run.item(window, objectName="signInCard", what="the confirmations page's sign-in")
        # The two ways of signing in start where the check box and the fields below them do,
        # their circles as large as the box; the chosen one carries the dot.
        circles = sorted(run.find(window, objectName="radioButtonCircle"), key=lambda c: c["x"])
        box = run.item(window, objectName="rememberLogin")
        field = run.item(window, objectName="userName")
        assert len(circles) == 2, circles
        assert abs(circles[0]["x"] - field["x"]) <= 1 and abs(circles[0]["x"] - box["x"]) <= 1, (circles, box, field)
        assert circles[0]["width"] == 20 and circles[0]["height"] == 20, circles
        run.picture(window, "confirmations-sign-in")
        app = run.item(window, objectName="appSignIn")
        run.click(app)
        wait_until(lambda: [d for d in run.find(window, objectName="radioButtonDot")
                            if app["x"] <= d["x"] < app["x"] + app["width"]],
                   what="the dot to move to the app sign-in")
        sign_in_as_the_app(run, window)
        trade = run.item(window, text="(Trade)", what="the pending trade confirmation")
        run.picture(window, "confirmations")
        accept = min((b for b in run.find(window, objectName="accept")), key=lambda b: abs(b["y"] - trade["y"]))
        run.click(accept)
        # Asked first, naming the trade and its warning.
        question = run.item(text="If you did not create this trade", contains=True, what="the question before accepting")
        run.picture(next(w for w in run.windows() if w["id"] == question["window"]), "accept-question")
        run.click_text("Yes")
        wait_until(lambda: ["11", "allow"] in steam_web.answered(), what="Steam to receive the acceptance")
        assert ["12", "allow"] not in steam_web.answered(), "only the chosen confirmation is answered"
        run.gone(window, text="(Trade)", what="the accepted confirmation to leave the list")
        assert run.find(window, text="(Market listing)"), "the other confirmation is still listed"
        # What it did is said on the page, not in a notice that would stay over the next page.
        status = run.item(window, objectName="answerStatus", what="what the acceptance did")
        assert status["text"] == "Accepted: (Trade)", status["text"]
        assert not [i for i in run.find(objectName="snackbarMessage") if "(Trade)" in i["text"]]

        # The QR approval, from the same card, with the remembered app session.
        run.click(run.item(window, objectName="backButton", what="the way back to the list"))
        approve = read_qr_request(run, window)
        run.item(window, text=scenario["qrDevice"], what="the requesting device's name")
        run.picture(window, "qr-approval")
        # The buttons beside the fields stand as tall as the fields, on their middle.
        link = run.item(window, objectName="qrLink")
        use_link = run.item(window, objectName="useLink")
        assert use_link["height"] == link["height"], (link, use_link)
        assert abs(use_link["y"] + use_link["height"] / 2 - link["y"] - link["height"] / 2) <= 1, (link, use_link)
        run.click(approve)
        approved = wait_until(lambda: (lambda a: a if str(a.get("client_id", "0")) != "0" else None)(
            steam_web.approved()), what="Steam to receive the approval")
        assert str(approved["client_id"]) == "777" and approved["confirm"] in (True, 1, "true"), approved


@pytest.mark.parametrize("verified_phone, notice", [(True, "smsCodeTip"), (False, "emailCodeTip")])
def test_a_steam_authenticator_is_imported_by_signing_in(session, verified_phone, notice):
    """"Steam Login Import" on an account without an authenticator: sign in, Steam adds one and
    sends a code (by SMS to a verified phone, else by e-mail, and the page says which), the typed
    code (lower case as a person may type it) finalises it, and the card shows it."""
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    added = {"response": {"status": 1, "shared_secret": base64.b64encode(bytes(range(50, 70))).decode(),
                          "identity_secret": base64.b64encode(bytes(range(70, 90))).decode(),
                          "serial_number": "9876543210", "revocation_code": "R54321", "account_name": ACCOUNT,
                          "server_time": "1800000000", "token_gid": "t1", "secret_1": "c2VjcmV0",
                          "uri": "otpauth://totp/Steam:alice?secret=X"}}
    scenario["answers"] = {
        "/ITwoFactorService/AddAuthenticator/v1/": {"body": json.dumps(added)},
        "/ITwoFactorService/FinalizeAddAuthenticator/v1/": {
            "body": json.dumps({"response": {"status": 2, "server_time": "1800000000", "want_more": False,
                                             "success": True}})},
        "/IPhoneService/AccountPhoneStatus/v1": {
            "body": json.dumps({"response": {"verified_phone": verified_phone}})},
    }
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        run = session.start()
        window = authenticator_page(run)
        run.click(wait_until(lambda: next((i for i in run.find(window, objectName="addButton") if i.get("enabled")),
                                          None), what="Import to be offered"))
        methods = run.item(window, objectName="importMethods", what="the import methods")
        run.click(run.scroll_to(window, methods, "the Steam sign-in method", text="Steam Login Import"))
        type_into(run, window, "userName", ACCOUNT)
        type_into(run, window, "password", PASSWORD)
        run.click(run.item(window, objectName="signIn"))
        code = run.item(window, objectName="phoneCode", what="the field of the code Steam sent")
        run.item(window, objectName=notice, what="the notice naming how the code came")
        other = "emailCodeTip" if notice == "smsCodeTip" else "smsCodeTip"
        assert not run.find(window, objectName=other), "only one way of sending is named"
        run.picture(window, f"code-asked-{notice}")
        run.click(code)
        run.type("k7q2m", window)
        wait_until(lambda: run.property(code, "text") == "K7Q2M", what="the code to show as Steam writes it")
        run.click(run.item(window, objectName="continueImport"))
        run.item(window, objectName="importDone", what="the import to be done")
        finalized = [r for r in steam_web.requests() if r.route == "/ITwoFactorService/FinalizeAddAuthenticator/v1/"]
        assert finalized and finalized[-1].read["fields"].get("activation_code") == "K7Q2M", finalized
        assert code
        run.click(run.item(window, objectName="backButton", what="the way back to the list"))
        # Stored as "Steam(alice)", read with a space.
        wait_until(lambda: run.find(window, objectName="authName", text=f"Steam ({ACCOUNT})"),
                   what="the new Steam card named Steam (alice)")


def test_a_confirmation_that_arrives_later_is_announced_by_the_poller(session):
    """The confirmations poller, kept at "every 5 s, tell me": once signed in on the confirmations
    page, a confirmation that Steam lists later is announced without a refresh."""
    settings = session.profile.app_data / "Plugins" / "Authenticator" / "Settings" / "AuthenticatorSettings.json"
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(json.dumps({"AuthenticatorSettings": {"ConfirmationPoller": '{"duration":5,"action":0}'}}))
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        run = session.start()
        window = authenticator_page(run)
        import_from_the_mobile_app(run, window, ACCOUNT)
        sign_in_on_confirmations(run, window)
        run.item(window, text="(Trade)", what="the pending trade confirmation")
        period = run.item(window, objectName="pollPeriod", what="the poller's period")
        assert run.property(period, "displayText") == "Every 5 s"
        steam_web.add_confirmation({"type": 2, "id": "21", "nonce": "n21", "creator_id": "5151",
                                    "headline": "Late trade", "summary": ["You will give 1 item"],
                                    "accept": "Accept", "cancel": "Cancel", "icon": "",
                                    "creation_time": 1800000000})
        notice = run.item(text="1 new confirmation for", contains=True,
                          what="the poller's notice of the new confirmation")
        run.picture(next(w for w in run.windows() if w["id"] == notice["window"]), "poller-notice")
        assert ["21", "allow"] not in steam_web.answered(), "telling is not accepting"


def test_a_trade_listed_while_the_vault_is_locked_is_not_answered(session):
    """"Accept them silently" every 5 s, the vault under a password: once locked, a trade that
    Steam lists is not answered, and after the unlock it waits on the confirmations page (the
    person is told) instead of being accepted by the resumed poller."""
    from test_authenticator_idle_lock import answer_password_dialog, steady

    settings = session.profile.app_data / "Plugins" / "Authenticator" / "Settings" / "AuthenticatorSettings.json"
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(json.dumps({"AuthenticatorSettings": {"ConfirmationPoller": '{"duration":5,"action":2}'}}))
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    vault_password = "locked journey password"
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        run = session.start()
        window = authenticator_page(run)
        import_from_the_mobile_app(run, window, ACCOUNT)
        set_vault_password(run, window, vault_password)  # so that the vault can lock

        sign_in_on_confirmations(run, window)
        # The remembered sign-in is stored in the vault, which asks for its password.
        answer_password_dialog(run, "token protection password", vault_password)
        run.item(window, text="(Trade)", what="the pending trade confirmation")
        note = run.item(window, objectName="pollerAcceptNote", what="what accepting covers, beside the choice")
        assert "trades that give your items away" in note["text"], note["text"]
        run.picture(window, "accept-silently-note")

        def lists():
            return len([r for r in steam_web.requests() if r.route == "/mobileconf/getlist"])

        # The poller runs: it asks Steam once a period on its own.
        listed = lists()
        wait_until(lambda: lists() > listed, what="the poller's first round")

        run.click(run.item(window, objectName="backButton", what="the way back to the list"))
        run.click(wait_until(lambda: next((b for b in run.find(window, objectName="lockButton")
                                           if b.get("visible", True)), None), what="the lock button"))
        run.item(window, objectName="unlockButton", what="the locked panel")
        run.picture(window, "locked")
        steam_web.add_confirmation({"type": 2, "id": "21", "nonce": "n21", "creator_id": "5151",
                                    "headline": "Late trade", "summary": ["You will give 1 item"],
                                    "accept": "Accept", "cancel": "Cancel", "icon": "",
                                    "creation_time": 1800000000})

        click_unlock(run, window)
        answer_password_dialog(run, "token protection password", vault_password)
        notice = run.item(text="arrived while the vault was locked", contains=True,
                          what="the notice of the confirmation that came while locked")
        assert notice["text"].startswith("1 confirmation for alice"), notice["text"]
        run.picture(next(w for w in run.windows() if w["id"] == notice["window"]), "held-back-notice")
        # A whole round of the resumed poller after the notice: it still accepts nothing.
        listed = lists()
        wait_until(lambda: lists() > listed, what="a round of the resumed poller")
        assert ["21", "allow"] not in steam_web.answered(), "nothing that came while locked is accepted"
        assert not steam_web.answered(), steam_web.answered()

        run.click(card_menu_entry(run, window, ACCOUNT, "Confirmations in the card's menu",
                                  objectName="steamConfirmations"))
        run.item(window, text="(Late trade)", what="the trade waiting for the person")
