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


TEMPLATE_SCRIPT = 'var shape = "<p></head><body>"; ' + OWN_SCRIPT


def page(shape, charset="utf-8", declared="header", policy=None, nonce=None, external=False):
    """A route of the origin: the page of `shape` in `charset` (declared in the Content-Type
    "header" or in a "meta" element), with the policy text in a header ("header", text) or a
    <meta> ("meta", text), and the page's own script elements carrying `nonce` (or its own
    script loaded from /own.js when `external`)."""
    attribute = f' nonce="{nonce}"' if nonce else ""
    meta = f'<meta charset="{charset}">' if declared == "meta" else ""
    headers = {}
    if policy and policy[0] == "meta":
        meta += f'<meta http-equiv="Content-Security-Policy" content="{policy[1]}">'
    elif policy:
        headers["Content-Security-Policy"] = policy[1]
    own = '<script src="/own.js"></script>' if external else f"<script{attribute}>{OWN_SCRIPT}</script>"
    html = SHAPES[shape].format(meta=meta, own=own, own_template=f"<script{attribute}>{TEMPLATE_SCRIPT}</script>")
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
    pages whose marks differ from `expected` ({path: marks}), with what they showed, and the
    program's standard error (where the accelerator's log is echoed)."""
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
        return {path: seen for path, seen in shown.items() if seen != expected[path]}, run.stderr()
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
    wrong, _ = run_pages(session, routes, {path: BOTH_RAN for path in routes})
    assert not wrong, wrong


def test_in_a_gbk_page_the_user_script_writes_its_text_as_written(session):
    # The page's charset in its Content-Type, as the page had it, and in a <meta> only.
    routes = {path(shape, "gbk"): page(shape, "gbk") for shape in SHAPES}
    routes[path("plain", "gbk", "meta")] = page("plain", "gbk", declared="meta")
    wrong, _ = run_pages(session, routes, {path: BOTH_RAN for path in routes})
    assert not wrong, wrong


PAGE_NONCE = "pagenonce123"
# Policies that keep inline scripts from running, as large sites send them; each lets the page's
# own script run (by its nonce or its hash). Given the page's own script text.
POLICIES = [
    lambda own: ("header", f"script-src 'nonce-{PAGE_NONCE}'"),
    lambda own: ("header", f"script-src 'nonce-{PAGE_NONCE}' 'strict-dynamic'; object-src 'none'; base-uri 'none'"),
    lambda own: ("meta", f"default-src 'self'; script-src 'self' 'nonce-{PAGE_NONCE}'"),
    lambda own: ("meta", f"script-src {script_hash(own)}; img-src *"),
]


def test_a_page_whose_policy_forbids_inline_scripts_runs_its_own_and_the_user_script(session):
    routes, expected = {}, {}
    # Every shape in both charsets, under a policy in its header or in a <meta> (the kinds in turn).
    for n, shape in enumerate(SHAPES):
        own = TEMPLATE_SCRIPT if shape == "script naming the head end" else OWN_SCRIPT
        for m, charset in enumerate(("utf-8", "gbk")):
            policy = POLICIES[(n + m) % len(POLICIES)](own)
            route = path(shape, charset, "policy", policy[0])
            routes[route] = page(shape, charset, policy=policy, nonce=PAGE_NONCE)
            expected[route] = BOTH_RAN
    # Only the page's own files may run, its script among them.
    routes["/own.js"] = {"status": 200, "type": "text/javascript; charset=utf-8", "body": OWN_SCRIPT}
    routes[path("self only")] = page("plain", policy=("header", "script-src 'self'"), external=True)
    routes[path("self by default", "gbk")] = page("plain", "gbk", "meta", ("meta", "default-src 'self'"), external=True)
    # Inline scripts allowed: the page's own stay allowed (a nonce would turn that off).
    routes[path("unsafe inline")] = page("plain", policy=("header", "script-src 'self' 'unsafe-inline'"))
    # No script at all: the person asked for theirs on this site, so it runs, and the log says so.
    routes[path("none")] = page("plain", policy=("header", "default-src 'none'"))
    expected.update({path("self only"): BOTH_RAN, path("self by default", "gbk"): BOTH_RAN,
                     path("unsafe inline"): BOTH_RAN,
                     path("none"): {"data-own-script": None, "data-user-script": USER_TEXT}})
    wrong, said = run_pages(session, routes, expected)
    assert not wrong, wrong
    assert f"The content security policy of {ORIGIN} allows no scripts ('none')" in said, said[-3000:]
