# SPDX-License-Identifier: GPL-3.0-or-later
"""The account switcher with a launcher that runs in Wine (Epic Games in a prefix of HOME, with
stand-ins of `wine` and `wineserver` on PATH): its path chosen in the file dialog, two accounts
saved, a remark, a switch that waits for the prefix's Wine to end, the path and remark still
there after the program was killed and started again; and a switch killed halfway, which the next
start undoes before any page is opened, once Wine has ended in the prefix."""

import world
from harness import wait_until
from shell import card_menu_button, choose_in_file_dialog, click_tab, started, steady

ALICE = ("aaa111", "alice")
BOB = ("bbb222", "bob")


def account_page(run):
    window = started(run)
    click_tab(run, window, "Account switching")
    return window


def epic_games_tab(run, window):
    """Opens the kept Epic Games tab (the page starts on Steam's)."""
    run.click(run.item(window, text="Epic Games", what="the Epic Games tab"))


def type_into(run, window, object_name, text):
    field = run.item(window, objectName=object_name, what=f"the field {object_name}")
    run.click(field)
    run.type(text, window)
    wait_until(lambda: run.property(field, "text") == text, what=f"{object_name} to hold the typed text")


def add_epic_games(run, window, prefix):
    """Adds the Epic Games tab and chooses its launcher in the file dialog, as asked on first use."""
    run.click(run.item(window, objectName="addPlatform", what="the add-platform button"))
    run.click(steady(run, "Epic Games in the menu", text="Epic Games"))
    run.item(window, objectName="platformSettingsDialog", what="the question for the launcher's path")
    run.click(run.item(window, objectName="selectPath"))
    dialog = wait_until(lambda: next((w for w in run.windows() if w["title"] == "Epic Games path" and w["visible"]),
                                     None), what="the file dialog")
    choose_in_file_dialog(run, dialog, prefix.launcher)
    path = run.item(window, objectName="platformPath", what="the chosen path")
    wait_until(lambda: run.property(path, "text") == prefix.launcher, what="the chosen path to show")
    run.click(run.item(window, objectName="confirmPlatformSettings"))
    run.gone(window, objectName="platformSettingsDialog", what="the path question to close")


def save_current(run, window, name):
    run.click(run.item(window, objectName="saveCurrent", what="Save the current login account"))
    type_into(run, window, "saveName", name)
    run.click(run.item(window, text="OK", what="the save dialog's OK"))
    wait_until(lambda: next((i for i in run.find(window, objectName="accountDisplayName") if i["text"] == name),
                            None), what=f"the card of {name}")


def card_menu(run, window, shown_name, entry):
    title = wait_until(lambda: next((i for i in run.find(window, objectName="accountDisplayName")
                                     if i["text"] == shown_name), None), what=f"the card of {shown_name}")
    run.click(card_menu_button(run, window, title))
    run.click(steady(run, f"{entry} in the card's menu", text=entry))


def two_saved_accounts(run, window, prefix):
    add_epic_games(run, window, prefix)
    save_current(run, window, "Alice")
    prefix.sign_in(*BOB)  # the launcher signed in another account
    run.click(run.item(window, objectName="refresh"))
    save_current(run, window, "Bob")


def test_a_wine_launchers_switch_waits_for_wine_and_its_path_and_remark_survive_a_kill(session):
    prefix = world.WinePrefix(*ALICE)
    session.use(wine=prefix)
    run = session.start()
    window = account_page(run)
    two_saved_accounts(run, window, prefix)

    card_menu(run, window, "Alice", "Edit account remark")
    type_into(run, window, "remarkText", "main account")
    run.click(run.item(window, text="OK", what="the remark dialog's OK"))
    run.item(window, objectName="accountDisplayName", text="main account", what="the remark on Alice's card")

    # Wine still runs something of the prefix: the switch waits before it touches the prefix.
    prefix.running(True)
    card_menu(run, window, "main account", "Switch to this account")
    wait_until(lambda: any(line.endswith(" -w") for line in prefix.waits()), what="the switch to ask wineserver -w")
    assert prefix.signed_in() == BOB, "nothing of the prefix changes while Wine runs in it"
    prefix.running(False)
    wait_until(lambda: prefix.signed_in() == ALICE, what="Alice to be signed in, registry and settings file")
    wait_until(lambda: any(line.startswith(str(prefix.folder) + " ") and line.endswith("EpicGamesLauncher.exe")
                           for line in prefix.starts()), what="the launcher to start in its prefix")
    assert all(line.startswith(str(prefix.folder) + " ") for line in prefix.waits()), prefix.waits()
    run.picture(window, "switched")

    # Kept as they changed: a kill loses neither the launcher's path (and so its prefix) nor the remark.
    run.kill()
    again = session.start()
    window = account_page(again)
    epic_games_tab(again, window)
    again.item(window, objectName="accountDisplayName", text="main account", what="the remark after the restart")
    assert not again.find(window, objectName="platformSettingsDialog"), "the path is not asked for again"
    again.click(again.item(window, objectName="platformSettings"))
    path = again.item(window, objectName="platformPath", what="the launcher's path")
    assert again.property(path, "text") == prefix.launcher
    again.picture(window, "after-restart")


def test_a_switch_killed_halfway_is_undone_at_the_next_start_before_a_page_is_opened(session):
    prefix = world.WinePrefix(*ALICE)
    session.use(wine=prefix)
    run = session.start()
    window = account_page(run)
    two_saved_accounts(run, window, prefix)
    run.terminate()

    # This run stops in the middle of the switch, once the first of the places it changes holds
    # Alice's file and the registry still Bob's id, and is killed there.
    pause = session.root / "switch-pause"
    halfway = session.start(env={"LUMORA_AUTOMATION_SWITCH_PAUSE": str(pause),
                                 "LUMORA_AUTOMATION_SWITCH_PAUSE_AT": "swapped 1"})
    window = account_page(halfway)
    epic_games_tab(halfway, window)
    card_menu(halfway, window, "Alice", "Switch to this account")
    wait_until(lambda: pause.exists() and "swapped 1" in pause.read_text(), what="the switch to reach its pause")
    assert "restored 1" in pause.read_text(), "the new state is built before it is swapped in"
    halfway.kill()
    assert prefix.signed_in() == (BOB[0], ALICE[1]), "the kill left the prefix half one account, half the other"

    # The next start undoes the switch on its own, once Wine has ended in the prefix: no page is
    # opened, the window shows its first page.
    prefix.running(True)
    waits = len(prefix.waits())
    after = session.start()
    window = started(after)
    wait_until(lambda: len(prefix.waits()) > waits, what="the start to ask wineserver -w in the prefix")
    assert prefix.signed_in() == (BOB[0], ALICE[1]), "nothing of the prefix changes while Wine runs in it"
    prefix.running(False)
    wait_until(lambda: prefix.signed_in() == BOB, what="the prefix to hold Bob's sign-in whole again")
    assert not [p for p in prefix.folder.rglob("*") if ".lumora-" in p.name], "the switch left files behind"
    after.picture(window, "undone-at-start")

    click_tab(after, window, "Account switching")
    epic_games_tab(after, window)
    after.item(window, objectName="accountDisplayName", text="Bob", what="the saved accounts")
    card_menu(after, window, "Alice", "Switch to this account")
    wait_until(lambda: prefix.signed_in() == ALICE, what="a new switch to go through whole")
