# SPDX-License-Identifier: GPL-3.0-or-later
"""What several journeys ask of the main window: the start-up being over, the page shown, the
texts inside the page frame."""

import contextlib
import re
import shutil
import subprocess
import time
from pathlib import Path

import pytest

import world
from harness import PRODUCT, SCALE, START_TIMEOUT, JourneyError, wait_until
from harness import free_port as _free_port

# The longest an automation call may wait for a window that must keep answering: half a second,
# on the harness's time-out scale.
ANSWER_BOUND = 0.5 * SCALE

# A type name where a person should read a title ("GameListPage").
RAW_ID = re.compile(r"^[A-Z][A-Za-z0-9]*Page$")


def started(run):
    """Waits until the main window exists (shown or not) and its start-up tasks are done."""
    window = wait_until(lambda: next((w for w in run.windows() if w["title"] == PRODUCT), None), START_TIMEOUT,
                        "the main window to exist")
    wait_until(lambda: shell(run, window, "startupDone"), START_TIMEOUT, "the start-up tasks")
    return next(w for w in run.windows() if w["id"] == window["id"])


def started_in_the_tray(session):
    """Starts the program as the start-at-logon entry does, on a desktop with a tray: to the tray,
    its main window made but not shown; the run."""
    session.tray()
    run = session.start("-clt", "c", "-silence", name="logon")
    window = started(run)
    assert not window["visible"], "the start to the tray shows the main window"
    return run


class TimedCalls:
    """Times every automation call of a run from its making: the longest and what it asked. A
    window that keeps answering leaves every call under ANSWER_BOUND."""

    def __init__(self, run):
        self.longest = (0.0, "")
        call = run.call

        def timed(command, **arguments):
            began = time.monotonic()
            try:
                return call(command, **arguments)
            finally:
                took = time.monotonic() - began
                if took > self.longest[0]:
                    self.longest = (took, command)

        run.call = timed

    def check(self):
        took, command = self.longest
        assert took < ANSWER_BOUND, f"a {command} call waited {took:.2f} s for the window"


def shell(run, window, name):
    """A property of the main window's shell (the page shown, its title, ...)."""
    return run.call("property", window=window["id"], name=f"shell.{name}")["value"]


def inside(item, area):
    return (item["x"] >= area["x"] and item["y"] >= area["y"] and item["x"] < area["x"] + area["width"]
            and item["y"] < area["y"] + area["height"])


def page_texts(run, window):
    """The texts shown inside the page frame."""
    frame = run.item(window, objectName="frame")
    return [item["text"] for item in run.find(window) if inside(item, frame)]


def notices(run, window):
    """The snackbars shown, oldest first: (number, message). Each new notice has a higher number;
    one that reads like a standing one is not shown again (the standing one stays)."""
    shown = []
    for card in run.find(window, objectName="snackbar:", prefix=True):
        message = run.find(within=card["id"], objectName="snackbarMessage")
        shown.append((int(card["objectName"].split(":", 1)[1]), message[0]["text"] if message else ""))
    return shown


def open_page(run, window, page=None, title=None):
    """Waits until the shell shows the page (by its type, or by the title a person reads) and
    its view has loaded; the texts the page shows."""
    if page is not None:
        wait_until(lambda: shell(run, window, "currentPage") == page, what=f"the page {page}")
    if title is not None:
        wait_until(lambda: shell(run, window, "currentTitle") == title, what=f"the page titled {title!r}")
    shown = page or shell(run, window, "currentPage")
    loader = run.item(window, objectName="pluginPage", hidden=True)
    wait_until(lambda: run.property(loader, "status") == "Ready", what=f"the view of {shown} to load")
    return wait_until(lambda: page_texts(run, window), what=f"the content of {shown}")


def open_home(run, window):
    """Clicks the Home tab and waits for the Home page; its texts."""
    run.click(run.item(window, objectName="tab:Zentra Dadodev-Welcome", what="the Home tab"))
    return open_page(run, window, page="HomePage")


def click_tab(run, window, text):
    """Clicks the navigation tab that reads `text` and waits for its page. The window may show
    before the plugins have added their tabs: the tab is waited for."""
    def tab_of(found):
        return next((t for t in found if t["objectName"].startswith("tab:")), None)

    wait_until(lambda: tab_of(run.find(window, text=text, hidden=True)), what=f"the tab {text!r}")
    # A tab beyond the pane's fold is brought into sight with the pane's arrows.
    tab = tab_of(run.find(window, text=text))
    for direction in ("navScrollDown", "navScrollUp"):
        for _ in range(20):
            if tab:
                break
            arrows = [a for a in run.find(window, objectName=direction) if "shown" not in a]
            if not arrows:
                break
            run.click(arrows[0])
            tab = tab_of(run.find(window, text=text))
    if tab is None:
        # A click is given once its answer is on its way: the last one may scroll the tab into
        # sight only after the look that followed it.
        tab = wait_until(lambda: tab_of(run.find(window, text=text)), what=f"the tab {text!r} to come into sight")
    run.click(tab)
    return open_page(run, window, title=text)


def steady(run, what, **query):
    """The item once it stands still: a menu or dialog that opens moves and grows first, and a
    click then may land beside it."""
    seen = []

    def settled():
        item = run.item(what=what, **query)
        seen.append((item["x"], item["y"], item["width"], item["height"]))
        return item if len(seen) > 2 and seen[-1] == seen[-2] == seen[-3] else None

    return wait_until(settled, what=f"{what} to stand still")


def click_once_still(run, look, what):
    """Clicks the item that `look()` finds once it stands still (a page just loaded lays itself
    out again, and an item in sight may then move out of it); a look that finds nothing (None), or
    a click refused because the item went out of sight in between, starts the looks over."""
    seen = []

    def clicked():
        item = look()
        if item is None:
            seen.clear()
            return False
        seen.append((item["id"], item["x"], item["y"], item["width"], item["height"]))
        if len(seen) < 3 or not seen[-1] == seen[-2] == seen[-3]:
            return False
        try:
            run.click(item)
        except JourneyError as refused:
            if "not shown" not in str(refused):
                raise
            seen.clear()
            return False
        return True

    wait_until(clicked, what=f"{what} to stand still in sight")


def click_until_shown(run, look, shown, what, timeout=None):
    """Clicks what `look()` finds once it stands still, then waits for `shown()` (what the click
    brings up) and returns it. A click can reach a button as its view goes busy a moment (a list
    that reloads at times of its own disables its bar meanwhile) and then does nothing: where
    `look()` still finds the button a while after a click, it is clicked again (a click that took
    has taken the view away)."""
    click_once_still(run, look, what)
    clicked = time.monotonic()

    def brought():
        nonlocal clicked
        found = shown()
        if not found and time.monotonic() - clicked > 3 * SCALE:
            again = look()
            if again is not None:
                try:
                    run.click(again)
                except JourneyError as refused:
                    if "not shown" not in str(refused):
                        raise
                clicked = time.monotonic()
        return found
    return wait_until(brought, *(() if timeout is None else (timeout,)), what=f"what {what} brings up")


def click_on_the_screen(display, x, y):
    """A left click at (x, y) of the X display, as the person's mouse makes it (XTest)."""
    import ctypes

    x11 = ctypes.CDLL("libX11.so.6")
    xtest = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise JourneyError(f"cannot open the display {display}")
    try:
        xtest.XTestFakeMotionEvent(connection, -1, int(x), int(y), 0)
        xtest.XTestFakeButtonEvent(connection, 1, 1, 0)
        xtest.XTestFakeButtonEvent(connection, 1, 0, 0)
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


# How long a click on the routing switch may go unanswered before it is given again: a start it
# took hides the switch behind the busy indicator before the next look is answered.
SWITCH_ANSWER = 2.0 * SCALE


def press_routing_switch(run, window, what="the start switch"):
    """Clicks the routing page's start/stop switch, once it stands still, until the program shows
    that it took the click: the busy indicator shows in its place or the switch reads otherwise,
    or a notice, a dialog or a window opens. Under load a click on a page that has just come up is
    sometimes not taken; it is given again, to the switch as it is then, within the step's time."""
    query = {"window": window, "objectName": "ToggleAccelerationButton"}

    def looks():
        return ({w["id"] for w in run.windows() if w["visible"]}, max((n for n, _ in notices(run, window)), default=-1))

    def pressed():
        switch = steady(run, what, **query)
        shown, newest = looks()
        run.click(switch)

        def taken():
            now = run.find(**query)
            windows, latest = looks()
            # A switch gone with the page (its services went away for a moment) took nothing.
            return (run.find(window, objectName="ProxyOperationIndicator") or (now and now[0]["text"] != switch["text"])
                    or latest > newest or windows - shown or run.find(window, objectName="taskDialog"))
        try:
            return wait_until(taken, SWITCH_ANSWER, f"{what} to take the click")
        except JourneyError:
            return False

    wait_until(pressed, what=f"{what} to take a click")


def start_routing(run, window, tab="Network routing"):
    """Opens the routing page from its navigation tab (`tab`, in the person's language) and
    presses its start switch."""
    click_tab(run, window, tab)
    press_routing_switch(run, window)


def routing_settings_entry(run, window, what, text):
    """The entry that reads `text` in the routing page's settings pane (`what`, for the wait),
    the pane opened and scrolled to it."""
    # The header moves while the catalogue's answer comes in: the button is clicked once still.
    run.click(steady(run, "the routing settings button", window=window, objectName="settingsPaneToggle"))
    pane = run.item(window, objectName="settingsPane")
    return run.scroll_to(window, pane, what, text=text)


def host_page_texts(run, window):
    frame = run.item(window, objectName="frame")
    return {i["text"] for i in run.find(window) if i["text"].strip() and "shown" not in i
            and frame["x"] <= i["x"] < frame["x"] + frame["width"]}


# Names that read the same in every language (the languages are offered by their own names).
NAMES = {"Steam", "Zentra Dadodev", "Chinese (Simplified)", "English", "Auto", "Brotli", "ICU", "LZ4", "PCRE2",
         "Protocol Buffers", "Zstandard", "nlohmann/json", "zlib", "{fmt}", "GitHub", "Gitee", "Crowdin", "Qt 6", "QCoro", "libcurl", "OpenSSL",
         "SQLite", "libarchive", "spdlog"}


# Product and format names the plugin pages show as they are.
PLUGIN_NAMES = NAMES | {"ArchiSteamFarm", "DozevAvevuViveZizi", "Bot", "!status", "VUZ Plus", "VUZ", "Wiki", "SteamID", "SteamID3", "SteamID32", "SteamID64", "PIN", "QR", "Cookie",
                        "sessionid", "steamLoginSecure", "config", "plugins", "www", "logs", "App ID", "GPU",
                        # A settings file's key, as the person types it in every language.
                        "ApiBaseUrl",
                        # The program's former name and the platform its version names.
                        "Lumora", "for Linux",
                        # The world's Steam accounts and games.
                        "Alice", "Bob", "World Strike", "World Fortress", "World Player", "World Publisher",
                        "World Soundtrack", "World Studio", "World Tools"}


# The neutral (Chinese) text table of the program's texts.
TEXT_TABLE = Path(__file__).resolve().parents[2] / "src" / "ui-kit" / "texts" / "texts" / "Strings.txt"
# The neutral table of the web service's response texts.
RESPONSE_TEXT_TABLE = Path(__file__).resolve().parents[2] / "src" / "web-service" / "models" / "texts" / "Strings.txt"


def chinese(key, table=TEXT_TABLE):
    """A key's text in a neutral (Chinese) table, the program's by default."""
    for line in table.read_text(encoding="utf-8").splitlines():
        name, _, text = line.partition("\t")
        if name == key:
            return text
    raise KeyError(key)


def text_in(language, key, table=TEXT_TABLE):
    """A key's text in a language: the neutral table for Simplified Chinese ("zh-Hans"), else the
    language's table beside it ("en": Strings.en.txt)."""
    return chinese(key, table if language == "zh-Hans" else table.with_name(f"{table.stem}.{language}.txt"))


def english_words(texts, names=PLUGIN_NAMES):
    """Texts that hold an English word (three Latin letters or more) besides the names, addresses
    and file paths."""
    left = []
    for text in texts:
        if "://" in text or text.startswith("/"):
            continue
        # A note given in both languages, line by line (the language row's restart note).
        lines = text.split("\n")
        if len(lines) > 1 and any(any("\u4e00" <= c <= "\u9fff" for c in line) for line in lines):
            continue
        # File paths (the partner's library) read the same in every language.
        rest = re.sub(r"[\w.-]*/[\w./-]+", " ", text, flags=re.ASCII)
        for name in sorted(names, key=len, reverse=True):
            rest = rest.replace(name, " ")
        if any(len(word) >= 3 for word in "".join(c if c.isascii() and c.isalpha() else " " for c in rest).split()):
            left.append(text)
    return left


def new_nss_database(profile, timeout=60):
    """The person's certificate database (where Chromium looks, and where their agreement puts our
    root), made empty."""
    nssdb = profile.home / ".pki" / "nssdb"
    nssdb.mkdir(parents=True)
    subprocess.run(["certutil", "-N", "-d", f"sql:{nssdb}", "--empty-password"], check=True, timeout=timeout)
    return nssdb


def gsettings(session, *arguments):
    """gsettings on the session's desktop settings (a key file: no display and no bus needed)."""
    env = {**session.environment(), "GSETTINGS_BACKEND": "keyfile"}
    done = subprocess.run(["gsettings", *arguments], env=env, capture_output=True, timeout=30)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout.decode().strip()


def persons_own_gnome_proxy(session):
    """GNOME's proxy settings as a person left them: a proxy of theirs and a bypass list, in the
    key file that the session's programs read them from."""
    session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
    gsettings(session, "set", "org.gnome.system.proxy", "mode", "manual")
    gsettings(session, "set", "org.gnome.system.proxy.http", "host", "corp-proxy.example")
    gsettings(session, "set", "org.gnome.system.proxy.http", "port", "3128")
    gsettings(session, "set", "org.gnome.system.proxy", "ignore-hosts", "['intranet.corp', '*.local']")


# Routing through GNOME's proxy settings takes gsettings (with GNOME's proxy schemas) and certutil.
needs_gnome_proxy_settings = pytest.mark.skipif(
    shutil.which("gsettings") is None or shutil.which("certutil") is None,
    reason="gsettings (with GNOME's proxy schemas) and certutil are needed")


@contextlib.contextmanager
def routing_through_gnomes_proxy_settings(session, project, mode):
    """The world of routing through the desktop's proxy settings in `mode` ("System" or "PAC"): a
    web origin, a DNS server that names it and the game service that lists it for `project`, with
    a proxy of the person's own in GNOME's settings, and a port of the journey's own for our
    proxy (journeys run side by side, and only one of them could listen on the default port).
    Skips where GNOME's proxy schema is missing."""
    if subprocess.run(["gsettings", "get", "org.gnome.system.proxy", "mode"], capture_output=True).returncode:
        pytest.skip("GNOME's proxy settings schema is not installed")
    with world.HttpsOrigin() as origin, world.StubDns({"origin.world.test": "127.0.0.1"}) as dns, \
            world.GameService(world.origin_catalogue(project, origin.port)) as service:
        session.use(service=service)
        persons_own_gnome_proxy(session)
        world.write_settings(session.profile, "ProxySettings", {
            "ProxyMode": mode, "SystemProxyPortId": _free_port(), "ProxyMasterDns": dns.server,
            "ProxyBeforeDNSCheck": False, "SupportProxyServicesStatus": [project]}, plugin="Accelerator")
        yield


def kde_proxy_group(text):
    """The [Proxy Settings] keys of a kioslaverc text."""
    keys, inside = {}, False
    for line in text.splitlines():
        if line.startswith("["):
            inside = line.strip() == "[Proxy Settings]"
        elif inside and "=" in line:
            key, _, value = line.partition("=")
            keys[key.strip()] = value.strip()
    return keys


def agree_to_trust_our_root(run):
    """Answers routing's question before our root goes into the person's stores; the dialog."""
    question = run.item(text="Trust the acceleration certificate?", what="the question about our root",
                        timeout=60)
    shown = next(w for w in run.windows() if w["id"] == question["window"])
    button = wait_until(lambda: next((i for i in run.find(shown) if i["text"] in ("OK", "Yes")), None),
                        what="the dialog's confirming button")
    run.click(button)
    return shown


def sign_in_by_phone(run, window, service):
    """Signs in with the world's phone number and code through the account menu, as a person does;
    returns once the game service took the sign-in and its window closed."""
    open_sign_in(run, window)
    finish_phone_sign_in(run, service)


def open_sign_in(run, window):
    """Opens the sign-in from the account menu, as a person does."""
    run.click(run.item(window, objectName="accountButton"))
    run.click(steady(run, "the sign-in entry", window=window, objectName="accountEntry:signIn"))


def ask_for_an_sms_code(run):
    """On the sign-in window that is open: the phone sign-in, the world's number typed into it and
    its code asked for."""
    run.click(run.item(objectName="phoneLogin", what="the sign-in page"))
    phone = run.item(objectName="TbPhoneNumber")
    run.click(phone)
    run.type("13800000000")
    wait_until(lambda: run.property(phone, "text") == "13800000000", what="the number in its box")
    run.click(run.item(objectName="sendSms"))


def finish_phone_sign_in(run, service):
    """Signs in by phone on the sign-in window that is open, and waits until it closes."""
    ask_for_an_sms_code(run)
    code = run.item(objectName="TbSmsCode")
    wait_until(lambda: run.property(code, "activeFocus"), what="the code box to take the focus")
    run.type("123456")
    wait_until(lambda: run.property(code, "text") == "123456", what="the code in its box")
    run.click(run.item(objectName="submit"))
    wait_until(lambda: [r for r in service.requests() if r.route == "/identity/v1/account/loginorregister"],
               what="the sign-in request")
    run.gone(objectName="TbSmsCode", what="the sign-in window to close")


def choose_in_file_dialog(run, dialog, path):
    """Types the path into Qt's file dialog and opens it. The dialog completes the typed path from
    a list it reads in the background, in a window of its own (with no signal to wait for): Tab
    leaves that list once it is there and has stood still, and Return then opens the file."""
    def settled(condition, what, looks=20):
        seen = []

        def still():
            shown = run.windows()
            seen.append([(w["objectName"], w["title"], w["active"], w["visible"]) for w in shown])
            return condition(shown) and len(seen) >= looks and all(look == seen[-1] for look in seen[-looks:])

        return wait_until(still, what=f"{what} to stand still")

    run.type(str(path), dialog)
    settled(lambda windows: any(w["objectName"] == "QListViewClassWindow" for w in windows),
            "the completion of the typed path")
    run.key("Tab")
    settled(lambda windows: not any(w["objectName"] == "QListViewClassWindow" for w in windows), "the file dialog")
    run.key("Return")


def card_menu_button(run, window, name):
    """The menu button of the account card whose name item is `name`: the nearest one right of
    the name (cards stand in a column or side by side, so the nearest one overall may be the
    card's neighbour's)."""
    return min((b for b in run.find(window, objectName="accountMenuButton") if b["x"] > name["x"]),
               key=lambda b: abs(b["y"] - name["y"]) + b["x"] - name["x"])


def shown_as_text(run, window, text, what=""):
    """Waits until `text` is shown (alone or within a longer text) and checks that each item that
    draws it reads it as its characters (textFormat Text.PlainText), not as markup; the items."""
    run.item(window, text=text, contains=True, what=what or f"{text!r} to be shown")
    drawn = []
    for item in run.find(window, text=text, contains=True):
        try:
            text_format = run.property(item, "textFormat")
        except JourneyError:
            continue  # a control that holds the text and draws it with a text item of its own
        assert text_format in (0, "PlainText"), (f"{what or repr(text)} is read as markup (textFormat {text_format}) by "
                                  f"{item['className']} {item['objectName']!r}")
        drawn.append(item)
    assert drawn, f"no text item draws {text!r}"
    return drawn
