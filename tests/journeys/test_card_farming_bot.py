# SPDX-License-Identifier: GPL-3.0-or-later
"""The card-farming bot's list against the fake bot: both bots with their avatars and Steam ids,
last name first; deleting a bot asks first, naming it, and only an OK sends the delete."""

import http.server
import struct
import threading
import zlib

import world
from harness import wait_until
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


def bot_page(session, bot, avatars):
    session.use(bot=bot)
    world.write_settings(session.profile, "VUZSettings", {"SteamAvatarUrl": avatars.url},
                         plugin=world.service.BOT_PLUGIN)
    run = session.start()
    window = started(run)
    tab = run.scroll_to(window, run.item(window, objectName="menuTabs"),
                        objectName="tab:DozevAvevuViveZizi-DozevAvevuViveZizi")
    run.click(tab)
    open_page(run, window, title=tab["text"])
    run.click(run.item(window, objectName="runOrStop", what="the bot's start button"))
    wait_until(lambda: any(line.startswith("GET /Api/Bot/ASF ") for line in bot.requests()),
               what="the program to ask the bot for its bots")
    run.click(run.item(window, objectName="openBots"))
    return run, window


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
