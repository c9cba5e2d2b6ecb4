# SPDX-License-Identifier: GPL-3.0-or-later
"""The network routing page as a person first sees it in a window of the default size, in English
and in Chinese: its title reads on one line beside the header's actions (which give up their
labels before the title wraps), and in the settings pane the certificate and hosts buttons show
each caption on at most two lines, a Chinese one on a single line."""

import pytest

import world
from world.service import default_scenario
from harness import wait_until
from shell import chinese, click_tab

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
