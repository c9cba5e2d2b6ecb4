# SPDX-License-Identifier: GPL-3.0-or-later
"""Imports whose size or nesting others choose: Steam data nested 100,000 deep in an otpauth link
and in a .maFile is refused with its reason, a backup of 80,000 distinct tokens is refused at once
while the window answers, and a backup of 20,000 copies of one token names a few and counts the
rest, and so does a backup (.mpo) of one stored token 150,000 times, the window answering all
along."""

import base64
import gzip
import struct
import time

from harness import SCALE, wait_until
from shell import click_once_still
from test_authenticator_disk_and_steam_bends import save_in_file_dialog
from test_authenticator_vault import (add_by_hand, authenticator_page as vault_page, enabled,
                                      import_otpauth_list as import_a_file)

DEEP = 100_000


def deep_steam_data():
    """Steam data whose "x" holds lists 100,000 deep (200 KB)."""
    return '{"account_name":"gabe","x":' + "[" * DEEP + "]" * DEEP + "}"


def test_steam_data_nested_100000_deep_is_refused_at_import_with_its_reason(session):
    """An otpauth line whose data= nests 100,000 lists, and a .maFile that does: each import says
    why it is refused and keeps no card; the program then ends cleanly."""
    listing = session.profile.home / "deep.txt"
    listing.write_text(f"otpauth://totp/Steam:gabe?secret=JBSWY3DPEHPK3PXP&data={deep_steam_data()}\n")
    ma_file = session.profile.home / "deep.maFile"
    ma_file.write_text('{"shared_secret":"SGVsbG8=","account_name":"gabe","x":' + "[" * DEEP + "]" * DEEP + "}")
    run = session.start()
    window = vault_page(run)

    import_a_file(run, window, listing)
    refusal = run.item(text="Nothing was imported", contains=True, what="the refusal of the list")
    assert "line 1: the Steam data is nested too deeply" in refusal["text"], refusal["text"]
    run.picture(next(w for w in run.windows() if w["id"] == refusal["window"]), "deep-steam-data-refused")
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))

    import_a_file(run, window, ma_file, ".maFile Import")
    said = run.item(text="nested too deeply", contains=True, what="the refusal of the .maFile")
    assert "imported successfully" not in said["text"], said["text"]
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    run.item(window, objectName="addButton", what="the list page")
    assert not run.find(window, objectName="authName"), "a card of refused data"
    assert run.terminate() == 0


def legacy_backup(path, entries):
    """A version-1 backup (".dat": Base64 of the XML's length and its gzip block) of open Google
    tokens, `entries` a list of (name, key bytes)."""
    rows = "".join(f'<VovOzozAuthenticator type="VovOzoz.GoogleAuthenticator"><name>{name}</name>'
                   f"<authenticatordata><secretdata>{key.hex().upper()}\t6\tSHA1\t30</secretdata>"
                   "</authenticatordata></VovOzozAuthenticator>" for name, key in entries)
    xml = f"<Auth>{rows}</Auth>".encode()
    path.write_bytes(base64.b64encode(struct.pack("<I", len(xml)) + gzip.compress(xml, 6)))


def answering_until(run, window, text, what, timeout):
    """Looks for a notice holding `text` over and over, each look timed: the window answers every
    look within a second (on a plain build) until the notice comes."""
    slowest = 0.0
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        asked = time.monotonic()
        found = run.find(text=text, contains=True)
        slowest = max(slowest, time.monotonic() - asked)
        assert slowest < 1.0 * SCALE, f"the window did not answer for {slowest:.1f} s"
        if found:
            return found[0]
    raise AssertionError(f"no {what} within {timeout:.0f} s")


def test_a_backup_of_80000_distinct_tokens_is_refused_at_once_while_the_window_answers(session):
    """80,000 distinct tokens (14 MB of XML, about as many as a version-1 backup can hold) are more
    than the vault holds: the import says so within seconds, the window answering all along, and
    stores none of them."""
    backup = session.profile.home / "huge.dat"
    legacy_backup(backup, [(f"T{i}", struct.pack(">I", i) + b"\x5a" * 6) for i in range(80_000)])
    run = session.start()
    window = vault_page(run)
    import_a_file(run, window, backup, "Lumora V1 Import")
    refusal = answering_until(run, window, "The local token limit has been reached", "refusal of the backup",
                              30.0 * SCALE)
    run.picture(next(w for w in run.windows() if w["id"] == refusal["window"]), "huge-backup-refused")
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    run.item(window, objectName="addButton", what="the list page")
    assert not run.find(window, objectName="authName"), "a card of a refused backup"
    assert run.terminate() == 0


def test_a_backup_of_20000_copies_of_one_token_names_a_few_and_counts_the_rest(session):
    """A backup holding one token 20,001 times: the token is imported once, and the notice of the
    copies names the first five and counts the others, instead of naming every one."""
    backup = session.profile.home / "copies.dat"
    legacy_backup(backup, [("Kept token", b"\x11" * 10)] * 20_001)
    run = session.start()
    window = vault_page(run)
    import_a_file(run, window, backup, "Lumora V1 Import")
    notice = answering_until(run, window, "Already in the vault, not imported again:", "notice of the copies",
                             60.0 * SCALE)
    assert notice["text"] == ("Already in the vault, not imported again: "
                              + ", ".join(["Kept token"] * 5) + " and 19995 more"), notice["text"][:300]
    run.item(text="Kept token imported successfully", what="the import's notice")
    run.picture(next(w for w in run.windows() if w["id"] == notice["window"]), "copies-counted")
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    wait_until(lambda: len([c for c in run.find(window, objectName="authName") if "Kept token" in c["text"]]) == 1,
               what="one card of the kept token")
    assert run.terminate() == 0


def test_a_backup_of_one_token_150000_times_names_a_few_copies_while_the_window_answers(session):
    """A backup (.mpo) exported from the vault, its one row repeated 150,000 times (27 MB): read
    back into the vault that holds the token, every row is a copy, and the notice names five and
    counts the others; the window answers every look all along."""
    run = session.start()
    window = vault_page(run)
    add_by_hand(run, window, "Kept token", base64.b32encode(b"\x33" * 10).decode())
    click_once_still(run, lambda: enabled(run, window, objectName="exportButton"), "Export")
    local = run.item(window, objectName="localProtection", what="the export page")
    if not run.property(local, "checked"):
        run.click(local)  # bound to this user: no question before the file
    run.click(run.item(window, objectName="exportButton", what="the export page's Export"))
    dialog = wait_until(lambda: next((w for w in run.windows() if w["visible"] and w["id"] != window["id"]), None),
                        what="the save dialog")
    exported = session.profile.home / "one.mpo"
    save_in_file_dialog(run, dialog, exported)
    wait_until(lambda: exported.exists() and exported.stat().st_size > 0, what="the exported backup")
    one = exported.read_bytes()
    assert one[0] == 0x91, one[:4].hex()  # an array of one row
    copies = 150_000
    backup = session.profile.home / "copies.mpo"
    backup.write_bytes(b"\xdd" + struct.pack(">I", copies) + one[1:] * copies)
    back = wait_until(lambda: run.find(window, objectName="backButton") or run.find(window, objectName="addButton"),
                      what="the export page or the list")
    if back[0]["objectName"] == "backButton":
        run.click(back[0])

    import_a_file(run, window, backup, "ZentraVoriDev V2 Import")
    notice = answering_until(run, window, "Already in the vault, not imported again:", "notice of the copies",
                             120.0 * SCALE)
    text = notice["text"]
    assert text.endswith(f" and {copies - 5} more"), text[-200:]
    assert text.count("Kept token") == 5 and len(text) < 1000, (len(text), text[:300])
    run.picture(next(w for w in run.windows() if w["id"] == notice["window"]), "backup-copies-counted")
    assert run.terminate() == 0
