# SPDX-License-Identifier: GPL-3.0-or-later
"""The authenticator where Steam's answers and the disk bend: a confirmation list of thousands
with a line of megabytes that leaves the window answering."""

import time

import world
from harness import SCALE, wait_until
from test_steam_guard import ACCOUNT, authenticator_page, import_from_the_mobile_app, sign_in_on_confirmations

# How long the window may take to answer one look at it, on a plain build.
ANSWER_LIMIT = 1.0


class Answering:
    """Looks at the window over and over, timing each look; the slowest is kept."""

    def __init__(self, run, window):
        self.run, self.window, self.slowest = run, window, 0.0

    def find(self, **query):
        asked = time.monotonic()
        try:
            found = self.run.find(self.window, **query)
        except TimeoutError as failure:
            raise AssertionError(f"the window did not answer for {time.monotonic() - asked:.0f} s") from failure
        self.slowest = max(self.slowest, time.monotonic() - asked)
        assert self.slowest < ANSWER_LIMIT * SCALE, f"the window did not answer for {self.slowest:.1f} s"
        return found

    def until(self, condition, what, timeout=120.0 * SCALE):
        return wait_until(condition, timeout=timeout, what=what)


def peak_mib(pid):
    """The most memory the process has held so far (its resident peak)."""
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:")) / 1024


def test_twenty_thousand_confirmations_with_a_line_of_megabytes_leave_the_window_answering(session):
    """Steam lists 20,000 confirmations, the first with an item line of 8 MB: the window answers
    every look within a second all along, lists the first hundred with the whole count and a word
    on the rest, shows the long line cut, takes no gigabytes, and answers the same through a
    refresh."""
    huge = "x" * (8 << 20)
    listing = [{"type": 2, "id": "1", "nonce": "n1", "creator_id": "4242", "headline": "Trade",
                "summary": [huge, "You will receive nothing"], "accept": "Accept", "cancel": "Cancel",
                "icon": "", "creation_time": 1800000000}]
    listing += [{"type": 3, "id": str(i), "nonce": f"n{i}", "creator_id": "4343", "headline": f"Listing {i}",
                 "summary": ["Sell 1 item"], "accept": "Create Listing", "cancel": "Cancel", "icon": "",
                 "creation_time": 1800000000} for i in range(2, 20001)]
    scenario = world.steamweb.default_scenario()
    scenario["guard"] = "none"
    scenario["confirmations"] = listing
    with world.SteamWeb(scenario) as steam_web:
        session.use(steam_web=steam_web)
        run = session.start()
        window = authenticator_page(run)
        import_from_the_mobile_app(run, window, ACCOUNT)
        before = peak_mib(run.pid)
        sign_in_on_confirmations(run, window)

        look = Answering(run, window)

        def counted():
            found = look.find(objectName="pendingCount")
            return found and found[0]["text"] == "20000 pending"
        look.until(counted, "the count of all 20,000 confirmations")
        look.until(lambda: len(look.find(objectName="accept", drawn=True)) == 100, "the first hundred to be listed")
        note = look.find(objectName="listedAtATime")
        assert note and "up to 100 are listed at a time" in note[0]["text"], note
        cut = look.find(text="x" * 100, contains=True)
        assert cut and len(cut[0]["text"]) <= 1000 and cut[0]["text"].endswith("\u2026"), [len(c["text"]) for c in cut]
        assert look.find(text="(Listing 100)", drawn=True), "the hundredth of Steam's order is not listed"
        assert not look.find(text="(Listing 101)", drawn=True), "the hundred and first is listed"
        run.picture(window, "twenty-thousand-listed")
        grown = peak_mib(run.pid) - before
        assert grown < 768, f"the list took {grown:.0f} MiB"

        # A refresh reads it all again, the window answering all along.
        def lists():
            return sum(r.route == "/mobileconf/getlist" for r in steam_web.requests())
        asked = lists()
        run.click(look.find(objectName="refreshButton")[0])
        look.until(lambda: lists() > asked, "the refresh to ask Steam")
        look.until(lambda: look.find(objectName="refreshButton")[0]["enabled"] and
                   len(look.find(objectName="accept", drawn=True)) == 100, "the refreshed list")
        assert run.running()
        assert run.terminate() == 0

