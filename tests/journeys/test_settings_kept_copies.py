# SPDX-License-Identifier: GPL-3.0-or-later
"""The same damage to a settings file twice: each start keeps the file it could not use under a
name of its own, says which, and the copy the first start kept is never replaced."""

from shell import started


def test_two_damaged_settings_files_in_a_row_leave_two_kept_copies(session):
    settings = session.settings_file("GeneralSettings")
    kept = []
    for n, damaged in enumerate(('{"GeneralSettings": {"TrayIcon": false,', '{"GeneralSettings": [1, 2'), start=1):
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text(damaged)
        run = session.start(name=f"start{n}")
        started(run)
        name = "GeneralSettings.json.load.bak" if n == 1 else f"GeneralSettings.json.load.{n}.bak"
        notice = run.item(text=name, contains=True, what=f"the notice naming {name}")
        run.picture(next(w for w in run.windows() if w["id"] == notice["window"]), f"kept-copy-{n}")
        kept.append((settings.parent / name, damaged))
        assert run.terminate() == 0
        # Every copy kept so far holds the file as the person left it.
        for path, content in kept:
            assert path.read_text() == content, path
