# SPDX-License-Identifier: GPL-3.0-or-later
"""The person's own hosts lines stay theirs, whatever happened to our markers: "Repair network" over
their lines under a lone start marker of ours (no record of an earlier run) takes the marker only,
keeps every line, says what it found, and keeps a link at the hosts path (over a file that cannot
be written, it says so and changes nothing); routing on and off over
their IPv4 and IPv6 lines of a routed name puts both back, in their order, twice over; and with
every marker of ours deleted while routing runs, a kill of the program (with its helper or not) or
"Stop routing" takes out our line and puts their own line back, by the record of what was
written."""

import os
import shutil
import subprocess

import pytest

import world
from harness import STEP_TIMEOUT, wait_until
from shell import click_tab, routing_settings_entry, started
from test_hosts_and_helper import (NAME, PROJECT, hosts_mode, needs_certutil, needs_root, routing_in_hosts_mode,
                                   snackbars, toggle)
from test_web_acceleration import _free_ports

MARKERS = ("# Lumora Start\n", "# Lumora End\n", "# Lumora Backup Start\n", "# Lumora Backup End\n")


@needs_root
def test_repair_network_over_the_persons_lines_under_a_lone_start_marker_keeps_them(session):
    theirs = "127.0.0.1 localhost\n10.0.0.9 mine.home\n192.168.1.20 printer.lan\n"
    # After a kill, the person deleted our line and our end marker and wrote their own lines there;
    # the hosts path is a link to their own copy, as a dotfiles manager leaves it.
    folder = session.root / "etc"
    folder.mkdir()
    real = session.root / "dotfiles-hosts"
    real.write_text("127.0.0.1 localhost\n\n# Lumora Start\n10.0.0.9 mine.home\n192.168.1.20 printer.lan\n")
    hosts = folder / "hosts"
    hosts.symlink_to(real)
    with world.GameService(world.origin_catalogue(PROJECT, 1)) as service:
        session.use(service=service)
        hosts_mode(session, hosts, _free_ports(2))
        run = session.start()
        window = started(run)
        click_tab(run, window, "Network routing")
        run.click(routing_settings_entry(run, window, "the repair button", "Repair network"))

        wait_until(lambda: snackbars(run, window, "Repairing the network is complete"), 2 * STEP_TIMEOUT,
                   "the word that the repair is done")
        found = snackbars(run, window, "no record of writing")
        assert len(found) == 1 and '"10.0.0.9 mine.home", "192.168.1.20 printer.lan"' in found[0], found
        run.picture(window, "repaired-beside-the-persons-lines")
        assert real.read_text() == theirs
        assert hosts.is_symlink() and os.readlink(hosts) == str(real)

        assert run.terminate() == 0, run.stderr()


@needs_root
@needs_certutil
def test_the_ipv4_and_ipv6_lines_of_a_routed_name_come_back_when_routing_stops(session):
    theirs = f"127.0.0.1 localhost\n203.0.113.7 {NAME}\n2001:db8::7 {NAME}\n# mine\n"
    with routing_in_hosts_mode(session, theirs) as (run, window, hosts):
        for round in (1, 2):
            wait_until(lambda: "# Lumora Backup End" in hosts.read_text(), 2 * STEP_TIMEOUT,
                       f"the block in the hosts file, round {round}")
            routed = hosts.read_text()
            assert f"203.0.113.7 {NAME}" in routed and f"2001:db8::7 {NAME}" in routed, routed
            toggle(run, window, "the stop switch")
            wait_until(lambda: "# Lumora" not in hosts.read_text(), STEP_TIMEOUT, f"the block to go, round {round}")
            assert hosts.read_text() == theirs, round
            if round == 1:
                toggle(run, window, "the start switch")
        assert run.terminate() == 0, run.stderr()


# The person's own line for the routed name: routing keeps it aside as a backup line of ours.
PERSONS = f"127.0.0.1 localhost\n10.9.8.7 {NAME}\n"


def without_our_markers(text):
    for marker in MARKERS:
        assert marker in text, text
        text = text.replace(marker, "")
    return text


@needs_root
@needs_certutil
@pytest.mark.parametrize("end", ["kill", "kill with the helper", "stop"])
def test_every_marker_deleted_while_routing_runs_leaves_no_line_of_ours(session, end):
    with routing_in_hosts_mode(session, PERSONS) as (run, window, hosts):
        for round in (1, 2) if end == "stop" else (1,):
            wait_until(lambda: "# Lumora Backup End" in hosts.read_text(), 2 * STEP_TIMEOUT,
                       f"the block in the hosts file, round {round}")
            routed = hosts.read_text()
            assert f"#2 10.9.8.7 {NAME}" in routed, routed

            # The person tidies the file and deletes our four comment lines, keeping the lines
            # between them: our line, and theirs commented out.
            hosts.write_text(without_our_markers(routed))
            if end == "stop":
                toggle(run, window, "the stop switch")
            else:
                # The helper outlives the program and takes out what it wrote; killed with it,
                # the next start does, by the journal.
                run.kill(group=end != "kill")
            if end != "kill with the helper":
                wait_until(lambda: hosts.read_text() == PERSONS, 2 * STEP_TIMEOUT,
                           "the person's file back as it was")
            if end == "stop" and round == 1:
                toggle(run, window, "the start switch")
        if end == "stop":
            assert run.terminate() == 0, run.stderr()
            return

        again = session.start(name="again")
        again_window = started(again)
        wait_until(lambda: hosts.read_text() == PERSONS, 2 * STEP_TIMEOUT, "the person's file back as it was")
        again.picture(again_window, "after-the-kill")
        assert again.terminate() == 0, again.stderr()
        assert hosts.read_text() == PERSONS


@needs_root
@pytest.mark.skipif(shutil.which("chattr") is None, reason="chattr (e2fsprogs) is not installed")
def test_repair_network_over_a_hosts_file_that_cannot_be_written_says_so(session):
    lone = "127.0.0.1 localhost\n\n# Lumora Start\n10.0.0.9 mine.home\n"
    folder = session.root / "etc"
    folder.mkdir()
    hosts = folder / "hosts"
    hosts.write_text(lone)
    if subprocess.run(["chattr", "+i", str(hosts)], capture_output=True).returncode != 0:
        pytest.skip("this file system keeps no immutable flag")
    try:
        with world.GameService(world.origin_catalogue(PROJECT, 1)) as service:
            session.use(service=service)
            hosts_mode(session, hosts, _free_ports(2))
            run = session.start()
            window = started(run)
            click_tab(run, window, "Network routing")
            run.click(routing_settings_entry(run, window, "the repair button", "Repair network"))
            told = wait_until(lambda: snackbars(run, window, "Operation Hosts Error"), 2 * STEP_TIMEOUT,
                              "the word that the hosts file was not changed")
            assert str(hosts) in told[0], told
            run.picture(window, "repair-over-an-immutable-file")
            assert not snackbars(run, window, "Repairing the network is complete")
            assert hosts.read_text() == lone
            assert run.terminate() == 0, run.stderr()
    finally:
        subprocess.run(["chattr", "-i", str(hosts)], check=False)
