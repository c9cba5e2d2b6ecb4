# SPDX-License-Identifier: GPL-3.0-or-later
"""A line the person adds to the hosts file for a routed name while routing runs is kept aside by
the helper (commented out in our backup section). The program and its helper killed then, and
every marker of ours deleted by hand, the next start puts the person's lines back as they wrote
them, by the record it keeps of what it wrote."""

import re

from harness import STEP_TIMEOUT, wait_until
from shell import started
from test_hosts_and_helper import NAME, routing_in_hosts_mode
from test_hosts_lines_stay_the_persons import PERSONS, needs_certutil, needs_root, without_our_markers


@needs_root
@needs_certutil
def test_a_line_added_for_a_routed_name_while_routing_runs_comes_back_after_a_kill_with_the_helper(session):
    added = f"10.9.8.6 {NAME}\n"
    with routing_in_hosts_mode(session, PERSONS) as (run, window, hosts):
        wait_until(lambda: "# Lumora Backup End" in hosts.read_text(), 2 * STEP_TIMEOUT, "the block in the hosts file")
        # The person appends a line of their own for the routed name, written in place.
        with open(hosts, "a") as appended:
            appended.write(added)
        kept = re.compile(rf"^#\d+ {re.escape(added)}", re.MULTILINE)
        wait_until(lambda: kept.search(hosts.read_text()), 2 * STEP_TIMEOUT,
                   "the helper to keep the person's new line aside")
        routed = hosts.read_text()
        assert added.strip() not in routed.splitlines(), routed

        # Then they tidy the file, deleting our four comment lines, and the program is killed
        # with its helper.
        hosts.write_text(without_our_markers(routed))
        run.kill(group=True)

        again = session.start(name="again")
        again_window = started(again)
        wait_until(lambda: hosts.read_text() == PERSONS + added, 2 * STEP_TIMEOUT, "the person's lines back as written")
        again.picture(again_window, "after-the-kill")
        assert again.terminate() == 0, again.stderr()
        assert hosts.read_text() == PERSONS + added
