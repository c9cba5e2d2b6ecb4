# SPDX-License-Identifier: GPL-3.0-or-later
"""The authenticator's pages after a change of language to Chinese, as a person walks through
them against the fake Steam web: the list (empty, then with a Steam card and its menus), the
import methods and each import page, the confirmations page signed out and signed in, the QR
sign-in approval, the Steam details, the per-token page and the export. None of them shows an
English word besides the names that read the same in every language, and each has the page
template's header with its title."""

import base64
import json

import pytest

import world
from harness import JourneyError, wait_until
from shell import chinese, click_until_shown, english_words as words_besides, host_page_texts, open_page, started
from test_steam_guard import card_menu_entry as steam_card_menu_entry, sign_in_as_the_app, type_into


ACCOUNT = "alice"
GUARD_FILE = {"shared_secret": base64.b64encode(bytes(range(1, 21))).decode(),
              "identity_secret": base64.b64encode(bytes(range(21, 41))).decode(),
              "serial_number": "1234567890", "revocation_code": "R12345", "account_name": ACCOUNT,
              "steamid": "76561198000000042", "status": 1}
DEVICE_ID = "android:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"

# Names that read the same in every language: products, formats, the world's account and what
# was typed into the fields.
NAMES = {"Steam", "App", "SteamGuard", "Zentra Dadodev", "ZentraVoriDev", "Lumora", "VovOzoz", "Google", "Microsoft",
         "HOTP", "TOTP", "SHA1", "SHA256", "SHA512", "maFile", "Mafile", "otpauth", "uuid", "uuidKey", "steam_uuid",
         "xml", "polkit", "Steam Desktop Authenticator", "SMS", "QR", "IP", "ID", "android", ACCOUNT}


def english_words(texts):
    """The texts that hold an English word besides the names (and what was typed into the fields)."""
    return words_besides([t for t in texts if t not in (DEVICE_ID, json.dumps(GUARD_FILE))], NAMES)



def header_title(run, window):
    """The title of the page template's header shown in the page frame, or None."""
    frame = run.item(window, objectName="frame")
    within = [i for i in run.find(window, objectName="pageTitle") if frame["x"] <= i["x"] < frame["x"] + frame["width"]]
    return next((i["text"] for i in within if i["text"].strip()), None)


def no_english(run, window, what):
    """Waits until the page shows the template's header with a title and its texts have settled
    without English; a picture of it either way."""
    try:
        wait_until(lambda: header_title(run, window), what=f"{what} with the page header's title")
        wait_until(lambda: not english_words(host_page_texts(run, window)), what=f"{what} without English")
    except Exception:
        run.picture(window, f"chinese-{what}-english")
        raise AssertionError(f"{what} shows English or no header: {header_title(run, window)!r}, "
                             f"{sorted(english_words(host_page_texts(run, window)))[:20]}")
    run.picture(window, f"chinese-{what}")


def enabled(run, window, what, **query):
    return wait_until(lambda: next((i for i in run.find(window, **query) if i.get("enabled", True)
                                    and "shown" not in i), None), what=what)


def back(run, window):
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    run.item(window, objectName="toolbar", what="the list again")


def import_method(run, window, name, what):
    run.click(enabled(run, window, "Import to be offered", objectName="addButton"))
    methods = run.item(window, objectName="importMethods", what="the import methods")
    run.click(run.scroll_to(window, methods, what, text=name))


def card_menu_entry(run, window, object_name=None, text=None):
    """The Steam card's menu entry asked for, once the menu has stopped moving."""
    query = {"objectName": object_name} if object_name else {"text": text}
    return steam_card_menu_entry(run, window, ACCOUNT, f"the card menu's {object_name or text}", **query)


# With polkit's authority on the system bus the token settings offer system verification too.
@pytest.mark.parametrize("authority", ["no polkit", "polkitd"])
def test_after_a_language_change_the_authenticator_pages_show_no_english(session, authority):
    if authority == "polkitd":
        try:
            session.polkit()
        except JourneyError as missing:
            pytest.skip(str(missing))
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    # Steam answers in the account's language.
    scenario["confirmations"] = [{"type": 2, "id": "11", "nonce": "n11", "creator_id": "4242", "headline": "交易",
                                  "summary": ["你将给出 1 件物品"], "accept": "接受", "cancel": "取消", "icon": "",
                                  "creation_time": 1800000000}]
    scenario["qrDevice"] = "客厅电脑"
    session.settings("UISettings", Language="zh-Hans")
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        run = session.start()
        window = started(run)
        tab = wait_until(lambda: next((t for t in run.find(window, hidden=True)
                                       if t["objectName"].startswith("tab:Authenticator-")), None),
                         what="the authenticator's tab")
        run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
        open_page(run, window, page="AuthenticatorHomePage")
        run.item(window, objectName="emptyText", what="the empty list's words")
        no_english(run, window, "authenticator-empty")

        # The import methods and the pages they open.
        imported = chinese("LocalAuth_Import")
        run.click(enabled(run, window, "Import to be offered", objectName="addButton"))
        run.item(window, objectName="importMethods", what="the import methods")
        no_english(run, window, "authenticator-import")
        back(run, window)
        for key, what, mark in (("HOTP", "manual-import", "secretCode"),
                                ("LocalAuth_JoinSteamAuthenticator", "join-steam", "signInStep"),
                                (None, "steam-login-import", "userName")):
            name = imported.replace("{0}", chinese(key)) if key else chinese("Auth_SteamLoginImport")
            import_method(run, window, name, f"the method {what}")
            run.item(window, objectName=mark, what=f"the page {what}")
            no_english(run, window, what)
            back(run, window)

        import_method(run, window, imported.replace("{0}", chinese("SteamGuard")), "the Steam Guard method")
        type_into(run, window, "phoneImportUuid", DEVICE_ID)
        type_into(run, window, "phoneImportSteamGuard", json.dumps(GUARD_FILE))
        type_into(run, window, "importAuthNewName", ACCOUNT)
        run.key("Return", window)
        no_english(run, window, "steam-guard-import")
        run.click(run.item(window, objectName="importButton"))
        run.item(text=chinese("LocalAuth_SteamAppAddSuccess"), what="the import's success notice")
        back(run, window)

        # The list with its card (named with the brackets of the language), and the token
        # settings menu.
        wait_until(lambda: run.find(window, objectName="authName", text=f"（Steam）{ACCOUNT}"),
                   what="the Steam card named （Steam）alice")
        no_english(run, window, "authenticator-list")
        run.click(enabled(run, window, "the token settings", text=chinese("LocalAuth_TokenSettings")))
        run.item(objectName="passwordProtection", what="the token settings menu")
        no_english(run, window, "authenticator-settings-menu")
        run.key("Escape", window)

        # The card's pages: the per-token page, the Steam details, the confirmations.
        run.click(card_menu_entry(run, window, text=chinese("ViewDetailedData")))
        run.item(window, objectName="secretText", hidden=True, what="the per-token page")
        no_english(run, window, "authenticator-manage")
        back(run, window)
        run.click(card_menu_entry(run, window, object_name="steamDetails"))
        run.item(window, objectName="deviceId", what="the Steam details")
        no_english(run, window, "steam-details")
        back(run, window)
        run.click(card_menu_entry(run, window, object_name="steamConfirmations"))
        run.item(window, objectName="signInCard", what="the confirmations page's sign-in")
        no_english(run, window, "confirmations-signed-out")
        sign_in_as_the_app(run, window)
        run.item(window, objectName="accept", what="the pending confirmation")
        no_english(run, window, "confirmations")
        back(run, window)

        # The QR sign-in approval with the remembered session, up to the request's details.
        run.click(card_menu_entry(run, window, object_name="steamQrApproval"))
        type_into(run, window, "qrLink", "https://s.team/q/1/777")
        run.click(run.item(window, objectName="useLink"))
        # The page reads one request by itself, else on "read the request". That button shows,
        # disabled, while the page reads, and may go between a look at it and the click.
        def read():
            review = next((i for i in run.find(window, objectName="reviewRequest") if i.get("enabled")), None)
            if review:
                run.click(review)
            return run.find(window, text=scenario["qrDevice"])

        wait_until(read, what="the requesting device's name")
        no_english(run, window, "qr-approval")
        back(run, window)

        click_until_shown(run, lambda: next((i for i in run.find(window, objectName="exportButton")
                                             if i.get("enabled", True)), None),
                          lambda: run.find(window, objectName="passwordProtection"), "Export")
        no_english(run, window, "authenticator-export")
