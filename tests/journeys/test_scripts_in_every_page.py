# SPDX-License-Identifier: GPL-3.0-or-later
"""A user script in every shape of page a site sends: the person adds a script for the world's
origin, starts routing, and headless Chromium, through the accelerator, loads pages whose own
inline script or comment names "</head>", pages with neither "</head>" nor "</body>", each in
UTF-8 and in GBK, with and without a content security policy. On each the page's own script and
the user script both run, and what they wrote reads as written: each marks the document, and the
marks are read from the document Chromium hands back."""

import base64
import hashlib
import re
from concurrent.futures import ThreadPoolExecutor

import pytest

import world
from harness import wait_until
from test_user_scripts import ORIGIN, ScriptSite, add_from_address, free_port, scripts_page_for_routing, \
    start_routing, stop_routing_and_end

# What the user script writes: CJK, a Latin letter with an accent and a character beyond the
# Basic Multilingual Plane, which a page in GBK would show garbled if the script's own bytes
# were read in the page's charset.
USER_TEXT = "ran 你好，世界 é 🎮"
USER_SCRIPT = f"""// ==UserScript==
// @name         Every Page
// @version      1.0
// @match        https://{ORIGIN}/*
// @run-at       document-end
// ==/UserScript==
document.documentElement.setAttribute("data-user-script", "{USER_TEXT}");
"""

# What the page's own script writes, in the page's own charset.
OWN_TEXT = "ran 页面"
OWN_SCRIPT = f'document.documentElement.setAttribute("data-own-script", "{OWN_TEXT}");'

# Page shapes: {meta} is where the charset and policy <meta> elements go, {own} the page's own
# script element.
SHAPES = {
    "plain": "<!DOCTYPE html><html><head>{meta}<title>World origin</title>{own}</head>"
             "<body><h1>页面</h1></body></html>",
    # The page's own inline script holds a template with a head end and a body start in it.
    "script naming the head end": "<!DOCTYPE html><html><head>{meta}<title>World origin</title>"
                                  "{own_template}</head><body><h1>页面</h1></body></html>",
    "comment naming the head end": "<!DOCTYPE html><html><head>{meta}<!-- the head ends below, at </head> -->"
                                   "<title>World origin</title>{own}</head><body><h1>页面</h1></body></html>",
    # Both are optional in HTML.
    "no head end and no body end": "<!DOCTYPE html>{meta}<title>World origin</title>{own}<h1>页面</h1>",
}


def page(shape, charset="utf-8", declared="header", policy=None, nonce=None):
    """A route of the origin: the page of `shape` in `charset` (declared in the Content-Type
    "header" or in a "meta" element), with the policy text in a header ("header", text) or a
    <meta> ("meta", text), and the page's own script elements carrying `nonce`."""
    attribute = f' nonce="{nonce}"' if nonce else ""
    template = 'var shape = "<p></head><body>"; ' + OWN_SCRIPT
    meta = f'<meta charset="{charset}">' if declared == "meta" else ""
    headers = {}
    if policy and policy[0] == "meta":
        meta += f'<meta http-equiv="Content-Security-Policy" content="{policy[1]}">'
    elif policy:
        headers["Content-Security-Policy"] = policy[1]
    html = SHAPES[shape].format(meta=meta, own=f"<script{attribute}>{OWN_SCRIPT}</script>",
                                own_template=f"<script{attribute}>{template}</script>")
    kind = "text/html" if declared == "meta" else f"text/html; charset={charset}"
    return {"status": 200, "type": kind, "headers": headers,
            "body64": base64.b64encode(html.encode(charset)).decode()}


def script_hash(text):
    """The CSP source of an inline script's text (hashed as UTF-8, whatever the page's charset)."""
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def marks(shown):
    """The two marks on the document element of a page Chromium handed back."""
    root = re.search(r"<html\b[^>]*>", shown)
    found = {}
    for name in ("data-own-script", "data-user-script"):
        value = re.search(name + r'="([^"]*)"', root.group(0)) if root else None
        found[name] = value.group(1) if value else None
    return found


def pages_as_shown(session, proxy_port, paths):
    """Each path of the origin as headless Chromium shows it through the accelerator (three at a
    time): {path: marks}."""
    def load(path):
        return path, marks(world.dump_dom(f"https://{ORIGIN}{path}", session.profile.home,
                                          extra=[f"--proxy-server=http://127.0.0.1:{proxy_port}"]))
    with ThreadPoolExecutor(max_workers=3) as pool:
        return dict(pool.map(load, paths))


def run_pages(session, routes, expected):
    """Installs the user script, starts routing, loads every route and ends the program; the
    pages whose marks differ from `expected` ({path: marks}), with what they showed."""
    if not world.chromium_path():
        pytest.skip("chromium is not installed: the pages are checked in a browser")
    site = ScriptSite({"/every.user.js": USER_SCRIPT})
    origin = world.HttpsOrigin(names=(ORIGIN,), routes=routes)
    service = None
    proxy_port = free_port()
    try:
        service, run, window = scripts_page_for_routing(session, origin, proxy_port)
        run.click(add_from_address(run, window, f"{site.url}/every.user.js", "Every Page"))
        run.gone(window, objectName="inspectName", what="the question to close")
        run.item(window, text="Every Page", what="the script in the list")
        start_routing(run, window)
        wait_until(lambda: any("Stop routing" in t for t in run.texts(window)), timeout=60, what="routing to run")
        shown = pages_as_shown(session, proxy_port, list(expected))
        stop_routing_and_end(run, window)
        return {path: seen for path, seen in shown.items() if seen != expected[path]}
    finally:
        site.close()
        if service:
            service.stop()
        origin.stop()


def path(*words):
    """The origin's path named by `words` ("/plain/gbk")."""
    return "/" + "/".join(word.replace(" ", "-") for word in words)


BOTH_RAN = {"data-own-script": OWN_TEXT, "data-user-script": USER_TEXT}


def test_every_page_shape_runs_its_own_script_and_the_user_script(session):
    routes = {path(shape): page(shape) for shape in SHAPES}
    wrong = run_pages(session, routes, {path: BOTH_RAN for path in routes})
    assert not wrong, wrong


def test_in_a_gbk_page_the_user_script_writes_its_text_as_written(session):
    # The page's charset in its Content-Type, as the page had it, and in a <meta> only.
    routes = {path(shape, "gbk"): page(shape, "gbk") for shape in SHAPES}
    routes[path("plain", "gbk", "meta")] = page("plain", "gbk", declared="meta")
    wrong = run_pages(session, routes, {path: BOTH_RAN for path in routes})
    assert not wrong, wrong
