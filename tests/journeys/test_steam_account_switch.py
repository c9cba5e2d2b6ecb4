# SPDX-License-Identifier: GPL-3.0-or-later
"""A Steam account switch (`lumora -clt steam -account <name>`) as a person with a Flatpak Steam or
a dotfiles folder meets it: ~/.steam/registry.vdf is a link, and after the switch it still is one
while the file it leads to names the new account; and a switch killed between Steam's two files
leaves them naming different accounts only until the program's next start, which puts them back
to the account they named before, without a page being opened."""

import re

import world
from harness import wait_until
from shell import started

FLATPAK = ".var/app/com.valvesoftware.Steam/.steam/registry.vdf"


def signs_in(users_text, name):
    """Whether loginusers.vdf makes `name` the account Steam signs in with."""
    block = users_text[users_text.index(f'"{name}"'):]
    block = block[: block.index("}")]
    return '"MostRecent"\t\t"1"' in block and '"AutoLogin"\t\t"1"' in block


def auto_login_user(registry_text):
    return re.search(r'"AutoLoginUser"\t\t"([^"]*)"', registry_text).group(1)


def leftovers(*folders):
    """Temporary files of a switch left in the folders."""
    return [p.name for folder in folders for p in folder.iterdir() if ".lmr-" in p.name]


def test_a_switch_keeps_a_linked_registry_vdf_and_changes_the_file_it_leads_to(session):
    steam = world.SteamFolder()
    session.use(steam=steam)
    home = session.profile.home
    registry = home / ".steam" / "registry.vdf"
    real = home / FLATPAK
    real.parent.mkdir(parents=True)
    registry.rename(real)
    registry.symlink_to("../" + FLATPAK)
    users = steam.path / "config" / "loginusers.vdf"
    assert auto_login_user(real.read_text()) == "alice"

    switch = session.start("-clt", "steam", "-account", "bob", automation=False, name="switch")
    assert switch.wait() == 0, switch.stderr()
    assert registry.is_symlink(), "the link became a file of its own"
    assert auto_login_user(real.read_text()) == "bob", real.read_text()
    assert signs_in(users.read_text(), "bob")
    assert not leftovers(real.parent, registry.parent, users.parent)


def test_a_steam_switch_killed_between_its_two_files_is_undone_at_the_next_start(session):
    steam = world.SteamFolder()
    session.use(steam=steam)
    users = steam.path / "config" / "loginusers.vdf"
    registry = session.profile.home / ".steam" / "registry.vdf"
    users_before = users.read_bytes()
    registry_before = registry.read_bytes()

    pause = session.root / "steam-switch-pause"
    switch = session.start("-clt", "steam", "-account", "bob", automation=False, name="switch-killed",
                           env={"LUMORA_AUTOMATION_STEAM_SWITCH_PAUSE": str(pause)})
    wait_until(lambda: pause.exists() and "between the writes" in pause.read_text(),
               what="the switch to stop between Steam's two files")
    switch.kill()
    # Cut between the two writes: the account list says bob, Steam's registry still alice.
    assert signs_in(users.read_text(), "bob")
    assert auto_login_user(registry.read_text()) == "alice"

    # The next start puts the account list back before any page is opened.
    run = session.start()
    started(run)
    wait_until(lambda: users.read_bytes() == users_before, what="loginusers.vdf to name alice again")
    assert registry.read_bytes() == registry_before
    # Its journal goes once the list is back, a moment after.
    journal = session.profile.app_data / "SteamAccountSwitch.json"
    wait_until(lambda: not journal.exists(), what="the switch's journal to be removed")
    assert not leftovers(users.parent, registry.parent)
    assert run.running()
