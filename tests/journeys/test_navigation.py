# SPDX-License-Identifier: GPL-3.0-or-later
"""Every navigation tab and every feature button of the Home page opens its page with its
content, titled as a person reads it."""

from harness import wait_until
from shell import RAW_ID, click_tab, open_page, shell, started


def check_page(run, window, picture, page=None, title=None):
    texts = open_page(run, window, page=page, title=title)
    page = shell(run, window, "currentPage")
    title = shell(run, window, "currentTitle")
    assert title and not RAW_ID.match(title), f"{page} is titled {title!r}"
    raw = [text for text in texts if RAW_ID.match(text)]
    assert not raw, f"{page} shows {raw}"
    # More than a title: the page has content of its own.
    assert len(texts) > 1, f"{page} shows only {texts}"
    run.picture(window, picture)
    return texts


def test_every_navigation_tab_opens_its_page(lumora):
    window = started(lumora)
    tabs = [item for item in lumora.find(window, hidden=True) if item["objectName"].startswith("tab:")]
    assert len(tabs) >= 3, [t["objectName"] for t in tabs]
    for tab in tabs:
        assert tab["text"] and not RAW_ID.match(tab["text"]), tab
        # The tab must be in sight to be clicked: the menu scrolls when it is long.
        tab = lumora.scroll_to(window, lumora.item(window, objectName="menuTabs"), objectName=tab["objectName"])
        lumora.click(tab)
        check_page(lumora, window, f"tab-{tab['objectName'][4:].replace(' ', '-')}", title=tab["text"])


def test_every_home_feature_button_opens_its_page(lumora):
    window = started(lumora)
    home = lumora.item(window, objectName="tab:Zentra Dadodev-Welcome")
    lumora.click(home)
    open_page(lumora, window, page="HomePage")
    features = lumora.item(window, objectName="features", what="the Home page's features")
    buttons = wait_until(lambda: [b for b in lumora.find(window, objectName="featureButton")], what="feature buttons")
    names = [b["text"] for b in buttons]
    assert names == ["Network routing", "Library", "Account switching", "Steam Authenticator"], names
    assert features
    for name in names:
        lumora.click(lumora.item(window, objectName="featureButton", text=name))
        wait_until(lambda: shell(lumora, window, "currentPage") != "HomePage", what=f"{name} to open a page")
        page = shell(lumora, window, "currentPage")
        check_page(lumora, window, f"home-{name.replace(' ', '-')}", page=page)
        # The open page's tab is brought into sight, which may scroll the Home tab out of it.
        click_tab(lumora, window, home["text"])
