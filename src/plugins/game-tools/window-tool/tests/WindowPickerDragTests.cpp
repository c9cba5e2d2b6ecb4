// SPDX-License-Identifier: GPL-3.0-or-later
// The crosshair of the game window page dragged with XTest on a private X server with openbox:
// the page runs in a program of its own (the page's own windows are never picked), the stand-in
// game in another.
#include "X11TestSuite.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

using Veyra::Zentrix::Client::WindowTools::Testing::Child;
using Veyra::Zentrix::Client::WindowTools::Testing::TestBinaryFolder;
using namespace std::chrono_literals;

// What came instead of a report: the page's end (a crash shows on standard error) or nothing.
// The page is left unreaped for its Stop.
std::string NoReport(const Child& child)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return "(nothing within the limit)";
    return info.si_code == CLD_EXITED ? "(the page ended with status " + std::to_string(info.si_status) + ")"
                                      : "(the page ended by signal " + std::to_string(info.si_status) + ")";
}

class PickerDrag : public Veyra::Zentrix::Client::WindowTools::Testing::X11TestSuite
{
protected:
    xcb_atom_t Atom(const char* name)
    {
        auto* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return atom;
    }

    // Waits, driven by the window's property and structure changes, until the window manager has
    // framed it and it is shown.
    bool WaitUntilFramed(xcb_window_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        const auto limit = std::chrono::steady_clock::now() + 15s;
        for (;;) {
            auto* r = xcb_get_property_reply(
                c_, xcb_get_property(c_, 0, window, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
            const bool framed = r && xcb_get_property_value_length(r) == 16;
            std::free(r);
            auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
            const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (framed && shown)
                return true;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return false;
            while (auto* e = xcb_poll_for_event(c_))
                std::free(e);
        }
    }

    // A window point in root coordinates.
    std::pair<int, int> ToRoot(xcb_window_t window, int x, int y)
    {
        auto* t = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, window, root_, static_cast<int16_t>(x), static_cast<int16_t>(y)),
            nullptr);
        std::pair<int, int> point{t ? t->dst_x : -1, t ? t->dst_y : -1};
        std::free(t);
        return point;
    }

    void Move(std::pair<int, int> to)
    {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(to.first),
                            static_cast<int16_t>(to.second), 0);
        xcb_flush(c_);
    }
    void Button(bool down)
    {
        xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0,
                            0, 0);
        xcb_flush(c_);
    }
    void Key(xcb_keycode_t key)
    {
        xcb_test_fake_input(c_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    // The key that the server's keyboard map gives the Escape key symbol.
    xcb_keycode_t EscapeKey()
    {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count && found == 0; ++k)
                for (int i = 0; i < map->keysyms_per_keycode; ++i)
                    if (syms[k * map->keysyms_per_keycode + i] == 0xff1b) // XK_Escape
                        found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
            std::free(map);
        }
        return found;
    }
};

TEST_F(PickerDrag, ReleasingOverAGameWindowPicksItAndEscapeCancels)
{
    const std::map<std::string, std::string> environment{{"DISPLAY", display_->Name()}};
    Child game;
    ASSERT_TRUE(game.Start({TestBinaryFolder() + "/window_tool_test_app", "window", "Game 0", "900", "100", "300",
                            "200", "window", "Game 1", "900", "500", "300", "200"},
                           environment));
    const auto gameReady = game.ReadLine();
    ASSERT_TRUE(gameReady && gameReady->rfind("ready", 0) == 0);
    std::istringstream gameWords(gameReady->substr(5));
    xcb_window_t game0 = 0, game1 = 0;
    gameWords >> game0 >> game1;
    // The window manager places a window when it frames it: only then are its points final.
    ASSERT_TRUE(WaitUntilFramed(game0));
    ASSERT_TRUE(WaitUntilFramed(game1));

    Child page;
    ASSERT_TRUE(page.Start({TestBinaryFolder() + "/window_picker_drag_app"},
                           {{"DISPLAY", display_->Name()}, {"QT_QPA_PLATFORM", "xcb"}}, false));
    std::optional<std::string> line;
    while ((line = page.ReadLine()) && line->rfind("ready", 0) != 0) {
    }
    ASSERT_TRUE(line) << "the page did not show " << NoReport(page);
    std::istringstream pageWords(line->substr(5));
    xcb_window_t pageWindow = 0;
    int localX = 0, localY = 0;
    pageWords >> pageWindow >> localX >> localY;
    ASSERT_TRUE(WaitUntilFramed(pageWindow));
    const auto crosshair = ToRoot(pageWindow, localX, localY);
    const auto centreOf = [&](xcb_window_t window) { return ToRoot(window, 150, 100); };

    // Each step waits for the page's report of it, so that the page sees the pointer where the
    // step left it.
    const auto next = [&] {
        auto report = page.ReadLine();
        return report ? *report : NoReport(page);
    };
    const auto drag = [&](std::pair<int, int> to, bool escape) {
        Move(crosshair);
        Button(true);
        EXPECT_EQ(next(), "drag-started");
        // A key sent before the page holds the keyboard would go elsewhere.
        EXPECT_EQ(next(), "keyboard");
        Move({(crosshair.first + to.first) / 2, (crosshair.second + to.second) / 2});
        Move(to);
        if (escape) {
            Key(EscapeKey());
            EXPECT_EQ(next(), "cancelled");
        }
        Button(false);
    };

    drag(centreOf(game0), false);
    EXPECT_EQ(next(), "dropped Game 0");

    // Escape during the drag: the release over the other game window picks nothing (the next
    // report is the next drag's).
    drag(centreOf(game1), true);
    // Over the desktop nothing is picked; the selection stays.
    drag({1500, 880}, false);
    EXPECT_EQ(next(), "dropped Game 0") << "neither the cancelled drag nor the desktop picked anything";

    drag(centreOf(game1), false);
    EXPECT_EQ(next(), "dropped Game 1");
}

} // namespace
