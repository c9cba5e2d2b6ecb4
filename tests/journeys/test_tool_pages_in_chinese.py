# SPDX-License-Identifier: GPL-3.0-or-later
"""The pages of web and game acceleration, the user scripts and the game tools after a change of
language to Chinese: each shows no English word besides names, on the page template (its title
in the template's header)."""

import world
from world.service import default_scenario
from harness import wait_until
from shell import PLUGIN_NAMES, english_words as words_besides, host_page_texts, inside, open_page, shell, started
from test_shell_pages import bring_into_sight

# Names of systems, formats and units these pages show as they are, and the world's catalogue.
NAMES = PLUGIN_NAMES | {"Linux", "Windows", "macOS", "CPU", "PID", "Lumora", "Esc", "X11", "DNS", "IPv6", "IPv4",
                        "HTTPS", "HTTP", "PAC", "Hosts", "hosts", "Zentra", "ScriptCat", "Greasy Fork", ".user.js",
                        "Mesa", "Steam", "Proton", "DXVK", "VKD3D", "NVIDIA", "AMD", "GPU", "MB", "KB", "GB",
                        "Vulkan", "OpenGL", "CS:GO VAC", "World origin", "World", "origin.world.test"}


def english_words(texts):
    return words_besides(texts, NAMES)


def check(run, window, name):
    """The page's title sits in the template's header, and no English shows once its texts have
    settled."""
    title = run.item(window, objectName="pageTitle", what=f"the title of {name}")
    assert title["text"].strip() and not english_words([title["text"]]), title
    headers = run.find(window, objectName="pageHeader")
    assert any(inside(title, header) for header in headers), (title, headers)
    try:
        wait_until(lambda: not english_words(host_page_texts(run, window)), what=f"{name} without English")
    except Exception:
        run.picture(window, f"chinese-{name}-english")
        raise AssertionError(f"{name} shows English: {sorted(english_words(host_page_texts(run, window)))[:20]}")
    run.picture(window, f"chinese-{name}")


def open_tab(run, window, prefix):
    names = [t["objectName"] for t in run.find(window, hidden=True) if t["objectName"].startswith("tab:")]
    name = next((n for n in names if n.startswith(prefix)), None)
    assert name, names
    run.click(bring_into_sight(run, window, name))


def test_the_accelerator_and_game_tools_pages_show_no_english_in_chinese(session):
    catalogue = [{"Name": "World", "IconUrl": None, "Checked": True, "Order": 1, "Items": [{
        "Name": "World origin", "Id": "5b3f3c1e-8a44-4a8e-9d0c-1f7f4e1c2a02", "Port": 443, "Order": 1,
        "MatchDomainNames": "origin.world.test", "ForwardDomainNames": "origin.world.test",
        "ListenDomainNames": "origin.world.test", "IgnoreSSLCertVerification": False, "ProxyType": 0,
        "Checked": True, "Items": None, "Version": "1"}]}]
    with world.GameService(dict(default_scenario(), projectgroups=catalogue)) as service:
        session.use(service=service)
        session.settings("UISettings", Language="zh-Hans")
        run = session.start()
        window = started(run)

        # Web acceleration: the frame's two tabs, each a page of the template.
        open_tab(run, window, "tab:Accelerator-CommunityFix")
        run.item(window, objectName="acceleratorPage", what="the web acceleration page")
        wait_until(lambda: run.find(window, objectName="ProjectGroupCard") or run.find(window, text="World origin"),
                   what="the catalogue")
        check(run, window, "web-acceleration")
        run.click(run.item(window, objectName="frameTab1", what="the user scripts tab"))
        run.item(window, objectName="addScript", what="the user scripts page")
        check(run, window, "user-scripts")

        # Game acceleration, without the partner's library here.
        open_tab(run, window, "tab:Accelerator-GameAccelerator")
        run.item(window, objectName="unavailableNote", what="the game accelerator's note")
        check(run, window, "game-acceleration")

        # The game tools: the landing page and each tool it opens.
        for entry, page in ((None, "GameToolsPage"), ("toolEntry0", "BorderlessGamePage"),
                            ("toolEntry2", "CpuSchedulingPage"), ("toolEntry3", "ShaderCachePage")):
            open_tab(run, window, "tab:GameTools-")
            open_page(run, window, page="GameToolsPage")
            if entry:
                run.click(run.item(window, objectName=entry, what=f"the tool entry {entry}"))
                wait_until(lambda: shell(run, window, "currentPage") == page, what=f"the page {page}")
                open_page(run, window, page=page)
            check(run, window, page)
