# SPDX-License-Identifier: GPL-3.0-or-later
"""User scripts as a person adds them.

From an address: "Add Script" opens the dialog, a script's address on a local
site is typed and fetched, the dialog shows what the script will do (its pills and counts, and,
scrolled to, its rules, permissions, links and raw header), and confirming with "Enable
immediately after adding" cleared installs it switched off: it is listed off, is switched on in
the list, and its source and built copy are on disk. Then routing starts (PAC mode, the
catalogue naming the world's HTTPS origin) and a page of the origin, fetched through the
accelerator, carries the script so that it runs once the document is parsed: run in Node.js over
a document still loading, it waits for DOMContentLoaded, and headless Chromium, pointed at the
accelerator, shows the page as the script changed it.

From the workshop, signed in: the core script, asked for from the page's menu, and a workshop
entry's "Get" each ask first, above the workshop, as new installs by their author; both are
listed, the core script updates to the version the workshop names, the next start keeps its one
copy without asking the service again, and Chromium shows the page as both scripts changed it."""

import json
import re
import shutil
import socket
import ssl
import subprocess
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import pytest

import world
from harness import free_port, wait_until
from world._process import write_settings
from world.service import default_scenario
from shell import (agree_to_trust_our_root, chinese, click_tab, new_nss_database, press_routing_switch, sign_in_by_phone,
                   started, steady)

ORIGIN = "origin.world.test"
PROJECT_ID = "7a3d0c1e-0000-4000-8000-0000000000a1"

# Runs the scripts the accelerator put into a page as a browser's parser does: each inline
# script element in order while the document is still loading (a script element it inserts runs
# at once), then the end of parsing (readyState "interactive", DOMContentLoaded). Prints the title
# after each step.
DOCUMENT = r"""
const fs = require("fs");
const html = fs.readFileSync(process.argv[2], "utf8");
const listeners = [];
const document = {
  readyState: "loading", title: "World origin",
  addEventListener(type, listener) { if (type === "DOMContentLoaded") listeners.push(listener); },
  createElement(tag) { return { tag, textContent: "", remove() {} }; },
  head: { appendChild(e) { if (e.tag === "script") new Function("document", "window", e.textContent)(document, {}); } },
};
const scripts = [...html.matchAll(/<script\b[^>]*data-lumora-script[^>]*>([\s\S]*?)<\/script>/gi)].map(m => m[1]);
for (const source of scripts) new Function("document", "window", source)(document, {});
console.log(JSON.stringify({scripts: scripts.length, whileLoading: document.title}));
document.readyState = "interactive";
for (const listener of listeners) listener();
console.log(JSON.stringify({afterParsing: document.title}));
"""

SCRIPT = """// ==UserScript==
// @name         World Greeter
// @version      1.2.0
// @description  Says hello on the world's origin
// @author       World
// @homepageURL  https://origin.world.test/greeter
// @match        https://origin.world.test/*
// @exclude      https://origin.world.test/private/*
// @grant        GM_addStyle
// @connect      api.world.test
// @run-at       document-end
// ==/UserScript==
document.title = "greeted " + document.readyState;
"""


class ScriptSite:
    """A script site on 127.0.0.1: each path of `scripts` (by default /greeter.user.js) answers its
    text, which may change while it runs; every request is kept."""

    def __init__(self, scripts=None):
        site = self
        self.requests = []
        self.scripts = scripts if scripts is not None else {"/greeter.user.js": SCRIPT}

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                site.requests.append(self.path)
                text = site.scripts.get(self.path)
                body = text.encode() if text is not None else b"not here"
                self.send_response(200 if text is not None else 404)
                self.send_header("Content-Type", "text/javascript; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def catalogue(origin_port):
    """One group with one project: the origin's name, forwarded to the origin on 127.0.0.1."""
    return [{"Name": "World", "Checked": True, "Order": 1, "Items": [
        {"Name": "World origin", "Id": PROJECT_ID, "Checked": True, "Order": 1, "ProxyType": 0,
         "MatchDomainNames": ORIGIN, "ForwardDomainNames": "127.0.0.1", "Port": origin_port,
         "IgnoreSSLCertVerification": False, "ListenDomainNames": "", "Version": "1"}]}]


def routed_with_scripts(session, origin, scenario, proxy_port):
    """Starts the world's service with `scenario` and the origin's catalogue, and sets the program
    up for PAC mode on `proxy_port` with scripts on; the service."""
    scenario["projectgroups"] = catalogue(int(origin.url.rsplit(":", 1)[1]))
    service = world.GameService(scenario)
    service.start()
    session.use(service=service)
    write_settings(session.profile, "ProxySettings", {
        "ProxyMode": "PAC", "SystemProxyPortId": proxy_port, "IsEnableScript": True,
        "IsAutoCheckScriptUpdate": False, "ProxyBeforeDNSCheck": False,
        "SupportProxyServicesStatus": [PROJECT_ID]}, plugin="Accelerator")
    # The accelerator checks the origin's certificate against the default trust file.
    session.extra_env["SSL_CERT_FILE"] = str(origin.ca_pem)
    # The desktop's proxy settings (GNOME's), kept in a file of the private home.
    session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
    return service


def fetch_through(proxy_port, root_pem):
    """GET https://origin.world.test/ through the accelerator's HTTP proxy (CONNECT), trusting
    only the accelerator's own root; the answer's head and body."""
    with socket.create_connection(("127.0.0.1", proxy_port), timeout=20) as raw:
        raw.sendall(f"CONNECT {ORIGIN}:443 HTTP/1.1\r\nHost: {ORIGIN}:443\r\n\r\n".encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            chunk = raw.recv(4096)
            assert chunk, reply
            reply += chunk
        assert reply.split(b" ")[1] == b"200", reply
        context = ssl.create_default_context(cafile=str(root_pem))
        with context.wrap_socket(raw, server_hostname=ORIGIN) as tls:
            tls.sendall(f"GET / HTTP/1.1\r\nHost: {ORIGIN}\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) "
                        "Chrome/120.0 Safari/537.36\r\nAccept: text/html\r\nConnection: close\r\n\r\n".encode())
            answer = b""
            while True:
                chunk = tls.recv(65536)
                if not chunk:
                    break
                answer += chunk
    head, _, body = answer.partition(b"\r\n\r\n")
    return head.decode("latin-1"), body


def test_a_script_from_a_local_address_is_installed_and_runs_at_document_end(session, tmp_path):
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        pytest.skip("Node.js is not installed")
    site = ScriptSite()
    origin = world.HttpsOrigin(names=(ORIGIN,))
    service = None
    proxy_port = free_port()
    try:
        origin.start()
        service = routed_with_scripts(session, origin, dict(default_scenario()), proxy_port)
        desktop_settings = session.profile.config / "glib-2.0" / "settings" / "keyfile"
        # Chromium's certificate database, where the person's agreement puts the root.
        nssdb = new_nss_database(session.profile)

        run = session.start()
        window = started(run)
        click_tab(run, window, "Network routing")
        run.click(run.item(window, text="Userscripts", what="the user scripts tab"))
        run.click(run.item(window, objectName="addScript", what="the Add Script button"))

        # The dialog opens ready for an address.
        run.item(window, objectName="inspectReady", what="the ready hint")
        address = f"{site.url}/greeter.user.js"
        type_script_address(run, window, address)
        run.key("Return", window)

        run.item(window, objectName="inspectName", text="World Greeter", what="the script's name")
        texts = run.texts(window)
        for expected in ("1.2.0", "New Install", "Says hello on the world's origin", f"https://{ORIGIN}/*",
                         "Run At: document-end", "Author: World", "Enable immediately after adding"):
            assert expected in texts, (expected, texts)
        assert site.requests == ["/greeter.user.js"]
        # The summary's pills and the cards' counts: one match rule, one exclusion, no requires.
        assert run.item(window, objectName="inspectVersion", what="the version pill")["text"] == "1.2.0"
        assert run.item(window, objectName="inspectBadge", what="the install badge")["text"] == "New Install"
        assert run.item(window, objectName="inspectDescription")["text"] == "Says hello on the world's origin"
        run.picture(window, "inspected")
        # Further down the dialog, as a person scrolls to them: the counts, the exclusions, the
        # permissions, the links, and the raw header, which opens at a click.
        scroller = run.item(window, objectName="inspectScroller", what="the dialog's scrolling body")
        assert run.property(scroller, "contentY") == 0
        for count in ("inspectMatchRulesCount", "inspectExcludeRulesCount"):
            assert run.scroll_to(window, scroller, steps=1, what=count, objectName=count)["text"] == "1"
        assert not run.find(window, objectName="inspectRequiresCount")
        for expected in (f"https://{ORIGIN}/private/*", "GM_addStyle", "api.world.test", address):
            run.scroll_to(window, scroller, steps=1, what=expected, text=expected)
        toggle = run.scroll_to(window, scroller, steps=1, what="the raw header's button",
                               objectName="inspectRawHeaderToggle")
        assert run.property(scroller, "contentY") > 0
        run.gone(window, objectName="inspectHeaderText", what="the raw header to start collapsed")
        run.click(toggle)
        # It opens below its button, in a box of its own that scrolls (at most 180 high, so taller
        # than what is left of the body in sight): turned down until a few of its lines show.
        header = None
        for _ in range(20):
            header = next((h for h in run.find(window, objectName="inspectHeaderText")
                           if h.get("shown", h)["height"] >= 60), None)
            if header is not None or run.wheel(scroller, 1) is None:
                break
        assert header is not None, "the raw header did not come into sight"
        assert "@run-at       document-end" in header["text"]
        run.picture(window, "raw-header")

        # The install options under the scrolling body: added switched off, it is listed off.
        enable = run.item(window, objectName="inspectEnableAfterAdd", what="the enable-after-adding box")
        assert enable["text"] == "Enable immediately after adding" and enable["checked"] is True
        assert run.item(window, objectName="inspectCompileRequires")["checked"] is True
        run.click(enable)
        wait_until(lambda: run.property(enable, "checked") is False, what="the box to clear")
        confirm = run.item(window, objectName="confirmInstall", what="the confirm button")
        assert confirm["text"] == "Confirm Add Script"
        run.click(confirm)
        run.gone(window, objectName="inspectName", what="the dialog to close")
        run.item(window, text="World Greeter", what="the installed script in the list")
        switch = run.item(window, objectName="scriptRowSwitch", what="the script's switch")
        assert switch["checked"] is False
        run.picture(window, "installed")
        # Switched on in the list, as it runs from now on.
        run.click(switch)
        wait_until(lambda: run.property(switch, "checked") is True, what="the script to be switched on")

        # Its source under the data folder, its built copy (what the accelerator injects) under
        # the cache folder.
        data = session.profile.app_data
        cache = session.profile.cache / "Lumora"
        sources = wait_until(lambda: [p for p in data.rglob("Scripts/*") if p.is_file()], what="the source file")
        built = wait_until(lambda: [p for p in cache.rglob("BuildScripts/*") if p.is_file()], what="the built copy")
        assert len(sources) == 1 and len(built) == 1, (sources, built)
        assert 'document.title = "greeted "' in built[0].read_text()

        # Routing starts: the person agrees to the root going into their browser's store.
        frame_tab = next(i for i in run.find(window, text="Network routing") if not i["objectName"].startswith("tab:"))
        run.click(frame_tab)
        run.click(run.item(window, objectName="ToggleAccelerationButton", what="the start button"))
        run.click(steady(run, what="the trust question's Yes", text="Yes"))
        wait_until(lambda: any("Stop routing" in t for t in run.texts(window)), timeout=60, what="routing to run")
        run.picture(window, "routing")
        steering = desktop_settings.read_text()
        assert "mode='auto'" in steering and f"127.0.0.1:{proxy_port}" in steering, steering

        roots = [p for p in (data / "Plugins" / "Accelerator").rglob("*.pem") if "Root" in p.name]
        assert roots, list((data / "Plugins" / "Accelerator").rglob("*"))
        head, body = fetch_through(proxy_port, roots[0])
        assert head.startswith("HTTP/1.1 200"), head
        page = body.decode("utf-8", "replace")
        assert "World origin" in page and "data-lumora-script" in page, page
        assert page.index("data-lumora-script") < page.index("</head>"), page
        assert [r.read["host"] for r in origin.requests()] == [ORIGIN]

        # As a browser runs it: nothing while the document loads, the script once it is parsed.
        (tmp_path / "page.html").write_text(page)
        (tmp_path / "document.js").write_text(DOCUMENT)
        ran = subprocess.run([node, str(tmp_path / "document.js"), str(tmp_path / "page.html")],
                             capture_output=True, text=True, timeout=30)
        assert ran.returncode == 0, ran.stderr
        loading, parsed = (json.loads(line) for line in ran.stdout.splitlines())
        assert loading == {"scripts": 1, "whileLoading": "World origin"}, loading
        assert parsed == {"afterParsing": "greeted interactive"}, parsed

        # And in a real browser pointed at our proxy, as System mode points the desktop's: headless
        # Chromium, trusting the root the person agreed to, runs the script once the document is
        # parsed.
        if world.chromium_path():
            shown = world.dump_dom(f"https://{ORIGIN}/", session.profile.home,
                                   extra=[f"--proxy-server=http://127.0.0.1:{proxy_port}"])
            assert "<title>greeted interactive</title>" in shown, shown

        run.click(run.item(window, objectName="ToggleAccelerationButton", what="the stop button"))
        wait_until(lambda: any("Start routing" in t for t in run.texts(window)), timeout=60, what="routing to stop")
        # The desktop's proxy is as it was.
        assert "mode='auto'" not in desktop_settings.read_text()
    finally:
        site.close()
        if service:
            service.stop()
        origin.stop()
    if not world.chromium_path():
        pytest.skip("chromium is not installed: the injected script was run in Node.js only")


CORE_ID = "00000000-0000-0000-0000-000000000001"
WORKSHOP_ID = "5e1c0a2b-0000-4000-8000-0000000000b1"


def core_script(version):
    return f"""// ==UserScript==
// @name         World core
// @version      {version}
// @description  The functions the world's scripts build on
// @match        *://*/*
// @grant        GM_addStyle
// @run-at       document-start
// ==/UserScript==
document.documentElement.setAttribute("data-core", "{version}");
"""


# A workshop entry whose header names no author: the workshop says who wrote it.
WORKSHOP_SCRIPT = """// ==UserScript==
// @name         World Workshop Greeter
// @version      2.0
// @match        https://origin.world.test/*
// @grant        none
// @run-at       document-end
// ==/UserScript==
document.title = "workshop " + document.readyState;
"""


def frame_texts(run, window):
    frame = run.item(window, objectName="frame")
    return [i["text"] for i in run.find(window) if frame["x"] <= i["x"] < frame["x"] + frame["width"]
            and frame["y"] <= i["y"] < frame["y"] + frame["height"]]


def confirm_new_install(run, window, name, author):
    """The install question of `name`, above whatever asked it: a new install by `author`; confirmed."""
    run.item(window, objectName="inspectName", text=name, what=f"the question about {name}")
    assert run.item(window, objectName="inspectBadge", what="the install badge")["text"] == "New Install"
    assert f"Author: {author}" in run.texts(window), run.texts(window)
    confirm = steady(run, "the confirm button", window=window, objectName="confirmInstall")
    assert confirm["text"] == "Confirm Add Script"
    run.click(confirm)
    run.gone(window, objectName="inspectName", what="the question to close")


def test_the_workshop_and_the_core_script_install_update_and_run(session, tmp_path):
    site = ScriptSite({"/core.user.js": core_script("1.0"), "/workshop.user.js": WORKSHOP_SCRIPT})
    origin = world.HttpsOrigin(names=(ORIGIN,))
    service = None
    proxy_port = free_port()
    try:
        origin.start()
        scenario = dict(default_scenario(),
                        scripts=[{"Id": WORKSHOP_ID, "Name": "World Workshop Greeter", "AuthorName": "World Studio",
                                  "Version": "2.0", "Describe": "Greets on the world's origin",
                                  "MatchDomainNames": "https://origin.world.test/*",
                                  "DownloadLink": f"{site.url}/workshop.user.js", "Order": 1}],
                        core={"Id": CORE_ID, "Name": "World core", "AuthorName": "World", "Version": "1.0",
                              "DownloadLink": f"{site.url}/core.user.js"},
                        scriptinfos=[{"Id": CORE_ID, "Version": "1.0", "UpdateLink": f"{site.url}/core.user.js"}])
        service = routed_with_scripts(session, origin, scenario, proxy_port)
        new_nss_database(session.profile)

        run = session.start()
        window = started(run)
        sign_in_by_phone(run, window, service)
        click_tab(run, window, "Network routing")
        routing_authors = wait_until(lambda: [t for t in frame_texts(run, window) if t.startswith("Author: ")],
                                     what="the routing page's author line")
        run.click(run.item(window, text="Userscripts", what="the user scripts tab"))
        run.item(window, objectName="addScript", what="the user scripts page")
        # The page names the plugin's author as the routing page does.
        assert routing_authors and [t for t in frame_texts(run, window) if t.startswith("Author: ")] == routing_authors

        # The core script, asked for from the page's menu: its question first, then it is listed.
        run.click(run.item(window, objectName="scriptMore", what="the page's menu"))
        run.click(steady(run, "the core script's entry", window=window, objectName="installCoreScript"))
        confirm_new_install(run, window, "World core", "World")
        run.item(window, text="World core", what="the core script in the list")
        run.item(window, text="Core Script", what="the core script's source label")

        # The workshop: "Get" asks above it, as a new install by the workshop's author.
        run.click(run.item(window, objectName="scriptMore", what="the page's menu"))
        run.click(steady(run, "the workshop's entry", window=window, text="Userscript workshop"))
        store = run.item(window, objectName="storeDialog", what="the workshop")
        run.item(window, text="World Workshop Greeter", what="the workshop's entry")
        run.item(window, text="1 script \u00B7 0 installed", what="the workshop's counts")
        run.click(run.item(window, objectName="storeGet", what="the entry's Get button"))
        confirm_new_install(run, window, "World Workshop Greeter", "World Studio")
        run.item(window, text="Userscript installed", what="the word that it was installed")
        run.item(window, text="1 script \u00B7 1 installed", what="the counts with it installed")
        run.picture(window, "workshop-installed")
        run.click(steady(run, "the workshop's close button", window=window, text="Close"))
        run.gone(window, objectName="storeDialog", what="the workshop to close")
        run.item(window, text="World Workshop Greeter", what="the workshop script in the list")
        run.item(window, text="Author: World Studio", what="its author in the list")
        data = session.profile.app_data
        assert len([p for p in data.rglob("Scripts/*") if p.is_file()]) == 2

        # The workshop names a newer core script: found by the check, installed by "Update" (its
        # rules are the same, so nothing is asked).
        site.scripts["/core.user.js"] = core_script("1.1")
        scenario["scriptinfos"] = [{"Id": CORE_ID, "Version": "1.1", "UpdateLink": f"{site.url}/core.user.js"}]
        service.load(scenario)
        run.click(run.item(window, objectName="checkUpdates", what="the check for updates"))
        run.click(run.item(window, objectName="scriptRowUpdate", what="the core script's Update button"))
        run.item(window, text="v1.1", what="the core script's new version")
        run.gone(window, objectName="scriptRowUpdate", what="the Update button to go")
        assert any(r.route == "/accelerator/scripts" and r.method == "POST" for r in service.requests())

        # Routing: Chromium, through the accelerator, shows the page as both scripts changed it.
        frame_tab = next(i for i in run.find(window, text="Network routing") if not i["objectName"].startswith("tab:"))
        run.click(frame_tab)
        run.click(run.item(window, objectName="ToggleAccelerationButton", what="the start button"))
        agree_to_trust_our_root(run)
        wait_until(lambda: any("Stop routing" in t for t in run.texts(window)), timeout=60, what="routing to run")
        if world.chromium_path():
            shown = world.dump_dom(f"https://{ORIGIN}/", session.profile.home,
                                   extra=[f"--proxy-server=http://127.0.0.1:{proxy_port}"])
            assert "<title>workshop interactive</title>" in shown, shown
            assert 'data-core="1.1"' in shown, shown
        run.click(run.item(window, objectName="ToggleAccelerationButton", what="the stop button"))
        wait_until(lambda: any("Start routing" in t for t in run.texts(window)), timeout=60, what="routing to stop")
        assert run.terminate() == 0, run.stderr()

        # The next start keeps the one core script the person installed, without asking the service.
        asked_before = len([r for r in service.requests() if r.route == "/accelerator/scripts/gm"])
        again = session.start(name="again")
        window = started(again)
        click_tab(again, window, "Network routing")
        again.click(again.item(window, text="Userscripts", what="the user scripts tab"))
        again.item(window, text="World core", what="the core script still listed")
        assert [t for t in again.texts(window) if t == "World core"] == ["World core"]
        assert len([r for r in service.requests() if r.route == "/accelerator/scripts/gm"]) == asked_before
        assert again.terminate() == 0, again.stderr()
    finally:
        site.close()
        if service:
            service.stop()
        origin.stop()
    if not world.chromium_path():
        pytest.skip("chromium is not installed: the scripts were not run in a browser")


def toast_saying(run, window, part, what):
    """The snackbar message holding `part`, once it shows."""
    return wait_until(lambda: next((i for i in run.find(window, objectName="snackbarMessage")
                                    if part in i.get("text", "")), None), what=what)


def type_script_address(run, window, address):
    """Types `address` into the Add Script dialog's address box, once the box holds all of it."""
    run.click(run.item(window, objectName="inspectUrl", what="the address box"))
    run.type(address, window)
    wait_until(lambda: run.property(run.item(window, objectName="inspectUrl"), "text") == address,
               what="the address to be typed")


def add_from_address(run, window, address, name):
    """Opens "Add Script", fetches `address` and shows its question (named `name`); the confirm button."""
    run.click(run.item(window, objectName="addScript", what="the Add Script button"))
    type_script_address(run, window, address)
    run.key("Return", window)
    run.item(window, objectName="inspectName", text=name, what=f"the question about {name}", timeout=60)
    return steady(run, "the confirm button", window=window, objectName="confirmInstall")


# A script whose text holds what the HTML parser reacts to inside a script element: "<!--" then
# "<script" (which, left as it is, keeps the element open past its end and swallows the page:
# no "-->" follows to close the escape) and "</script", in its header's name as in its code. It
# marks the page with what it saw.
TAGS_SCRIPT = """// ==UserScript==
// @name         Tags </script> <!--
// @version      1.0
// @match        https://origin.world.test/*
// @grant        GM_addStyle
// @run-at       document-end
// ==/UserScript==
var opener = "<!--", tag = "<script>", close = "</script>";
var seen = opener + tag + close === "<!--<" + "script></" + "script>" ? "kept" : "changed";
var named = GM_info.script.name === "Tags </" + "script> <!--" ? "as-written" : "changed";
document.documentElement.setAttribute("data-user-script", seen + " " + named);
"""

# The page's own content and script, which must show and run with the user script beside them.
TAGS_PAGE = ("<html><head><title>World origin</title></head><body><h1 id=\"own\">World origin</h1>"
             "<script>document.body.setAttribute(\"data-own-script\", \"ran\");</script></body></html>")


def scripts_page_for_routing(session, origin, proxy_port):
    """Starts `origin`, the world's service and the program set up for PAC routing with scripts
    on, and opens the user scripts page; the service, the run and its window."""
    origin.start()
    service = routed_with_scripts(session, origin, dict(default_scenario()), proxy_port)
    new_nss_database(session.profile)
    run = session.start()
    window = started(run)
    click_tab(run, window, "Network routing")
    run.click(run.item(window, text="Userscripts", what="the user scripts tab"))
    return service, run, window


def start_routing(run, window):
    """Presses the routing page's start button and agrees to trust our root."""
    frame_tab = next(i for i in run.find(window, text="Network routing") if not i["objectName"].startswith("tab:"))
    run.click(frame_tab)
    press_routing_switch(run, window)
    agree_to_trust_our_root(run)


def stop_routing_and_end(run, window):
    """Stops routing, waits for the page to say so, and ends the program cleanly."""
    run.click(run.item(window, objectName="ToggleAccelerationButton", what="the stop button"))
    wait_until(lambda: any("Start routing" in t for t in run.texts(window)), timeout=60, what="routing to stop")
    assert run.terminate() == 0, run.stderr()


def test_a_script_holding_comment_and_script_tags_runs_and_the_page_shows(session):
    if not world.chromium_path():
        pytest.skip("chromium is not installed: the page is checked in a browser")
    site = ScriptSite({"/tags.user.js": TAGS_SCRIPT})
    origin = world.HttpsOrigin(names=(ORIGIN,), routes={"/": {"status": 200, "type": "text/html", "body": TAGS_PAGE}})
    service = None
    proxy_port = free_port()
    try:
        service, run, window = scripts_page_for_routing(session, origin, proxy_port)
        run.click(add_from_address(run, window, f"{site.url}/tags.user.js", "Tags </script> <!--"))
        run.gone(window, objectName="inspectName", what="the question to close")
        run.item(window, text="Tags </script> <!--", what="the script in the list")
        # Its built copy holds the text as written.
        built = wait_until(lambda: [p for p in (session.profile.cache / "Lumora").rglob("BuildScripts/*")
                                    if p.is_file()], what="the built copy")
        assert 'var opener = "<!--", tag = "<script>"' in built[0].read_text()

        start_routing(run, window)
        wait_until(lambda: any("Stop routing" in t for t in run.texts(window)), timeout=60, what="routing to run")
        shown = world.dump_dom(f"https://{ORIGIN}/", session.profile.home,
                               extra=[f"--proxy-server=http://127.0.0.1:{proxy_port}"])
        # The page's own heading is an element and its own script ran; the user script ran and
        # saw its text, and its name, as written.
        assert '<h1 id="own">World origin</h1>' in shown, shown
        assert 'data-own-script="ran"' in shown, shown
        assert 'data-user-script="kept as-written"' in shown, shown
        stop_routing_and_end(run, window)
    finally:
        site.close()
        if service:
            service.stop()
        origin.stop()


def test_a_script_too_large_for_pages_is_refused_when_added(session):
    big = SCRIPT.replace("World Greeter", "World Giant") + "// " + "x" * (5 * 1024 * 1024) + "\n"
    site = ScriptSite({"/giant.user.js": big})
    try:
        run = session.start()
        window = started(run)
        click_tab(run, window, "Network routing")
        run.click(run.item(window, text="Userscripts", what="the user scripts tab"))
        run.click(add_from_address(run, window, f"{site.url}/giant.user.js", "World Giant"))
        toast_saying(run, window, "World Giant is larger than 4 MiB",
                     what="the word that the script is too large for pages")
        run.picture(window, "too-large-refused")
        # Not listed, nothing kept on disk.
        run.item(window, objectName="emptyCard", what="the list, still empty")
        assert not [p for p in session.profile.app_data.rglob("Scripts/*") if p.is_file()]
        assert run.terminate() == 0, run.stderr()
    finally:
        site.close()


def test_scripts_beyond_what_pages_take_together_are_named_at_routing_start(session):
    # Five of 3.5 MiB: each fits alone, the fifth takes them together over 16 MiB.
    parts = {f"/part{n}.user.js": SCRIPT.replace("World Greeter", f"World Part {n}").replace("/greeter", f"/part{n}") +
             "// " +
             "y" * (7 * 512 * 1024) + "\n" for n in range(1, 6)}
    site = ScriptSite(parts)
    origin = world.HttpsOrigin(names=(ORIGIN,))
    service = None
    proxy_port = free_port()
    try:
        service, run, window = scripts_page_for_routing(session, origin, proxy_port)
        for n in range(1, 6):
            run.click(add_from_address(run, window, f"{site.url}/part{n}.user.js", f"World Part {n}"))
            run.gone(window, objectName="inspectName", what="the question to close", timeout=60)
            run.item(window, text=f"World Part {n}", what=f"part {n} in the list")
        assert len([r for r in run.find(window, objectName="scriptRow")]) == 5

        start_routing(run, window)
        toast_saying(run, window, "World Part 5 was left out: the enabled userscripts together are larger than 16 MiB",
                     what="the word which script was left out and why")
        run.picture(window, "left-out-at-start")
        wait_until(lambda: any("Stop routing" in t for t in run.texts(window)), timeout=60, what="routing to run")
        head, body = fetch_through(proxy_port, next(p for p in (session.profile.app_data / "Plugins" / "Accelerator")
                                                    .rglob("*.pem") if "Root" in p.name))
        assert head.startswith("HTTP/1.1 200"), head
        # One loader element runs the four that fit, naming each.
        assert body.count(b"data-lumora-script") == 1, body.count(b"data-lumora-script")
        named = re.search(rb'data-lumora-script="([^"]*)"', body).group(1).split()
        assert len(named) == 4, named
        stop_routing_and_end(run, window)
    finally:
        site.close()
        if service:
            service.stop()
        origin.stop()


def core_script_world(session, site):
    """Starts the world's service naming the core script at `site`'s /core.user.js; the service."""
    scenario = dict(default_scenario(), core={"Id": CORE_ID, "Name": "World core", "AuthorName": "World",
                                              "Version": "1.0", "DownloadLink": f"{site.url}/core.user.js"})
    service = world.GameService(scenario)
    service.start()
    session.use(service=service)
    write_settings(session.profile, "ProxySettings", {"IsAutoCheckScriptUpdate": False}, plugin="Accelerator")
    return service


def ask_for_the_core_script(session):
    """Starts the program and asks for the core script from the user scripts page's menu."""
    run = session.start()
    window = started(run)
    click_tab(run, window, "Network routing")
    run.click(run.item(window, text="Userscripts", what="the user scripts tab"))
    run.click(run.item(window, objectName="scriptMore", what="the page's menu"))
    run.click(steady(run, "the core script's entry", window=window, objectName="installCoreScript"))
    return run, window


def test_install_core_script_says_why_it_failed(session):
    site = ScriptSite({})
    service = None
    try:
        service = core_script_world(session, site)
        # The workshop's link answers 404: said, as "Get" says it.
        run, window = ask_for_the_core_script(session)
        toast_saying(run, window, "Failed to fetch script", what="the word why the core script was not installed")
        run.picture(window, "core-script-404")
        assert site.requests == ["/core.user.js"]
        assert not run.find(window, text="World core")
        assert run.terminate() == 0, run.stderr()
    finally:
        site.close()
        if service:
            service.stop()


def test_a_lost_core_script_comes_back_at_the_next_start(session):
    site = ScriptSite({"/core.user.js": core_script("1.0")})
    service = None
    try:
        service = core_script_world(session, site)
        run, window = ask_for_the_core_script(session)
        confirm_new_install(run, window, "World core", "World")
        run.item(window, text="World core", what="the core script in the list")
        assert run.terminate() == 0, run.stderr()

        # Its files are lost while the program is closed.
        data = session.profile.app_data
        cache = session.profile.cache / "Lumora"
        lost = [p for p in list(data.rglob("Scripts/*")) + list(cache.rglob("BuildScripts/*")) if p.is_file()]
        assert len(lost) == 2, lost
        for path in lost:
            path.unlink()
        asked_before = len([r for r in service.requests() if r.route == "/accelerator/scripts/gm"])

        again = session.start(name="again")
        window = started(again)
        click_tab(again, window, "Network routing")
        again.click(again.item(window, text="Userscripts", what="the user scripts tab"))
        # Put back without a question: the person installed it before.
        again.item(window, text="World core", what="the core script put back", timeout=60)
        assert not again.find(window, objectName="inspectName")
        assert len([r for r in service.requests() if r.route == "/accelerator/scripts/gm"]) == asked_before + 1
        assert [p for p in data.rglob("Scripts/*") if p.is_file()]
        assert again.terminate() == 0, again.stderr()
    finally:
        site.close()
        if service:
            service.stop()


SMALLEST = {"X": 40, "Y": 40, "Width": 528, "Height": 508}


def whole_inside(item, area):
    """The item is drawn whole (not clipped) and lies inside `area`."""
    return "shown" not in item and (area["x"] - 0.5 <= item["x"] and item["x"] + item["width"] <= area["x"] +
                                    area["width"] + 0.5 and area["y"] - 0.5 <= item["y"] and
                                    item["y"] + item["height"] <= area["y"] + area["height"] + 0.5)


def test_at_the_smallest_window_in_chinese_the_workshop_and_its_question_fit(session):
    site = ScriptSite({"/workshop.user.js": WORKSHOP_SCRIPT})
    service = None
    try:
        scenario = dict(default_scenario(),
                        scripts=[{"Id": WORKSHOP_ID, "Name": "World Workshop Greeter", "AuthorName": "World Studio",
                                  "Version": "2.0", "Describe": "Greets on the world's origin",
                                  "MatchDomainNames": "https://origin.world.test/*",
                                  "DownloadLink": f"{site.url}/workshop.user.js", "Order": 1}])
        service = world.GameService(scenario)
        service.start()
        session.use(service=service)
        session.settings("UISettings", Language="zh-Hans", WindowSizePositions={"MainWindow": SMALLEST})
        write_settings(session.profile, "ProxySettings", {"IsAutoCheckScriptUpdate": False}, plugin="Accelerator")
        run = session.start()
        window = started(run)
        assert (window["width"], window["height"]) == (528, 508), window
        sign_in_by_phone(run, window, service)
        # The word of the sign-in goes before the pictures (it sits over the dialogs' feet).
        run.gone(window, objectName="snackbarMessage", what="the sign-in's word to go", timeout=60)
        click_tab(run, window, chinese("CommunityFix"))
        run.click(run.item(window, text=chinese("ScriptConfig"), what="the user scripts tab"))
        run.click(run.item(window, objectName="scriptMore", what="the page's menu"))
        run.click(steady(run, "the workshop's entry", window=window, text=chinese("ScriptStore")))
        page = run.item(window, objectName="storeDialog", what="the workshop")
        run.item(window, text="World Workshop Greeter", what="the workshop's entry")
        frame = steady(run, "the workshop's frame", window=window, objectName="storeDialogFrame")
        assert whole_inside(frame, page), (frame, page)
        close = steady(run, "the workshop's close button", window=window, objectName="storeClose")
        assert close["text"] == chinese("Close")
        assert whole_inside(close, frame) and whole_inside(close, window), (close, frame)
        run.picture(window, "workshop-smallest-chinese")

        # "Get" asks above the workshop: its title under the page's header, its buttons whole.
        run.click(run.item(window, objectName="storeGet", what="the entry's Get button"))
        run.item(window, objectName="inspectName", text="World Workshop Greeter", what="the install question")
        smoke = run.item(window, objectName="inspectDialog", what="the question's backdrop")
        question = steady(run, "the question's frame", window=window, objectName="inspectDialogFrame")
        assert whole_inside(question, smoke) and whole_inside(question, window), (question, smoke)
        title = steady(run, "the question's title", window=window, objectName="inspectDialogTitle")
        assert whole_inside(title, question), (title, question)
        confirm = steady(run, "the confirm button", window=window, objectName="confirmInstall")
        cancel = steady(run, "the cancel button", window=window, objectName="cancelInstall")
        for button in (confirm, cancel):
            assert button["height"] >= 30 and whole_inside(button, question), (button, question)
        # What does not fit scrolls.
        scroller = run.item(window, objectName="inspectScroller", what="the question's scrolling body")
        assert whole_inside(scroller, question), (scroller, question)
        run.picture(window, "install-question-smallest-chinese")
        run.click(confirm)
        run.gone(window, objectName="inspectName", what="the question to close")
        run.item(window, text=chinese("Download_ScriptOk"), what="the word that it was installed")
        # The word keeps clear of the workshop's buttons: its Close is in sight and takes the click.
        card = steady(run, "the word's card", window=window, objectName=toast_card(run, window))
        close = steady(run, "the workshop's close button", window=window, objectName="storeClose")
        assert not overlaps(card, close), (card, close)
        run.picture(window, "installed-word-beside-the-workshop")
        run.click(close)
        run.gone(window, objectName="storeDialog", what="the workshop to close")
        assert run.terminate() == 0, run.stderr()
    finally:
        site.close()
        if service:
            service.stop()


def toast_card(run, window):
    """The objectName of the card of the toast shown, once there is one."""
    return wait_until(lambda: next((i["objectName"] for i in run.find(window, objectName="snackbar:", prefix=True)),
                                   None), what="a toast's card")


def overlaps(a, b):
    """The two items' rectangles share some area."""
    return (a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"] and
            a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"])


def test_an_oversized_workshop_entry_is_listed_cut_within_its_row(session):
    # Megabytes of a store script's name, author and description: the workshop lists their start,
    # cut, and the entry's Get button stays in sight.
    big = "Oversized script " * (4 * 1024 * 1024 // len("Oversized script "))
    scenario = dict(default_scenario(),
                    scripts=[{"Id": WORKSHOP_ID, "Name": big, "AuthorName": "Author " + big, "Version": "2.0",
                              "Describe": "About " + big, "MatchDomainNames": "https://origin.world.test/*",
                              "DownloadLink": "https://127.0.0.1:9/workshop.user.js", "Order": 1}])
    with world.GameService(scenario) as service:
        session.use(service=service)
        write_settings(session.profile, "ProxySettings", {"IsAutoCheckScriptUpdate": False}, plugin="Accelerator")
        run = session.start()
        window = started(run)
        sign_in_by_phone(run, window, service)
        click_tab(run, window, "Network routing")
        run.click(run.item(window, text="Userscripts", what="the user scripts tab"))
        run.click(run.item(window, objectName="scriptMore", what="the page's menu"))
        run.click(steady(run, "the workshop's entry", window=window, text="Userscript workshop"))
        run.item(window, objectName="storeDialog", what="the workshop")
        starts = ("Oversized script", "Author Oversized script", "About Oversized script")
        shown = wait_until(lambda: (lambda texts: texts if len(texts) >= 3 else None)(
            [t for t in run.texts(window) if t.startswith(starts)]), what="the entry's name, author and description")
        # (The author's line adds the sites it matches to the author's name.)
        assert all(len(t.encode()) <= 16 * 1024 + 100 for t in shown), [len(t) for t in shown]
        frame = steady(run, "the workshop's frame", window=window, objectName="storeDialogFrame")
        get = steady(run, "the entry's Get button", window=window, objectName="storeGet")
        assert whole_inside(get, frame), (get, frame)
        run.picture(window, "oversized-workshop-entry")
        run.click(run.item(window, objectName="storeClose", what="the workshop's close button"))
        run.gone(window, objectName="storeDialog", what="the workshop to close")
        assert run.terminate() == 0
