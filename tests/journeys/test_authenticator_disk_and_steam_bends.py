# SPDX-License-Identifier: GPL-3.0-or-later
"""The authenticator where Steam's answers and the disk bend: a confirmation list of thousands
with a line of megabytes that leaves the window answering, a QR sign-in from a device named in
megabytes, a core dump after the Steam details were shown and the vault locked, a small backup
that declares millions of rows, a damaged vault file, and an import, an export, a delete and a
rename on a full disk."""

import base64
import errno
import secrets
import sqlite3
import subprocess
import time

import pytest

import world
from core_dumps import nothing_left_after_the_lock
from harness import SCALE, wait_until
from shell import click_once_still, notices
from test_authenticator_bends import open_vault_holding, pieces, plugin_settings
from test_authenticator_idle_lock import answer_password_dialog, steady
from test_authenticator_vault import (add_by_hand, authenticator_page as vault_page, card_named, enabled,
                                      import_otpauth_list as import_a_file)
from test_steam_guard import (ACCOUNT, DEVICE_ID, GUARD_FILE, authenticator_page, card_menu_entry,
                              import_from_the_mobile_app, set_vault_password, sign_in_on_confirmations)

# How long the window may take to answer one look at it, on a plain build.
ANSWER_LIMIT = 1.0


class Answering:
    """Looks at the window over and over, timing each look; the slowest is kept."""

    def __init__(self, run, window, limit=ANSWER_LIMIT):
        self.run, self.window, self.slowest, self.limit = run, window, 0.0, limit

    def find(self, **query):
        asked = time.monotonic()
        try:
            found = self.run.find(self.window, **query)
        except TimeoutError as failure:
            raise AssertionError(f"the window did not answer for {time.monotonic() - asked:.0f} s") from failure
        self.slowest = max(self.slowest, time.monotonic() - asked)
        assert self.slowest < self.limit * SCALE, f"the window did not answer for {self.slowest:.1f} s"
        return found

    def until(self, condition, what, timeout=120.0 * SCALE):
        return wait_until(condition, timeout=timeout, what=what)


def peak_mib(pid):
    """The most memory the process has held so far (its resident peak)."""
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:")) / 1024


def test_twenty_thousand_confirmations_with_a_line_of_megabytes_leave_the_window_answering(session):
    """Steam lists 20,000 confirmations, the first with an item line of 8 MB: the window answers
    every look within a second all along, lists the first hundred with the whole count and a word
    on the rest, shows the long line cut, takes no gigabytes, and answers the same through a
    refresh."""
    huge = "x" * (8 << 20)
    listing = [{"type": 2, "id": "1", "nonce": "n1", "creator_id": "4242", "headline": "Trade",
                "summary": [huge, "You will receive nothing"], "accept": "Accept", "cancel": "Cancel",
                "icon": "", "creation_time": 1800000000}]
    listing += [{"type": 3, "id": str(i), "nonce": f"n{i}", "creator_id": "4343", "headline": f"Listing {i}",
                 "summary": ["Sell 1 item"], "accept": "Create Listing", "cancel": "Cancel", "icon": "",
                 "creation_time": 1800000000} for i in range(2, 20001)]
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    scenario["confirmations"] = listing
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        run = session.start()
        window = authenticator_page(run)
        import_from_the_mobile_app(run, window, ACCOUNT)
        before = peak_mib(run.pid)
        sign_in_on_confirmations(run, window)

        look = Answering(run, window)

        def counted():
            found = look.find(objectName="pendingCount")
            return found and found[0]["text"] == "20000 pending"
        look.until(counted, "the count of all 20,000 confirmations")
        look.until(lambda: len(look.find(objectName="accept", drawn=True)) == 100, "the first hundred to be listed")
        note = look.find(objectName="listedAtATime")
        assert note and "up to 100 are listed at a time" in note[0]["text"], note
        cut = look.find(text="x" * 100, contains=True)
        assert cut and len(cut[0]["text"]) <= 1000 and cut[0]["text"].endswith("\u2026"), [len(c["text"]) for c in cut]
        assert look.find(text="(Listing 100)", drawn=True), "the hundredth of Steam's order is not listed"
        assert not look.find(text="(Listing 101)", drawn=True), "the hundred and first is listed"
        run.picture(window, "twenty-thousand-listed")
        grown = peak_mib(run.pid) - before
        assert grown < 768, f"the list took {grown:.0f} MiB"

        # A refresh reads it all again, the window answering all along.
        def lists():
            return sum(r.route == "/mobileconf/getlist" for r in steam_web.requests())
        asked = lists()
        run.click(look.find(objectName="refreshButton")[0])
        look.until(lambda: lists() > asked, "the refresh to ask Steam")
        look.until(lambda: look.find(objectName="refreshButton")[0]["enabled"] and
                   len(look.find(objectName="accept", drawn=True)) == 100, "the refreshed list")
        assert run.running()
        assert run.terminate() == 0


def test_a_qr_sign_in_from_a_device_named_in_megabytes_is_shown_cut_with_its_answers_in_sight(session):
    """A QR sign-in request whose device name is 8 MB and whose country is 200,000 short lines:
    after "Use link" the window answers every look within half a second, shows both cut to one
    line, and Confirm and Deny stay in sight; the confirmation reaches Steam."""
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    scenario["qrDevice"] = "Steam Deck " + "x" * (8 << 20)
    scenario["qrCountry"] = "FR\n" * 200000
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        run = session.start()
        window = authenticator_page(run)
        import_from_the_mobile_app(run, window, ACCOUNT)
        sign_in_on_confirmations(run, window)
        run.item(window, text="(Trade)", what="the pending trade confirmation")
        run.click(run.item(window, objectName="backButton", what="the way back to the list"))
        run.click(card_menu_entry(run, window, ACCOUNT, "Approve a sign-in in the card's menu",
                                  objectName="steamQrApproval"))
        link = run.item(window, objectName="qrLink", what="the link field")
        run.click(link)
        run.type("https://s.team/q/1/777", window)
        wait_until(lambda: run.property(link, "text") == "https://s.team/q/1/777", what="the typed link")
        run.click(run.item(window, objectName="useLink"))

        look = Answering(run, window, limit=0.5)
        clicked = set()

        def offered():
            review = next((b for b in look.find(objectName="reviewRequest")
                           if b.get("enabled") and b["id"] not in clicked), None)
            if review:
                clicked.add(review["id"])
                run.click(review)
            return next((b for b in look.find(objectName="approveLogin") if b.get("enabled")), None)
        approve = look.until(offered, "Confirm Steam login offered")
        device = look.find(objectName="requestDevice")
        assert device and device[0]["text"].startswith("Steam Deck xxx"), device and device[0]["text"][:40]
        assert len(device[0]["text"]) <= 200 and device[0]["text"].endswith("\u2026"), len(device[0]["text"])
        place = look.find(objectName="requestLocation")
        assert place and "\n" not in place[0]["text"] and len(place[0]["text"]) <= 200, len(place[0]["text"])
        # Both answers are in sight, inside the window, without scrolling.
        for name in ("approveLogin", "denyLogin"):
            shown = look.find(objectName=name)
            assert shown and "shown" not in shown[0] and shown[0]["y"] + shown[0]["height"] <= window["height"], \
                (name, shown)
        run.picture(window, "qr-device-in-megabytes")
        run.click(approve)
        approved = wait_until(lambda: (lambda a: a if str(a.get("client_id", "0")) != "0" else None)(
            steam_web.approved()), what="Steam to receive the approval")
        assert str(approved["client_id"]) == "777", approved
        assert run.terminate() == 0


def guard_file_of_its_own():
    """The mobile app's data with secrets of the journey's own: drawn at random, so that no dump
    holds them by chance."""
    guard = dict(GUARD_FILE)
    guard["shared_secret"] = base64.b64encode(secrets.token_bytes(20)).decode()
    guard["identity_secret"] = base64.b64encode(secrets.token_bytes(20)).decode()
    guard["revocation_code"] = f"R{secrets.randbelow(900000) + 100000}"
    return guard


def secret_forms(guard):
    """What a dump must not hold, by name: each secret as the text the program keeps (UTF-8) and
    shows (UTF-16), every piece of 12 characters of it (as a freed buffer keeps it), and the bytes
    that the two Base64 secrets stand for."""
    forms = []
    for name in ("shared_secret", "identity_secret", "revocation_code"):
        forms += pieces(name, guard[name])
    for name in ("shared_secret", "identity_secret"):
        forms.append((f"{name} (decoded)", base64.b64decode(guard[name])))
    return forms


def reveal_the_steam_details(run, window, password, guard):
    """The card's Steam details, shown after the vault's password is given again; only read back
    by length (the automation channel would carry copies of its own)."""
    run.click(card_menu_entry(run, window, ACCOUNT, "the Steam details in the card's menu", objectName="steamDetails"))
    device = run.item(window, objectName="deviceId", what="the details page")
    code = run.item(window, objectName="recoverCode")
    data = run.item(window, objectName="steamData")
    run.click(run.item(window, objectName="showDetail"))
    answer_password_dialog(run, "password", password)
    wait_until(lambda: run.property(device, "length") == len(DEVICE_ID)
               and run.property(code, "length") == len(guard["revocation_code"])
               and run.property(data, "length") > 100, what="the details to be shown")
    # The revocation code copied, as a person keeps it.
    run.click(code)
    run.key("Ctrl+A", window)
    wait_until(lambda: run.property(code, "selectionEnd") == len(guard["revocation_code"]),
               what="the revocation code to be selected")
    run.key("Ctrl+C", window)


def open_vault_of_its_own(session, password):
    """A vault under a password holding one Steam authenticator with secrets of its own, made in a
    run of its own; the next run, unlocked. The secrets never pass the automation channel of the
    run returned."""
    guard = guard_file_of_its_own()
    run, window = open_vault_holding(session, password, guard)
    return run, window, guard


@pytest.mark.long
def test_a_core_dump_after_the_steam_details_were_shown_and_the_vault_locked_holds_no_secret(session):
    """The Steam details shown (device id, revocation code and the whole data as indented JSON),
    the page closed and the vault locked: a core dump holds none of the secrets, in any form."""
    password = "details journey password"
    run, window, guard = open_vault_of_its_own(session, password)
    reveal_the_steam_details(run, window, password, guard)
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    run.click(wait_until(lambda: next((b for b in run.find(window, objectName="lockButton")
                                       if b.get("visible", True)), None), what="the lock button"))
    run.item(window, objectName="unlockButton", what="the locked panel")
    nothing_left_after_the_lock(session, run, secret_forms(guard))
    assert run.running()
    assert run.terminate() == 0


@pytest.mark.long
def test_the_idle_lock_over_the_shown_steam_details_leaves_no_secret_in_a_core_dump(session):
    """The Steam details shown and left open: the idle lock closes the page, and a core dump holds
    none of the secrets."""
    plugin_settings(session, AutoLockMinutes=1)
    password = "details idle journey password"
    run, window, guard = open_vault_of_its_own(session, password)
    reveal_the_steam_details(run, window, password, guard)
    wait_until(lambda: any(i.get("visible", True) for i in run.find(window, objectName="unlockButton")),
               timeout=100 * SCALE, what="the idle lock over the details page")
    run.gone(window, objectName="deviceId", what="the details page to be closed")
    nothing_left_after_the_lock(session, run, secret_forms(guard))
    assert run.terminate() == 0


def test_a_small_backup_that_declares_millions_of_rows_is_refused_without_taking_gigabytes(session):
    """A 6 MB backup whose array declares 6,000,000 rows, each of them nil: the import says that
    the tokens could not be read, at once and without taking hundreds of megabytes."""
    backup = session.profile.home / "hostile.mpo"
    rows = 6_000_000
    backup.write_bytes(b"\xdd" + rows.to_bytes(4, "big") + b"\xc0" * rows)
    run = session.start()
    window = vault_page(run)
    # The file dialog's own share first: a small list of one token imported through it.
    listing = session.profile.home / "one.txt"
    listing.write_text("otpauth://totp/one?secret=JBSWY3DPEHPK3PXP\n")
    import_a_file(run, window, listing)
    run.item(text="imported successfully", contains=True, what="the small import's notice")
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    before = peak_mib(run.pid)
    import_a_file(run, window, backup, "ZentraVoriDev V2 Import")
    refusal = run.item(text="Could not read all tokens", contains=True, what="the refusal of the backup")
    grown = peak_mib(run.pid) - before
    assert grown < 400, f"the backup took {grown:.0f} MiB (the file dialog's share included)"
    run.picture(next(w for w in run.windows() if w["id"] == refusal["window"]), "hostile-backup-refused")
    assert run.terminate() == 0


def vault_of_41_tokens(session):
    """The data folder's application.dbf holding 41 tokens, imported in a run of its own; its bytes."""
    listing = session.profile.home / "tokens.txt"
    listing.write_text("".join(f"otpauth://totp/token{i}?secret={base64.b32encode(secrets.token_bytes(10)).decode()}"
                               f"&issuer=Journey\n" for i in range(41)))
    first = session.start(name="setup")
    window = vault_page(first)
    import_a_file(first, window, listing)
    first.item(text="41 tokens imported", what="the import's notice")
    assert first.terminate() == 0
    return (session.profile.app_data / "application.dbf").read_bytes()


def scribbled_over_the_first_tokens_page(whole, path):
    """`whole` with 64 bytes of noise over the start of the page that holds the vault's rows."""
    path.write_bytes(whole)
    with sqlite3.connect(path) as db:
        page_size = db.execute("PRAGMA page_size").fetchone()[0]
        root = db.execute("SELECT rootpage FROM sqlite_master WHERE name = 'E4401864'").fetchone()[0]
    db.close()
    at = (root - 1) * page_size
    # Fixed noise, not random: its first byte is no page type, so every run meets the same damage.
    noise = bytes(range(0xC0, 0x100))
    return whole[:at] + noise + whole[at + 64:]


def test_a_damaged_vault_file_is_named_with_the_way_to_a_backup_and_kept(session):
    """application.dbf cut to half, then 64 bytes scribbled over the page of its tokens: the page
    says that the vault file is damaged, names it and points to a backup (instead of an empty list
    and not one word), and the file is left as it is."""
    whole = vault_of_41_tokens(session)
    vault = session.profile.app_data / "application.dbf"
    for name, damaged in (("cut-to-half", whole[:len(whole) // 2]),
                          ("scribbled", scribbled_over_the_first_tokens_page(whole, vault))):
        vault.write_bytes(damaged)
        run = session.start(name=name)
        window = vault_page(run)
        said = run.item(window, objectName="vaultUnreadable", what="the word that the vault is damaged")
        assert said["text"].startswith(f"The vault file {vault} is damaged"), said["text"]
        assert "backup (.mpo)" in said["text"], said["text"]
        assert not run.find(window, objectName="authName"), "a card of a damaged vault"
        run.picture(window, f"damaged-vault-{name}")
        assert run.terminate() == 0
        assert vault.read_bytes() == damaged, "the damaged file was changed"


class FullDisk:
    """A small file system of its own (tmpfs) mounted over the profile's data folder, which a
    filler file fills to the last byte when asked; unmounted at the end."""

    def __init__(self, session, size="8m"):
        self.folder = session.profile.app_data
        self.folder.mkdir(parents=True, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs", str(self.folder)],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            pytest.skip(f"no small file system can be mounted here: {mounted.stderr.strip()}")
        self.filler = self.folder / "filler"

    def fill(self):
        with open(self.filler, "ab", buffering=0) as filler:
            for size in (1 << 20, 4096, 1):
                try:
                    while True:
                        filler.write(b"\0" * size)
                except OSError as failure:
                    assert failure.errno == errno.ENOSPC, failure

    def free(self):
        self.filler.unlink()

    def close(self):
        subprocess.run(["umount", "--lazy", str(self.folder)], check=True)


def test_an_import_on_a_full_disk_says_so_and_the_next_one_is_kept(session):
    """The data disk fills up while the program runs: each manual import says that nothing was
    saved because the disk is full (instead of nothing at all) and no card appears, at the vault's
    first write (its key file) and at a later one (its database); with room again each import
    is kept across a restart."""
    disk = FullDisk(session)
    try:
        run = session.start()
        window = vault_page(run)
        for name in ("First write", "Later write"):
            disk.fill()
            add_by_hand(run, window, name, base64.b32encode(secrets.token_bytes(10)).decode(),
                        notice="Nothing was saved: the disk that holds the vault is full.")
            run.picture(window, f"full-disk-{name}")
            assert not [c for c in run.find(window, objectName="authName") if name in c["text"]], \
                f"a card of the import that was not saved: {name}"
            assert run.running()
            disk.free()
            add_by_hand(run, window, name, base64.b32encode(secrets.token_bytes(10)).decode())
            card_named(run, window, name)
        assert run.terminate() == 0
        again = session.start(name="again")
        window = vault_page(again)
        for name in ("First write", "Later write"):
            card_named(again, window, name)
        assert again.terminate() == 0
    finally:
        disk.close()


def said_after(run, window, seen, part):
    """The text of a notice shown after the notice numbered `seen` that holds `part`."""
    return wait_until(lambda: next((text for number, text in notices(run, window) if number > seen and part in text),
                                   None), what=f"a notice saying {part!r}")


def test_a_delete_and_a_rename_on_a_full_disk_say_what_was_not_saved(session):
    """The data disk fills up while the program runs: deleting a token says that it was not
    deleted because the disk is full, and renaming it says that its new name was not saved (not
    that its protection could not be changed); the card stays as it was, and so does the vault
    across a restart."""
    disk = FullDisk(session)
    try:
        run = session.start()
        window = vault_page(run)
        add_by_hand(run, window, "Kept token", base64.b32encode(secrets.token_bytes(10)).decode())
        card_named(run, window, "Kept token")
        disk.fill()

        seen = max((number for number, _ in notices(run, window)), default=-1)
        run.click(card_menu_entry(run, window, "Kept token", "the menu's Delete", text="Delete"))
        run.click(run.item(objectName="dialogButton:1", what="the question's confirm button"))
        said = said_after(run, window, seen, "was not deleted")
        assert said.startswith("The token") and "Kept token" in said, said
        assert said.endswith("the disk that holds the vault is full; the vault is as it was. Free some space and "
                              "try again."), said
        card_named(run, window, "Kept token")

        seen = max((number for number, _ in notices(run, window)), default=-1)
        run.click(card_menu_entry(run, window, "Kept token", "the menu's Rename", text="Rename"))
        # The dialog opens with an animation, over the fading question before it: its field is
        # clicked until it has the keyboard's focus.
        field = steady(run, None, "the new name's field", objectName="dialogInput")

        def focused():
            run.click(field)
            return run.property(field, "activeFocus")
        wait_until(focused, what="the new name's field to take the focus")
        run.key("Ctrl+A")
        run.type("Other name")
        wait_until(lambda: run.property(field, "text") == "Other name", what="the new name to be typed")
        run.click(run.item(objectName="dialogButton:1", what="the dialog's OK button"))
        said = said_after(run, window, seen, "was not saved")
        assert said.startswith("The new name of the token") and "Kept token" in said, said
        assert "the disk that holds the vault is full" in said, said
        assert not [text for number, text in notices(run, window) if number > seen and "protection" in text]
        run.picture(window, "full-disk-rename")
        card_named(run, window, "Kept token")
        assert not [c for c in run.find(window, objectName="authName") if "Other name" in c["text"]]
        disk.free()
        assert run.terminate() == 0

        again = session.start(name="again")
        window = vault_page(again)
        card_named(again, window, "Kept token")
        assert not [c for c in again.find(window, objectName="authName") if "Other name" in c["text"]]
        assert again.terminate() == 0
    finally:
        disk.close()


def save_in_file_dialog(run, dialog, path):
    """Types the path over the name the save dialog suggests and saves: once the dialog stands
    still with no completion list open (the name is new), Return."""
    run.key("Ctrl+A")
    run.type(str(path), dialog)
    seen = []

    def still():
        shown = [(w["objectName"], w["title"], w["visible"]) for w in run.windows()]
        seen.append(shown)
        return (len(seen) >= 20 and all(look == shown for look in seen[-20:])
                and not any(name == "QListViewClassWindow" and visible for name, _, visible in shown))
    wait_until(still, what="the save dialog to stand still")
    run.key("Return")
    wait_until(lambda: not any(w["visible"] and w["id"] == dialog["id"] for w in run.windows()),
               what="the save dialog to close")


def test_an_export_on_a_full_disk_says_that_the_file_could_not_be_written(session):
    """A backup exported onto a full disk says that the file could not be written because the
    disk is full (not that the tokens could not be read), and leaves no file and no temporary
    file there."""
    disk = FullDisk(session)
    try:
        run = session.start()
        window = vault_page(run)
        add_by_hand(run, window, "Exported", base64.b32encode(secrets.token_bytes(10)).decode())
        disk.fill()
        # Back from the import, the list loads and lays itself out again before Export takes a click.
        click_once_still(run, lambda: enabled(run, window, objectName="exportButton"), "Export")
        local = run.item(window, objectName="localProtection", what="the export page")
        if not run.property(local, "checked"):
            run.click(local)  # bound to this user: no question before the file
        run.click(run.item(window, objectName="exportButton", what="the export page's Export"))
        dialog = wait_until(lambda: next((w for w in run.windows() if w["visible"] and w["id"] != window["id"]), None),
                            what="the save dialog")
        backup = disk.folder / "backup.mpo"
        save_in_file_dialog(run, dialog, backup)
        said = run.item(text=f"The file {backup} could not be written: the disk is full", what="the word")
        run.picture(next(w for w in run.windows() if w["id"] == said["window"]), "full-disk-export")
        assert not run.find(text="Could not read all tokens", contains=True)
        assert not [p.name for p in disk.folder.iterdir() if p.name.startswith((".backup", "backup"))]
        assert run.running()
        assert run.terminate() == 0
    finally:
        disk.close()
