# SPDX-License-Identifier: GPL-3.0-or-later
"""Where a person's files and network bend: a switch flipped while the settings file is linked
into a folder they may not write keeps the program running and says why; root refuses a hosts
file reached through a folder another user could swap, and no file appears where the swapped link
leads; the administrator's system-wide KDE proxy (and a locked one) is followed by the program's
own requests, and routing in System mode says that a locked one keeps the administrator's values;
a 60 MiB release note leaves the window answering, and so do an oversized nickname and catalogue
name, which the account menu and the acceleration page show cut (a domain list longer than any real
one is refused, saying so, and the list kept); the Chinese window names the service's 404 in
Chinese; an update download continues across a 5 s network drop."""

import hashlib
import os
import pwd
import shutil
import socket
import threading
import time

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from shell import (RESPONSE_TEXT_TABLE, agree_to_trust_our_root, chinese, click_tab, new_nss_database, sign_in_by_phone,
                   start_routing, started)
from test_hosts_and_helper import PROJECT as HOSTS_PROJECT, hosts_mode
from test_update import PACKAGE_ROUTE, _ask_for_the_update, _offer, _snackbars, _write_package, own_copy  # noqa: F401
from test_web_acceleration import _free_ports
from world.parent_proxy import ParentProxy

USER = "nobody"
ROOT_ONLY = pytest.mark.skipif(os.geteuid() != 0, reason="a root journey: it runs the program as another user or "
                                                          "as root")


def _user():
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        pytest.skip(f"no user {USER!r} to run the program as")


def _snackbar_texts(run, window):
    return [item.get("text", "") for item in run.find(window, objectName="snackbarMessage")]


@ROOT_ONLY
def test_a_switch_flipped_with_the_settings_file_linked_into_a_read_only_folder_says_why(session):
    _user()
    # A shared configuration checkout of root's, which the person's file links into.
    checkout = session.root / "checkout"
    checkout.mkdir()
    os.chmod(checkout, 0o755)
    general = session.settings_file("GeneralSettings")
    target = checkout / "GeneralSettings.json"
    target.write_text(general.read_text())
    os.chmod(target, 0o644)
    general.unlink()
    general.symlink_to(target)
    session.kept_owners.update({str(checkout), str(target)})
    before = target.read_text()
    session.run_as(USER)

    run = session.start()
    window = started(run)
    click_tab(run, window, "Settings")
    switch = run.scroll_to(window, run.item(window, objectName="pluginPage"), "the tray icon switch",
                           objectName="switch:TrayIcon")
    was = switch["checked"]
    run.click(switch)
    said = wait_until(lambda: [t for t in _snackbar_texts(run, window) if t.startswith("the setting could not be saved: ")],
                      what="the word that the setting could not be saved")
    assert said[0].endswith("GeneralSettings.json: Permission denied"), said
    assert str(general.name) in said[0]
    # The value holds for this run, and the program runs on.
    wait_until(lambda: run.item(window, objectName="switch:TrayIcon")["checked"] != was, what="the switch flipped")
    run.picture(window, "setting-not-saved")
    assert run.running()
    assert general.is_symlink() and target.read_text() == before
    assert run.terminate() == 0


@ROOT_ONLY
@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is not installed")
def test_root_refuses_a_hosts_file_behind_a_folder_another_user_may_swap(session):
    entry = _user()
    ports = _free_ports(2)
    # /etc/hosts → <u>/d/hosts, where u is the other user's: they swap d for a link to a folder
    # only root may enter.
    theirs = session.root / "u"
    (theirs / "d").mkdir(parents=True)
    (theirs / "d" / "hosts").write_text("127.0.0.1 localhost\n")
    os.chown(theirs, entry.pw_uid, entry.pw_gid)
    root_only = session.root / "root-only"
    root_only.mkdir(mode=0o700)
    etc = session.root / "etc"
    etc.mkdir()
    hosts = etc / "hosts"
    hosts.symlink_to(theirs / "d" / "hosts")
    shutil.rmtree(theirs / "d")
    (theirs / "d").symlink_to(root_only)
    with world.HttpsOrigin() as origin, world.GameService(world.origin_catalogue(HOSTS_PROJECT, origin.port)) as service:
        session.use(service=service)
        hosts_mode(session, hosts, ports)
        new_nss_database(session.profile)
        run = session.start()
        window = started(run)
        start_routing(run, window)
        agree_to_trust_our_root(run)
        refused = wait_until(lambda: [t for t in _snackbar_texts(run, window) if "belongs to another user" in t],
                             2 * STEP_TIMEOUT, "the refusal of the hosts file")
        assert f"the folder '{theirs}' belongs to another user (uid {entry.pw_uid})" in refused[0], refused
        run.picture(window, "hosts-refused")
        assert list(root_only.iterdir()) == [], "root wrote behind the swapped link"
        assert hosts.is_symlink() and (theirs / "d").is_symlink()
        assert run.running()
        assert run.terminate() == 0


def _kde(session, system_text, own_text):
    """A KDE session whose administrator's kioslaverc (in $XDG_CONFIG_DIRS) and person's own hold
    these texts."""
    session.extra_env["XDG_CURRENT_DESKTOP"] = "KDE"
    session.extra_env["GSETTINGS_BACKEND"] = "keyfile"
    system = session.root / "xdg"
    system.mkdir(exist_ok=True)
    session.extra_env["XDG_CONFIG_DIRS"] = f"{system}:{session.root / 'xdg-less'}"
    (system / "kioslaverc").write_text(system_text)
    (session.profile.config / "kioslaverc").write_text(own_text)
    return system / "kioslaverc"


def _update_checks_through(run, window, service, parent):
    """Asks for an update check; whether its request went out through the parent proxy."""
    asked = len([r for r in service.requests() if r.route.startswith("/basic/versions/")])
    heads = len(parent.heads())
    run.click_text("Check for updates", window)
    wait_until(lambda: len([r for r in service.requests() if r.route.startswith("/basic/versions/")]) > asked,
               STEP_TIMEOUT, "the update check to reach the service")
    return any(head.startswith(f"GET {service.url}/basic/versions/") for head in parent.heads()[heads:])


@pytest.mark.parametrize("locked", [False, True], ids=["system-wide", "locked"])
def test_the_programs_own_requests_follow_the_administrators_kde_proxy(session, locked):
    with world.GameService() as service, ParentProxy() as parent:
        session.use(service=service)
        proxy = f"httpProxy=http://127.0.0.1 {parent.port}\nhttpsProxy=http://127.0.0.1 {parent.port}\n"
        if locked:
            # Locked: the person's "no proxy" does not count, as in KDE's own programs.
            _kde(session, f"[Proxy Settings][$i]\nProxyType=1\n{proxy}", "[Proxy Settings]\nProxyType=0\n")
        else:
            _kde(session, f"[Proxy Settings]\nProxyType=1\n{proxy}", "[Cache]\nMaximumCacheSize=51200\n")
        run = session.start()
        window = started(run)
        click_tab(run, window, "About")
        assert _update_checks_through(run, window, service, parent), parent.heads()
        assert run.terminate() == 0


@pytest.mark.skipif(shutil.which("certutil") is None, reason="certutil (libnss3-tools) is not installed")
def test_system_mode_on_kde_says_that_the_administrators_lock_keeps_their_proxy(session):
    ours = _free_ports(1)[0]
    with world.HttpsOrigin() as origin, \
            world.GameService(world.origin_catalogue(HOSTS_PROJECT, origin.port)) as service, ParentProxy() as parent:
        session.use(service=service)
        system = _kde(session, f"[Proxy Settings][$i]\nProxyType=1\nhttpProxy=http://127.0.0.1 {parent.port}\n",
                      "[Proxy Settings]\nProxyType=0\n")
        own = session.profile.config / "kioslaverc"
        before = own.read_text()
        world.write_settings(session.profile, "ProxySettings", {
            "ProxyMode": "System", "SystemProxyPortId": ours, "ProxyBeforeDNSCheck": False,
            "SupportProxyServicesStatus": [HOSTS_PROJECT]}, plugin="Accelerator")
        new_nss_database(session.profile)
        run = session.start()
        window = started(run)
        start_routing(run, window)
        agree_to_trust_our_root(run)
        said = wait_until(lambda: [t for t in _snackbar_texts(run, window) if "locked the system proxy" in t],
                          2 * STEP_TIMEOUT, "the word about the administrator's lock")
        assert str(system) in said[0], said
        run.picture(window, "kde-proxy-locked")
        assert own.read_text() == before
        assert run.terminate() == 0


@pytest.mark.long
def test_a_60_mib_release_note_leaves_the_window_answering(session, monkeypatch):
    # The stand-in reads a scenario of 60 MiB for longer than its usual bound.
    monkeypatch.setattr(world._process, "WAIT", 180.0)
    with world.GameService() as service:
        session.use(service=service)
        scenario = world.service.default_scenario()
        offer = _offer(service.url, "9.1.0.0", "0" * 64, 1000)
        line = "Everything is faster now;"
        offer["update"]["ReleaseNote"] = line * (60 * 1024 * 1024 // len(line))
        scenario.update(offer)
        service.load(scenario)
        run = session.start()
        window = started(run)
        click_tab(run, window, "About")
        run.click_text("Check for updates", window)
        title = run.item(text="Zentra Dadodev v9.1.0.0 version update", what="the new-version window", timeout=60)
        shown = next(w for w in run.windows() if w["id"] == title["window"])
        notes = [t for t in run.texts(shown) if "Everything is faster now" in t]
        assert notes and all(len(t.encode()) <= 20 * 1024 for t in notes), [len(t) for t in notes]
        run.picture(shown, "long-release-note")
        # The window answers: its other button closes it at once.
        started_at = time.monotonic()
        button = wait_until(lambda: next((i for i in run.find(shown) if i["text"] in ("Cancel", "No")), None),
                            what="the window's other button")
        run.click(button)
        run.gone(shown, text="Zentra Dadodev v9.1.0.0 version update", what="the window to close")
        assert time.monotonic() - started_at < STEP_TIMEOUT
        click_tab(run, window, "Settings")
        run.item(window, objectName="settingsPage", what="the settings page")
        assert run.terminate() == 0


def _shown_cut(run, window, whole, what, **query):
    """The item of the query that shows the start of `whole`, cut to the display bound with a mark."""
    item = wait_until(lambda: next((i for i in run.find(window, **query)
                                    if i.get("text", "") and whole.startswith(i["text"][:40])), None), what=what)
    text = item["text"]
    assert len(text.encode()) <= 16 * 1024 and text.endswith("\u2026"), len(text)
    assert whole.startswith(text[:-1])
    return item


def test_an_oversized_nickname_reaches_the_account_menu_cut_and_the_window_answers(session):
    # Megabytes of one nickname, in the sign-in's answer and in the profile the next start
    # refreshes: the menu shows its start, cut, and the window goes on answering.
    scenario = world.service.default_scenario()
    nickname = "Oversized player " * (4 * 1024 * 1024 // len("Oversized player "))
    scenario["login"]["User"]["NickName"] = nickname
    scenario["user"]["NickName"] = nickname
    with world.GameService(scenario) as service:
        session.use(service=service)

        def shown_nickname(run, window):
            run.click(run.item(window, objectName="accountButton"))
            return _shown_cut(run, window, nickname, "the nickname at the head of the account menu",
                              objectName="accountEntry:")

        run = session.start()
        window = started(run)
        sign_in_by_phone(run, window, service)
        shown_nickname(run, window)
        run.picture(window, "oversized-nickname")
        # The window answers at once: the menu closes and another page opens.
        started_at = time.monotonic()
        run.key("Escape")
        run.gone(window, objectName="accountEntry:signOut", what="the account menu to close")
        click_tab(run, window, "Settings")
        run.item(window, objectName="settingsPage", what="the settings page")
        assert time.monotonic() - started_at < STEP_TIMEOUT
        assert run.terminate() == 0

        # The next start shows the stored profile, then the refreshed one, cut alike.
        before = len(service.requests())
        run = session.start()
        window = started(run)
        wait_until(lambda: [r for r in service.requests()[before:] if r.route == "/identity/v1/manage/refreshuserinfo"],
                   what="the start-up profile refresh")
        shown_nickname(run, window)
        run.key("Escape")
        assert run.terminate() == 0


def test_an_oversized_catalogue_name_is_shown_cut_and_an_overlong_domain_list_is_refused(session):
    # Megabytes of a group's and a project's name: the page shows their start, cut, and the
    # project's domains whole. A later catalogue whose domain list no real one reaches is refused,
    # once, saying why, and the page keeps the list it had.
    name = "Oversized group " * (4 * 1024 * 1024 // len("Oversized group "))
    scenario = dict(world.service.default_scenario(), **world.origin_catalogue(HOSTS_PROJECT, 443))
    scenario["projectgroups"][0]["Name"] = name
    scenario["projectgroups"][0]["Items"][0]["Name"] = "Oversized project " + name
    with world.GameService(scenario) as service:
        session.use(service=service)

        def shown_group(run, window):
            return _shown_cut(run, window, name, "the group of the catalogue", objectName="groupCheck")

        run = session.start()
        window = started(run)
        click_tab(run, window, "Network routing")
        shown_group(run, window)
        projects = [t for t in run.texts(window) if t.startswith("Oversized project")]
        assert projects and all(len(t.encode()) <= 16 * 1024 for t in projects), [len(t) for t in projects]
        run.item(window, objectName="projectNote", text="origin.world.test", what="the project's first domain")
        run.picture(window, "oversized-catalogue-name")
        started_at = time.monotonic()
        click_tab(run, window, "Settings")
        run.item(window, objectName="settingsPage", what="the settings page")
        assert time.monotonic() - started_at < STEP_TIMEOUT
        assert run.terminate() == 0

        scenario["projectgroups"][0]["Items"][0]["MatchDomainNames"] = "a" * (64 * 1024 + 1)
        service.load(scenario)
        run = session.start()
        window = started(run)
        click_tab(run, window, "Network routing")
        said = wait_until(lambda: [t for t in _snackbar_texts(run, window) if "too long to use" in t],
                          what="the word that the catalogue was refused")
        assert "(the list of sites)" in said[0], said
        shown_group(run, window)
        run.item(window, objectName="projectNote", text="origin.world.test", what="the kept list's first domain")
        run.picture(window, "overlong-domain-list-refused")
        assert len([t for t in _snackbar_texts(run, window) if "too long to use" in t]) == 1
        assert run.terminate() == 0


def test_the_chinese_window_names_the_services_404_in_chinese(session):
    with world.GameService() as service:
        session.use(service=service)
        session.settings("UISettings", Language="zh-Hans")
        run = session.start()
        window = started(run)
        click_tab(run, window, chinese("About"))
        run.click_text(chinese("CheckUpdate"), window)
        route = wait_until(lambda: next((r.route for r in service.requests() if r.route.startswith("/basic/versions/")),
                                        None), what="the first update check")
        wait_until(lambda: [t for t in _snackbar_texts(run, window) if chinese("IsExistUpdateFalse") in t],
                   what="the first check to say there is no update")
        scenario = world.service.default_scenario()
        scenario["failures"] = {route: {"code": 404}}
        service.load(scenario)
        run.click_text(chinese("CheckUpdate"), window)
        expected = chinese("ServerError_", RESPONSE_TEXT_TABLE).replace("{0}", "404")
        wait_until(lambda: [t for t in _snackbar_texts(run, window) if expected in t], what="the 404 in Chinese")
        run.picture(window, "404-in-chinese")
        assert not [t for t in _snackbar_texts(run, window) if "Server-side error" in t]
        assert run.terminate() == 0


class _DroppingServer:
    """The package over plain http on 127.0.0.1 with ranges and an ETag: the first answer breaks
    off halfway and the network is gone for `drop` seconds after it (every connection closed at
    once); afterwards ranges are answered. Keeps the Range and If-Range of each request."""

    def __init__(self, package, drop):
        self.body = package.read_bytes()
        self.tag = '"' + hashlib.sha256(self.body).hexdigest()[:16] + '"'
        self.drop = drop
        self.down_until = 0.0
        self.asked = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.stopped = False

    def _serve(self):
        while not self.stopped:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        with connection:
            if time.monotonic() < self.down_until:
                return  # no network: the connection ends before any answer
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                head += chunk
            lines = head.decode("latin-1").split("\r\n")
            headers = {k.strip().lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:] if line)}
            self.asked.append((headers.get("range"), headers.get("if-range")))
            common = f"Accept-Ranges: bytes\r\nETag: {self.tag}\r\nContent-Type: application/octet-stream\r\n"
            ranged = headers.get("range", "")
            if ranged.startswith("bytes=") and ranged.endswith("-") and headers.get("if-range") == self.tag:
                start = int(ranged[6:-1])
                connection.sendall(f"HTTP/1.1 206 Partial Content\r\n{common}Content-Length: {len(self.body) - start}"
                                   f"\r\nContent-Range: bytes {start}-{len(self.body) - 1}/{len(self.body)}\r\n"
                                   "Connection: close\r\n\r\n".encode() + self.body[start:])
                return
            connection.sendall(f"HTTP/1.1 200 OK\r\n{common}Content-Length: {len(self.body)}\r\n"
                               "Connection: close\r\n\r\n".encode() + self.body[:len(self.body) // 2])
            self.down_until = time.monotonic() + self.drop

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *failure):
        self.stopped = True
        self.listener.close()
        self.thread.join(timeout=20)


@ROOT_ONLY
def test_an_update_download_continues_across_a_5_second_network_drop(session, own_copy, tmp_path):  # noqa: F811
    package, digest = _write_package(tmp_path, 8 * 1024 * 1024, 49)
    with world.GameService() as service, _DroppingServer(package, 5.0) as files:
        session.use(service=service)
        session.settings("GeneralSettings", AutoCheckAppUpdate=False)
        scenario = world.service.default_scenario()
        offer = _offer(service.url, "9.0.0.3", digest, package.stat().st_size)
        offer["update"]["Downloads"][0]["DownloadUrl"] = files.url + PACKAGE_ROUTE
        scenario.update(offer)
        service.load(scenario)
        tree = own_copy
        run = session.start()
        window = started(run)
        click_tab(run, window, "About")
        _ask_for_the_update(run, window, "9.0.0.3")
        wait_until(lambda: _snackbars(run, window, "Version v9.0.0.3 is installed"), 6 * STEP_TIMEOUT,
                   "the update to be continued across the drop and installed")
        run.picture(window, "update-across-a-drop")
        half = package.stat().st_size // 2
        # The bytes before the drop were kept: only the rest was asked for, once the network was back.
        assert files.asked[0] == (None, None)
        assert files.asked[1:] == [(f"bytes={half}-", files.tag)], files.asked
        assert (tree / "lumora-9.0.0.3" / "payload.bin").stat().st_size == 8 * 1024 * 1024
        assert run.terminate() == 0
