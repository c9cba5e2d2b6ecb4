# SPDX-License-Identifier: GPL-3.0-or-later
"""The card-farming bot's list against the fake bot: both bots with their avatars and Steam ids,
last name first; deleting a bot asks first, naming it, and only an OK sends the delete. The bot
configured as ArchiSteamFarm's documentation shows: an IPC password kept hashed is asked for once,
kept sealed, and gets the program in; an IPC.config with named endpoints is followed."""

import base64
import hashlib
import http.server
import json
import struct
import threading
import zlib
from pathlib import Path

import world
from harness import free_port, wait_until
from shell import open_page, started, steady

def png(width=8, height=8, rgb=(40, 120, 200)):
    """A plain PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


# The avatar stand-in serves it for every avatar address.
AVATAR = png()


class Avatars:
    """Steam's avatar host on 127.0.0.1: every GET answers the PNG and is remembered."""

    def __init__(self):
        seen = self.seen = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                seen.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(AVATAR)))
                self.end_headers()
                self.wfile.write(AVATAR)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/avatars"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def open_bot_page(session, bot, avatars, before_start=None, again=False):
    """The program started in a world with the bot, its bot page open, the bot not started yet.
    `before_start` gets the bot's folder (to lay its configuration); `again` starts the program
    once more in the same world."""
    if not again:
        session.use(bot=bot)
        # A port of its own: journeys side by side would otherwise all pick the default one.
        world.write_settings(session.profile, "VUZSettings", {"SteamAvatarUrl": avatars.url,
                                                              "IPCPortId": free_port()},
                             plugin=world.service.BOT_PLUGIN)
    if before_start:
        before_start(bot.folder)
    run = session.start()
    window = started(run)
    tab = run.scroll_to(window, run.item(window, objectName="menuTabs"),
                        objectName="tab:DozevAvevuViveZizi-DozevAvevuViveZizi")
    run.click(tab)
    open_page(run, window, title=tab["text"])
    return run, window


def with_password(password):
    """A `before_start` that has the bot want `password`, kept hashed as ArchiSteamFarm's hash
    command writes it."""
    def lay(folder):
        (folder / "config/ASF.json").write_text(
            json.dumps({"IPCPassword": asf_hash(password), "IPCPasswordFormat": 2}))
    return lay


def bot_page(session, bot, avatars, before_start=None, answer=None, again=False):
    """The bot list once the program started the bot and asked it for its bots. `answer` is
    typed into the password dialog the start asks with (see open_bot_page for the rest)."""
    run, window = open_bot_page(session, bot, avatars, before_start, again)
    run.click(run.item(window, objectName="runOrStop", what="the bot's start button"))
    if answer is not None:
        answer_password(run, answer)
    wait_until(lambda: any(line.startswith("GET /Api/Bot/ASF ") for line in bot.requests()),
               what="the program to ask the bot for its bots")
    run.click(run.item(window, objectName="openBots"))
    return run, window


def answer_password(run, text):
    """Types `text` into the dialog asking for ArchiSteamFarm's IPC password and confirms it."""
    wait_until(lambda: next((i for i in run.find(objectName="dialogHeader")
                             if "IPC password" in i.get("text", "")), None), what="the question for the IPC password")
    subheader = run.item(objectName="dialogSubHeader", what="why it is asked")
    assert "IPCPasswordFormat Pbkdf2" in subheader["text"], subheader
    field = run.item(objectName="dialogInput", what="the dialog's password field")
    run.click(field)
    run.type(text)
    wait_until(lambda: run.property(field, "text") == text, what="the password to be typed")
    run.click(run.item(objectName="dialogButton:1", what="the dialog's OK button"))
    run.gone(objectName="dialogInput", what="the question to close")


def asf_hash(password, crypt_key="ArchiSteamFarm"):
    """IPCPassword in IPCPasswordFormat 2 as ArchiSteamFarm's hash command writes it: the Base64 of
    PBKDF2-HMAC-SHA256 of the password, salted with the crypt key, 10000 rounds, 32 bytes."""
    digest = hashlib.pbkdf2_hmac("sha256", password.encode(), crypt_key.encode(), 10000, 32)
    return base64.b64encode(digest).decode()


def test_the_bot_page_shows_both_bots_with_their_avatars(session):
    bot = world.FakeBot()
    avatars = Avatars()
    try:
        run, window = bot_page(session, bot, avatars)
        beta = run.item(window, objectName="bot-beta", what="the card of beta")
        alpha = run.item(window, objectName="bot-alpha", what="the card of alpha")
        assert (beta["y"], beta["x"]) < (alpha["y"], alpha["x"]), "the last name comes first"
        for name in ("alpha", "beta"):
            run.item(window, text=name, what=f"the name {name}")
        run.item(window, objectName="steamId", text="76561198000000001", what="alpha's Steam id")
        run.item(window, objectName="steamId", text="76561198000000002", what="beta's Steam id")
        wait_until(lambda: sorted(avatars.seen) == ["/avatars/a1b2c3d4e5f60718293a4b5c6d7e8f9012345678_full.jpg",
                                                    "/avatars/fedcba9876543210fedcba9876543210fedcba98_full.jpg"],
                   what="both avatars to be fetched")
        wait_until(lambda: [run.property(a, "status") for a in run.find(window, objectName="avatar")] == ["Ready"] * 2,
                   what="both avatars to be shown")
        run.picture(window, "bots")
        # The bot program was spoken to in its own interface.
        lines = bot.requests()
        assert any(line.startswith("GET /Api/ASF ") for line in lines), lines
    finally:
        avatars.close()


def test_deleting_a_bot_asks_first_naming_it(session):
    bot = world.FakeBot()
    avatars = Avatars()
    try:
        run, window = bot_page(session, bot, avatars)
        card = run.item(window, objectName="bot-beta", what="the card of beta")
        menu_button = next(b for b in run.find(window, objectName="botMenuButton")
                           if card["y"] <= b["y"] < card["y"] + card["height"]
                           and card["x"] <= b["x"] < card["x"] + card["width"])

        def ask():
            run.click(menu_button)
            run.click(steady(run, what="the menu's Delete", objectName="deleteBot"))
            return wait_until(lambda: next((t for t in run.find() if "“beta”" in t.get("text", "")), None),
                              what="the question naming beta")

        question = ask()
        run.picture(window, "delete-question")
        run.click(steady(run, what="the question's Cancel", text="Cancel"))
        run.gone(text=question["text"], what="the question to close")
        assert not [line for line in bot.requests() if line.startswith("DELETE ")], "Cancel sent a delete"
        run.item(window, objectName="bot-beta", what="beta still listed")

        ask()
        run.click(steady(run, what="the question's Yes", text="Yes"))
        wait_until(lambda: [line for line in bot.requests() if line.startswith("DELETE /Api/Bot/beta ")],
                   what="the delete of beta to reach the bot")
        run.gone(window, objectName="bot-beta", what="beta's card to go")
        run.item(window, objectName="bot-alpha", what="alpha still listed")
    finally:
        avatars.close()


PASSWORD = "Kiwi-Orchard-42"


def test_a_hashed_ipc_password_is_asked_for_once_and_kept_sealed(session):
    bot = world.FakeBot()
    avatars = Avatars()
    hashed = asf_hash(PASSWORD)

    def hashed_password(folder):
        (folder / "config/ASF.json").write_text(json.dumps({"IPCPassword": hashed, "IPCPasswordFormat": 2}))

    try:
        run, window = bot_page(session, bot, avatars, before_start=hashed_password, answer=PASSWORD)
        run.item(window, objectName="bot-alpha", what="the card of alpha")
        run.picture(window, "bots-behind-a-hashed-password")
        lines = bot.requests()
        assert lines and all(f"auth={PASSWORD} " in line for line in lines), lines
        assert not any(hashed in line for line in lines), "the stored hash was sent"
        assert run.terminate() == 0

        # The next start asks nothing: the password was kept, and nowhere in the clear.
        for path in Path(session.profile.home).rglob("*"):
            if path.is_file() and ".world" not in path.parts:
                assert PASSWORD.encode() not in path.read_bytes(), f"the password in the clear in {path}"
        before = len(bot.requests())
        run, window = bot_page(session, bot, avatars, again=True)
        assert not run.find(objectName="dialogInput"), "asked again"
        assert all(f"auth={PASSWORD} " in line for line in bot.requests()[before:])
    finally:
        avatars.close()


def test_an_ipc_config_with_named_endpoints_is_followed(session):
    bot = world.FakeBot()
    avatars = Avatars()
    port = free_port()
    # As ArchiSteamFarm's wiki writes it: an HTTPS endpoint first, then one on a LAN address, then
    # the plain loopback one the program can use.
    config = {"Kestrel": {"Endpoints": {
        "example-https4": {"Url": "https://127.0.0.1:1243",
                           "Certificate": {"Path": "/path/to/certificate.pfx", "Password": "x"}},
        "example-lan": {"Url": "http://192.168.1.5:1242"},
        "example-http4": {"Url": f"http://127.0.0.1:{port}"}}}}
    text = json.dumps(config, indent=2)

    def named_endpoints(folder):
        (folder / "config/IPC.config").write_text(text)

    try:
        run, window = bot_page(session, bot, avatars, before_start=named_endpoints)
        run.item(window, objectName="bot-beta", what="the card of beta")
        assert (bot.folder / "config/IPC.config").read_text() == text, "the person's file was changed"
        run.picture(window, "bots-at-a-named-endpoint")
    finally:
        avatars.close()


def test_the_console_header_keeps_its_state_whole_in_the_smallest_window_in_chinese(session):
    """At 528 × 508 in Chinese the console's header stacks its actions: the red dot stays beside
    "已停止", and the start button under it keeps its size and starts the bot."""
    bot = world.FakeBot()
    session.use(bot=bot)
    world.write_settings(session.profile, "VUZSettings", {"IPCPortId": free_port()}, plugin=world.service.BOT_PLUGIN)
    session.settings("UISettings", Language="zh-Hans",
                     WindowSizePositions={"MainWindow": {"X": 40, "Y": 40, "Width": 528, "Height": 508}})
    run = session.start()
    window = started(run)
    assert (window["width"], window["height"]) == (528, 508), window
    tab = run.scroll_to(window, run.item(window, objectName="menuTabs"),
                        objectName="tab:DozevAvevuViveZizi-DozevAvevuViveZizi")
    run.click(tab)
    open_page(run, window, title=tab["text"])
    dot = run.item(window, objectName="runStateDot", what="the run state's dot")
    label = run.item(window, objectName="runStateLabel", text="已停止", what="the run state")
    assert 0 < label["x"] - (dot["x"] + dot["width"]) <= 12, (dot, label)
    start = run.item(window, objectName="runOrStop", what="the bot's start button")
    assert start["y"] >= label["y"] + label["height"], (label, start)
    assert start["width"] >= 60 and start["height"] >= 28, start
    assert start["x"] + start["width"] <= window["x"] + window["width"], (start, window)
    run.picture(window, "smallest-chinese-console")
    run.click(start)
    wait_until(lambda: any(line.startswith("GET /Api/ASF ") or line.startswith("GET /Api/Bot/ASF ")
                           for line in bot.requests()), what="the program to speak to the started bot")
    assert run.terminate() == 0
