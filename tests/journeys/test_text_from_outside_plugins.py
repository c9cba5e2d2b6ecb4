# SPDX-License-Identifier: GPL-3.0-or-later
"""Markup in what others write, shown by the plugins' pages as its characters: game names from
Steam's files and the program's own lists, the bot's nickname and farmed game, a script's header
and the workshop's entries, the routing catalogue, the partner's games, regions and servers, the
names in imported authenticators and in Steam's trades, and another program's window title and
file name. Each is planted with a picture from a second local server, bold, a coloured font, a
link and a line break: the page shows the planted text as it is written, on the lines it has, and
the server is asked for nothing."""

import http.server
import json
import threading

import pytest

import world
from harness import JourneyError, wait_until
from shell import started, steady
from test_page_template import open_tab


class RecordingServer:
    """An HTTP server on 127.0.0.1 that records the path of every request it gets (`requests`);
    each path of `answers` is answered with its (status, reason phrase, text), any other with
    404. `url` is its address."""

    def __init__(self, answers=None):
        requests = self.requests = []
        answers = answers or {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self):
                requests.append(self.path)
                status, reason, text = answers.get(self.path, (404, "Not Found", ""))
                body = text.encode()
                self.send_response(status, reason)
                self.send_header("Content-Type", "text/javascript; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_HEAD = do_POST = answer

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.server.shutdown()
        self.server.server_close()


def planted(host, place):
    """A text for `place` that holds each kind of markup: a picture from `host`, bold, a font, a
    link and a line break."""
    return (f'{place} <img src="{host.url}/{place}.png"><b>bold</b> <font color=red>red</font> '
            f'<a href="{host.url}/{place}.html">link</a><br>end')


def text_format(run, item):
    """The item's text format (a control's: its content item's); a text box's is plain text
    whatever it holds; None where it has none."""
    if "TextInput" in item["className"] or "TextField" in item["className"]:
        return "PlainText"
    for name in ("textFormat", "contentItem.textFormat"):
        try:
            return run.property(item, name)
        except JourneyError:
            pass
    return None


def shown_as_written(run, window, text, what, **query):
    """The shown item whose text is `text`, once there is one: it shows the text as plain text,
    every character of it, with its markup on one line."""
    item = run.item(window, text=text, what=what, **query)
    assert item["text"] == text, item
    assert text_format(run, item) in (0, "PlainText"), f"{what} is drawn as markup: {item}"
    return item


def look(run, window, host, name):
    """Saves a picture of the window, and sees every shown text that holds markup planted by
    this journey (the planted server's address) drawn as plain text."""
    run.picture(window, name)
    drawn = [item for item in run.find() if host.url in item.get("text", "")
             and text_format(run, item) not in (0, "PlainText", None)]
    assert not drawn, f"{name}: drawn as markup: {drawn}"


def nothing_fetched(host):
    assert not host.requests, f"the markup fetched {host.requests}"


# ---- Steam's library ----------------------------------------------------------------------

def test_the_library_shows_game_names_from_steam_and_its_lists_as_written(session):
    """Names from Steam's cache and manifests, from the hidden and idle lists and from an edit:
    the list, both grids, the hidden games, the Downloads page, the idle page and the edited
    games show them as written."""
    with RecordingServer() as host:
        shown, hidden, idle, edited = (planted(host, p) for p in ("library", "hidden", "idle", "edited"))
        steam = world.SteamFolder(apps=[world.steam.App(10, shown, installdir="Planted"),
                                        world.steam.App(20, hidden, installdir="Hidden"),
                                        world.steam.App(30, "World Tools", installdir="Tools")])
        session.use(steam=steam)
        world.write_settings(session.profile, "GameLibrarySettings",
                             {"GameLibraryLayoutType": "List", "HideGameList": {"20": hidden},
                              "AFKAppList": {"40": idle}, "IsAutoAFKApps": False}, plugin="GameList")
        edits = session.profile.app_data / "steam-app-edits.json"
        edits.parent.mkdir(parents=True, exist_ok=True)
        edits.write_text(json.dumps({"30": {"Name": edited}}))
        run = session.start()
        window = started(run)
        open_tab(run, window, "tab:GameList-")

        # The list and both grids.
        shown_as_written(run, window, shown, "the planted name on the list")
        look(run, window, host, "markup-library-list")
        for layout in ("Detailed view", "Grid view"):
            run.click(run.item(window, text=layout, what=f"the {layout} layout"))
            wait_until(lambda: len(run.find(window, text=shown)) >= 1, what=f"the {layout} layout")
            shown_as_written(run, window, shown, f"the planted name in the {layout} layout")
            look(run, window, host, f"markup-library-{layout.split()[0].lower()}")
        shown_as_written(run, window, edited, "the edited name in the library")

        # The hidden games.
        run.click(run.item(window, text="Hidden Game", what="the hidden games button"))
        shown_as_written(run, window, f"{hidden}  (20)", "the hidden game")
        look(run, window, host, "markup-library-hidden")
        run.click(steady(run, "the hidden games' close button", window=window, objectName="dialogReject"))
        run.gone(window, text=f"{hidden}  (20)", what="the hidden games to close")

        # The planted game downloads an update: the Downloads page lists it by its manifest.
        manifest = steam.path / "steamapps/appmanifest_10.acf"
        text = manifest.read_text().replace('"StateFlags"\t\t"4"', '"StateFlags"\t\t"1030"')
        manifest.write_text(text.replace('"BytesToDownload"\t\t"0"', '"BytesToDownload"\t\t"4831838208"'))
        # (The hidden games' backdrop fades out first: the section is clicked until it opens.)
        section = run.item(window, objectName="segment1", what="the Download section")
        wait_until(lambda: run.click(section) or run.find(window, objectName="watchButton"),
                   what="the Download section to open")
        shown_as_written(run, window, shown, "the planted name on the Downloads page", objectName="downloadName")
        look(run, window, host, "markup-library-downloads")

        # The idle page and the edited games.
        run.click(run.item(window, objectName="segment2", what="the idle play section"))
        shown_as_written(run, window, idle, "the idle game", objectName="idleName")
        look(run, window, host, "markup-library-idle")
        run.click(run.item(window, objectName="segment3", what="the Edit section"))
        shown_as_written(run, window, edited, "the edited name", objectName="editedName")
        # Opened, the row shows the name before and after the edit.
        run.click(run.item(window, text="Expand All", what="Expand All"))
        wait_until(lambda: len(run.find(window, text=edited)) >= 2, what="the edit's new name in the opened row")
        run.item(window, text="World Tools", what="the name before the edit")
        look(run, window, host, "markup-library-edited")
        nothing_fetched(host)
        assert run.terminate() == 0, run.stderr()



def test_the_idle_card_page_shows_the_persona_and_the_games_with_drops_as_written(session):
    """Steam's badges page names the person and a game with card drops in markup (escaped, as
    Steam writes a name in its page): the idle card page shows both as written."""
    from html import escape
    from test_idle_card_page import STEAM_ID, badge_row, signed_in_on_the_idle_card_page
    from world.steamweb import default_scenario

    with RecordingServer() as host:
        persona, game = planted(host, "persona"), planted(host, "drops")
        badges = (f'<html><body><span class="whiteLink persona_name_text_content">{escape(persona)}</span>'
                  f'<div class="friendPlayerLevelNum">12</div>{badge_row(10, escape(game), 3)}</body></html>')
        games = '<html><script>var rgGames = [{"appid": 10, "is_private": false}];</script></html>'
        scenario = dict(default_scenario(), guard="none", answers={
            f"/profiles/{STEAM_ID}/badges/": {"status": 200, "body": badges},
            f"/profiles/{STEAM_ID}/games/": {"status": 200, "body": games}})
        with world.SteamWeb(scenario) as steam_web:
            session.use(steam=world.SteamFolder(), steam_web=steam_web)
            run = session.start()
            window = signed_in_on_the_idle_card_page(run, scenario)
            shown_as_written(run, window, game, "the game with card drops")
            persona_shown = run.item(window, text=persona, contains=True, what="the persona name")
            assert text_format(run, persona_shown) in (0, "PlainText"), persona_shown
            look(run, window, host, "markup-idle-card")
            nothing_fetched(host)
            assert run.terminate() == 0, run.stderr()


# ---- The card-farming bot -----------------------------------------------------------------

def test_the_bot_card_shows_the_nickname_and_farmed_game_as_written_on_three_lines(session):
    """A bot whose nickname and farmed game hold markup: its card shows its three lines each on a
    line of its own, the nickname and the game as written."""
    from test_card_farming_bot import Avatars, bot_page

    with RecordingServer() as host:
        nickname, game = planted(host, "nickname"), planted(host, "game")
        bot = world.FakeBot(bots={"planted": {
            "BotName": "planted", "KeepRunning": True, "IsConnectedAndLoggedOn": True,
            "SteamID": 76561198000000001, "Nickname": nickname, "WalletBalance": 1250, "WalletCurrency": 23,
            "CardsFarmer": {"Paused": False, "TimeRemaining": "01:30:00",
                            "CurrentGamesFarming": [{"AppID": 440, "GameName": game, "CardsRemaining": 3,
                                                     "HoursPlayed": 1.5}]}}})
        avatars = Avatars()
        try:
            run, window = bot_page(session, bot, avatars)
            card = run.item(window, objectName="bot-planted", what="the planted bot's card")
            lines = wait_until(lambda: (lambda found: found if len(found) == 3 else None)(
                [i for i in run.find(window, objectName="botTag") if card["y"] <= i["y"] < card["y"] + card["height"]]),
                what="the card's three lines")
            assert [line["text"] for line in lines] == [f"Nickname: {nickname}", "Wallet balance: CNY 12",
                                                        f"Farming games: {game}"], [line["text"] for line in lines]
            assert lines[0]["y"] < lines[1]["y"] < lines[2]["y"], lines
            for line in lines:
                shown_as_written(run, window, line["text"], "a line of the bot's card")
                assert run.property(line, "lineCount") == 1, line
            look(run, window, host, "markup-bot")
            nothing_fetched(host)
        finally:
            avatars.close()


# ---- Scripts and routing -------------------------------------------------------------------

def user_script(name, author, description):
    return f"""// ==UserScript==
// @name         {name}
// @version      1.0.0
// @description  {description}
// @author       {author}
// @match        https://origin.world.test/*
// ==/UserScript==
document.title = "planted";
"""


def test_scripts_the_workshop_and_the_catalogue_show_names_as_written(session):
    """A script's name, author and description in its install question and in the list, a
    server's reason phrase in the question's error, a workshop entry's name, author and
    description, and the routing catalogue's group and project names: all as written."""
    from test_user_scripts import PROJECT_ID, add_from_address
    from world._process import write_settings
    from world.service import default_scenario
    from shell import click_tab, sign_in_by_phone

    with RecordingServer() as host:
        name, author, description = (planted(host, p) for p in ("script-name", "script-author", "script-about"))
        store_name, store_author, store_about = (planted(host, p)
                                                 for p in ("store-name", "store-author", "store-about"))
        group, project = planted(host, "group"), planted(host, "project")
        reason = f'<img src="{host.url}/reason.png">Refused'
        answers = {"/planted.user.js": (200, "OK", user_script(name, author, description)),
                   "/refused.user.js": (500, reason, "refused")}
        with RecordingServer(answers) as site:
            scenario = dict(default_scenario(), projectgroups=[{"Name": group, "Checked": True, "Order": 1, "Items": [
                {"Name": project, "Id": PROJECT_ID, "Checked": True, "Order": 1, "ProxyType": 0,
                 "MatchDomainNames": "origin.world.test", "ForwardDomainNames": "127.0.0.1", "Port": 9,
                 "IgnoreSSLCertVerification": False, "ListenDomainNames": "", "Version": "1"}]}],
                scripts=[{"Id": "7a3d0c1e-0000-4000-8000-0000000000b2", "Name": store_name,
                          "AuthorName": store_author, "Version": "2.0", "Describe": store_about,
                          "MatchDomainNames": "https://origin.world.test/*",
                          "DownloadLink": f"{site.url}/store.user.js", "Order": 1}])
            with world.GameService(scenario) as service:
                session.use(service=service)
                write_settings(session.profile, "ProxySettings", {
                    "IsAutoCheckScriptUpdate": False, "SupportProxyServicesStatus": [PROJECT_ID]}, plugin="Accelerator")
                run = session.start()
                window = started(run)
                sign_in_by_phone(run, window, service)

                # The catalogue's group and project, as the routing page lists what it routes.
                click_tab(run, window, "Network routing")
                shown_as_written(run, window, group, "the catalogue's group")
                shown_as_written(run, window, project, "the catalogue's project")
                look(run, window, host, "markup-catalogue")

                # A script from an address: its question, then its row in the list.
                run.click(run.item(window, text="Userscripts", what="the user scripts tab"))
                confirm = add_from_address(run, window, f"{site.url}/planted.user.js", name)
                shown_as_written(run, window, name, "the script's name in the question", objectName="inspectName")
                shown_as_written(run, window, description, "the script's description in the question",
                                 objectName="inspectDescription")
                shown_as_written(run, window, f"Author: {author}", "the script's author in the question")
                look(run, window, host, "markup-script-question")
                run.click(confirm)
                run.gone(window, objectName="inspectName", what="the question to close")
                shown_as_written(run, window, name, "the script's name in the list")
                shown_as_written(run, window, description, "the script's description in the list")
                shown_as_written(run, window, f"Author: {author}", "the script's author in the list",
                                 objectName="scriptRowAuthor")
                look(run, window, host, "markup-script-row")

                # An address the server refuses, with markup in its reason phrase.
                run.click(run.item(window, objectName="addScript", what="the Add Script button"))
                run.click(run.item(window, objectName="inspectUrl", what="the address box"))
                address = f"{site.url}/refused.user.js"
                run.type(address, window)
                wait_until(lambda: run.property(run.item(window, objectName="inspectUrl"), "text") == address,
                           what="the address to be typed")
                run.key("Return", window)
                error = run.item(window, text=reason, contains=True, what="the server's reason in the error",
                                 timeout=60)
                assert f"500 ({reason})" in error["text"], error["text"]
                assert text_format(run, error) in (0, "PlainText"), f"the error is drawn as markup: {error}"
                look(run, window, host, "markup-script-refused")
                run.click(steady(run, "the question's cancel button", window=window, objectName="cancelInstall"))
                run.gone(window, objectName="inspectUrl", what="the question to close")

                # The workshop's entry.
                run.click(run.item(window, objectName="scriptMore", what="the page's menu"))
                run.click(steady(run, "the workshop's entry", window=window, text="Userscript workshop"))
                run.item(window, objectName="storeDialog", what="the workshop")
                shown_as_written(run, window, store_name, "the workshop entry's name")
                shown_as_written(run, window, store_about, "the workshop entry's description")
                line = run.item(window, text=store_author, contains=True, what="the workshop entry's author")
                assert line["text"].startswith(store_author), line["text"]
                assert text_format(run, line) in (0, "PlainText"), f"the author is drawn as markup: {line}"
                look(run, window, host, "markup-workshop")
                nothing_fetched(host)
                assert run.terminate() == 0, run.stderr()


# ---- The game accelerator ------------------------------------------------------------------

@pytest.mark.alone  # the fake partner library is linked into the build's own folder
def test_the_game_accelerator_shows_the_partners_names_as_written(session):
    """A game, an area and a server of the partner's library whose names hold markup: the game
    library, the game's card and the region picker show them as written."""
    from test_game_region_picker import add_from_library, open_game_acceleration

    with RecordingServer() as host:
        game, area, server = planted(host, "game"), planted(host, "area"), planted(host, "server")
        scenario = {
            "installed": True, "running": False,
            "all_games": {"data": {"gamelist": [{"game_id": 7, "game_name": game}]}},
            "hot_games": {"data": {"gamelist": [{"game_id": 7, "game_name": game}]}},
            "gameinfo": {"7": {"gameinfo": {"game_id": 7, "game_area": [
                {"area_id": 1, "area_name": area, "game_server": [{"server_id": 11, "server_name": server}]}]}}},
        }
        partner = world.FakePartner(scenario).start()
        try:
            session.use(partner=partner)
            run = session.start()
            window = started(run)
            open_game_acceleration(run, window)
            run.click(run.item(window, objectName="addFromLibrary", what="Add from Game Library"))
            steady(run, "the library's first card", objectName="libraryCard")
            shown_as_written(run, window, game, "the game in the partner's library")
            look(run, window, host, "markup-partner-library")
            run.click(run.item(window, objectName="libraryClose", what="the library's Close"))
            run.gone(window, objectName="libraryClose", what="the library to close")
            add_from_library(run, window, game)
            shown_as_written(run, window, game, "the game's card", objectName="gameName")

            run.click(steady(run, "Change region", objectName="regionButton"))
            steady(run, "the region picker's server list", objectName="serverList")
            shown_as_written(run, window, game, "the picker's game", objectName="pickerGameName")
            shown_as_written(run, window, area, "the area in the picker")
            shown_as_written(run, window, server, "the server in the picker")
            shown_as_written(run, window, f"Selected: {area} · {server}", "the picker's choice",
                             objectName="selectionSummary")
            look(run, window, host, "markup-partner-picker")
            run.click(run.item(window, objectName="pickerSaveOnly", what="Save Region Only"))
            run.gone(window, objectName="pickerCancel", what="the picker to close")
            shown_as_written(run, window, f"{area} · {server}", "the region on the game's card",
                             objectName="gameRegion")
            look(run, window, host, "markup-partner-card")
            nothing_fetched(host)
            assert run.terminate() == 0, run.stderr()
        finally:
            partner.stop()


# ---- Authenticators ------------------------------------------------------------------------

# What each kind of markup is drawn as when it is rendered: its characters are then missing.
MARKUP = '<b>bold</b> <font color=red>red</font> <a href="'


def message_shown_as_written(run, place, what, containing=""):
    """The shown item (in any window: a notice, a question) whose text holds the markup planted
    for `place` as its characters (and `containing`): plain text, with its markup on one line."""
    item = wait_until(lambda: next((i for i in run.find() if place in i.get("text", "") and containing in i["text"]
                                    and MARKUP in i["text"] and "<br>end" in i["text"]), None), what=what)
    assert text_format(run, item) in (0, "PlainText"), f"{what} is drawn as markup: {item}"
    return item


def answer_cancel(run, question):
    """Answers the open question (the dialog that shows `question`) with its Cancel."""
    dialog = steady(run, "the question's dialog", objectName="taskDialog")
    cancel = next(i for i in run.find(text="Cancel") if dialog["x"] <= i["x"] < dialog["x"] + dialog["width"]
                  and dialog["y"] <= i["y"] < dialog["y"] + dialog["height"])
    run.click(cancel)
    run.gone(text=question["text"], what="the question to close")


def test_an_imported_otpauth_label_shows_as_written_in_the_notice_and_the_delete_question(session):
    """An otpauth list whose one link's label holds markup: the import's notice names it as
    written, and so does the question before deleting the token."""
    from urllib.parse import quote
    from test_authenticator_vault import authenticator_page, import_otpauth_list

    with RecordingServer() as host:
        label = planted(host, "otpauth")
        listing = session.profile.home / "tokens.txt"
        listing.write_text(f"otpauth://totp/{quote(label, safe='')}?secret=JBSWY3DPEHPK3PXP\n")
        run = session.start()
        window = authenticator_page(run)
        import_otpauth_list(run, window, listing)
        notice = message_shown_as_written(run, "otpauth", "the import's notice", containing="imported successfully")
        assert "imported successfully" in notice["text"], notice["text"]
        look(run, next(w for w in run.windows() if w["id"] == notice["window"]), host, "markup-otpauth-notice")
        run.click(run.item(window, objectName="backButton", what="the way back to the list"))

        card = wait_until(lambda: next((i for i in run.find(window, objectName="authName")
                                        if MARKUP in i["text"]), None), what="the token's card")
        assert text_format(run, card) in (0, "PlainText"), card
        menu = min(run.find(window, objectName="menuButton"),
                   key=lambda b: abs(b["y"] - card["y"]) + abs(b["x"] - card["x"]))
        run.click(menu)
        run.click(steady(run, "the menu's Delete", text="Delete"))
        question = message_shown_as_written(run, "otpauth", "the question before deleting",
                                            containing="permanently delete")
        steady(run, "the question", objectName="taskDialog")
        look(run, next(w for w in run.windows() if w["id"] == question["window"]), host, "markup-delete-question")
        answer_cancel(run, question)
        nothing_fetched(host)
        assert run.terminate() == 0, run.stderr()


def test_an_imported_mafile_account_name_shows_as_written_in_the_notice(session):
    """A Steam Desktop Authenticator file whose account name holds markup: the import's notice
    and the token's card show it as written."""
    from test_authenticator_vault import authenticator_page, import_otpauth_list
    from test_steam_guard import GUARD_FILE

    with RecordingServer() as host:
        account = planted(host, "mafile")
        path = session.profile.home / "planted.maFile"
        path.write_text(json.dumps(dict(GUARD_FILE, account_name=account)))
        run = session.start()
        window = authenticator_page(run)
        import_otpauth_list(run, window, path, method="Import from Steam Desktop Authenticator")
        notice = message_shown_as_written(run, "mafile", "the import's notice", containing="imported successfully")
        assert "imported successfully" in notice["text"], notice["text"]
        look(run, next(w for w in run.windows() if w["id"] == notice["window"]), host, "markup-mafile-notice")
        nothing_fetched(host)
        assert run.terminate() == 0, run.stderr()


def test_a_trades_headline_and_items_show_as_written_in_the_accept_question(session):
    """A trade whose headline and item line hold markup: the question before accepting it shows
    them as written; answered Cancel, nothing is sent."""
    from test_authenticator_vault import authenticator_page
    from test_steam_guard import ACCOUNT, import_from_the_mobile_app, sign_in_on_confirmations

    with RecordingServer() as host:
        headline, items = planted(host, "headline"), planted(host, "items")
        scenario = world.steamweb.default_scenario()
        scenario["guard"] = "none"
        scenario["confirmations"][0]["headline"] = headline
        scenario["confirmations"][0]["summary"] = [items]
        with world.SteamWeb(scenario) as steam_web:
            session.use(steam_web=steam_web)
            run = session.start()
            window = authenticator_page(run)
            import_from_the_mobile_app(run, window, ACCOUNT)
            sign_in_on_confirmations(run, window)
            trade = run.item(window, text=f"({headline})", what="the trade's headline")
            assert text_format(run, trade) in (0, "PlainText"), trade
            accept = min(run.find(window, objectName="accept"), key=lambda b: abs(b["y"] - trade["y"]))
            run.click(accept)
            question = message_shown_as_written(run, "items", "the question before accepting",
                                                containing="If you did not create this trade")
            steady(run, "the question", objectName="taskDialog")
            assert "headline" in question["text"] or message_shown_as_written(
                run, "headline", "the trade's headline in the question", containing="(Trade)"), question["text"]
            look(run, next(w for w in run.windows() if w["id"] == question["window"]), host, "markup-trade-question")
            answer_cancel(run, question)
            assert not steam_web.answered(), steam_web.answered()
        nothing_fetched(host)


# ---- Game tools ----------------------------------------------------------------------------

def test_the_game_tools_show_a_windows_title_a_programs_file_name_and_a_rules_name_as_written(session):
    """A game whose window title and program file name hold markup, and a saved rule whose
    program does: the window page shows the picked window's title and program as written, and
    its rule list the rule; the CPU page's process list shows the program as written."""
    from shell import open_page, shell
    from test_game_tools import open_tool
    from test_game_windows import pick_window, rule, save_rules

    with RecordingServer() as host:
        title = planted(host, "title")
        # A file name holds no "/": its markup closes no tag and names no address.
        program = "toolgame <b>bold<font color=red>red<br>end"
        ruled = planted(host, "rule")
        save_rules(session, rule(ruled))
        run = session.start()
        window = started(run)
        desktop = session.desktop.environment()
        with world.Game(desktop, [(title, 1000, 60, 240, 200)], folder=session.root, name=program) as game:
            open_tool(run, window, "toolEntry0", "BorderlessGamePage")

            # The rule saved for the planted program, as the rule list names it.
            rules = run.scroll_to(window, run.item(window, objectName="frame"), what="the rule list",
                                  objectName="ruleList")
            run.click(rules)
            shown_as_written(run, None, f"{ruled} (auto-apply)", "the rule in the rule list")
            look(run, window, host, "markup-window-rules")
            run.key("Escape", window)

            # The game's window, picked with the keyboard and a click on it.
            pick_window(session, run, window, game, (1000 + 120, 60 + 100))
            shown_as_written(run, window, title, "the picked window's title")
            shown_as_written(run, window, program, "the picked window's program")
            look(run, window, host, "markup-window-picked")

            # The CPU page's process list, narrowed to the game.
            open_tool(run, window, "toolEntry2", "CpuSchedulingPage")
            run.click(run.item(window, objectName="ChooseProcessButton", what="Choose process"))
            search = run.item(objectName="ProcessSearch", what="the process dialog's search box")
            run.click(search)
            run.type("toolgame", window)
            shown_as_written(run, None, program, "the game in the process list")
            look(run, window, host, "markup-process-list")
            run.key("Escape", window)
        nothing_fetched(host)
        assert run.terminate() == 0, run.stderr()
