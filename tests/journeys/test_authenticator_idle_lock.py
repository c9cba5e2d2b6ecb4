# SPDX-License-Identifier: GPL-3.0-or-later
"""The idle lock as a person meets it: with a token password and a lock time of one minute, the
vault stays open while the person keeps clicking for longer than that minute, and locks once
they stop; and a token's key shown as hex on its "View detailed data" page is gone from memory
after the lock."""

import base64
import json
import secrets
import time

import pytest

from harness import SCALE, wait_until
from test_authenticator_vault import add_by_hand, authenticator_page, card_named
from test_steam_guard import menu_entry

PASSWORD = "idle journey password"
LOCK_MINUTES = 1


def answer_password_dialog(run, title_part, text):
    """Types `text` into the password dialog whose header holds `title_part`, and confirms it."""
    wait_until(lambda: next((i for i in run.find(objectName="dialogHeader") if title_part in i.get("text", "")), None),
               what=f"the dialog {title_part!r}")
    field = run.item(objectName="dialogInput", what="the dialog's password field")
    run.click(field)
    run.type(text)
    wait_until(lambda: run.property(field, "text") == text, what="the password to be typed")
    run.click(run.item(objectName="dialogButton:1", what="the dialog's OK button"))
    wait_until(lambda: not any(title_part in i.get("text", "") for i in run.find(objectName="dialogHeader")),
               what=f"the dialog {title_part!r} to close")


def steady(run, window, what, **query):
    """The item once it stands still (the list page slides in after the import page)."""
    last = {}

    def settled():
        found = next(iter(run.find(window, **query)), None)
        place = found and (found["x"], found["y"], found["width"], found["height"])
        still = place is not None and last.get("place") == place
        last["place"] = place
        return found if still else None
    return wait_until(settled, what=what)


def unlocked(run, window):
    """The list is open: the lock button is offered and the locked panel is not shown."""
    return (any(i.get("visible", True) for i in run.find(window, objectName="lockButton"))
            and not any(i.get("visible", True) for i in run.find(window, objectName="unlockButton")))


# The person clicks for longer than the lock time of a minute.
@pytest.mark.long
def test_the_vault_does_not_lock_while_the_person_clicks(session):
    # The plugin's own settings file, as the page's "Lock after" field saves it.
    settings = session.profile.app_data / "Plugins" / "Authenticator" / "Settings" / "AuthenticatorSettings.json"
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(json.dumps({"AuthenticatorSettings": {"AutoLockMinutes": LOCK_MINUTES}}))
    run = session.start()
    window = authenticator_page(run)
    add_by_hand(run, window, "Idle token", "JBSWY3DPEHPK3PXP")
    card_named(run, window, "Idle token")

    # Token settings -> a custom password, typed twice.
    run.click(steady(run, window, "the token settings button", text="Token settings"))
    entry = menu_entry(run, "passwordProtection", "the password entry of the token settings")
    assert entry["text"] == "Enable custom password protection"
    run.click(entry)
    answer_password_dialog(run, "Set a new token password", PASSWORD)
    answer_password_dialog(run, "again", PASSWORD)
    wait_until(lambda: unlocked(run, window), what="the vault to be open with a password")
    minutes = run.item(window, objectName="idleLockMinutes", what="the lock time on the page")
    assert run.property(minutes, "value") == LOCK_MINUTES

    # Clicks for half as long again as the lock time, on the clock the program's timers run on
    # (the monotonic one), checking after each click that the vault is still open.
    search = run.item(window, objectName="searchBox", what="the search box")
    started = last = time.monotonic()
    longest_gap = 0.0
    while last - started < LOCK_MINUTES * 60 * 1.5:
        run.click(search)  # answered once the program has handled the click
        now = time.monotonic()
        longest_gap, last = max(longest_gap, now - last), now
        assert unlocked(run, window), f"the vault locked after {last - started:.0f} s of clicking"
    assert longest_gap < LOCK_MINUTES * 60 / 4, "the clicks must be spread over the whole lock time"

    # Left alone, it locks within its time (and the page says so).
    wait_until(lambda: any(i.get("visible", True) for i in run.find(window, objectName="unlockButton")),
               timeout=LOCK_MINUTES * 60 + 30, what="the idle lock once the clicking stopped")
    run.picture(window, "locked-after-idle")


def lock_now(run, window):
    """The list's lock button, then the locked panel."""
    run.click(wait_until(lambda: next((b for b in run.find(window, objectName="lockButton")
                                       if b.get("visible", True)), None), what="the lock button"))
    run.item(window, objectName="unlockButton", what="the locked panel")


def hex_forms(key):
    """A key as its details page writes it (upper-case hex) and as the toolkit holds it: UTF-16 for
    what is shown, UTF-8 for what passes through byte buffers; the lower-case hex too. Every piece
    of 12 digits of each, as a freed buffer keeps what it held less its first bytes."""
    from test_authenticator_bends import pieces
    return [form for case, text in (("upper-case", key.hex().upper()), ("lower-case", key.hex()))
            for form in pieces(f"the key's {case} hex", text, encodings=("utf-16-le", "utf-8"))]


def show_the_key(run, window, name, password):
    """The card's "View detailed data", then Details: the key shown as hex after the vault's
    password is given again; read back by length only (the automation channel would carry copies
    of its own)."""
    from test_steam_guard import card_menu_entry
    run.click(card_menu_entry(run, window, name, "View detailed data in the card's menu", text="View detailed data"))
    run.click(run.item(window, text="Details", what="the Details button of the page"))
    answer_password_dialog(run, "password", password)
    shown = run.item(window, objectName="secretText", what="the key shown")
    wait_until(lambda: run.property(shown, "length") == 32, what="the key's 32 hex digits")


@pytest.mark.parametrize("lock", ["button", pytest.param("idle", marks=pytest.mark.long)])
def test_a_key_shown_as_hex_is_gone_from_memory_after_the_lock(session, lock):
    """A token's key shown as hex on its details page, then the vault locked (with the lock
    button once the page is closed, or by the idle lock over the open page): within 2 s the
    program's memory holds the hex in no encoding."""
    from test_authenticator_bends import memory_still_holding, plugin_settings
    from test_steam_guard import set_vault_password
    if lock == "idle":
        plugin_settings(session, AutoLockMinutes=LOCK_MINUTES)
    key = secrets.token_bytes(16)
    password = "hex lock journey password"
    run = session.start()
    window = authenticator_page(run)
    add_by_hand(run, window, "Shown key", base64.b32encode(key).decode().rstrip("="))
    card_named(run, window, "Shown key")
    set_vault_password(run, window, password)
    show_the_key(run, window, "Shown key", password)
    run.picture(window, "key-shown")
    if lock == "button":
        run.click(run.item(window, objectName="backButton", what="the way back to the list"))
        lock_now(run, window)
    else:
        wait_until(lambda: any(i.get("visible", True) for i in run.find(window, objectName="unlockButton")),
                   timeout=100 * SCALE, what="the idle lock over the details page")
        run.gone(window, objectName="secretText", what="the details page to be closed")
    held = memory_still_holding(run.pid, hex_forms(key), within=2.0)
    assert not held, f"{held} in the program's memory 2 s after the lock"
    assert run.terminate() == 0

