# SPDX-License-Identifier: GPL-3.0-or-later
"""The host and the desktop where a person's files, links and desktop bend: the first start's
move of an older copy's database killed at each step and started again, and killed twice, once in
the move and once in its retry (every row there, no moving file left, the old files deleted only
beside a whole copy); a link too long to hand over, which leaves the running program alone; a
background picture that becomes a named pipe while the window grows; start at logon that cannot
be written (said, the switch put back) and an entry the person edited or wrapped in a shell or nice
(kept); the launcher the
person edited, kept when the accounts become its actions; mimeapps.list kept byte for byte but its
one line; articles and the sign-in page's links without a site address (said, nothing relative
handed to the desktop); and Tab at the smallest window, which brings every navigation item it
focuses into sight and reaches the Home page's articles."""

import hashlib
import itertools
import os
import shutil
import sqlite3
import time

import pytest

import world
from harness import wait_until
from shell import open_home, started, steady
from test_card_farming_bot import png
from test_game_library_bends import steam_running
from test_settings import open_settings, scroll_page_to

ROWS = 2005
# Rows only in the journal: a move that leaves the journal behind loses them.
JOURNAL_ROWS = 5


def older_copy_database(folder, payload=64 * 1024, journal_payload=8 * 1024 * 1024):
    """The "AppData" folder of an older portable copy: application2.dbf (ROWS rows of `payload`
    bytes, about 128 MiB by default) with its -wal (the last rows, of `journal_payload` bytes, about
    40 MiB) and -shm, copied while the database is open, as a copy that was running leaves them."""
    folder.mkdir()
    work = folder.parent / "making"
    work.mkdir()
    database = work / "application2.dbf"
    connection = sqlite3.connect(database)
    connection.execute("PRAGMA journal_mode=WAL")
    connection.execute("PRAGMA wal_autocheckpoint=0")
    connection.execute("CREATE TABLE journey_rows (id INTEGER PRIMARY KEY, payload BLOB)")
    with connection:
        connection.executemany("INSERT INTO journey_rows VALUES (?, ?)",
                               ((row, os.urandom(payload)) for row in range(ROWS - JOURNAL_ROWS)))
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    with connection:
        connection.executemany("INSERT INTO journey_rows VALUES (?, ?)",
                               ((row, os.urandom(journal_payload)) for row in range(ROWS - JOURNAL_ROWS, ROWS)))
    for suffix in ("", "-wal", "-shm"):
        (folder / f"application2.dbf{suffix}").write_bytes((work / f"application2.dbf{suffix}").read_bytes())
    connection.close()
    for each in work.iterdir():
        each.unlink()
    work.rmdir()
    assert (folder / "application2.dbf-wal").stat().st_size > 4 * JOURNAL_ROWS * journal_payload // 5


def digests(folder):
    return {path.name: hashlib.sha256(path.read_bytes()).hexdigest() for path in sorted(folder.iterdir())}


def rows_in(database):
    connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
    try:
        assert connection.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
        return connection.execute("SELECT COUNT(*) FROM journey_rows").fetchone()[0]
    finally:
        connection.close()


def kill_when(session, run, condition, what):
    """Kills the run (its whole group) the moment `condition` holds; polls without pause, since
    the step it waits for lasts a few milliseconds."""
    deadline = time.monotonic() + 120
    while not condition():
        assert run.running(), f"lumora ended before {what}: {run.stderr()[-2000:]}"
        assert time.monotonic() < deadline, f"no {what}"
    run.kill(group=True)


def test_a_first_start_killed_during_the_database_move_starts_again_with_every_row(session):
    session.program = session.copy_program()
    old = session.program.parent / "AppData"
    older_copy_database(old)
    before = digests(old)
    data = session.profile.app_data
    moved = data / "application2.dbf"

    def size(name):
        try:
            return (data / name).stat().st_size
        except FileNotFoundError:
            return -1

    # Killed after the first 64 KiB of the main file, then as the journal's copy starts.
    steps = (
        ("the first 64 KiB of the main file",
         lambda: max(size("application2.dbf.tmp"), size("application2.dbf")) >= 64 * 1024),
        ("the journal's copy", lambda: max(size("application2.dbf-wal.tmp"), size("application2.dbf-wal")) >= 0),
    )
    for number, (what, reached) in enumerate(steps, start=1):
        run = session.start(name=f"killed{number}")
        kill_when(session, run, reached, what)
        assert not moved.exists() or size("application2.dbf-wal") < 32 * 1024 * 1024, \
            f"the move was over before the kill at {what}"
        assert digests(old) == before, "the old files changed"

    # The next start finishes the move and runs on every row.
    run = session.start(name="again")
    started(run)
    run.picture(run.main_window(), "after-the-killed-moves")
    assert run.terminate() == 0, run.stderr()
    assert "malformed" not in run.stderr(), run.stderr()
    assert rows_in(moved) == ROWS
    # The marker of the finished move stays; no file under a moving name does. (An elevated
    # start, as root, deletes the old files and the marker once the copy checks.)
    left = sorted(path.name for path in data.iterdir() if path.name.endswith(".tmp"))
    assert left in ([], ["application2.dbf_hash.tmp"]), f"moving files left behind: {left}"
    if os.geteuid() != 0:
        assert digests(old) == before


# The steps of the first start's move of application2.dbf, as the program notes them, in order
# (after "renamed application2.dbf" the move is over and only the old files' deletion follows, then
# "done").
MOVE_STEPS = ("copied application2.dbf.tmp", "copied application2.dbf-shm.tmp", "copied application2.dbf-wal.tmp",
              "checked", "wrote application2.dbf_hash.tmp.tmp", "renamed application2.dbf_hash.tmp",
              "renamed application2.dbf-shm", "renamed application2.dbf-wal")


def killed_at_step(session, step, name):
    """Starts the program, which stops its database move at `step` (LUMORA_AUTOMATION_MOVE_PAUSE_AT
    of the test build: a step's name, or "#N" for the N-th step), and kills it there, as a power
    cut would. False when the start went on past its move without getting there (it is killed all
    the same)."""
    notes = session.root / f"{name}.steps"
    run = session.start(name=name, env={"LUMORA_AUTOMATION_MOVE_PAUSE": str(notes),
                                        "LUMORA_AUTOMATION_MOVE_PAUSE_AT": step})

    def steps():
        return notes.read_text().splitlines() if notes.is_file() else []

    def reached():
        return step in steps() if not step.startswith("#") else len(steps()) >= int(step[1:])

    def went_on():
        return "done" in steps()

    def settled():
        assert run.running(), f"lumora ended before the step {step!r}: {run.stderr()[-2000:]}"
        return reached() or went_on()

    wait_until(settled, 60, f"the move's step {step!r}")
    got_there = reached()
    run.kill(group=True)
    return got_there


@pytest.mark.parametrize("first", MOVE_STEPS)
def test_a_move_killed_twice_at_each_pair_of_steps_starts_again_with_every_row(session, first):
    """Killed at a step of the move, then at each step of the next start's (its clearing of the
    half move, the move again, the old files' deletion) in turn: the start after that runs on
    every row of the person's, no moving file is left, and the old files are deleted only beside
    a whole copy."""
    session.program = session.copy_program()
    old = session.program.parent / "AppData"
    older_copy_database(old, payload=1024, journal_payload=64 * 1024)
    before = digests(old)
    pristine = {path.name: path.read_bytes() for path in old.iterdir()}
    data = session.profile.app_data
    moved = data / "application2.dbf"
    for second in itertools.count(1):
        shutil.rmtree(data, ignore_errors=True)
        for name, content in pristine.items():
            (old / name).write_bytes(content)
        assert killed_at_step(session, first, f"first{second}")
        assert not moved.exists(), f"the move was over before the kill at {first!r}"
        assert digests(old) == before, "the old files changed"
        again = killed_at_step(session, f"#{second}", f"second{second}")
        if not moved.exists():
            assert digests(old) == before, f"the old files changed before the move was over (step {second})"

        # The next start (as root, as the journeys run) finishes the move, runs on every row, and
        # only then deletes the old files.
        run = session.start(name=f"again{second}")
        started(run)
        assert run.terminate() == 0, run.stderr()
        assert "malformed" not in run.stderr(), run.stderr()
        assert rows_in(moved) == ROWS, f"killed at {first!r} and at step {second} of the retry"
        left = sorted(path.name for path in data.iterdir() if path.name.endswith(".tmp"))
        assert left in ([], ["application2.dbf_hash.tmp"]), f"moving files left behind: {left}"
        if os.geteuid() == 0:
            assert not (old / "application2.dbf").exists(), "the old database stayed beside a whole copy"
        else:
            assert digests(old) == before
        if not again:
            break
    assert second > len(MOVE_STEPS), f"the retry had only {second} steps"


def test_a_link_too_long_to_hand_over_leaves_the_running_program_alone(lumora, session):
    window = lumora.main_window()
    started(lumora)
    # A web page opens a sign-in link of 120,000 characters while the program runs.
    link = session.start("lmr://login/" + "x" * 120_000, automation=False, name="long-link")
    link.expect_failure()
    assert link.wait() == 1, link.stderr()
    told = link.stderr()
    assert "too long to hand to the running program (size in bytes: 120014, at most 65536)" in told, told
    # The running program goes on, with its window, and a second start still reaches it.
    assert lumora.running()
    lumora.item(window, objectName="windowTitle")
    show = session.start(automation=False, name="show")
    assert show.wait() == 0, show.stderr()
    assert lumora.running()
    lumora.picture(lumora.main_window(), "after-the-long-link")


def test_a_background_picture_that_becomes_a_pipe_holds_up_neither_a_resize_nor_the_quit(session):
    picture = session.root / "wallpaper.png"
    picture.write_bytes(png(320, 200))
    session.settings("UISettings", WindowBackgroundCustomImage=True, WindowBackgroundCustomImagePath=str(picture))
    run = session.start()
    window = started(run)
    background = run.item(window, objectName="windowBackgroundImage", hidden=True)
    wait_until(lambda: run.property(background, "status") == "Ready", what="the background picture")
    run.picture(run.main_window(), "with-the-background")

    # A sync tool leaves a named pipe where the picture was; the person maximises the window,
    # which reads the picture anew at its new size.
    picture.unlink()
    os.mkfifo(picture)
    before = (window["width"], window["height"])
    run.click(run.item(window, objectName="maximizeButton"))
    wait_until(lambda: (run.main_window()["width"], run.main_window()["height"]) != before, what="the window to grow")
    wait_until(lambda: run.property(background, "status") == "Error", what="the read to give up on the pipe")
    run.picture(run.main_window(), "maximised-without-the-picture")
    # And the program ends when the session asks it to.
    assert run.terminate(timeout=20) == 0, run.stderr()


def snackbars(run, window, part):
    return [item["text"] for item in run.find(window, objectName="snackbarMessage") if part in item.get("text", "")]


def test_start_at_logon_that_cannot_be_written_is_said_and_the_switch_goes_back(session):
    # A file where the desktop's folder of autostart entries must be.
    folder = session.profile.config / "autostart"
    folder.write_text("")
    run = session.start()
    window = open_settings(run)
    scroll_page_to(run, window, "the start-at-logon switch", objectName="switch:AutoRunOnStartup")
    switch = run.item(window, objectName="switch:AutoRunOnStartup")
    assert not switch["checked"]
    run.click(switch)
    told = wait_until(lambda: snackbars(run, window, str(folder)), what="the word that the entry was not written")
    assert told[0].startswith(f"the setting could not be saved: {folder}/Lumora.desktop: "), told
    wait_until(lambda: not run.item(window, objectName="switch:AutoRunOnStartup")["checked"],
               what="the switch to show off again")
    run.picture(window, "start-at-logon-not-written")
    assert not session.read_settings("GeneralSettings").get("GeneralSettings", {}).get("AutoRunOnStartup")
    assert folder.is_file() and folder.read_text() == ""
    assert run.terminate() == 0, run.stderr()


def test_a_start_at_logon_entry_the_person_edited_stays_as_they_left_it(session):
    program = os.path.realpath(session.program)
    entry = session.profile.config / "autostart" / "Lumora.desktop"
    entry.parent.mkdir(parents=True)
    # Their scale factor and delay, and the desktop's own off (its "Startup Applications" switch).
    theirs = ("[Desktop Entry]\nType=Application\nName=Zentra Dadodev\n"
              f"Exec=env QT_SCALE_FACTOR=1.5 {program} -clt c -silence\n"
              "X-GNOME-Autostart-Delay=30\nX-GNOME-Autostart-enabled=false\nHidden=true\n")
    entry.write_text(theirs)
    session.settings("GeneralSettings", AutoRunOnStartup=True)
    run = session.start()
    window = open_settings(run)
    scroll_page_to(run, window, "the start-at-logon switch", objectName="switch:AutoRunOnStartup")
    assert run.item(window, objectName="switch:AutoRunOnStartup")["checked"]
    assert run.terminate() == 0, run.stderr()
    assert entry.read_text() == theirs

    # One that an older copy elsewhere left is made this program's at the next start.
    entry.write_text(theirs.replace(program, "/opt/old-copy/lumora"))
    again = session.start(name="again")
    started(again)
    wait_until(lambda: f"\nExec={program} -clt c -silence\n" in entry.read_text(),
               what="the entry to start this program")
    assert again.terminate() == 0, again.stderr()


def test_a_start_at_logon_entry_through_a_wrapper_of_the_persons_stays(session):
    program = os.path.realpath(session.program)
    entry = session.profile.config / "autostart" / "Lumora.desktop"
    entry.parent.mkdir(parents=True)
    session.settings("GeneralSettings", AutoRunOnStartup=True)
    # A delay through a shell, then a lower priority through nice: each still starts this program.
    wrappers = [f'sh -c "sleep 20; exec {program} -clt c -silence"', f"nice -n 10 {program} -clt c -silence"]
    for number, wrapper in enumerate(wrappers):
        theirs = f"[Desktop Entry]\nType=Application\nName=Zentra Dadodev\nExec={wrapper}\n"
        entry.write_text(theirs)
        run = session.start(name=f"run{number}")
        window = open_settings(run)
        scroll_page_to(run, window, "the start-at-logon switch", objectName="switch:AutoRunOnStartup")
        assert run.item(window, objectName="switch:AutoRunOnStartup")["checked"]
        assert run.terminate() == 0, run.stderr()
        assert entry.read_text() == theirs, wrapper

    # The same shell around an older copy elsewhere starts another program: made this one's.
    entry.write_text(f'[Desktop Entry]\nExec=sh -c "sleep 20; exec /opt/old-copy/lumora -clt c -silence"\n')
    again = session.start(name="again")
    started(again)
    wait_until(lambda: f"\nExec={program} -clt c -silence\n" in entry.read_text(),
               what="the entry to start this program")
    assert again.terminate() == 0, again.stderr()


def test_the_launcher_the_person_edited_keeps_its_lines_when_the_accounts_become_its_actions(session):
    steam = world.SteamFolder()
    client = world.FakeSteamClient(steam)
    session.use(steam=steam, steamclient=client)
    program = os.path.realpath(session.program)
    launcher = session.profile.data / "applications" / "lumora.desktop"
    launcher.parent.mkdir(parents=True)
    theirs = ("[Desktop Entry]\nType=Application\nName=My games toolbox\n"
              f"Exec=env QT_SCALE_FACTOR=1.25 {program}\nIcon=/home/me/toolbox.png\nActions=mine;\n"
              "\n[Desktop Action mine]\nName=My own action\nExec=/bin/true\n")
    launcher.write_text(theirs)
    # Steam runs: the program reads its saved accounts, which become the launcher's actions.
    with steam_running(steam):
        run = session.start()
        started(run)
        wait_until(lambda: "[Desktop Action quick-start-" in launcher.read_text(), what="the accounts' actions")
    written = launcher.read_text()
    lines = written.split("\n")
    # Their group as they wrote it, with our ids after theirs in its list of actions.
    assert lines[:5] == theirs.split("\n")[:5], written
    assert lines[5].startswith("Actions=mine;quick-start-1;"), written
    assert "\n[Desktop Action mine]\nName=My own action\nExec=/bin/true\n" in written, written
    assert f"\nExec={program} -clt steam -account " in written, written
    assert run.terminate() == 0, run.stderr()


def test_registering_the_links_keeps_every_byte_of_mimeapps_but_its_line(session):
    mimeapps = session.profile.config / "mimeapps.list"
    # A comment in Latin-1, as an older desktop tool wrote it.
    before = b"# R\xe9glages de Andr\xe9\n[Default Applications]\ntext/html=firefox.desktop\n"
    mimeapps.write_bytes(before)
    run = session.start()
    started(run)
    wait_until(lambda: b"x-scheme-handler/lmr=" in mimeapps.read_bytes(), what="the link handler in mimeapps.list")
    assert mimeapps.read_bytes() == (b"# R\xe9glages de Andr\xe9\n[Default Applications]\n"
                                     b"x-scheme-handler/lmr=lumora-url-handler.desktop\ntext/html=firefox.desktop\n")
    assert run.terminate() == 0, run.stderr()


def desktop_opener(session):
    """A stand-in xdg-open that notes what it was asked to open; the file and the runs' PATH."""
    tools = session.root / "desktop-bin"
    tools.mkdir()
    opened = session.root / "opened.txt"
    opener = tools / "xdg-open"
    opener.write_text(f'#!/bin/sh\necho "$*" >> "{opened}"\n')
    opener.chmod(0o755)
    return opened, {"PATH": f"{tools}:{os.environ.get('PATH', '/usr/bin:/bin')}"}


def test_without_a_site_address_articles_and_the_sign_in_links_say_why_they_do_not_open(session):
    opened, path = desktop_opener(session)
    with world.GameService() as service:
        session.use(service=service)
        run = session.start(env=path)
        window = started(run)
        open_home(run, window)
        run.click(run.item(window, text="World article", what="the service's article"))
        told = wait_until(lambda: snackbars(run, window, "OfficialSiteUrl"),
                          what="the word why the article does not open")
        assert told[0].startswith("Articles open on the maker's site, and no site address is set"), told
        assert "WebServiceSettings.json" in told[0], told
        run.picture(window, "article-without-a-site")

        # The sign-in page's agreement and policy say the same of themselves.
        run.click(run.item(window, objectName="accountButton"))
        run.click(steady(run, "the sign-in entry", window=window, objectName="accountEntry:signIn"))
        for link, name in (("agreement", "User Agreement"), ("privacy", "Privacy policy")):
            run.click(run.item(objectName=link, what=f"the sign-in page's {name}"))
            wait_until(lambda: snackbars(run, window, f'"{name}" is on the maker\'s site'),
                       what=f"the word why {name} does not open")
        run.picture(window, "sign-in-links-without-a-site")
        assert not opened.exists(), f"handed to the desktop's opener: {opened.read_text()}"
        assert run.terminate() == 0, run.stderr()

    # With the site's address set, an article opens there.
    with world.GameService() as service:
        session.use(service=service)
        session.settings("WebServiceSettings", OfficialSiteUrl="https://site.example")
        again = session.start(name="with-a-site", env=path)
        window = started(again)
        open_home(again, window)
        again.click(again.item(window, text="World article", what="the service's article"))
        wait_until(lambda: opened.exists() and opened.read_text().strip(), what="the article to be opened")
        article = "https://site.example/article/detail?id=a0000000-0000-4000-8000-000000000001"
        assert opened.read_text().splitlines() == [article]
        assert again.terminate() == 0, again.stderr()


SMALLEST = {"X": 40, "Y": 40, "Width": 528, "Height": 508}


def focused_name(run, window):
    return run.call("property", window=window["id"], name="activeFocusItem.objectName")["value"]


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_tab_brings_every_navigation_item_it_focuses_into_sight_at_the_smallest_window(session, language):
    session.settings("UISettings", Language=language, WindowSizePositions={"MainWindow": SMALLEST})
    run = session.start()
    window = started(run)
    window = run.main_window()
    assert (window["width"], window["height"]) == (528, 508), window

    def tab_names():
        return sorted(t["objectName"] for t in run.find(window, objectName="tab:", prefix=True, hidden=True))

    # The plugins' tabs come in while the window shows: all of them, first.
    seen = []

    def settled():
        seen.append(tab_names())
        return seen[-1] if len(seen) > 3 and seen[-1] == seen[-4] and len(seen[-1]) > 6 else None

    tabs = set(wait_until(settled, what="every tab"))
    focused = set()
    for _ in range(3 * len(tabs) + 30):
        run.key("Tab", window)
        name = focused_name(run, window)
        if not name or not name.startswith("tab:"):
            continue
        focused.add(name)
        wait_until(lambda: [t for t in run.find(window, objectName=name) if "shown" not in t],
                   what=f"the focused {name} wholly in sight")
        if focused == tabs:
            break
    run.picture(window, f"focused-tab-in-sight-{language}")
    assert focused == tabs, f"Tab never reached {tabs - focused}"
    assert run.terminate() == 0, run.stderr()


def test_tab_reaches_the_home_pages_articles(session):
    session.settings("UISettings", WindowSizePositions={"MainWindow": SMALLEST})
    with world.GameService() as service:
        session.use(service=service)
        run = session.start()
        window = started(run)
        open_home(run, window)
        run.item(window, text="World article", hidden=True, what="the service's article")
        for _ in range(60):
            run.key("Tab", window)
            if focused_name(run, window) == "article":
                break
        assert focused_name(run, window) == "article", "Tab never reaches the article"
        wait_until(lambda: [a for a in run.find(window, objectName="article") if "shown" not in a],
                   what="the focused article in sight")
        run.picture(window, "article-focused")
        # Enter opens it as a click does: without a site address, it says why it cannot.
        run.key("Return", window)
        wait_until(lambda: snackbars(run, window, "OfficialSiteUrl"), what="the word why the article does not open")
        assert run.terminate() == 0, run.stderr()
