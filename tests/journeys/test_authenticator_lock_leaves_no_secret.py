# SPDX-License-Identifier: GPL-3.0-or-later
"""After the lock nothing of an import's secrets is left where a core dump or another process of
the person's could read it: a version-1 backup (.dat), a Steam Desktop Authenticator file
(.maFile), an otpauth list carrying Steam data and the mobile app's data pasted on the Steam Guard
page, each imported and then locked with the lock button or by the idle lock; and a large backup
(.mpo) whose reading the desktop's lock cuts short. 2 s after the lock the program's memory, read
in place, and a core dump of it (gdb's gcore, the threads' saved registers included) hold no piece
of 12 characters of any secret, as UTF-8 or UTF-16 text, in Base64, Base32 or hexadecimal, nor
12 bytes of it raw. The secrets are drawn at random and never pass the automation channel."""

import base64
import json
import secrets
import struct
import time

import pytest

from core_dumps import nothing_left_after_the_lock
from harness import SCALE, wait_until
from test_authenticator_bends import (ClipboardOwner, mobile_app_file, paste_guard_file, pieces, plugin_settings,
                                       write_steam_listing)
from test_authenticator_disk_and_steam_bends import save_in_file_dialog
from test_authenticator_imports_of_any_size import legacy_backup
from test_authenticator_vault import authenticator_page as vault_page, enabled, import_otpauth_list
from test_steam_guard import ACCOUNT, DEVICE_ID, STEAM_ID, set_vault_password, type_into
from shell import click_once_still

LOCKS = ["button", pytest.param("idle", marks=pytest.mark.long)]


def forms_of_bytes(what, raw):
    """Every form a key of bytes takes on its way: raw (pieces of 12 bytes), and its Base64,
    Base32 and hexadecimal texts (pieces of 12 characters) as UTF-8 and UTF-16."""
    forms = [(f"{what} (raw)", raw[at:at + 12]) for at in range(max(len(raw) - 12, 0) + 1)]
    for name, text in (("Base64", base64.b64encode(raw).decode()), ("Base32", base64.b32encode(raw).decode()),
                       ("hex", raw.hex()), ("HEX", raw.hex().upper())):
        forms += pieces(f"{what} in {name}", text)
    return forms


def guard_forms(guard):
    """The forms of the mobile app's data's secrets: the two keys and the revocation code."""
    return (forms_of_bytes("the shared secret", base64.b64decode(guard["shared_secret"]))
            + forms_of_bytes("the identity secret", base64.b64decode(guard["identity_secret"]))
            + pieces("the revocation code", guard["revocation_code"]))


def lock(run, window, how):
    """The vault locked with the lock button, or left alone until the idle lock (one minute)."""
    if how == "button":
        # Once it stands still: the lock button comes with the password, and the bar it joins lays
        # itself out again around it (a click at its first place may land on Import).
        click_once_still(run, lambda: next((b for b in run.find(window, objectName="lockButton")
                                            if b.get("visible", True)), None), "the lock button")
        run.item(window, objectName="unlockButton", what="the locked panel")
    else:
        wait_until(lambda: any(i.get("visible", True) for i in run.find(window, objectName="unlockButton")),
                   timeout=100 * SCALE, what="the idle lock")


def back_to_the_list(run, window):
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    run.item(window, objectName="addButton", what="the list page")


def start_for(session, how):
    if how == "idle":
        plugin_settings(session, AutoLockMinutes=1)
    run = session.start()
    return run, vault_page(run)


def import_then_lock(session, how, path, method, password, **notice):
    """A start in which the file at `path` is imported by `method` (until the notice that answers
    the item query `notice`) and then removed, and the vault given `password` and locked `how`:
    the run."""
    run, window = start_for(session, how)
    import_otpauth_list(run, window, path, method)
    run.item(what="the import's notice", **notice)
    back_to_the_list(run, window)
    path.unlink()
    set_vault_password(run, window, password)
    lock(run, window, how)
    return run


@pytest.mark.parametrize("how", LOCKS)
def test_the_lock_after_a_version_1_backup_leaves_no_piece_of_its_key(session, how):
    """A version-1 backup (.dat) of one token imported, the vault given a password and locked."""
    key = secrets.token_bytes(20)
    backup = session.profile.home / "old.dat"
    legacy_backup(backup, [("Old token", key)])
    run = import_then_lock(session, how, backup, "Lumora V1 Import", "dat lock journey password",
                           text="Old token imported successfully", contains=True)
    nothing_left_after_the_lock(session, run, forms_of_bytes("the key", key))
    assert run.terminate() == 0


@pytest.mark.parametrize("how", LOCKS)
def test_the_lock_after_a_mafile_leaves_no_piece_of_its_secrets(session, how):
    """A Steam Desktop Authenticator file (.maFile) imported, the vault given a password and
    locked."""
    guard = mobile_app_file()
    guard["device_id"] = DEVICE_ID
    ma_file = session.profile.home / f"{STEAM_ID}.maFile"
    ma_file.write_text(json.dumps(guard))
    run = import_then_lock(session, how, ma_file, ".maFile Import", "mafile lock journey password",
                           text=f"{ACCOUNT} imported successfully", contains=True)
    nothing_left_after_the_lock(session, run, guard_forms(guard))
    assert run.terminate() == 0


@pytest.mark.parametrize("how", LOCKS)
def test_the_lock_after_an_otpauth_list_with_steam_data_leaves_no_piece_of_its_secrets(session, how):
    """An otpauth list whose one line carries a Steam authenticator's device id and data, imported;
    the vault given a password and locked."""
    guard = mobile_app_file()
    listing = session.profile.home / "steam.txt"
    write_steam_listing(listing, guard)
    run = import_then_lock(session, how, listing, "VovOzoz Import", "list lock journey password",
                           text=f"{ACCOUNT} imported successfully")
    nothing_left_after_the_lock(session, run, guard_forms(guard))
    assert run.terminate() == 0


@pytest.mark.parametrize("how", LOCKS)
def test_the_lock_after_pasted_guard_data_leaves_no_piece_of_its_secrets(session, how):
    """The mobile app's data pasted from the clipboard on the Steam Guard page and imported, the
    vault given a password and locked."""
    guard = mobile_app_file()
    owner = ClipboardOwner(session, json.dumps(guard))
    try:
        run, window = start_for(session, how)
        paste_guard_file(run, window, guard)
        type_into(run, window, "importAuthNewName", ACCOUNT)
        run.key("Return", window)
        run.click(run.item(window, objectName="importButton"))
        run.item(text="Token added successfully", what="the import's success notice")
        back_to_the_list(run, window)
    finally:
        owner.close()
    set_vault_password(run, window, "paste lock journey password")
    lock(run, window, how)
    nothing_left_after_the_lock(session, run, guard_forms(guard))
    assert run.terminate() == 0


class Logind:
    """The part of logind that tells the program its session is locked (lumora_world_logind), on
    the journey's system bus."""

    def __init__(self, session):
        from world import StandInProgram
        from world._process import program
        bus = session.environment()["DBUS_SYSTEM_BUS_ADDRESS"]
        self.program = StandInProgram([program("lumora_world_logind")], env={"DBUS_SYSTEM_BUS_ADDRESS": bus}).start()

    def asked(self):
        return [r for r in self.program.requests() if r.method == "GetSessionByPID"]

    def lock(self):
        self.program.command("LOCK", "LOCKED")

    def stop(self):
        self.program.stop()


def export_unprotected(run, window, path):
    """Export without a password and not bound to this user (the question that says so answered
    yes), saved at `path`."""
    click_once_still(run, lambda: enabled(run, window, objectName="exportButton"), "Export")
    local = run.item(window, objectName="localProtection", what="the export page")
    if run.property(local, "checked"):
        run.click(local)
        wait_until(lambda: not run.property(local, "checked"), what="the local protection to be off")
    run.click(run.item(window, objectName="exportButton", what="the export page's Export"))
    run.click(run.item(objectName="dialogButton:1", what="the question about a backup without protection"))
    run.gone(objectName="dialogButton:1", what="the question to close")
    dialog = wait_until(lambda: next((w for w in run.windows() if w["visible"] and w["id"] != window["id"]), None),
                        what="the save dialog")
    save_in_file_dialog(run, dialog, path)
    wait_until(lambda: path.exists() and path.stat().st_size > 0, what="the exported backup")
    back = wait_until(lambda: run.find(window, objectName="backButton") or run.find(window, objectName="addButton"),
                      what="the export page or the list")
    if back[0]["objectName"] == "backButton":
        run.click(back[0])


def test_the_desktop_lock_1_s_into_reading_a_60_mb_backup_leaves_no_piece_of_its_key(session):
    """An unprotected backup (.mpo) of 60 MB, one token's row over and over, picked for import; 1 s into its
    reading the desktop is locked: the vault locks, and 2 s later neither the memory nor a core
    dump holds any piece of the token's key."""
    key = secrets.token_bytes(20)
    listing = session.profile.home / "one.txt"
    listing.write_text(f"otpauth://totp/Kept:token?secret={base64.b32encode(key).decode().rstrip('=')}\n")
    logind = Logind(session)
    try:
        run = session.start()
        window = vault_page(run)
        wait_until(logind.asked, what="the program to look its session up")
        import_otpauth_list(run, window, listing)
        run.item(text="imported successfully", contains=True, what="the import's notice")
        back_to_the_list(run, window)
        listing.unlink()
        exported = session.profile.home / "one.mpo"
        export_unprotected(run, window, exported)
        one = exported.read_bytes()
        exported.unlink()
        assert one[0] == 0x91, one[:4].hex()  # an array of one row
        copies = (60 << 20) // len(one[1:])
        backup = session.profile.home / "large.mpo"
        backup.write_bytes(b"\xdd" + struct.pack(">I", copies) + one[1:] * copies)
        set_vault_password(run, window, "large backup lock journey password")

        import_otpauth_list(run, window, backup, "ZentraVoriDev V2 Import")
        # The lock comes 1 s into the reading (the file dialog has closed), as a person who locks
        # the desktop right after the pick: a point in time, not a wait for something.
        time.sleep(1.0)
        logind.lock()
        run.item(window, objectName="unlockButton", what="the locked panel")
        nothing_left_after_the_lock(session, run, forms_of_bytes("the key", key))
        assert run.terminate() == 0
    finally:
        logind.stop()
