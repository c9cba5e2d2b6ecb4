// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in game itself, on a bare Xvfb where the test plays the window manager: the pictures
// and the journeys wait for its "ready", so it must neither miss a window manager that comes late
// nor wait forever for one that never comes.
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client::WindowTools {
namespace {

using Testing::Child;

class StandInGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server_.Start({"/usr/bin/Xvfb", "-nolisten", "tcp", "-displayfd", "1"}));
        const auto number = server_.ReadLine();
        ASSERT_TRUE(number && !number->empty()) << "Xvfb did not start";
        display_ = ":" + *number;
        c_ = xcb_connect(display_.c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c_));
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }

    void TearDown() override
    {
        game_.Stop();
        if (c_)
            xcb_disconnect(c_);
        server_.Stop();
    }

    void StartGame()
    {
        ASSERT_TRUE(game_.Start(
            {Testing::TestBinaryFolder() + "/window_tool_test_app", "window", "Game", "10", "10", "200", "100"},
            {{"DISPLAY", display_}}));
    }

    // The next event of the test's connection, at most `seconds` away.
    xcb_generic_event_t* NextEvent(int seconds)
    {
        for (;;) {
            if (auto* e = xcb_poll_for_event(c_))
                return e;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            if (::poll(&p, 1, seconds * 1000) <= 0)
                return nullptr;
        }
    }

    xcb_atom_t Atom(const char* name)
    {
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    Child server_;
    Child game_;
    std::string display_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

// A window manager still starting loses the first map request, as openbox may when it is started
// just before the game: the game maps its window again and is ready once it is managed.
TEST_F(StandInGame, IsReadyWhenTheWindowManagerMissedItsFirstMapRequest)
{
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    auto* error = xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &redirect));
    ASSERT_EQ(error, nullptr) << "the test could not be the window manager";
    StartGame();
    const xcb_atom_t wmState = Atom("WM_STATE");
    int requests = 0;
    while (requests < 2) {
        auto* e = NextEvent(10);
        ASSERT_NE(e, nullptr) << "the game mapped its window " << requests << " time(s) only";
        if ((e->response_type & 0x7F) == XCB_MAP_REQUEST && ++requests == 2) {
            const auto window = reinterpret_cast<xcb_map_request_event_t*>(e)->window;
            const uint32_t state[2] = {1, 0}; // NormalState, no icon
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, state);
            xcb_map_window(c_, window);
            xcb_flush(c_);
        }
        std::free(e);
    }
    const auto line = game_.ReadLine(std::chrono::seconds(10));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("ready ", 0), 0U) << *line;
}

TEST_F(StandInGame, EndsWhenNoWindowManagerComes)
{
    EXPECT_EQ(Testing::RunToEnd({Testing::TestBinaryFolder() + "/window_tool_test_app", "within", "1", "window", "Game",
                                 "10", "10", "200", "100"},
                                {{"DISPLAY", display_}}),
              7);
}

} // namespace
} // namespace Veyra::Zentrix::Client::WindowTools
