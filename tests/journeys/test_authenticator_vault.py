# SPDX-License-Identifier: GPL-3.0-or-later
"""The authenticator vault as a person leaves it: an authenticator added without any password
is on the card, and no file the program wrote holds its secret in the clear."""

import base64
import os
import stat
from pathlib import Path
from typing import Optional

import pytest

from harness import STEP_TIMEOUT, JourneyError, wait_until
from shell import click_once_still, click_tab, click_until_shown, notices, open_page, started

# A TOTP secret easy to find in a file: its bytes, its Base32 text (as typed) and its hex.
SECRET = bytes(range(0x41, 0x55))
SECRET_TEXT = base64.b32encode(SECRET).decode().rstrip("=")


def authenticator_page(run):
    window = started(run)
    tab = wait_until(lambda: next((t for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")
                                   and "Authenticator" in t.get("text", "")), None), what="the authenticator's tab")
    # The tab may lie beyond the pane's fold: scrolled into sight first.
    run.click(run.scroll_to(window, run.item(window, objectName="menuTabs"), objectName=tab["objectName"]))
    open_page(run, window, page="AuthenticatorHomePage")
    return window


def enabled(run, window, **query):
    return next((item for item in run.find(window, **query) if item.get("enabled", True)), None)


def click_unlock(run, window):
    """The locked panel's unlock, once it takes a click (it is disabled while the vault loads) and
    stands still (on a busy machine the page may still be laid out again as it turns enabled)."""
    click_once_still(run, lambda: enabled(run, window, objectName="unlockButton"), "the locked panel's unlock")


def open_manual_import(run, window):
    """Import -> "HOTP, TOTP Universal Token"."""
    methods = open_import_page(run, window)
    click_once_still(run, lambda: run.scroll_to(window, methods, "the HOTP and TOTP method",
                                                text="HOTP, TOTP Universal Token", contains=True),
                     "the HOTP and TOTP method")


def add_by_hand(run, window, name, secret_text, notice=None):
    """The manual import: the key and the name typed, then Import; the text of the notice that
    this import brings (the success notice of its name unless told otherwise), never one that an
    earlier step left standing."""
    if notice is None:
        notice = f"({name}) imported successfully"
    open_manual_import(run, window)
    key = run.item(window, objectName="secretCode", what="the key field")
    run.click(key)
    run.type(secret_text, window)
    wait_until(lambda: run.property(key, "text") == secret_text, what="the key to be typed")
    # The code is shown first, for the person to compare; only then is Import taken.
    run.click_text("Generate Code", window)
    wait_until(lambda: run.property(run.item(window, objectName="currentCode"), "text").isdigit(),
               what="the first code")
    # The form's cards run below the window's edge: the name and Import are scrolled to.
    scroller = run.item(window, objectName="pageScroller", what="the import page's scrolling part")
    field = run.scroll_to(window, scroller, "the name field", objectName="authenticatorName")
    run.click(field)
    run.type(name, window)
    wait_until(lambda: run.property(field, "text") == name, what="the name to be typed")
    importing = run.scroll_to(window, scroller, "the Import button", objectName="importButton")
    # The window does not show a notice again while one that reads the same stands (an earlier
    # import's): that one goes first, and this import's notice is then one shown after the click.
    wait_until(lambda: not [text for _, text in notices(run, window) if notice in text],
               what=f"an earlier notice {notice!r} to go")
    seen = max((number for number, _ in notices(run, window)), default=-1)
    run.click(importing)
    said = wait_until(lambda: next((text for number, text in notices(run, window) if number > seen and notice in text),
                                   None), what=f"the import's notice {notice!r}")
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    return said


def card_named(run, window, name):
    """A card of the list that shows the name (the list page, not a field of the import page)."""
    return wait_until(lambda: next((item for item in run.find(window) if name in item.get("text", "")
                                    and item["objectName"] not in ("authenticatorName", "secretCode")), None),
                      what=f"the card of {name!r}")


def files_under(*folders):
    for folder in folders:
        for path in Path(folder).rglob("*"):
            if path.is_file() and not path.is_symlink():
                yield path


def test_an_authenticator_added_without_a_password_is_nowhere_in_the_clear(session):
    run = session.start()
    window = authenticator_page(run)
    add_by_hand(run, window, "Journey token", SECRET_TEXT)
    card_named(run, window, "Journey token")
    run.picture(window, "added-without-password")

    profile = session.profile
    database = profile.app_data / "application.dbf"
    wait_until(database.exists, what="the vault's database file")
    needles = {"the secret's bytes": SECRET, "its Base32 text": SECRET_TEXT.encode(),
               "its lower-case Base32": SECRET_TEXT.lower().encode(), "its hex": SECRET.hex().encode(),
               "its upper-case hex": SECRET.hex().upper().encode()}
    # While it runs (the journal holds the last writes) and after a clean exit.
    for moment in ("while running", "after exit"):
        if moment == "after exit":
            assert run.terminate() == 0
        for path in files_under(profile.home, session.root / "run"):
            content = path.read_bytes()
            for what, needle in needles.items():
                assert needle not in content, f"{moment}: {path} holds {what}"
    assert stat.S_IMODE(os.stat(database).st_mode) == 0o600, oct(os.stat(database).st_mode)
    key = Path(str(database) + ".key")
    assert key.exists() and stat.S_IMODE(os.stat(key).st_mode) == 0o600

    # Started again, the card still shows (the key beside the database opens it).
    again = session.start(name="again")
    window = authenticator_page(again)
    card_named(again, window, "Journey token")


def import_otpauth_list(run, window, listing, method="VovOzoz Import"):
    """Import -> `method` ("VovOzoz Import", the otpauth list): the file chosen in the file
    dialog, its path typed."""
    open_import_page(run, window)
    import_from_file(run, window, listing, method)


def open_import_page(run, window):
    """Import, and the import methods once they are shown."""
    return click_until_shown(run, lambda: enabled(run, window, objectName="addButton"),
                             lambda: next(iter(run.find(window, objectName="importMethods")), None), "Import")


def import_from_file(run, window, listing, method):
    """On the import page: `method`, the file chosen in the file dialog, its path typed."""
    from shell import choose_in_file_dialog

    methods = run.item(window, objectName="importMethods", what="the import methods")
    click_once_still(run, lambda: run.scroll_to(window, methods, f"the import method {method}", text=method),
                     f"the import method {method}")
    dialog = wait_until(lambda: next((w for w in run.windows() if w["visible"] and w["id"] != window["id"]), None),
                        what="the file dialog")
    choose_in_file_dialog(run, dialog, listing)

    def closed():
        return not any(w["visible"] and w["id"] == dialog["id"] for w in run.windows())

    for _ in range(2):
        try:
            wait_until(closed, STEP_TIMEOUT / 2, "the file dialog to close")
            return
        except JourneyError:
            # On a loaded machine the completion list can come back after the Tab and take the
            # Return; the dialog still holds the typed path and opens it at the next one.
            run.key("Return", dialog)
    wait_until(closed, what="the file dialog to close")


def test_a_token_imported_while_the_list_is_read_again_is_on_the_list_once_said(session):
    """The list is read again while an import runs (the person went to another tab and came back
    to the import page): that reading reads the vault before the import's write and ends after
    it, and the page is closed as soon as the import is said, while it still runs. The card of
    what was imported is on the list all the same, with no Refresh."""
    hold = session.root / "vault-hold"
    waits = Path(f"{hold}.notes")

    def held(count):
        return waits.exists() and waits.read_text().count("waiting") >= count

    def passes(count):
        # Replaced whole: the program reads it from another thread.
        part = hold.with_name(hold.name + ".new")
        part.write_text(str(count))
        os.replace(part, hold)

    def said(seen):
        return wait_until(lambda: next((text for number, text in notices(run, window)
                                        if number > seen and "imported successfully" in text), None),
                          what="the import's notice")

    def latest():
        return max((number for number, _ in notices(run, window)), default=-1)

    def cards():
        return [item["text"] for item in run.find(window, objectName="authName")]

    first, second = session.profile.home / "first.txt", session.profile.home / "second.txt"
    first.write_text("otpauth://totp/Early?secret=JBSWY3DPEHPK3PXP\n")
    second.write_text("otpauth://totp/Later?secret=KRSXG5CTMVRXEZLU\n")
    run = session.start(env={"LUMORA_AUTOMATION_VAULT_HOLD": str(hold)})
    window = authenticator_page(run)
    seen = latest()
    import_otpauth_list(run, window, first)
    assert "Early" in said(seen)
    seen = latest()

    # The second import stops at its reading of the vault, before its write.
    passes(0)
    import_from_file(run, window, second, "VovOzoz Import")
    wait_until(lambda: held(1), what="the second import to read the vault")
    # Another page and back: the list page, made anew under the import page, reads the vault again
    # (the vault holds what the first import wrote), queued before the second import's write.
    click_tab(run, window, "Account switching")
    authenticator_page(run)
    run.item(window, objectName="importMethods", what="the import page again")
    # The import goes on and writes; the list's reading has read before it and waits to decode.
    passes(1)
    wait_until(lambda: held(2), what="the list's reading to wait")
    assert "Later" in said(seen)
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    hold.unlink()
    try:
        wait_until(lambda: any("Later" in text for text in cards()), what="the card of the token just imported")
    except JourneyError:
        raise AssertionError(f"the list shows {cards()} only, without the token just imported") from None
    assert any("Early" in text for text in cards()), cards()
    run.picture(window, "imported-while-read")
    assert run.terminate() == 0


def test_an_otpauth_list_with_a_bad_line_is_refused_with_its_reason(session):
    """A list whose second line asks for 99 digits, MD5 and a negative period imports nothing and
    says which line is wrong and why; corrected, the whole list comes in, named by its issuer."""
    listing = session.profile.home / "tokens.txt"
    good = "otpauth://totp/alice?secret=JBSWY3DPEHPK3PXP&issuer=GitHub"
    listing.write_text(good + "\n# the second account\n"
                       "otpauth://totp/bob?secret=KRSXG5CTMVRXEZLU&digits=99&algorithm=MD5&period=-5\n")
    run = session.start()
    window = authenticator_page(run)
    import_otpauth_list(run, window, listing)
    refusal = run.item(text="Nothing was imported", contains=True, what="the refusal of the list")
    assert "line 3: digits must be a number from 1 to 10" in refusal["text"], refusal["text"]
    run.picture(next(w for w in run.windows() if w["id"] == refusal["window"]), "list-refused")
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    run.item(window, objectName="addButton", what="the list page")
    assert not [i for i in run.find(window, objectName="authName")], "no card of a refused list"

    listing.write_text(good + "\notpauth://totp/bob?secret=KRSXG5CTMVRXEZLU&digits=8&algorithm=SHA256&period=60\n")
    import_otpauth_list(run, window, listing)
    run.item(text="2 tokens imported", what="the import's notice")
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    card_named(run, window, "GitHub (alice)")
    card_named(run, window, "bob")
    run.picture(window, "list-imported")


def test_the_manual_import_name_box_takes_at_most_32_characters(session):
    run = session.start()
    window = authenticator_page(run)
    open_manual_import(run, window)
    # The form's cards run below the window's edge: the name field is scrolled to, in the import
    # page's own scrolling part (the list's page lies under it, with one of its own).
    run.item(window, objectName="secretCode", what="the import page")
    scroller = run.find(window, objectName="pageScroller")[-1]
    field = run.scroll_to(window, scroller, "the name field", objectName="authenticatorName")
    run.click(field)
    run.type("a" * 30 + "bcdefgh", window)
    wait_until(lambda: run.property(field, "text") == "a" * 30 + "bc", what="the name cut at 32 characters")


def _system_verification_offered(session, missing: Optional[list] = None) -> bool:
    """Whether the token settings offer system verification, on the journey's own system bus;
    `missing`, when given, gets whether they say instead that it is not installed."""
    import shutil
    from test_authenticator_idle_lock import steady
    from test_steam_guard import menu_entry

    assert shutil.which("pkcheck"), "the journey needs polkit's checker installed"
    run = session.start()
    window = authenticator_page(run)
    add_by_hand(run, window, "Polkit token", SECRET_TEXT)
    card_named(run, window, "Polkit token")
    # The list page slides in after the import page: the button is clicked once it stands still.
    run.click(steady(run, window, "the token settings button", text="Token settings"))
    menu_entry(run, "passwordProtection", "the token settings menu")
    offered = bool(run.find(objectName="systemVerification"))
    if missing is not None:
        missing.append(bool(run.find(objectName="systemVerificationMissing")))
    return offered


def test_system_verification_is_not_offered_where_no_polkit_authority_answers(session):
    """Nothing owns polkit's name on the journey's system bus (whatever the machine's runs): the
    token settings do not offer system verification (it could only wait and fail)."""
    assert not _system_verification_offered(session), "system verification is offered without an authority"


def test_system_verification_follows_a_polkit_authority_and_its_action(session):
    try:
        session.polkit()
    except JourneyError as missing:
        pytest.skip(str(missing))
    # The authority answers; whether it knows the program's action depends on whether the policy
    # file is installed on this machine (the program's package installs it).
    installed = Path("/usr/share/polkit-1/actions/org.lumora.authenticator.policy").is_file()
    missing = []
    offered = _system_verification_offered(session, missing)
    if installed:
        assert offered and not missing[0], "system verification is not offered with an authority"
    else:
        assert not offered, "system verification is offered although polkit does not know its action"
        assert missing[0], "the token settings do not say that system verification is not installed"
