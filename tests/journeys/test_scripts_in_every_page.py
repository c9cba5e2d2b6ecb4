# SPDX-License-Identifier: GPL-3.0-or-later
"""A user script in every shape of page a site sends: the person adds a script for the world's
origin, starts routing, and headless Chromium, through the accelerator, loads pages whose own
inline script or comment names "</head>", pages with neither "</head>" nor "</body>", each in
UTF-8, GBK and UTF-16, with and without a content security policy (Trusted Types among them). On
each the page's own script and the user script both run, and what they wrote reads as written:
each marks the document, and the marks are read from the document Chromium hands back. A page
whose head holds a hundred thousand comments passes the accelerator at once, and a connection
beside it on the same event loop is answered meanwhile."""

import base64
import hashlib
import os
import re
import socket
import ssl
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import world
from harness import SCALE, STEP_TIMEOUT, wait_until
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


# A page must not be held back by what its policy asks of scripts: with Trusted Types required for
# them, the user script runs through its own policy wherever the page names the ones it may make.
TRUSTED_TYPES = "script-src 'self'; require-trusted-types-for 'script'; trusted-types"


def test_a_page_that_requires_trusted_types_runs_its_own_and_the_user_script(session):
    routes = {"/own.js": {"status": 200, "type": "text/javascript; charset=utf-8", "body": OWN_SCRIPT}}
    lists = {"named": "app-policy", "duplicates": "app-policy 'allow-duplicates'", "none": "'none'", "empty": ""}
    for label, words in lists.items():
        routes[path("trusted types", label)] = page("plain", policy=("header", f"{TRUSTED_TYPES} {words}".strip()),
                                                    external=True)
    routes[path("trusted types", "meta")] = page("plain", "gbk", "meta", ("meta", f"{TRUSTED_TYPES} app-policy"),
                                                 external=True)
    wrong, said = run_pages(session, routes, {route: BOTH_RAN for route in routes if route != "/own.js"})
    assert not wrong, wrong
    assert (f"The content security policy of {ORIGIN} names the Trusted Types policies its page may make: the user "
            "scripts' own (lumora-script) was added to them") in said, said[-3000:]


def utf16_page(encoding, mark=False, label=None, **options):
    """A route of the plain page in UTF-16 (`encoding` "utf-16le" or "utf-16be"), its charset named
    in its Content-Type only (as `label`, by default the encoding's own name), or only by a
    byte-order mark when `mark`."""
    route = page("plain", encoding, **options)
    body = base64.b64decode(route["body64"])
    if mark:
        body = (b"\xff\xfe" if encoding == "utf-16le" else b"\xfe\xff") + body
        route["type"] = "text/html"
    elif label:
        route["type"] = f"text/html; charset={label}"
    route["body64"] = base64.b64encode(body).decode()
    return route


def test_a_utf16_page_gets_the_user_script_in_its_own_encoding(session):
    routes = {
        path("utf-16le"): utf16_page("utf-16le"),
        path("utf-16"): utf16_page("utf-16le", label="UTF-16"),
        path("utf-16be"): utf16_page("utf-16be"),
        path("utf-16le", "mark"): utf16_page("utf-16le", mark=True),
        path("utf-16be", "mark"): utf16_page("utf-16be", mark=True),
        path("utf-16le", "policy"): utf16_page("utf-16le", policy=("meta", f"script-src 'nonce-{PAGE_NONCE}'"),
                                               nonce=PAGE_NONCE),
    }
    wrong, _ = run_pages(session, routes, {route: BOTH_RAN for route in routes})
    assert not wrong, wrong


# 100,000 comments in a head (700 KB): the accelerator reads them once.
MANY_COMMENTS = ("<!DOCTYPE html><html><head><title>World origin</title>" + "<!---->" * 100_000 +
                 "</head><body><h1>World origin</h1></body></html>")


def tunnel(proxy_port, root_pem):
    """A connection to the origin through the accelerator's HTTP proxy, its TLS done, trusting only
    the accelerator's own root."""
    raw = socket.create_connection(("127.0.0.1", proxy_port), timeout=STEP_TIMEOUT)
    raw.sendall(f"CONNECT {ORIGIN}:443 HTTP/1.1\r\nHost: {ORIGIN}:443\r\n\r\n".encode())
    reply = b""
    while b"\r\n\r\n" not in reply:
        chunk = raw.recv(4096)
        assert chunk, reply
        reply += chunk
    assert reply.split(b" ")[1] == b"200", reply
    return ssl.create_default_context(cafile=str(root_pem)).wrap_socket(raw, server_hostname=ORIGIN)


def get(connection, target):
    """Sends a GET of `target` on `connection` and reads the answer to its end; its status line, body
    and the seconds it took."""
    started = time.monotonic()
    connection.sendall(f"GET {target} HTTP/1.1\r\nHost: {ORIGIN}\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) "
                       "Chrome/120.0 Safari/537.36\r\nAccept: text/html\r\nConnection: close\r\n\r\n".encode())
    answer = b""
    while chunk := connection.recv(65536):
        answer += chunk
    head, _, body = answer.partition(b"\r\n\r\n")
    return head.split(b"\r\n", 1)[0].decode("latin-1"), body, time.monotonic() - started


def test_a_head_of_many_comments_passes_at_once_and_holds_no_other_connection(session):
    site = ScriptSite({"/every.user.js": USER_SCRIPT})
    origin = world.HttpsOrigin(names=(ORIGIN,), routes={
        "/comments": {"status": 200, "type": "text/html; charset=utf-8", "body": MANY_COMMENTS}})
    service = None
    proxy_port = free_port()
    try:
        service, run, window = scripts_page_for_routing(session, origin, proxy_port)
        run.click(add_from_address(run, window, f"{site.url}/every.user.js", "Every Page"))
        run.gone(window, objectName="inspectName", what="the question to close")
        run.item(window, text="Every Page", what="the script in the list")
        # One event loop in the accelerator: it runs a loop per processor it may use, so it is
        # given one before routing starts (threads it makes from then on inherit that).
        def accelerator():
            with open(f"/proc/{run.pid}/task/{run.pid}/children") as children:
                return next((p for p in children.read().split()
                             if Path(f"/proc/{p}/comm").read_text().strip() == "Lumora.Accelera"), None)
        pid = wait_until(accelerator, STEP_TIMEOUT, "the accelerator to run")
        one = {min(os.sched_getaffinity(int(pid)))}
        for thread in os.listdir(f"/proc/{pid}/task"):
            os.sched_setaffinity(int(thread), one)
        start_routing(run, window)
        wait_until(lambda: any("Stop routing" in t for t in run.texts(window)), timeout=60, what="routing to run")
        root = next(p for p in (session.profile.app_data / "Plugins" / "Accelerator").rglob("*.pem")
                    if "Root" in p.name)

        # A connection already open on that loop, then the page of comments beside it.
        beside = tunnel(proxy_port, root)
        page_answer = {}
        loading = threading.Thread(target=lambda: page_answer.update(
            zip(("status", "body", "seconds"), get(tunnel(proxy_port, root), "/comments"))))
        loading.start()
        status, body, seconds = get(beside, "/beside")
        loading.join(STEP_TIMEOUT)
        assert not loading.is_alive(), "the page of comments got no answer"
        assert status.endswith("200 OK") and b"/beside" in body, (status, body[:300])
        assert seconds < 1.0 * SCALE, f"the connection beside the page waited {seconds:.1f} s"
        assert page_answer["status"].endswith("200 OK"), page_answer["status"]
        assert page_answer["seconds"] < 1.0 * SCALE, f"the page of comments took {page_answer['seconds']:.1f} s"
        # With the user script where the head ends, after every comment.
        shown = page_answer["body"]
        assert shown.index(b"data-lumora-script") > shown.rindex(b"<!---->"), shown[-500:]
        assert shown.index(b"data-lumora-script") < shown.index(b"</head>"), shown[-500:]
        stop_routing_and_end(run, window)
    finally:
        site.close()
        if service:
            service.stop()
        origin.stop()
