# SPDX-License-Identifier: GPL-3.0-or-later
"""The network routing page as a person first sees it in a window of the default size, in English
and in Chinese: its title reads on one line beside the header's actions (which give up their
labels before the title wraps), and in the settings pane the certificate and hosts buttons show
each caption on at most two lines, a Chinese one on a single line. A catalogue of thousands of
sites opens at once, showing the sites in sight."""

import time

import pytest

import world
from world.service import default_scenario
from harness import SCALE, wait_until
from shell import chinese, click_tab, started

TEXTS = {
    "en": {"tab": "Network routing",
           "captions": ["Install certificate", "Remove certificate", "View certificate information",
                        "Open enclosing folder of certificate", "Edit hosts file", "Reset the Hosts file",
                        "Open the folder where Hosts is located", "Open acceleration log folder"],
           "lines": 2},
    "zh-Hans": {"tab": chinese("CommunityFix"),
                "captions": [chinese(key) for key in ("CommunityFix_SetupCertificate", "CommunityFix_DeleteCertificate",
                                                      "L10nAccel_049", "CommunityFix_OpenCertificateDir",
                                                      "CommunityFix_EditHostsFile", "CommunityFix_ResetHostsFile",
                                                      "CommunityFix_OpenHostsDir", "L10nAccel_050")],
                "lines": 1},
}


@pytest.mark.parametrize("language", ["en", "zh-Hans"])
def test_the_routing_page_reads_its_title_on_one_line_and_its_pane_buttons_whole(session, language):
    texts = TEXTS[language]
    with world.GameService(default_scenario()) as service:
        session.use(service=service)
        session.settings("UISettings", Language=language)
        run = session.start()
        window = run.main_window()
        click_tab(run, window, texts["tab"])
        title = run.item(window, objectName="pageTitle", text=texts["tab"], what="the page's title")
        actions = run.item(window, objectName="headerActions", what="the header's actions")
        # The header at rest: the title on one line, left of the actions.
        wait_until(lambda: run.property(title, "lineCount") == 1, what="the title on one line")
        title = run.item(window, objectName="pageTitle", text=texts["tab"])
        actions = run.item(window, objectName="headerActions")
        assert title["x"] + run.property(title, "contentWidth") <= actions["x"] + 0.5, (title, actions)

        run.click(run.item(window, objectName="settingsPaneToggle", what="the settings pane's toggle"))
        pane = run.item(window, objectName="settingsPane", what="the settings pane")
        for caption in texts["captions"]:
            # The pane scrolls in a window of the default size.
            run.scroll_to(window, pane, f"the pane's button {caption!r}", text=caption)
            # The caption's own text, not the button that carries it.
            shown = wait_until(lambda: next((i for i in run.find(window, text=caption)
                                             if i["width"] > 0 and i["className"].startswith("QQuickText")), None),
                               what=f"the caption {caption!r} of the pane's button")
            lines = run.property(shown, "lineCount")
            assert lines <= texts["lines"], f"{caption!r} takes {lines} lines"
            assert run.property(shown, "truncated") is False, caption
        run.picture(window, f"routing-page-{language}")
        assert run.terminate() == 0, run.stderr()


def many_sites(groups, per_group):
    """A catalogue of `groups` groups of `per_group` sites each, none switched on."""
    return {"projectgroups": [{
        "Name": f"Group {g:03}", "IconUrl": None, "Checked": False, "Order": g,
        "Items": [{"Name": f"Site {g:03}-{s:02}", "Id": f"00000000-0000-4000-8000-{g * per_group + s:012}",
                   "Port": 443, "Order": s, "MatchDomainNames": f"s{s}.g{g}.world.test",
                   "ForwardDomainNames": f"s{s}.g{g}.world.test", "ListenDomainNames": f"s{s}.g{g}.world.test",
                   "IgnoreSSLCertVerification": False, "ProxyType": 0, "Checked": False, "Items": None,
                   "Version": "1"} for s in range(per_group)]} for g in range(groups)]}


def test_a_catalogue_of_five_thousand_sites_opens_at_once_and_sigterm_ends_the_program(session):
    # 100 groups of 50 sites: the page shows the first ones at once, makes only what is in sight,
    # and the program still ends in order on SIGTERM.
    scenario = dict(default_scenario(), **many_sites(100, 50))
    with world.GameService(scenario) as service:
        session.use(service=service)
        run = session.start()
        window = started(run)
        click_tab(run, window, "Network routing")
        wait_until(lambda: any(r.route == "/accelerator/projectgroups" for r in service.requests()),
                   what="the catalogue to be asked for")
        asked = time.monotonic()
        first = wait_until(lambda: next(iter(run.find(window, objectName="projectCheck", text="Site 000-00")), None),
                           timeout=2 * SCALE, what="the first site of the catalogue")
        assert time.monotonic() - asked <= 2 * SCALE
        assert run.find(window, objectName="groupCheck", text="Group 000"), first
        # Only the rows in sight are made.
        made = run.find(window, objectName="projectCheck")
        assert 0 < len(made) < 500, len(made)
        assert not run.find(window, objectName="projectCheck", text="Site 099-49")
        run.picture(window, "routing-page-five-thousand-sites")
        assert run.terminate() == 0, run.stderr()
        assert run.stderr().strip() == "", run.stderr()
