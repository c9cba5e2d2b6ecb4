# SPDX-License-Identifier: GPL-3.0-or-later
"""User scripts whose header a stranger wrote to hold the program.

A script named by a megabyte and matching 20,000 sites: while its install question comes up and
is read, the window keeps answering (every automation call within half a second, on the
harness's time-out scale); the question shows the start of the name and of the list, counts the
rest, and the raw header opens as its first lines.

The same name on the routing page's panel of the scripts the running accelerator injects: the
card shows its start, cut at a readable length, and the window keeps answering.

A script whose icon is a local file, a named pipe: the question and the list show the script's
own picture in its place, nothing ever opens the pipe, and the program ends when asked to, at
the next start too (the script stays listed)."""

import errno
import os

import world
from harness import JourneyError, wait_until
from shell import TimedCalls, click_tab, started, steady
from test_user_scripts import ORIGIN, ScriptSite, add_from_address, free_port, scripts_page_for_routing, \
    start_routing, stop_routing_and_end, type_script_address


def open_scripts_page(run, window):
    click_tab(run, window, "Network routing")
    run.click(run.item(window, text="Userscripts", what="the user scripts tab"))


def test_a_megabyte_name_and_20000_rules_keep_the_install_question_answering(session):
    name = "Huge " + "n" * (1024 * 1024)
    rules = "".join(f"// @match        https://{n}.example/*\n" for n in range(20_000))
    text = (f"// ==UserScript==\n// @name         {name}\n// @version      1.0\n"
            f"// @description  {'d' * (1024 * 1024)}\n{rules}// ==/UserScript==\ndocument.title = 'huge';\n")
    site = ScriptSite({"/huge.user.js": text})
    try:
        run = session.start()
        window = started(run)
        open_scripts_page(run, window)
        run.click(run.item(window, objectName="addScript", what="the Add Script button"))
        address = f"{site.url}/huge.user.js"
        type_script_address(run, window, address)

        calls = TimedCalls(run)
        run.key("Return", window)
        shown = wait_until(lambda: next((i for i in run.find(window, objectName="inspectName")
                                         if i["text"].startswith("Huge nnn")), None), what="the question")
        texts = run.texts(window)
        scroller = run.item(window, objectName="inspectScroller", what="the dialog's scrolling body")
        count = run.scroll_to(window, scroller, steps=1, what="the rules' count", objectName="inspectMatchRulesCount")
        # The raw header opens at a click, in a box of its own that scrolls (taller than what is
        # left of the body in sight).
        toggle = run.scroll_to(window, scroller, what="the raw header's button", objectName="inspectRawHeaderToggle")
        run.click(toggle)
        header = None
        for _ in range(40):
            header = next((h for h in run.find(window, objectName="inspectHeaderText")
                           if h.get("shown", h)["height"] >= 60), None)
            if header is not None or run.wheel(scroller, 1) is None:
                break
        assert header is not None, "the raw header did not come into sight"
        calls.check()

        # The start of the name, cut where it reads, and of the description; the header's first
        # lines, and a button that copies it whole.
        assert len(shown["text"].encode()) <= 256 and shown["text"].endswith("…"), len(shown["text"])
        description = next((t for t in texts if t.startswith("ddd")), "")
        assert description and len(description.encode()) <= 4096, len(description)
        assert len(header["text"].splitlines()) <= 201, len(header["text"].splitlines())
        run.item(window, objectName="inspectCopyHeader", what="the button that copies the header whole")
        # The rules: all counted, the first ones listed, the rest counted below them (the header
        # folded again, so that the wheel turns the dialog's body).
        run.click(run.scroll_to(window, scroller, what="the raw header's button", objectName="inspectRawHeaderToggle"))
        run.gone(window, objectName="inspectHeaderText", what="the raw header to fold")
        assert count["text"] == "20000", count
        run.scroll_to(window, scroller, what="the count of the rules not listed", text="… and 19950 more")
        assert run.find(window, text="https://49.example/*", hidden=True)
        assert not run.find(window, text="https://50.example/*", hidden=True)
        steady(run, "the confirm button", window=window, objectName="confirmInstall")
        calls.check()
        run.picture(window, "huge-header-question")
        assert run.terminate() == 0, run.stderr()
    finally:
        site.close()


def nobody_opened(pipe):
    """True when no process holds the named pipe open for reading (opening it to write without
    waiting fails) nor for writing (a read without waiting finds its end at once)."""
    try:
        writer = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as failure:
        assert failure.errno == errno.ENXIO, failure
    else:
        os.close(writer)
        return False
    reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
    try:
        return os.read(reader, 1) == b""
    except BlockingIOError:
        return False  # a writer holds it
    finally:
        os.close(reader)


def picture_state(run, window, name):
    """The source and status ("Null": no picture, "Loading") of the picture item `name`, shown or
    not."""
    def read():
        # The list builds its rows again when it fills at the start, so a row found a moment
        # ago can be gone: it is looked for again.
        item = run.item(window, objectName=name, hidden=True, what=f"the picture {name}")
        try:
            return run.property(item, "source"), run.property(item, "status")
        except JourneyError as error:
            if "no such item" not in str(error):
                raise
            return None
    return wait_until(read, what=f"the picture {name} to be read")


def test_a_script_whose_icon_is_a_local_pipe_never_opens_it_and_the_program_ends(session, tmp_path):
    pipe = tmp_path / "icon.fifo"
    os.mkfifo(pipe)
    text = ("// ==UserScript==\n// @name         Piped Icon\n// @version      1.0\n"
            f"// @icon         file://{pipe}\n// @match        https://origin.world.test/*\n"
            "// ==/UserScript==\ndocument.title = 'piped';\n")
    site = ScriptSite({"/piped.user.js": text})
    try:
        run = session.start()
        window = started(run)
        open_scripts_page(run, window)
        confirm = add_from_address(run, window, f"{site.url}/piped.user.js", "Piped Icon")
        # The question shows the script's own picture: its icon's address is not a picture's.
        assert picture_state(run, window, "inspectIcon") == ("", "Null")
        run.click(confirm)
        run.gone(window, objectName="inspectName", what="the question to close")
        run.item(window, text="Piped Icon", what="the script in the list")
        assert picture_state(run, window, "scriptIcon") == ("", "Null")
        assert nobody_opened(pipe), "the program opened the icon's pipe"
        assert run.terminate() == 0, run.stderr()

        # Listed at the next start: the same.
        again = session.start(name="again")
        window = started(again)
        open_scripts_page(again, window)
        again.item(window, text="Piped Icon", what="the script listed again")
        assert picture_state(again, window, "scriptIcon") == ("", "Null")
        assert nobody_opened(pipe), "the program opened the icon's pipe at its next start"
        assert again.terminate() == 0, again.stderr()
    finally:
        site.close()


def test_the_routing_page_shows_a_megabyte_script_name_cut_and_keeps_answering(session):
    name = "Huge " + "n" * (1024 * 1024)
    text = (f"// ==UserScript==\n// @name         {name}\n// @version      1.0\n"
            f"// @description  {'d' * (1024 * 1024)}\n// @match        https://{ORIGIN}/*\n"
            "// ==/UserScript==\ndocument.title = 'huge';\n")
    site = ScriptSite({"/huge.user.js": text})
    origin = world.HttpsOrigin(names=(ORIGIN,), routes={"/": {"status": 200, "type": "text/html",
                                                              "body": "<html><head></head><body></body></html>"}})
    service = None
    try:
        service, run, window = scripts_page_for_routing(session, origin, free_port())
        run.click(run.item(window, objectName="addScript", what="the Add Script button"))
        address = f"{site.url}/huge.user.js"
        type_script_address(run, window, address)
        run.key("Return", window)
        wait_until(lambda: next((i for i in run.find(window, objectName="inspectName")
                                 if i["text"].startswith("Huge nnn")), None), what="the question")
        run.click(steady(run, "the confirm button", window=window, objectName="confirmInstall"))
        run.gone(window, objectName="inspectName", what="the question to close")

        start_routing(run, window)
        calls = TimedCalls(run)
        run.click(run.item(window, text="Acceleration scripts", what="the tab of the injected scripts", timeout=60))
        shown = wait_until(lambda: next((i for i in run.find(window, objectName="scriptName", hidden=True)
                                         if i["text"].startswith("Huge nnn")), None),
                           what="the script's card")
        # The start of the name, cut where it reads; the description's start likewise.
        assert len(shown["text"].encode()) <= 256 and shown["text"].endswith("\u2026"), len(shown["text"])
        described = [i["text"] for i in run.find(window, objectName="scriptDescribe", hidden=True)
                     if i["text"].startswith("ddd")]
        assert described and all(len(t.encode()) <= 4096 for t in described), [len(t) for t in described]
        calls.check()
        run.picture(window, "routing-page-megabyte-script-name")
        stop_routing_and_end(run, window)
    finally:
        site.close()
        origin.stop()
        if service is not None:
            service.stop()
