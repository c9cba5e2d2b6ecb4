# SPDX-License-Identifier: GPL-3.0-or-later
"""A person edits the hosts file while routing runs and deletes our backup start marker; however
their editor saves, the program puts its backup section back and their line comes back when
routing stops: a save in place whose truncate the program acts on before the rest is written (the
program replaces the file while the editor still has it open, and the save lands in the file it
replaced), a save in place right after the program's own rewrite, a save by rename as vim does it,
and `sed -i`."""

import os
import subprocess

from harness import STEP_TIMEOUT, wait_until
from test_hosts_and_helper import NAME, PERSONS, needs_certutil, needs_root, routing_in_hosts_mode, toggle

BACKUP_START = "# Lumora Backup Start\n"


def saved_in_place_in_two_steps(hosts, text):
    """An editor that truncates the file, is slow to write, then writes `text` into the file it
    opened: the program sees the empty file, and its rewrite replaces the file in between."""
    fd = os.open(hosts, os.O_WRONLY | os.O_TRUNC)
    try:
        wait_until(lambda: "# Lumora Start" in hosts.read_text(), STEP_TIMEOUT,
                   "the program's block over the emptied file")
        os.write(fd, text.encode())
    finally:
        os.close(fd)


def saved_by_rename(hosts, text):
    """As vim with backupcopy=no saves: a new file beside it, renamed over it."""
    swap = hosts.with_name(".hosts.swp")
    swap.write_text(text)
    os.rename(swap, hosts)


@needs_root
@needs_certutil
def test_the_persons_save_of_the_hosts_file_is_taken_up_however_their_editor_writes_it(session):
    with routing_in_hosts_mode(session, PERSONS) as (run, window, hosts):
        wait_until(lambda: "# Lumora Backup End" in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")
        routed = hosts.read_text()
        assert f"#2 1.2.3.4 {NAME}" in routed, routed
        edited = routed.replace(BACKUP_START, "")

        saves = [
            ("in place, the program acting between the truncate and the write",
             lambda: saved_in_place_in_two_steps(hosts, edited)),
            ("in place, at once", lambda: hosts.write_text(edited)),
            ("by rename", lambda: saved_by_rename(hosts, edited)),
            ("by sed -i", lambda: subprocess.run(["sed", "-i", "/^# Lumora Backup Start$/d", str(hosts)], check=True)),
        ]
        for how, save in saves:
            save()
            wait_until(lambda: hosts.read_text() == routed, STEP_TIMEOUT, f"the backup section back after a save {how}")

        toggle(run, window, "the stop switch")
        wait_until(lambda: "# Lumora" not in hosts.read_text(), STEP_TIMEOUT, "the block to go")
        assert hosts.read_text() == PERSONS, "the person's line stayed a comment"
        assert run.terminate() == 0, run.stderr()
