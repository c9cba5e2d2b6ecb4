# SPDX-License-Identifier: GPL-3.0-or-later
"""The Home page of a copy with no game service configured: one message, naming the settings file
where the address is set, no card that repeats it and no retry that could not help."""

import pytest

from shell import open_page, started


@pytest.mark.parametrize("language,needle", [("en", "No game service address is set"), ("zh-Hans", "未设置游戏服务地址")])
def test_home_says_once_where_the_service_address_is_set(session, language, needle):
    session.settings("UISettings", Language=language)
    run = session.start()
    window = started(run)
    run.click(run.item(window, objectName="tab:Zentra Dadodev-Welcome"))
    open_page(run, window, page="HomePage")
    message = run.item(window, objectName="serviceMessage", what="the page's service message")
    settings_file = str(session.settings_file("WebServiceSettings"))
    assert needle in message["text"] and settings_file in message["text"] and "ApiBaseUrl" in message["text"], message
    texts = [item["text"] for item in run.find(window)]
    assert sum(needle in text for text in texts) == 1, texts
    assert not run.find(window, objectName="articlesRetry")
    assert not run.find(window, objectName="articlesMessage")
    run.picture(window, f"home-no-service-{language}")
    assert run.terminate() == 0
