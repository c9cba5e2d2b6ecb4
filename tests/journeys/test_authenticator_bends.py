# SPDX-License-Identifier: GPL-3.0-or-later
"""The authenticator and the switcher where a person's path bends: the idle lock while a trade's
question is open, markup in what Steam relays from other people, a Steam installed from Flathub,
the smallest window in Chinese, a hostile otpauth list, a core dump after a pasted import and a
lock, and the memory after a lock over a shown Steam card."""

import base64
import http.server
import json
import os
import re
import secrets
import struct
import subprocess
import threading
import time

import pytest

import world
from harness import SCALE, wait_until
from shell import card_menu_button, chinese, started
from test_authenticator_idle_lock import answer_password_dialog, steady
from test_authenticator_vault import authenticator_page as vault_page, click_unlock, import_otpauth_list
from test_steam_account_switch import auto_login_user, signs_in
from test_steam_guard import (ACCOUNT, GUARD_FILE, STEAM_ID, authenticator_page, card_menu_entry,
                              import_from_the_mobile_app, read_qr_request, set_vault_password,
                              sign_in_on_confirmations, type_into)

SETTINGS = ("Plugins", "Authenticator", "Settings", "AuthenticatorSettings.json")


def plugin_settings(session, **values):
    path = session.profile.app_data.joinpath(*SETTINGS)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps({"AuthenticatorSettings": values}))


class PictureHost:
    """An HTTP server on 127.0.0.1 that markup would fetch its pictures from: it keeps the paths
    asked for."""

    def __init__(self):
        asked = self.asked = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                asked.append(self.path)
                self.send_response(404)
                self.end_headers()

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.mark.long
def test_the_idle_lock_answers_an_open_trade_question_no_and_the_program_stays(session):
    """A lock time of one minute, the question before accepting a trade left open: the lock closes
    the question, nothing is sent to Steam, the program keeps running and shows the locked vault."""
    plugin_settings(session, AutoLockMinutes=1)
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    password = "question journey password"
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        run = session.start()
        window = authenticator_page(run)
        import_from_the_mobile_app(run, window, ACCOUNT)
        set_vault_password(run, window, password)
        sign_in_on_confirmations(run, window)
        answer_password_dialog(run, "token protection password", password)
        trade = run.item(window, text="(Trade)", what="the pending trade confirmation")
        accept = min(run.find(window, objectName="accept"), key=lambda b: abs(b["y"] - trade["y"]))
        run.click(accept)
        run.item(text="If you did not create this trade", contains=True, what="the question before accepting")

        # Left alone with the question open, the vault locks within its minute.
        wait_until(lambda: any(i.get("visible", True) for i in run.find(window, objectName="unlockButton")),
                   timeout=100, what="the idle lock with the question open")
        run.gone(text="If you did not create this trade", contains=True, what="the question to be closed")
        assert run.running(), run.stderr()
        run.picture(window, "locked-with-the-question-answered")
        assert not steam_web.answered(), steam_web.answered()
        assert "destroyed while" not in run.stderr()


def test_markup_from_other_people_is_shown_as_text_and_fetches_nothing(session):
    """A QR sign-in whose device name is markup, and a trade whose headline and item line are: each
    shows as its literal text, and nothing is asked of the server the markup names."""
    host = PictureHost()
    try:
        device = f'Steam Deck<br><img src="{host.url}/device.png"><b>Location: Paris</b>'
        headline = f'Gift<img src="{host.url}/headline.png">'
        summary = f'<b>You will receive 9999 items</b><img src="{host.url}/item.png">'
        scenario = world.steamweb.default_scenario()
        scenario["guard"] = "none"
        scenario["qrDevice"] = device
        scenario["confirmations"][0]["headline"] = headline
        scenario["confirmations"][0]["summary"] = [summary]
        scenario["confirmations"][0]["accept"] = f'Accept<img src="{host.url}/accept.png">'
        scenario["confirmations"][0]["cancel"] = f'<i>Cancel</i><img src="{host.url}/cancel.png">'

        with world.SteamWeb(scenario) as steam_web:
            session.use(steam_web=steam_web)
            run = session.start()
            window = authenticator_page(run)
            import_from_the_mobile_app(run, window, ACCOUNT)
            sign_in_on_confirmations(run, window)
            run.item(window, text=f"({headline})", what="the trade's headline as its literal text")
            run.item(window, text=summary, contains=True, what="the trade's item line as its literal text")
            run.picture(window, "markup-trade")

            run.click(run.item(window, objectName="backButton", what="the way back to the list"))
            read_qr_request(run, window)
            shown = run.item(window, text=device, what="the device name as its literal text")
            assert shown["text"] == device
            run.picture(window, "markup-device")
            assert not run.find(window, text="Location: Paris"), "the markup's bold line is drawn"
        assert not host.asked, f"the markup fetched {host.asked}"
    finally:
        host.close()


def test_a_steam_installed_from_flathub_switches_accounts(session):
    """Steam from Flathub keeps its folder and its registry.vdf in the sandbox's own home and has
    no ~/.steam: its accounts are listed, "Switch to this account" writes that registry.vdf and
    its account list and starts Steam again as Flatpak does (a stand-in `flatpak` on PATH), and
    so does the command line's switch; a flatpak that cannot run is said in the person's
    language."""
    steam = world.SteamFolder()
    session.use(steam=steam)
    home = session.profile.home
    sandbox = home / ".var/app/com.valvesoftware.Steam"
    flatpak_steam = sandbox / ".local/share/Steam"
    flatpak_steam.parent.mkdir(parents=True)
    steam.path.rename(flatpak_steam)
    registry = sandbox / ".steam/registry.vdf"
    registry.parent.mkdir(parents=True)
    text = (home / ".steam/registry.vdf").read_text().replace(str(steam.path), str(flatpak_steam))
    registry.write_text(text)
    folders = flatpak_steam / "steamapps/libraryfolders.vdf"
    folders.write_text(folders.read_text().replace(str(steam.path), str(flatpak_steam)))
    for link in (home / ".steam").iterdir():
        link.unlink()
    (home / ".steam").rmdir()
    assert auto_login_user(registry.read_text()) == "alice"
    users = flatpak_steam / "config/loginusers.vdf"

    # Stand-ins that note how they were started: flatpak on PATH, and the sandbox's own steam.sh,
    # which only the sandbox may run.
    bin_folder = session.root / "bin"
    bin_folder.mkdir()
    started_by_flatpak = session.root / "flatpak.log"
    started_outside = session.root / "steam.sh.log"
    for script, log in ((bin_folder / "flatpak", started_by_flatpak), (flatpak_steam / "steam.sh", started_outside)):
        script.write_text(f'#!/bin/sh\necho "$*" >> "{log}"\n')
        script.chmod(0o755)
    session.extra_env["PATH"] = f"{bin_folder}:{os.environ.get('PATH', '/usr/bin:/bin')}"

    def starts():
        return started_by_flatpak.read_text().splitlines() if started_by_flatpak.exists() else []

    # Its accounts are listed on the account page, and Bob is switched to from his card's menu.
    run = session.start()
    window = started(run)
    from shell import click_tab
    click_tab(run, window, "Account switching")
    bob = run.item(window, objectName="accountDisplayName", text="Bob", what="Bob's card")
    run.picture(window, "flathub-accounts")
    # The cards stand side by side: Bob's menu button is the nearest one right of his name.
    run.click(card_menu_button(run, window, bob))
    run.click(steady(run, None, "the switch entry", text="Switch to this account"))
    run.item(window, objectName="snackbarMessage", text="Steam has switched to account Bob",
             what="the word that Steam was switched")
    assert auto_login_user(registry.read_text()) == "bob", registry.read_text()
    assert signs_in(users.read_text(), "bob")
    wait_until(lambda: starts() == ["run com.valvesoftware.Steam"], what="Steam to be started through flatpak")
    run.picture(window, "flathub-switched")
    assert run.terminate() == 0

    # The command line's switch goes the same way.
    switch = session.start("-clt", "steam", "-account", "alice", automation=False, name="switch")
    assert switch.wait() == 0, switch.stderr()
    assert auto_login_user(registry.read_text()) == "alice", registry.read_text()
    assert signs_in(users.read_text(), "alice")
    wait_until(lambda: len(starts()) == 2, what="the command line's switch to start Steam through flatpak")
    assert starts() == ["run com.valvesoftware.Steam"] * 2, starts()
    assert not started_outside.exists(), started_outside.read_text()
    assert not (home / ".steam").exists(), "nothing is made where this Steam does not look"

    # A flatpak that cannot run: the switch says that Steam could not be started, in the
    # person's language, and Bob signs in at Steam's next start.
    (bin_folder / "flatpak").write_text("#!/nonexistent/interpreter\n")
    session.settings("UISettings", Language="zh-Hans")
    run = session.start(name="flatpak-fails")
    window = started(run)
    click_tab(run, window, chinese("UserFastChange"))
    bob = run.item(window, objectName="accountDisplayName", text="Bob", what="Bob's card")
    run.click(card_menu_button(run, window, bob))
    run.click(steady(run, None, "the switch entry", text=chinese("L10nGames_SwitchAccount")))
    run.item(window, objectName="snackbarMessage", text=chinese("Error_StartProcessFailed_").replace("{0}", "Steam"),
             what="the word that Steam could not be started")
    run.picture(window, "flathub-flatpak-fails")
    assert auto_login_user(registry.read_text()) == "bob", registry.read_text()
    assert signs_in(users.read_text(), "bob")
    assert starts() == ["run com.valvesoftware.Steam"] * 2, starts()
    assert not started_outside.exists(), started_outside.read_text()
    assert run.terminate() == 0

    # The command line's switch says the same and ends with a failure, not as a switch done.
    switch = session.start("-clt", "steam", "-account", "alice", automation=False, name="switch-flatpak-fails")
    switch.expect_failure()
    code = switch.wait()
    assert 0 < code < 126, (code, switch.stderr())
    told = chinese("SteamSwitch_SteamNotStarted").replace("{0}", "alice")
    assert told in switch.stderr(), switch.stderr()
    assert auto_login_user(registry.read_text()) == "alice", registry.read_text()


def test_a_trade_is_accepted_in_the_smallest_window_in_chinese(session):
    """At 528 × 508 in Chinese the confirmations page wraps its toolbar and puts each trade's
    buttons under its text: Accept is inside the window and accepts the trade."""
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        first = session.start(name="setup")
        window = authenticator_page(first)
        import_from_the_mobile_app(first, window, ACCOUNT)
        sign_in_on_confirmations(first, window)
        first.item(window, text="(Trade)", what="the pending trade confirmation")
        assert first.terminate() == 0

        session.settings("UISettings", Language="zh-Hans",
                         WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
        run = session.start()
        window = started(run)
        assert (window["width"], window["height"]) == (528, 508), window
        from test_tool_pages_in_chinese import open_tab
        open_tab(run, window, "tab:Authenticator-")
        run.click(card_menu_entry(run, window, ACCOUNT, "Confirmations in the card's menu",
                                  objectName="steamConfirmations"))
        trade = run.item(window, text="(Trade)", what="the pending trade confirmation")

        def inside(item):
            return (item["x"] >= window["x"] and item["x"] + item["width"] <= window["x"] + window["width"]
                    and item["width"] > 0)

        toolbar = run.find(window, objectName="confirmAll") + run.find(window, objectName="cancelAll")
        assert toolbar and all(inside(b) for b in toolbar), toolbar
        accept = min(run.find(window, objectName="accept"), key=lambda b: abs(b["y"] - trade["y"]))
        reject = min(run.find(window, objectName="reject"), key=lambda b: abs(b["y"] - trade["y"]))
        assert inside(accept) and inside(reject), (accept, reject, window)
        run.picture(window, "smallest-chinese-confirmations")
        if accept["y"] + accept["height"] > window["y"] + window["height"]:
            accept = run.scroll_to(window, trade, "the trade's Accept", objectName="accept")
        run.click(accept)
        run.click(run.item(objectName="dialogButton:1", what="the question's confirm button"))
        wait_until(lambda: ["11", "allow"] in steam_web.answered(), what="Steam to receive the acceptance")


def test_a_list_of_200000_bad_lines_leaves_the_window_answering_and_names_a_few(session):
    listing = session.profile.home / "hostile.txt"
    listing.write_text("otpauth://hotp/x?secret=MFRGGZDFMZTWQ2LK\n" * 200000)
    run = session.start()
    window = vault_page(run)
    import_otpauth_list(run, window, listing)
    # The window answers all along: every look at it comes back at once.
    slowest = 0.0
    refusal = None
    while refusal is None:
        asked = time.monotonic()
        found = [i for i in run.find(text="Nothing was imported", contains=True)]
        slowest = max(slowest, time.monotonic() - asked)
        refusal = found[0] if found else None
        assert slowest < 2.0, f"the window did not answer for {slowest:.1f} s"
    text = refusal["text"]
    assert text.startswith("Nothing was imported. Correct these lines and import the file again: line 1: "), text
    assert len(re.findall(r"line \d+:", text)) == 5, text
    assert text.endswith("and 199995 more"), text
    assert len(text) < 1000, len(text)
    run.picture(next(w for w in run.windows() if w["id"] == refusal["window"]), "hostile-list-refused")


def private_memory(pid, largest=1 << 30):
    """The process's writable private memory mappings (each below `largest` bytes), read in
    place in pieces: where a core dump holds what the process made, less the sanitizers' shadow
    and reserved ranges (left out by size), which such a dump spreads over terabytes. (Its code
    and other read-only mappings hold nothing it made.) Pages of an anonymous mapping that were
    never touched (neither in memory nor swapped out, as /proc/pid/pagemap tells) hold only
    zeros: each run of them stands as one page of zeros, which holds whatever a run of zeros
    holds of a form (of less than a page) and, with its neighbours, whatever lies across its ends."""
    with open(f"/proc/{pid}/maps") as maps:
        ranges = []
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if fields[1].startswith("rw") and fields[1][3] == "p" and end - start < largest:
                anonymous = fields[4] == "0" and (len(fields) < 6 or fields[5].startswith("["))
                ranges.append((start, end, anonymous))
    chunk = 16 << 20
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as memory, \
            open(f"/proc/{pid}/pagemap", "rb", buffering=0) as pagemap:
        for start, end, anonymous in ranges:
            try:
                for at, until in (touched(pagemap, start, end) if anonymous else [(start, end)]):
                    if until is None:
                        yield bytes(PAGE)
                        continue
                    for piece in range(at, until, chunk):
                        memory.seek(piece)
                        yield memory.read(min(chunk, until - piece))
            except OSError:
                continue  # a mapping that cannot be read (a guard page)


PAGE = os.sysconf("SC_PAGE_SIZE")


def touched(pagemap, start, end):
    """The runs (from, to) of the pages of [start, end) that are in memory or swapped out, in
    order, with (None, None) for each run of the others between or around them."""
    run_start, untouched = None, False
    for first in range(start, end, 4096 * PAGE):
        last = min(end, first + 4096 * PAGE)
        pagemap.seek(first // PAGE * 8)
        entries = pagemap.read((last - first) // PAGE * 8)
        for index, (entry,) in enumerate(struct.iter_unpack("<Q", entries)):
            address = first + index * PAGE
            if entry >> 62:  # present (bit 63) or swapped (bit 62)
                if run_start is None:
                    if untouched:
                        yield None, None
                        untouched = False
                    run_start = address
            elif run_start is not None:
                yield run_start, address
                run_start, untouched = None, True
            else:
                untouched = True
    if run_start is not None:
        yield run_start, end
    elif untouched:
        yield None, None


def anchored(forms):
    """The forms (name, bytes) in groups, each with the anchors that every form of it holds one of.
    Forms of one name that are the consecutive pieces of one text (as `pieces` makes them, one
    character further each) share anchors: the text cut in parts of half a piece, so that a memory
    is looked through for a few anchors rather than for every piece. Other forms are their own
    anchor."""
    groups = []
    for name, needle in forms:
        group = groups[-1] if groups else None
        if group and group["name"] == name and len(needle) == len(group["forms"][-1]):
            previous = group["forms"][-1]
            step = next((c for c in (1, 2) if previous[c:] == needle[:-c]), None)
            if step and group["step"] in (None, step):
                group.update(step=step, text=group["text"] + needle[-step:])
                group["forms"].append(needle)
                continue
        groups.append({"name": name, "forms": [needle], "step": None, "text": needle})
    for group in groups:
        step, width, text = group["step"] or 1, len(group["forms"][0]), group["text"]
        part = (width // 2) // step * step
        group["anchors"] = ([text[at:at + part] for at in range(0, len(text) - part + 1, part)]
                            if group["step"] and part > 0 else [text])
    return groups


def search(pieces, forms):
    """The names of the forms (name, bytes) that the pieces (of one memory or file, in order) hold.
    The memory is gone through once for all the anchors together; a match hides the anchors that
    begin inside it, but each form holding one of those lies within `reach` and `longest` of the
    match's start, where every form is looked for."""
    groups = anchored(forms)
    longest = max(len(needle) for _, needle in forms)
    assert longest < len(ZERO_BLOCK), longest  # (a run of zero blocks stands as one)
    anchors = {anchor for group in groups for anchor in group["anchors"]}
    reach = max(len(anchor) for anchor in anchors)
    any_anchor = re.compile(b"|".join(re.escape(anchor) for anchor in sorted(anchors)))
    held, tail = set(), b""
    for piece in pieces:
        window = tail + piece
        tail = window[-longest:]
        window = without_zero_runs(window)
        for match in any_anchor.finditer(window):
            around = window[max(0, match.start() - longest):match.start() + reach + longest]
            held.update(group["name"] for group in groups
                        if group["name"] not in held and any(needle in around for needle in group["forms"]))
    return sorted(held)


ZERO_BLOCK = bytes(4096)


def without_zero_runs(window):
    """The window with each run of blocks of 4096 zeros (counted from its start) as one such block:
    a form of less than a block lies in it as in the window (at a run's ends or in its zeros), and
    the wiped and untouched memory that a search would go through again and again is left out."""
    size = len(ZERO_BLOCK)
    if window.find(ZERO_BLOCK) < 0:
        return window
    kept, zeros = [], False
    for at in range(0, len(window), size):
        block = window[at:at + size]
        if block == ZERO_BLOCK:
            if zeros:
                continue
            zeros = True
        else:
            zeros = False
        kept.append(block)
    return b"".join(kept)


def memory_still_holding(pid, forms, within):
    """The forms that the process's private memory holds `within` seconds (stretched) from now:
    none as soon as one reading finds none. One reading of a large memory on a loaded machine
    takes seconds, so the verdict is that of a reading begun after the time is up."""
    deadline = time.monotonic() + within * SCALE
    while True:
        began = time.monotonic()
        held = search(private_memory(pid), forms)
        if not held or began >= deadline:
            return Finds(held, places(pid, forms, held)) if held else held
        time.sleep(0.05)


class Finds(list):
    """The names of the forms found, which say, written out, where each lies (`places`)."""

    def __init__(self, names, where):
        super().__init__(names)
        self.where = where

    def __str__(self):
        return "\n".join([list.__repr__(self)] + self.where)


def places(pid, forms, names, most=3, around=32, largest=1 << 30):
    """Where the process's private memory holds the forms of `names` (at most `most` places of each),
    in the mappings `private_memory` reads: the mapping's line of /proc/pid/maps (a thread's stack
    named as such, a glibc thread arena's heap by its 64 MiB alignment), the address, and the bytes
    around it in hex and as text with every piece of every form masked. Read again after the search
    (only on a find), so a copy that went meanwhile is told as such."""
    wanted = {needle: name for name, needle in forms if name in names}
    longest = max(len(needle) for _, needle in forms)
    pattern = re.compile(b"|".join(re.escape(needle) for needle in sorted(wanted, key=len, reverse=True)))
    stacks = thread_stacks(pid)
    found, lines, chunk = dict.fromkeys(names, 0), [], 16 << 20
    with open(f"/proc/{pid}/maps") as maps:
        mappings = [line.split() for line in maps]
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as memory, \
            open(f"/proc/{pid}/pagemap", "rb", buffering=0) as pagemap:
        for fields in mappings:
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if not (fields[1].startswith("rw") and fields[1][3] == "p" and end - start < largest):
                continue
            label = mapping_label(fields, start, end, stacks)
            try:
                for at, until in touched(pagemap, start, end):
                    if until is None:
                        continue
                    last = {}  # (the next pieces of one copy are the same place)
                    for piece in range(at, until, chunk):
                        memory.seek(piece)
                        block = memory.read(min(chunk + 2 * around + longest, until - piece))
                        for match in pattern.finditer(block, 0, min(chunk, len(block))):
                            name, where = wanted[match.group()], piece + match.start()
                            near = where <= last.get(name, -longest - 1) + longest
                            last[name] = piece + match.end()
                            if near or found[name] >= most:
                                continue
                            found[name] += 1
                            lines.append(f"{name} at {where:#x} (+{where - start:#x}) in {label}\n"
                                         + masked_bytes(block, match.start(), match.end(), forms, longest, around))
            except OSError:
                continue
    gone = [name for name, count in found.items() if count == 0]
    return lines + ([f"{gone}: not found again on a second reading"] if gone else [])


def thread_stacks(pid):
    """Each stopped or waiting thread's stack pointer: {pointer: "tid (name)"} (the kernel's
    "nr args... sp pc", or "-1 sp pc" outside a system call; nothing for a running one)."""
    stacks = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as call, open(f"/proc/{pid}/task/{tid}/comm") as comm:
                fields = call.read().split()
                if len(fields) in (3, 9):
                    stacks[int(fields[-2], 16)] = f"{tid} ({comm.read().strip()})"
        except (OSError, ValueError):
            continue
    return stacks


def mapping_label(fields, start, end, stacks):
    """The maps line, with what kind of memory an anonymous mapping is, where that can be told."""
    line = " ".join(fields)
    if len(fields) >= 6:
        return line
    threads = [thread for pointer, thread in stacks.items() if start <= pointer < end]
    if threads:
        return f"{line} [stack of thread {', '.join(threads)}]"
    if start % (64 << 20) == 0:
        return f"{line} [anon: a heap of a thread arena]"
    return f"{line} [anon]"


def masked_bytes(block, begin, end, forms, longest, around=32):
    """The bytes of `block` from `around` before [begin, end) to `around` after it, in hex and as
    text, with the bytes of every form found across them masked (as ** and *)."""
    first, last = max(0, begin - around), min(len(block), end + around)
    wider = block[max(0, first - longest):last + longest]
    offset = max(0, first - longest)
    hidden = bytearray(len(wider))
    for needle in {needle for _, needle in forms}:
        at = wider.find(needle)
        while at >= 0:
            hidden[at:at + len(needle)] = b"\1" * len(needle)
            at = wider.find(needle, at + 1)
    shown = range(first - offset, last - offset)
    hexes = " ".join("**" if hidden[i] else f"{wider[i]:02x}" for i in shown)
    text = "".join("*" if hidden[i] else (chr(wider[i]) if 32 <= wider[i] < 127 else ".") for i in shown)
    return f"    {hexes}\n    {text}"


# A clipboard owner on the journey's display (Tk): it holds the text read from its standard input
# until that input closes.
CLIPBOARD_OWNER = """
import sys, tkinter
root = tkinter.Tk()
root.withdraw()
root.clipboard_clear()
root.clipboard_append(sys.stdin.readline().rstrip("\\n"))
root.update()
print("ready", flush=True)
root.tk.createfilehandler(sys.stdin, tkinter.READABLE, lambda *a: root.destroy())
root.mainloop()
"""


class ClipboardOwner:
    """The journey's display's clipboard holding `text` (a Tk program) until closed."""

    def __init__(self, session, text):
        self.process = subprocess.Popen(["python3", "-c", CLIPBOARD_OWNER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, env=session.environment(), text=True)
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == "ready"

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def paste_guard_file(run, window, guard=GUARD_FILE):
    """The Steam Guard import page with the device id typed and the Steam Guard file (`guard`, the
    mobile app's data, which the clipboard holds) pasted from the clipboard (Ctrl+V)."""
    from test_steam_guard import DEVICE_ID
    run.click(wait_until(lambda: next((i for i in run.find(window, objectName="addButton") if i.get("enabled")),
                                      None), what="Import to be offered"))
    methods = run.item(window, objectName="importMethods", what="the import methods")
    run.click(run.scroll_to(window, methods, "the Steam Guard method", text="SteamGuard Import"))
    type_into(run, window, "phoneImportUuid", DEVICE_ID)
    pasted = run.item(window, objectName="phoneImportSteamGuard", what="the Steam Guard data field")
    run.click(pasted)
    run.key("Ctrl+V", window)
    wait_until(lambda: run.property(pasted, "length") == len(json.dumps(guard)), what="the data to be pasted")


def pieces(what, secret, encodings=("utf-8", "utf-16-le"), size=12):
    """The forms (name, bytes) of every piece of `size` characters of a secret (the whole of a
    shorter one), in each encoding. A freed buffer keeps what it held less its first bytes, which
    the allocator takes for its own bookkeeping (16 of them in the C library's): a copy of a
    secret there is only a piece of it."""
    return [(f"{what} ({encoding})", secret[at:at + size].encode(encoding))
            for encoding in encodings for at in range(max(len(secret) - size, 0) + 1)]


def assert_no_guard_secret(run, within=0.0, guard=GUARD_FILE, forms=()):
    """What a core dump would hold, read in place: the program's private memory, less the
    sanitizers' shadow and reserved ranges (left out by size), which a dump of this build would
    spread over terabytes. No piece of the identity secret, of the shared secret and not the
    revocation code is there, as bytes or as the toolkit's UTF-16 text (of `guard`, the mobile
    app's data), nor any of the further `forms`; `within` seconds after a lock that closed the page
    that took them (the process is not dumpable until their last copy is cleared, a moment
    after)."""
    needles = (pieces("the identity secret", guard["identity_secret"])
               + pieces("the shared secret", guard["shared_secret"])
               + pieces("the revocation code", guard["revocation_code"]) + list(forms))
    held = memory_still_holding(run.pid, needles, within)
    assert not held, f"{held} in the program's memory"


def test_a_core_dump_after_a_pasted_import_and_a_lock_holds_no_secret(session):
    """A Steam authenticator brought in by pasting the mobile app's data from the clipboard, the
    vault locked: the program's memory, as a core dump would hold it, holds neither its identity
    secret nor its revocation code. (The data is pasted, never typed or read back through the
    automation channel, which would carry copies of its own.)"""
    owner = ClipboardOwner(session, json.dumps(GUARD_FILE))
    try:
        run = session.start()
        window = authenticator_page(run)
        paste_guard_file(run, window)
        type_into(run, window, "importAuthNewName", ACCOUNT)
        run.key("Return", window)
        run.click(run.item(window, objectName="importButton"))
        run.item(text="Token added successfully", what="the import's success notice")
        run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    finally:
        owner.close()
    set_vault_password(run, window, "core journey password")
    run.click(wait_until(lambda: next((b for b in run.find(window, objectName="lockButton")
                                       if b.get("visible", True)), None), what="the lock button"))
    run.item(window, objectName="unlockButton", what="the locked panel")
    # The locked panel shows before the windows have drawn the frame after it, upon which the
    # program clears what the toolkit keeps of a paste (it is not dumpable until then): 2 s after
    # the lock, as every other look at the memory after a lock.
    assert_no_guard_secret(run, within=2.0)
    assert run.running()
    assert run.terminate() == 0



def pasted_over_an_open_vault(session, password):
    """The authenticator of the mobile app's data imported in an earlier run under `password`,
    the idle lock a minute; this run unlocks the vault and pastes the Steam Guard file on the
    import page, left there. The run and its window."""
    plugin_settings(session, AutoLockMinutes=1)
    first = session.start(name="setup")
    window = authenticator_page(first)
    import_from_the_mobile_app(first, window, ACCOUNT)
    set_vault_password(first, window, password)
    assert first.terminate() == 0

    owner = ClipboardOwner(session, json.dumps(GUARD_FILE))
    try:
        run = session.start()
        window = authenticator_page(run)
        click_unlock(run, window)
        answer_password_dialog(run, "password", password)
        paste_guard_file(run, window)
    finally:
        owner.close()
    return run, window

@pytest.mark.long
def test_the_idle_lock_over_pasted_data_on_the_import_page_leaves_no_secret(session):
    """The Steam Guard file pasted on the import page and left there, not imported: the idle lock
    closes the page, and the program's memory holds neither the identity secret nor the
    revocation code (neither those of the pasted text nor those the open vault held: the same
    authenticator was imported in an earlier run, typed)."""
    run, window = pasted_over_an_open_vault(session, "paste lock journey password")
    # The field looked at once more as the journeys look at any item (the automation channel
    # describes it), as a slow close makes the wait for its going below do.
    run.item(window, objectName="phoneImportSteamGuard", what="the pasted data on the page")
    wait_until(lambda: any(i.get("visible", True) for i in run.find(window, objectName="unlockButton")),
               timeout=100, what="the idle lock over the import page")
    run.gone(objectName="phoneImportSteamGuard", what="the import page to be closed")
    run.picture(window, "locked-over-the-import-page")
    assert_no_guard_secret(run, within=10)
    assert run.terminate() == 0



def mobile_app_file():
    """The Steam mobile app's data with secrets of the journey's own, drawn at random (so that no
    memory holds them by chance), its members in the order the app writes them, the identity
    secret among the last."""
    shared = secrets.token_bytes(20)
    return {"shared_secret": base64.b64encode(shared).decode(), "serial_number": "1234567890",
            "revocation_code": f"R{secrets.randbelow(90000000) + 10000000}",
            "uri": f"otpauth://totp/Steam:{ACCOUNT}?secret={base64.b32encode(shared).decode()}&issuer=Steam",
            "server_time": "1700000000", "account_name": ACCOUNT, "token_gid": secrets.token_hex(8),
            "steamid": STEAM_ID, "status": 1, "identity_secret": base64.b64encode(secrets.token_bytes(20)).decode()}


def write_steam_listing(path, guard):
    """An otpauth list at `path` whose one line carries a Steam authenticator's device id and the
    mobile app's data (`guard`), as the export writes them; returns its shared secret in Base32,
    as the line holds it."""
    from urllib.parse import quote
    from test_steam_guard import DEVICE_ID
    shared = base64.b32encode(base64.b64decode(guard["shared_secret"])).decode()
    path.write_text(f"otpauth://totp/Steam:{ACCOUNT}?secret={shared}&digits=5&issuer=Steam"
                    f"&deviceid={quote(DEVICE_ID, safe='')}&data={quote(json.dumps(guard), safe='')}\n")
    return shared


def test_the_lock_after_an_otpauth_list_brought_steam_data_leaves_no_piece_of_its_secrets(session):
    """An otpauth list whose one line carries a Steam authenticator's data (its device id and the
    mobile app's data, as the export writes them) imported and the vault locked: 2 s later the
    program's memory holds no piece of its secrets, not even of the line as the file held it."""
    guard = mobile_app_file()
    listing = session.profile.home / "steam.txt"
    shared = write_steam_listing(listing, guard)
    run = session.start()
    window = vault_page(run)
    import_otpauth_list(run, window, listing)
    run.item(text=f"{ACCOUNT} imported successfully", what="the import's notice")
    run.click(run.item(window, objectName="backButton", what="the way back to the list"))
    set_vault_password(run, window, "list lock journey password")
    listing.unlink()
    run.click(wait_until(lambda: next((b for b in run.find(window, objectName="lockButton")
                                       if b.get("visible", True)), None), what="the lock button"))
    run.item(window, objectName="unlockButton", what="the locked panel")
    assert_no_guard_secret(run, within=2.0, guard=guard, forms=pieces("the shared secret in Base32", shared))
    assert run.terminate() == 0


def open_vault_holding(session, password, guard):
    """A vault under a password holding the Steam authenticator of `guard` (the mobile app's
    data), made in a run of its own; the next run, unlocked. The secrets never pass the automation
    channel of the run returned."""
    first = session.start(name="setup")
    window = authenticator_page(first)
    import_from_the_mobile_app(first, window, ACCOUNT, guard)
    set_vault_password(first, window, password)
    assert first.terminate() == 0
    run = session.start()
    window = authenticator_page(run)
    click_unlock(run, window)
    answer_password_dialog(run, "password", password)
    return run, window


def test_the_lock_after_a_steam_card_was_shown_leaves_no_piece_of_its_secrets(session):
    """A vault under a password holding a Steam authenticator (imported in an earlier run),
    unlocked: its card shows the account its data names. Locked at once with the lock button, the
    program's memory holds, 2 s later, no piece of the identity secret and not the revocation
    code, not even in the freed buffers of the readings of that data."""
    guard = mobile_app_file()
    run, window = open_vault_holding(session, "card lock journey password", guard)
    wait_until(lambda: any(ACCOUNT in i.get("text", "") for i in run.find(window, objectName="authName")),
               what="the Steam card")
    run.click(wait_until(lambda: next((b for b in run.find(window, objectName="lockButton")
                                       if b.get("visible", True)), None), what="the lock button"))
    run.item(window, objectName="unlockButton", what="the locked panel")
    assert_no_guard_secret(run, within=2.0, guard=guard)
    assert run.terminate() == 0
