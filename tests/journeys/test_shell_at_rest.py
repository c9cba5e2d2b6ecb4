# SPDX-License-Identifier: GPL-3.0-or-later
"""The shell's faults a person meets at once: the bell at the smallest window, an unreachable
service read in Chinese, the background picture under the page, and the accent handed back to
the system after a swatch."""

import struct
import zlib
from pathlib import Path

import pytest

import world
from harness import PRODUCT, wait_until
from shell import chinese, click_tab, english_words, shell, started

MINIMUM = {"X": 40, "Y": 40, "Width": 528, "Height": 508}

NOTICES = [
    {"Title": f"Notice {n}", "Content": "Scheduled maintenance of the sign-in, from two to four. " * 6,
     "MessageLink": f"http://127.0.0.1:9/notice/{n}", "PushTime": f"2026-12-{10 + n:02d}T09:00:00+00:00"}
    for n in range(8)
]


def within(item, window):
    """Whether the item (in the window's coordinates) lies wholly inside the window."""
    return (item["x"] >= -1 and item["y"] >= -1 and item["x"] + item["width"] <= window["width"] + 1
            and item["y"] + item["height"] <= window["height"] + 1)


@pytest.mark.parametrize("language,notices", [("en", NOTICES), ("zh-Hans", [])])
def test_the_bell_opens_its_flyout_inside_the_smallest_window(session, language, notices):
    scenario = world.service.default_scenario()
    scenario["notices"] = notices
    with world.GameService(scenario) as service:
        session.use(service=service)
        session.settings("UISettings", WindowSizePositions={"MainWindow": MINIMUM}, Language=language)
        session.settings("GeneralSettings", MessagePopupNotification=False)
        run = session.start()
        window = started(run)
        # The tabs' scroll arrows lie beside the tabs, never over a caption.
        scroller = run.item(window, objectName="menuTabScroller", what="the menu tabs")
        for hint in run.find(window, objectName="navScroll", prefix=True):
            assert (hint["y"] + hint["height"] <= scroller["y"] + 1
                    or hint["y"] >= scroller["y"] + scroller["height"] - 1), (hint, scroller)
        run.click(run.item(window, objectName="noticesButton"))
        flyout = run.item(window, objectName="noticesFlyoutContent", what="the notices flyout")
        assert within(flyout, window), ({k: flyout[k] for k in ("x", "y", "width", "height")},
                                        {k: window[k] for k in ("x", "y", "width", "height")})
        if notices:
            run.item(window, text=notices[0]["Title"], what="the newest notice")
        else:
            run.item(window, objectName="emptyText", what="the flyout's empty text")
        run.picture(window, f"bell-smallest-{language}")
        # The window still answers: the flyout closes and the page is there to use.
        run.key("Escape")
        run.gone(window, objectName="noticesFlyoutContent", what="the flyout to close")
        click_tab(run, window, chinese("Settings") if language == "zh-Hans" else "Settings")


def snackbar_texts(run, window):
    return [item["text"] for item in run.find(window, objectName="snackbarMessage")]


WEB_SERVICE_TEXTS = (Path(__file__).resolve().parents[2] / "src" / "web-service" / "models" / "texts"
                     / "Strings.txt")


def failed_requests(session):
    return sum(path.read_text(errors="replace").count("ApiConn Fail") for path in session.profile.logs.rglob("*.log"))


def test_an_unreachable_service_in_chinese_gives_one_readable_message(session):
    # The game service the program is pointed at is gone: its port is closed.
    with world.GameService(world.service.default_scenario()) as service:
        session.use(service=service)
    session.settings("UISettings", Language="zh-Hans")
    session.settings("GeneralSettings", MessagePopupNotification=False)
    run = session.start()
    window = started(run)
    unreachable = chinese("ServiceUnreachable", WEB_SERVICE_TEXTS)
    wait_until(lambda: unreachable in snackbar_texts(run, window), what="the message that the service is away")
    # Several requests failed (the notices, the update check, the home page's articles), the
    # home page says its own inline, and one message stands for all of them.
    wait_until(lambda: failed_requests(session) >= 3, what="several failed requests in the log")
    run.item(window, text=chinese("Home_ArticlesUnavailable"), contains=True, what="the home page's own word")
    run.picture(window, "unreachable-service-chinese")
    texts = snackbar_texts(run, window)
    assert texts == [unreachable], texts
    assert not english_words(texts), texts


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA picture, not interlaced."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    size = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up, corner = previous[i], previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * size:x * size + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def brightness(picture, window, area):
    """The mean brightness (0 to 1) of an area of the window in its picture."""
    _, _, rows = picture
    total = count = 0
    for y in range(int(area["y"] - window["y"]), int(area["y"] - window["y"] + area["height"]), 4):
        for x in range(int(area["x"] - window["x"]), int(area["x"] - window["x"] + area["width"]), 4):
            if 0 <= y < len(rows) and 0 <= x < len(rows[y]):
                r, g, b = rows[y][x]
                total += (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255
                count += 1
    return total / max(count, 1)


def in_sight(run, window, what, name):
    """The settings page's item of that name, scrolled wholly into sight."""
    page = run.item(window, objectName="settingsPage", what="the settings page")
    return run.scroll_to(window, page, what, steps=1, objectName=name)


def test_the_background_picture_lies_under_the_page_and_the_page_can_switch_it_off(session):
    # The built-in picture (no file chosen) at full opacity, in the light theme.
    session.settings("UISettings", WindowBackgroundCustomImage=True, WindowBackgroundCustomImageOpacity=1.0,
                     Theme=1)
    run = session.start()
    window = started(run)
    run.item(window, objectName="windowBackgroundImage", what="the background picture")
    frame = run.item(window, objectName="frame")
    pane = {"x": window["x"], "y": frame["y"] + 40, "width": frame["x"] - window["x"], "height": 200}
    picture = read_png(run.picture(window, "background-under-the-page"))
    # The dark picture shows through the pane beside the page, and the page's light card stays
    # light above it.
    assert brightness(picture, window, pane) < 0.85
    assert brightness(picture, window, frame) > 0.75

    click_tab(run, window, "Settings")
    switch = in_sight(run, window, "the background switch", "switch:WindowBackgroundCustomImage")
    assert switch["checked"]
    run.click(switch)
    run.gone(window, objectName="windowBackgroundImage", what="the picture to go")
    stored = session.read_settings("UISettings")["UISettings"]
    assert stored.get("WindowBackgroundCustomImage") is False, stored
    run.picture(window, "background-switched-off")


def test_the_accent_goes_back_to_the_system_after_a_swatch(session):
    session.settings("UISettings", UseSystemThemeAccent=True)
    run = session.start()
    window = started(run)
    click_tab(run, window, "Settings")
    follow = in_sight(run, window, "the follow-the-system switch", "switch:UseSystemThemeAccent")
    assert follow["checked"]
    system = shell(run, window, "customAccent")
    run.click(in_sight(run, window, "a swatch of the palette", "swatch:#FF0078D4"))
    wait_until(lambda: shell(run, window, "customAccent") != system, what="the swatch's colour to be the accent")
    follow = in_sight(run, window, "the follow-the-system switch", "switch:UseSystemThemeAccent")
    assert not follow["checked"], "the switch still shows On after a swatch"
    run.picture(window, "accent-swatch")

    run.click(follow)
    wait_until(lambda: in_sight(run, window, "the switch", "switch:UseSystemThemeAccent")["checked"],
               what="the switch to show On again")
    wait_until(lambda: session.read_settings("UISettings")["UISettings"].get("UseSystemThemeAccent") is True,
               what="following the system to be stored")
    wait_until(lambda: shell(run, window, "customAccent") == system, what="the system's accent again")
    run.picture(window, "accent-system")


def test_a_start_in_the_tray_shows_the_tray_icon_even_with_the_icon_switched_off(session):
    session.tray()
    session.settings("GeneralSettings", MinimizeOnStartup=True, TrayIcon=False)
    run = session.start()
    window = started(run)
    assert not window["visible"], "the start in the tray shows the window"
    icon = wait_until(lambda: next((i for i in session.tray_icons() if i["name"] == PRODUCT), None),
                      what="the program's icon in the tray, the way back to its window")
    assert icon
    # The way back works: a second start shows the window.
    second = session.start(automation=False, name="second")
    assert second.wait() == 0, second.stderr()
    run.main_window()
