// SPDX-License-Identifier: GPL-3.0-or-later
// The window engine against a real X server with openbox, two RandR monitors and windows of a
// test program of their own (TestDisplay.h); mute against a private PulseAudio with a null sink.
#include "common/core/window-tools/WindowPicker.h"
#include "common/core/window-tools/WindowToolsAudio.h"
#include "common/core/window-tools/WindowToolsController.h"
#include "common/core/window-tools/WindowToolsJournal.h"
#include "common/core/window-tools/WindowToolsNative.h"

#include "X11TestSuite.h"
#include "common/base/system/File.h"
#include "common/base/system/ProcessStat.h"

#include <gtest/gtest.h>

#include <pulse/ext-stream-restore.h>
#include <pulse/pulseaudio.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

namespace Veyra::Zentrix::Client::WindowTools {
namespace {

using namespace Veyra::Zentrix::Models;
using Testing::Child;
using namespace std::chrono_literals;

struct Game {
    Child Process;
    std::vector<std::uint32_t> Windows;
    NativeWindowModel Model(std::size_t i = 0) const
    {
        NativeWindowModel m;
        m.Handle = Windows.at(i);
        m.Process = NativeWindowProcess::Open(static_cast<std::uint32_t>(Process.Pid()));
        m.Name = QStringLiteral("window_tool_test_app");
        return m;
    }
};

class WindowToolsX11 : public Testing::X11TestSuite
{
protected:
    void SetUp() override
    {
        X11TestSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        char folder[] = "/tmp/lumora-windowtool-XXXXXX";
        ASSERT_TRUE(::mkdtemp(folder));
        folder_ = folder;
    }

    void TearDown() override
    {
        X11TestSuite::TearDown();
        if (!folder_.empty())
            Testing::RunToEnd({"/bin/rm", "-rf", folder_});
    }

    WindowToolsController::Config Config(std::shared_ptr<WindowToolsAudio> audio = nullptr)
    {
        WindowToolsController::Config config;
        config.DisplayName = display_->Name();
        config.JournalPath = folder_ + "/journal.json";
        config.Audio = std::move(audio);
        config.OnFailure = [this](const QString& text) { failures_.push_back(text); };
        return config;
    }

    // placed: the windows carry position hints; without them the window manager places them.
    Game StartGame(const std::vector<std::array<int, 4>>& rects, bool stream = false,
                   std::map<std::string, std::string> env = {}, bool placed = true)
    {
        Game game;
        std::vector<std::string> argv{Testing::TestBinaryFolder() + "/window_tool_test_app"};
        if (!placed)
            argv.push_back("unplaced");
        for (std::size_t i = 0; i < rects.size(); ++i) {
            argv.insert(argv.end(),
                        {"window", "Game " + std::to_string(i), std::to_string(rects[i][0]),
                         std::to_string(rects[i][1]), std::to_string(rects[i][2]), std::to_string(rects[i][3])});
        }
        if (stream)
            argv.push_back("stream");
        env["DISPLAY"] = display_->Name();
        EXPECT_TRUE(game.Process.Start(argv, env));
        const auto ready = game.Process.ReadLine();
        EXPECT_TRUE(ready && ready->rfind("ready", 0) == 0) << (ready ? *ready : "no answer");
        if (ready) {
            std::istringstream words(ready->substr(5));
            std::uint32_t id = 0;
            while (words >> id)
                game.Windows.push_back(id);
        }
        for (auto w : game.Windows)
            Watch(w);
        EXPECT_TRUE(Listed(game.Windows));
        return game;
    }

    // The game prints "ready" once the window manager set WM_STATE on its windows; they may join
    // its client list and be shown a moment later, and only then does a rule pass see them.
    bool Listed(const std::vector<std::uint32_t>& windows)
    {
        return WaitUntil([&] {
            const auto list = Cardinals(root_, "_NET_CLIENT_LIST");
            return std::all_of(windows.begin(), windows.end(), [&](std::uint32_t w) {
                auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
                const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(a);
                return shown && std::find(list.begin(), list.end(), w) != list.end();
            });
        });
    }

    void Watch(std::uint32_t window)
    {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }

    // Waits, driven by X events on the watched windows, until the condition holds; a generous
    // limit only guards against a hang.
    template <typename Predicate>
    bool WaitUntil(Predicate predicate)
    {
        const auto limit = std::chrono::steady_clock::now() + 15s;
        for (;;) {
            free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            while (auto* e = xcb_poll_for_event(c_))
                std::free(e);
            if (predicate())
                return true;
            if (std::chrono::steady_clock::now() > limit)
                return false;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&p, 1, 100);
        }
    }

    xcb_atom_t Atom(const char* name)
    {
        auto* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    std::vector<std::uint32_t> Cardinals(std::uint32_t window, const char* property)
    {
        auto* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        std::vector<std::uint32_t> values;
        if (r && r->format == 32) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
            values.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return values;
    }

    bool HasState(std::uint32_t window, const char* state)
    {
        const auto states = Cardinals(window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), Atom(state)) != states.end();
    }

    NativeWindowBounds Outer(std::uint32_t window)
    {
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        auto* t = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr);
        NativeWindowBounds b{};
        if (g && t) {
            auto e = Cardinals(window, "_NET_FRAME_EXTENTS");
            e.resize(4, 0);
            b = {t->dst_x - static_cast<int>(e[0]), t->dst_y - static_cast<int>(e[2]),
                 g->width + static_cast<int>(e[0] + e[1]), g->height + static_cast<int>(e[2] + e[3])};
        }
        std::free(g);
        std::free(t);
        return b;
    }

    void FakeClick(int x, int y)
    {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                            static_cast<int16_t>(y), 0);
        xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(c_);
    }

    // A window of this test program itself, to take the focus away from a game.
    std::uint32_t OwnWindow()
    {
        const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t w = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 1200, 600, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 5, "other");
        xcb_map_window(c_, w);
        xcb_flush(c_);
        EXPECT_TRUE(WaitUntil([&] { return !Cardinals(w, "WM_STATE").empty(); }));
        return w;
    }

    void Activate(std::uint32_t window)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = Atom("_NET_ACTIVE_WINDOW");
        e.data.data32[0] = 2;
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
    }

    // Brings `game`'s first window to the foreground and gives the game `options` there.
    void FocusAndSet(WindowToolsController& engine, Game& game, const NativeWindowToolOptions& options)
    {
        Activate(game.Windows[0]);
        ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(game.Windows[0], 15s));
        ASSERT_TRUE(engine.SetOptions(game.Model(), options));
    }

    // Gives `game` "Mute in background" in the foreground, then the focus to `other`.
    void MuteInTheBackground(WindowToolsController& engine, Game& game, std::uint32_t other)
    {
        NativeWindowToolOptions options;
        options.MuteInBackground = true;
        ASSERT_NO_FATAL_FAILURE(FocusAndSet(engine, game, options));
        Activate(other);
        ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(other, 15s));
    }

    std::string folder_;
    std::vector<QString> failures_;
};

TEST_F(WindowToolsX11, MonitorsComeFromRandRPrimaryFirst)
{
    WindowToolsController engine(Config());
    ASSERT_TRUE(engine.IsSupported()) << engine.Failure().toStdString();
    const auto monitors = engine.GetMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0], (NativeWindowMonitor{QStringLiteral("A"), true, 0, 0, 800, 900}));
    EXPECT_EQ(monitors[1], (NativeWindowMonitor{QStringLiteral("B"), false, 800, 0, 800, 900}));
}

TEST_F(WindowToolsX11, PickReturnsTheClientWindowNotTheFrame)
{
    Game game = StartGame({{100, 100, 300, 200}});
    WindowToolsController engine(Config());
    std::optional<NativeWindowModel> picked;
    std::mutex mutex;
    std::condition_variable grabbed;
    bool holding = false;
    std::thread pick([&] {
        picked = engine.PickWindow([&] {
            std::lock_guard lock(mutex);
            holding = true;
            grabbed.notify_all();
        });
    });
    {
        std::unique_lock lock(mutex);
        grabbed.wait(lock, [&] { return holding; });
    }
    const auto outer = Outer(game.Windows[0]);
    FakeClick(outer.X + outer.Width / 2, outer.Y + outer.Height / 2);
    pick.join();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->Handle, game.Windows[0]);
    EXPECT_EQ(picked->ProcessId(), static_cast<std::uint32_t>(game.Process.Pid())) << "the process from X-Resource";
    EXPECT_EQ(picked->Name, QStringLiteral("window_tool_test_app"));
    EXPECT_EQ(picked->Title, QStringLiteral("Game 0"));
    EXPECT_EQ(picked->ClassName, QStringLiteral("TestGame"));
}

// Runs this thread's event loop until the condition holds; the limit only guards against a hang.
bool RunEventsUntil(const std::function<bool()>& predicate, int limitMs)
{
    QDeadlineTimer limit(limitMs);
    while (!predicate()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST_F(WindowToolsX11, WindowPickerReportsOnItsThreadAndCancelLetsThePointerGo)
{
    Game game = StartGame({{100, 100, 300, 200}});
    const std::uint32_t own = OwnWindow();
    auto engine = std::make_shared<WindowToolsController>(Config());
    const auto outerGame = Outer(game.Windows[0]);
    const auto outerOwn = Outer(own);

    struct Case {
        const char* name;
        int x, y;
        std::optional<std::uint32_t> found;
    };
    const Case cases[] = {
        {"a game's window", outerGame.X + outerGame.Width / 2, outerGame.Y + outerGame.Height / 2, game.Windows[0]},
        {"our own window", outerOwn.X + outerOwn.Width / 2, outerOwn.Y + outerOwn.Height / 2, std::nullopt},
        {"the desktop", 1500, 50, std::nullopt},
    };
    for (const Case& c : cases) {
        WindowPicker picker(engine);
        std::atomic<bool> held{false};
        picker.SetGrabbedForTesting([&] { held = true; });
        std::optional<std::optional<NativeWindowModel>> result;
        ASSERT_EQ(picker.GetMoveMouseDownWindow([&](auto picked) { result = std::move(picked); }),
                  WindowPicker::Start::Started)
            << c.name;
        EXPECT_EQ(picker.GetMoveMouseDownWindow([](auto) {}), WindowPicker::Start::AlreadyPicking);
        ASSERT_TRUE(RunEventsUntil([&] { return held.load(); }, 15000)) << c.name;
        FakeClick(c.x, c.y);
        ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); }, 15000)) << c.name;
        ASSERT_EQ(result->has_value(), c.found.has_value()) << c.name;
        if (c.found) {
            EXPECT_EQ((*result)->Handle, *c.found);
            EXPECT_EQ((*result)->ProcessId(), static_cast<std::uint32_t>(game.Process.Pid()));
        }
        EXPECT_FALSE(picker.IsPicking());
    }

    // A cancel right after the start (before the grab may even be held) reports nothing, and
    // nobody holds the pointer afterwards.
    WindowPicker picker(engine);
    std::optional<std::optional<NativeWindowModel>> result;
    ASSERT_EQ(picker.GetMoveMouseDownWindow([&](auto picked) { result = std::move(picked); }),
              WindowPicker::Start::Started);
    picker.Cancel();
    ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); }, 15000));
    EXPECT_FALSE(result->has_value());
    auto* grab = xcb_grab_pointer_reply(c_,
                                        xcb_grab_pointer(c_, 0, root_, XCB_EVENT_MASK_BUTTON_RELEASE,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE,
                                                         XCB_CURSOR_NONE, XCB_CURRENT_TIME),
                                        nullptr);
    ASSERT_TRUE(grab);
    EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(grab);
    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    xcb_flush(c_);

    auto unsupported =
        std::make_shared<WindowToolsController>(WindowToolsController::Config{"no-such-display:99", {}, nullptr, {}});
    WindowPicker without(unsupported);
    EXPECT_EQ(without.GetMoveMouseDownWindow([](auto) {}), WindowPicker::Start::Unsupported);
}

TEST_F(WindowToolsX11, ADragPickTakesTheClientWindowUnderThePointerAtTheRelease)
{
    Game game = StartGame({{100, 100, 300, 200}});
    const std::uint32_t own = OwnWindow();
    WindowToolsController engine(Config());
    const auto outerGame = Outer(game.Windows[0]);
    const auto outerOwn = Outer(own);
    // The button goes down on the desktop (where a drag from the crosshair would start) and the
    // pointer moves with it held.
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, 1500, 50, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    const struct {
        const char* name;
        int x, y;
        std::optional<std::uint32_t> found;
    } cases[] = {
        {"over the game's frame title", outerGame.X + outerGame.Width / 2, outerGame.Y + 3, game.Windows[0]},
        {"over the game", outerGame.X + outerGame.Width / 2, outerGame.Y + outerGame.Height / 2, game.Windows[0]},
        {"over our own window", outerOwn.X + outerOwn.Width / 2, outerOwn.Y + outerOwn.Height / 2, std::nullopt},
        {"over the desktop", 1500, 50, std::nullopt},
    };
    for (const auto& c : cases) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(c.x),
                            static_cast<int16_t>(c.y), 0);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        const auto picked = engine.PickWindowUnderPointer();
        ASSERT_EQ(picked.has_value(), c.found.has_value()) << c.name;
        if (c.found) {
            EXPECT_EQ(picked->Handle, *c.found) << c.name << ": the client window, not the frame";
            EXPECT_EQ(picked->ProcessId(), static_cast<std::uint32_t>(game.Process.Pid()));
        }
    }
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(c_);
}

TEST_F(WindowToolsX11, BorderlessRemovesTheFrameAndRestorePutsItBack)
{
    Game game = StartGame({{100, 100, 300, 200}});
    const auto window = game.Model();
    ASSERT_TRUE(WaitUntil([&] { return Cardinals(window.Handle, "_NET_FRAME_EXTENTS").size() == 4; }));
    const auto framed = Cardinals(window.Handle, "_NET_FRAME_EXTENTS");
    ASSERT_NE(framed, (std::vector<std::uint32_t>{0, 0, 0, 0})) << "openbox frames a new window";
    const auto before = Outer(window.Handle);

    WindowToolsController engine(Config());
    ASSERT_TRUE(engine.Borderless(window));
    EXPECT_TRUE(WaitUntil([&] {
        return Cardinals(window.Handle, "_NET_FRAME_EXTENTS") == std::vector<std::uint32_t>{0, 0, 0, 0};
    }));
    const auto info = engine.GetInfo(window);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->Borderless);

    ASSERT_TRUE(engine.Restore(window));
    EXPECT_TRUE(WaitUntil([&] { return Cardinals(window.Handle, "_NET_FRAME_EXTENTS") == framed; }));
    EXPECT_TRUE(Cardinals(window.Handle, "_MOTIF_WM_HINTS").empty()) << "the hints it never had are gone again";
    EXPECT_TRUE(WaitUntil([&] { return Outer(window.Handle) == before; }));
}

TEST_F(WindowToolsX11, TopmostAndKeepBelowSetTheirStates)
{
    Game game = StartGame({{100, 100, 300, 200}, {500, 100, 300, 200}});
    WindowToolsController engine(Config());
    NativeWindowToolOptions options;
    options.Topmost = true;
    ASSERT_TRUE(engine.SetOptions(game.Model(0), options));
    const auto monitors = engine.GetMonitors();
    ASSERT_TRUE(engine.SetWallpaper(game.Model(1), monitors.at(0)));
    EXPECT_TRUE(WaitUntil([&] { return HasState(game.Windows[0], "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(WaitUntil([&] { return HasState(game.Windows[1], "_NET_WM_STATE_BELOW"); }));
    EXPECT_TRUE(engine.GetInfo(game.Model(1))->WallpaperAttached);

    ASSERT_TRUE(engine.PauseWallpaper(game.Model(1)));
    EXPECT_TRUE(WaitUntil([&] { return !HasState(game.Windows[1], "_NET_WM_STATE_BELOW"); }));
    EXPECT_TRUE(engine.GetInfo(game.Model(1))->WallpaperPaused);

    engine.ShutDown();
    EXPECT_TRUE(WaitUntil([&] { return !HasState(game.Windows[0], "_NET_WM_STATE_ABOVE"); }));
    EXPECT_TRUE(failures_.empty());
}

TEST_F(WindowToolsX11, MoveToMonitorPlacesTheWindow)
{
    Game game = StartGame({{100, 100, 300, 200}});
    const auto window = game.Model();
    WindowToolsController engine(Config());
    const auto monitors = engine.GetMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    const auto& b = monitors[1];
    ASSERT_TRUE(WaitUntil([&] { return Cardinals(window.Handle, "_NET_FRAME_EXTENTS").size() == 4; }));
    const auto start = Outer(window.Handle);

    ASSERT_TRUE(engine.MoveToMonitor(window, b, NativeWindowMonitorAction::KeepPosition));
    EXPECT_TRUE(WaitUntil([&] {
        return Outer(window.Handle) == NativeWindowBounds{800 + start.X, start.Y, start.Width, start.Height};
    })) << "the offset from monitor A's corner is kept on B";

    ASSERT_TRUE(engine.MoveToMonitor(window, b, NativeWindowMonitorAction::Center));
    EXPECT_TRUE(WaitUntil([&] {
        return Outer(window.Handle) ==
               NativeWindowBounds{800 + (800 - start.Width) / 2, (900 - start.Height) / 2, start.Width, start.Height};
    }));

    ASSERT_TRUE(engine.MoveToMonitor(window, b, NativeWindowMonitorAction::Fit));
    EXPECT_TRUE(WaitUntil([&] {
        return Outer(window.Handle) == NativeWindowBounds{800, 0, 800, 900};
    })) << "fit gives B's geometry";
    EXPECT_EQ(Cardinals(window.Handle, "_NET_FRAME_EXTENTS"), (std::vector<std::uint32_t>{0, 0, 0, 0}));

    EXPECT_FALSE(engine.SetBounds(window, {0, 0, 0, 100}));
    ASSERT_TRUE(engine.SetBounds(window, {820, 40, 400, 300}));
    EXPECT_TRUE(WaitUntil([&] { return Outer(window.Handle) == NativeWindowBounds{820, 40, 400, 300}; }));

    NativeWindowMonitor unplugged = b;
    unplugged.DeviceName = QStringLiteral("HDMI-9");
    ASSERT_TRUE(engine.MoveToMonitor(window, unplugged, NativeWindowMonitorAction::Fit));
    EXPECT_TRUE(WaitUntil([&] {
        return Outer(window.Handle) == NativeWindowBounds{0, 0, 800, 900};
    })) << "a monitor that is gone means the primary one";
}

TEST_F(WindowToolsX11, OpacityIsWrittenAsAlphaAndReadBack)
{
    Game game = StartGame({{100, 100, 300, 200}});
    const auto window = game.Model();
    WindowToolsController engine(Config());
    const std::pair<int, std::uint32_t> cases[] = {{30, 76}, {70, 178}, {50, 127}, {90, 229}, {20, 51}, {5, 51}};
    for (const auto& [opacity, alpha] : cases) {
        NativeWindowToolOptions options;
        options.Opacity = opacity;
        ASSERT_TRUE(engine.SetOptions(window, options));
        const auto value = Cardinals(window.Handle, "_NET_WM_WINDOW_OPACITY");
        ASSERT_EQ(value.size(), 1u);
        EXPECT_EQ(value[0] >> 24, alpha) << opacity;
        EXPECT_EQ(engine.GetInfo(window)->Options.Opacity, std::max(opacity, 20));
    }
    NativeWindowToolOptions opaque;
    ASSERT_TRUE(engine.SetOptions(window, opaque));
    EXPECT_TRUE(Cardinals(window.Handle, "_NET_WM_WINDOW_OPACITY").empty()) << "fully opaque as before: no property";
}

TEST_F(WindowToolsX11, ClickThroughPassesAClickToTheWindowBelow)
{
    Game below = StartGame({{300, 300, 300, 200}});
    Game above = StartGame({{350, 350, 300, 200}});
    Activate(above.Windows[0]);
    ASSERT_TRUE(WaitUntil([&] { return Cardinals(root_, "_NET_ACTIVE_WINDOW") == std::vector{above.Windows[0]}; }));
    WindowToolsController engine(Config());
    ASSERT_TRUE(engine.SetClickThrough(above.Model(), true));
    EXPECT_TRUE(engine.GetInfo(above.Model())->Options.ClickThrough);
    FakeClick(400, 400); // inside both
    const auto line = below.Process.ReadLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "press " + std::to_string(below.Windows[0]) + " 400 400");

    ASSERT_TRUE(engine.SetClickThrough(above.Model(), false));
    Activate(above.Windows[0]); // the click raised the window below
    ASSERT_TRUE(WaitUntil([&] { return Cardinals(root_, "_NET_ACTIVE_WINDOW") == std::vector{above.Windows[0]}; }));
    FakeClick(400, 400);
    const auto back = above.Process.ReadLine();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "press " + std::to_string(above.Windows[0]) + " 400 400");
}

TEST_F(WindowToolsX11, WindowsOfThisProgramAndStalePicksAreRefused)
{
    Game game = StartGame({{100, 100, 300, 200}});
    WindowToolsController engine(Config());
    NativeWindowModel own;
    own.Handle = OwnWindow();
    own.Process = NativeWindowProcess::Open(static_cast<std::uint32_t>(::getpid()));
    EXPECT_FALSE(engine.Borderless(own));
    EXPECT_FALSE(engine.GetInfo(own));

    NativeWindowModel forged = game.Model();
    forged.Process = std::make_shared<NativeWindowProcess>(static_cast<std::uint32_t>(::getpid()), 1);
    EXPECT_FALSE(engine.Borderless(forged)) << "the window does not belong to the process the record names";

    auto model = game.Model();
    game.Process.Stop();
    EXPECT_FALSE(engine.Borderless(model));
    EXPECT_FALSE(engine.Restore(model));
}

TEST_F(WindowToolsX11, JournalRestoresTheWindowsAfterACrash)
{
    Game game = StartGame({{100, 100, 300, 200}});
    const auto window = game.Model();
    ASSERT_TRUE(WaitUntil([&] { return Cardinals(window.Handle, "_NET_FRAME_EXTENTS").size() == 4; }));
    const auto framed = Cardinals(window.Handle, "_NET_FRAME_EXTENTS");
    const std::string journal = folder_ + "/journal.json";
    {
        Child crashing;
        ASSERT_TRUE(crashing.Start({Testing::TestBinaryFolder() + "/window_tool_test_app", "crash", journal,
                                    std::to_string(window.Handle), std::to_string(game.Process.Pid())},
                                   {{"DISPLAY", display_->Name()}}));
        ASSERT_EQ(crashing.ReadLine(), std::optional<std::string>("changed"));
        crashing.Stop(); // SIGKILL: nothing is put back
    }
    ASSERT_TRUE(WaitUntil([&] {
        return Cardinals(window.Handle, "_NET_FRAME_EXTENTS") == std::vector<std::uint32_t>{0, 0, 0, 0} &&
               !Cardinals(window.Handle, "_NET_WM_WINDOW_OPACITY").empty();
    }));
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(journal)));

    WindowToolsController next(Config());
    EXPECT_TRUE(next.RecoveryFailures().empty());
    EXPECT_TRUE(WaitUntil([&] { return Cardinals(window.Handle, "_NET_FRAME_EXTENTS") == framed; }));
    EXPECT_TRUE(Cardinals(window.Handle, "_NET_WM_WINDOW_OPACITY").empty());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(journal))) << "nothing left to restore";
}

TEST_F(WindowToolsX11, AWindowHiddenBeforeACrashComesBackWhereItWas)
{
    // Placed by the window manager, as most programs are, then moved by the person.
    Game game = StartGame({{0, 0, 300, 200}}, false, {}, false);
    const auto window = game.Model();
    ASSERT_TRUE(WaitUntil([&] { return Cardinals(window.Handle, "_NET_FRAME_EXTENTS").size() == 4; }));
    {
        WindowToolsNative person(display_->Name());
        ASSERT_TRUE(person.MoveResizeClient(window.Handle, 400, 300, 300, 200));
        person.Sync();
    }
    ASSERT_TRUE(WaitUntil([&] { return Outer(window.Handle).X == 400 && Outer(window.Handle).Y == 300; }));
    const NativeWindowBounds before = Outer(window.Handle);
    const std::string journal = folder_ + "/journal.json";
    {
        Child crashing;
        ASSERT_TRUE(crashing.Start({Testing::TestBinaryFolder() + "/window_tool_test_app", "crash", journal,
                                    std::to_string(window.Handle), std::to_string(game.Process.Pid()), "hide"},
                                   {{"DISPLAY", display_->Name()}}));
        ASSERT_EQ(crashing.ReadLine(), std::optional<std::string>("changed"));
        crashing.Stop(); // SIGKILL
    }
    ASSERT_TRUE(WaitUntil([&] { return Cardinals(window.Handle, "WM_STATE").empty(); })) << "withdrawn";

    WindowToolsController next(Config());
    EXPECT_TRUE(next.RecoveryFailures().empty());
    ASSERT_TRUE(WaitUntil([&] { return !Cardinals(window.Handle, "WM_STATE").empty(); })) << "shown again";
    EXPECT_TRUE(WaitUntil([&] {
        const NativeWindowBounds now = Outer(window.Handle);
        return now.X == before.X && now.Y == before.Y && now.Width == before.Width && now.Height == before.Height;
    })) << "at "
        << Outer(window.Handle).X << "," << Outer(window.Handle).Y << " instead of " << before.X << "," << before.Y;
}

TEST_F(WindowToolsX11, AProcessNotPutBackStaysInTheJournalAndIsReported)
{
    // A running game muted by the last session, and a sound server that cannot be reached now.
    Game game = StartGame({{100, 100, 300, 200}});
    ProcessRecord record;
    record.ProcessId = static_cast<std::uint32_t>(game.Process.Pid());
    record.StartTime = game.Model().Process->StartTime();
    record.MuteStates["7 sink-input-by-application-name:window-tool-test"] = false;
    Journal journal;
    journal.Processes.push_back(record);
    const std::string path = folder_ + "/journal.json";
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(path, EncodeJournal(journal)));
    const auto unreachable = std::make_shared<WindowToolsAudio>("unix:" + folder_ + "/no-sound-server");
    const auto kept = [&] {
        auto text = Veyra::Common::ReadRegularFile(path);
        auto decoded = text ? DecodeJournal(text.Value()) : JournalDecodeResult{};
        return decoded.Value && decoded.Value->Processes.size() == 1 &&
               decoded.Value->Processes[0].ProcessId == record.ProcessId &&
               decoded.Value->Processes[0].MuteStates == record.MuteStates;
    };
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        failures_.clear();
        {
            WindowToolsController engine(Config(unreachable));
            const auto failures = engine.RecoveryFailures();
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].What, WindowToolsController::RecoveryFailure::Kind::ProcessNotPutBack);
            EXPECT_TRUE(failures[0].Subject.contains(QString::number(record.ProcessId)))
                << failures[0].Subject.toStdString();
            EXPECT_FALSE(failures[0].Detail.isEmpty()) << "why, for the log";
            EXPECT_TRUE(failures_.empty()) << "said once, in the list, not as a pile of messages";
            EXPECT_TRUE(kept());
        }
        EXPECT_TRUE(kept()) << "the end of the program tried again and kept it";
    }
}

// A journal that cannot be written (a full disk, a folder that is a file) is said once, however
// many changes follow, and said again once it failed after being written.
TEST_F(WindowToolsX11, AJournalThatCannotBeWrittenIsSaidOnceUntilItCanBe)
{
    Game game = StartGame({{100, 100, 300, 200}});
    // The journal's folder is a link, switched in one rename between a file and a folder: the
    // engine's own thread writes the journal at every focus change, so the path is never missing
    // for it to make the folder anew.
    const std::string file = folder_ + "/a-file";
    const std::string folder = folder_ + "/a-folder";
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(file, "not a folder"));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string blocker = folder_ + "/blocked";
    const auto point = [&](const std::string& target) {
        const std::string next = folder_ + "/next";
        return ::symlink(target.c_str(), next.c_str()) == 0 && ::rename(next.c_str(), blocker.c_str()) == 0;
    };
    ASSERT_TRUE(point(file));
    auto config = Config();
    config.JournalPath = blocker + "/journal.json";
    WindowToolsController engine(config);
    const auto said = [&] {
        return std::count_if(failures_.begin(), failures_.end(), [](const QString& text) {
            return text.startsWith(u"Could not record the changed windows");
        });
    };
    NativeWindowToolOptions options;
    options.Opacity = 60;
    ASSERT_TRUE(engine.Borderless(game.Model()));
    ASSERT_TRUE(engine.SetOptions(game.Model(), options));
    ASSERT_TRUE(engine.Restore(game.Model()));
    ASSERT_TRUE(engine.Borderless(game.Model()));
    EXPECT_EQ(said(), 1) << "said once for every change";

    // Written again (the folder is there now), then refused once more: said again.
    ASSERT_TRUE(point(folder));
    ASSERT_TRUE(engine.SetOptions(game.Model(), NativeWindowToolOptions{}));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder + "/journal.json")));
    ASSERT_TRUE(point(file));
    options.Opacity = 40;
    ASSERT_TRUE(engine.SetOptions(game.Model(), options));
    EXPECT_EQ(said(), 2);
}

// A sound server that takes connections and answers nothing (a hung one): a call gives up with a
// failure, within its own time limit or when its caller gives up, and no stream watch is made.
TEST_F(WindowToolsX11, ASoundServerThatAnswersNothingIsGivenUpOn)
{
    const std::string path = folder_ + "/hung-sound-server";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0); // never accepted: the connections wait in its queue

    WindowToolsAudio quick("unix:" + path, 200ms);
    std::map<std::string, bool> states;
    EXPECT_FALSE(quick.SetProcessMute(static_cast<std::uint32_t>(::getpid()), true, states));
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(quick.WatchNewStreams([] {}), nullptr);

    WindowToolsAudio patient("unix:" + path, std::chrono::hours(1));
    patient.GiveUpAt(std::chrono::steady_clock::now() + 200ms);
    EXPECT_FALSE(patient.PutBackRemembered({{"7 sink-input-by-application-name:window-tool-test", false}}));
    ::close(listener);
}

// Each damaged journal is kept under a name of its own: the first copy may still name the windows
// and values of an earlier session, so a second damaged journal never replaces it.
TEST_F(WindowToolsX11, EachUnreadableJournalIsKeptAsideAndReported)
{
    const std::string journal = folder_ + "/journal.json";
    const std::vector<std::string> damage{"{\"version\":1,", "{\"version\":1,\"windows\":7"};
    std::vector<QString> kept;
    for (const auto& text : damage) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(journal, text));
        // And what a run killed while it wrote the journal left beside it.
        const std::string leftover = folder_ + "/.journal.json.tmp-k1lled";
        ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(leftover, "{\"version\":1,", {.KeepLink = false}));
        WindowToolsController engine(Config());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(leftover)));
        const auto failures = engine.RecoveryFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].What, WindowToolsController::RecoveryFailure::Kind::JournalDamaged);
        kept.push_back(failures[0].Subject);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(journal)));
    }
    ASSERT_EQ(kept.size(), damage.size());
    EXPECT_NE(kept[0], kept[1]);
    for (std::size_t i = 0; i < damage.size(); ++i) {
        const auto copy = Veyra::Common::ReadRegularFile(kept[i].toStdString());
        ASSERT_TRUE(copy) << kept[i].toStdString();
        EXPECT_EQ(copy.Value(), damage[i]) << "the copy the person was told of holds that session's journal";
    }
}

// A damaged journal that cannot be kept aside (a folder this user may not write) is said so, and
// stays where it was.
TEST_F(WindowToolsX11, AJournalThatCannotBeKeptAsideIsReportedAndLeftInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    const std::string folder = folder_ + "/locked";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string journal = folder + "/journal.json";
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(journal, "{\"version\":1,"));
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    auto config = Config();
    config.JournalPath = journal;
    {
        WindowToolsController engine(config);
        const auto failures = engine.RecoveryFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].What, WindowToolsController::RecoveryFailure::Kind::JournalUnreadable);
        EXPECT_TRUE(failures[0].Subject.contains(QStringLiteral("journal.json"))) << failures[0].Subject.toStdString();
    }
    ::chmod(folder.c_str(), 0700);
    const auto left = Veyra::Common::ReadRegularFile(journal);
    ASSERT_TRUE(left);
    EXPECT_EQ(left.Value(), "{\"version\":1,");
}

int NiceOf(pid_t pid)
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
}

TEST_F(WindowToolsX11, RuleLowersTheGameInTheBackgroundAndUndoesItOnFocus)
{
    if (!WindowToolsController::CanRestoreLoweredPriority())
        GTEST_SKIP() << "raising a priority back needs privilege here";
    Game game = StartGame({{100, 100, 300, 200}});
    const std::uint32_t other = OwnWindow();
    const int nice = NiceOf(game.Process.Pid());
    WindowToolsController engine(Config());
    NativeWindowRule rule{QStringLiteral("WINDOW_TOOL_TEST_APP"),     true, true, false, 100, std::nullopt, false,
                          NativeWindowBackgroundPriority::BelowNormal};
    engine.SetRules({rule});
    engine.WatchRules();
    const auto info = engine.GetInfo(game.Model());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Options.BackgroundPriority, NativeWindowBackgroundPriority::BelowNormal)
        << "names match ignoring case";
    EXPECT_TRUE(info->Borderless);

    Activate(other);
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(other, 15s));
    EXPECT_EQ(NiceOf(game.Process.Pid()), std::max(nice, 10));

    // A thread started in the background inherits the lowered value; it is put back too.
    ASSERT_TRUE(game.Process.Write("t"));
    const auto started = game.Process.ReadLine();
    ASSERT_TRUE(started && started->rfind("thread ", 0) == 0);
    const pid_t thread = std::stoi(started->substr(7));
    EXPECT_EQ(NiceOf(thread), std::max(nice, 10));

    Activate(game.Windows[0]);
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(game.Windows[0], 15s));
    EXPECT_EQ(NiceOf(game.Process.Pid()), nice);
    EXPECT_EQ(NiceOf(thread), nice) << "the thread started while lowered";

    Activate(other);
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(other, 15s));
    EXPECT_EQ(NiceOf(game.Process.Pid()), std::max(nice, 10));
    engine.ShutDown();
    EXPECT_EQ(NiceOf(game.Process.Pid()), nice) << "shut-down gives the priority back";
}

// A game that was lowered when the last session ended, one of whose recorded thread numbers now
// belongs to another program (recorded with its start time, or in a journal that did not record
// it): the next start puts back the game's threads and leaves the other program as it is.
TEST_F(WindowToolsX11, RecoveryPutsBackOnlyThreadsThatAreStillTheGames)
{
    if (!WindowToolsController::CanRestoreLoweredPriority())
        GTEST_SKIP() << "raising a priority back needs privilege here";
    Game game = StartGame({{100, 100, 300, 200}});
    ASSERT_TRUE(game.Process.Write("t"));
    const auto started = game.Process.ReadLine();
    ASSERT_TRUE(started && started->rfind("thread ", 0) == 0);
    const pid_t thread = std::stoi(started->substr(7));
    std::vector<Child> strangers(2);
    for (auto& stranger : strangers)
        ASSERT_TRUE(stranger.Start({"/bin/sleep", "600"}));
    const pid_t pid = game.Process.Pid();
    for (pid_t lowered : {pid, thread, strangers[0].Pid(), strangers[1].Pid()})
        ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(lowered), lowered == pid || lowered == thread ? 10 : 5),
                  0);
    const int before = 0;
    ProcessRecord record;
    record.ProcessId = static_cast<std::uint32_t>(pid);
    record.StartTime = game.Model().Process->StartTime();
    record.PriorityChanged = true;
    record.SavedNice[pid] = {before, *Veyra::Common::ReadThreadStartTicks(pid, pid)};
    record.SavedNice[thread] = {before, *Veyra::Common::ReadThreadStartTicks(pid, thread)};
    record.SavedNice[strangers[0].Pid()] = {before, *Veyra::Common::ReadProcessStartTicks(strangers[0].Pid())};
    record.SavedNice[strangers[1].Pid()] = {before, 0};
    Journal journal;
    journal.Processes.push_back(record);
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(folder_ + "/journal.json", EncodeJournal(journal)));

    WindowToolsController engine(Config());
    EXPECT_TRUE(engine.RecoveryFailures().empty());
    EXPECT_EQ(NiceOf(pid), before);
    EXPECT_EQ(NiceOf(thread), before);
    EXPECT_EQ(NiceOf(strangers[0].Pid()), 5) << "a program that got a number the game gave up";
    EXPECT_EQ(NiceOf(strangers[1].Pid()), 5) << "the same, from a journal without start times";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder_ + "/journal.json")));
}

// A package upgrade replaces the game's program file while it runs: its rule still reaches it.
TEST_F(WindowToolsX11, ARuleReachesAGameWhoseProgramFileWasReplaced)
{
    const std::string copy = folder_ + "/minigame";
    ASSERT_EQ(Testing::RunToEnd({"/bin/cp", Testing::TestBinaryFolder() + "/window_tool_test_app", copy}), 0);
    Game game;
    ASSERT_TRUE(game.Process.Start({copy, "replaced", "window", "Mini game", "100", "100", "300", "200"},
                                   {{"DISPLAY", display_->Name()}}));
    const auto ready = game.Process.ReadLine();
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << (ready ? *ready : "no answer");
    game.Windows.push_back(static_cast<std::uint32_t>(std::stoul(ready->substr(6))));
    ASSERT_TRUE(Listed(game.Windows));
    ASSERT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(game.Process.Pid())).symLinkTarget(),
              QString::fromStdString(copy + " (deleted)"));
    WindowToolsController engine(Config());
    engine.SetRules({{QStringLiteral("minigame"), true, true, false, 100, std::nullopt, false,
                      NativeWindowBackgroundPriority::Unchanged}});
    engine.WatchRules();
    NativeWindowModel window;
    window.Handle = game.Windows[0];
    window.Process = NativeWindowProcess::Open(static_cast<std::uint32_t>(game.Process.Pid()));
    const auto info = engine.GetInfo(window);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->Borderless) << "the rule of minigame";
}

// Every Windows program under Wine runs from the same loader: the rule of one is not another's.
TEST_F(WindowToolsX11, TwoWineProgramsKeepTheirOwnRules)
{
    const std::string loader = folder_ + "/wine64-preloader";
    ASSERT_EQ(Testing::RunToEnd({"/bin/cp", Testing::TestBinaryFolder() + "/window_tool_test_app", loader}), 0);
    auto startWine = [&](const std::string& program, int x) {
        Game game;
        EXPECT_TRUE(game.Process.Start({loader, program, "window", "Wine game", std::to_string(x), "100", "300", "200"},
                                       {{"DISPLAY", display_->Name()}}));
        const auto ready = game.Process.ReadLine();
        EXPECT_TRUE(ready && ready->rfind("ready ", 0) == 0);
        if (ready && ready->size() > 6)
            game.Windows.push_back(static_cast<std::uint32_t>(std::stoul(ready->substr(6))));
        return game;
    };
    Game one = startWine("C:\\games\\One.exe", 100);
    Game two = startWine("Z:\\home\\me\\two.exe", 500);
    ASSERT_EQ(one.Windows.size(), 1u);
    ASSERT_EQ(two.Windows.size(), 1u);
    ASSERT_TRUE(Listed({one.Windows[0], two.Windows[0]}));
    WindowToolsController engine(Config());
    NativeWindowRule rule{QStringLiteral("one.exe"),
                          true,
                          true,
                          false,
                          100,
                          std::nullopt,
                          false,
                          NativeWindowBackgroundPriority::Unchanged};
    engine.SetRules({rule});
    engine.WatchRules();
    NativeWindowModel first;
    first.Handle = one.Windows[0];
    first.Process = NativeWindowProcess::Open(static_cast<std::uint32_t>(one.Process.Pid()));
    NativeWindowModel second = first;
    second.Handle = two.Windows[0];
    second.Process = NativeWindowProcess::Open(static_cast<std::uint32_t>(two.Process.Pid()));
    const auto oneInfo = engine.GetInfo(first);
    const auto twoInfo = engine.GetInfo(second);
    ASSERT_TRUE(oneInfo && twoInfo);
    EXPECT_TRUE(oneInfo->Borderless) << "the rule of One.exe, ignoring case";
    EXPECT_FALSE(twoInfo->Borderless) << "two.exe has no rule of its own";
}

TEST_F(WindowToolsX11, CursorStaysInsideTheFocusedWindowThatConfinesIt)
{
    Game game = StartGame({{200, 200, 300, 200}});
    const std::uint32_t other = OwnWindow();
    WindowToolsController engine(Config());
    Activate(game.Windows[0]);
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(game.Windows[0], 15s));
    NativeWindowToolOptions options;
    options.ConfineCursor = true;
    ASSERT_TRUE(engine.SetOptions(game.Model(), options));
    const auto area = Outer(game.Windows[0]);
    auto pointer = [&] {
        auto* r = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
        std::pair<int, int> at{r ? r->root_x : -1, r ? r->root_y : -1};
        std::free(r);
        return at;
    };
    auto move = [&](int x, int y) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 1 /* relative */, XCB_CURRENT_TIME, XCB_WINDOW_NONE,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    };
    xcb_warp_pointer(c_, XCB_WINDOW_NONE, root_, 0, 0, 0, 0, static_cast<int16_t>(area.X + area.Width / 2),
                     static_cast<int16_t>(area.Y + area.Height / 2));
    move(-1000, 0);
    move(0, 1000);
    const auto [x, y] = pointer();
    EXPECT_GE(x, area.X);
    EXPECT_LT(y, area.Y + area.Height);

    Activate(other); // the focus moves away: the cursor is free again
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(other, 15s));
    move(-1000, 0);
    EXPECT_LT(pointer().first, area.X);
}

// --- mute against a private PulseAudio ---

struct StreamInfo {
    std::uint32_t Index;
    std::string ClaimedPid;
    bool Muted;
};

// Connects to the sound server, runs the operation `start` begins until it ends, and
// disconnects; `start` is not called when no connection came up. False when the operation did
// not run to its end.
bool QueryPulse(const std::string& server, const std::function<pa_operation*(pa_context*)>& start)
{
    bool done = false;
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "test");
    if (pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && pa_context_get_state(context) != PA_CONTEXT_READY)
            pa_mainloop_iterate(loop, 1, nullptr);
        if (pa_context_get_state(context) == PA_CONTEXT_READY) {
            pa_operation* op = start(context);
            while (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_mainloop_iterate(loop, 1, nullptr);
            if (op) {
                done = pa_operation_get_state(op) == PA_OPERATION_DONE;
                pa_operation_unref(op);
            }
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return done;
}

// Runs one query of the test's own (a QueryPulse) again until the server answers it: a query that
// did not get an answer (a server busy beside a full test run) says nothing of the engine. False
// when it never does.
bool UntilAnswered(const std::function<bool()>& query)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (query())
            return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

// The streams as the server lists them now.
std::vector<StreamInfo> ListStreams(const std::string& server)
{
    std::vector<StreamInfo> streams;
    const bool listed = UntilAnswered([&] {
        streams.clear();
        return QueryPulse(server, [&streams](pa_context* context) {
            return pa_context_get_sink_input_info_list(
                context,
                [](pa_context*, const pa_sink_input_info* i, int eol, void* data) {
                    if (eol || !i)
                        return;
                    const char* pid = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID);
                    static_cast<std::vector<StreamInfo>*>(data)->push_back({i->index, pid ? pid : "", i->mute != 0});
                },
                &streams);
        });
    });
    if (!listed)
        ADD_FAILURE() << "the sound server did not list its streams";
    return streams;
}

// A private PulseAudio with a null sink; with `remember`, it keeps each stream's mute by name
// (module-stream-restore) as a desktop's does. Empty when it did not start.
std::string StartSoundServer(Child& sound, const std::string& folder, bool remember = false)
{
    const std::string socket = folder + "/native";
    std::vector<std::string> argv{"/usr/bin/pulseaudio",
                                  "-n",
                                  "--daemonize=no",
                                  "--exit-idle-time=-1",
                                  "--use-pid-file=no",
                                  "--log-target=stderr",
                                  "-L",
                                  "module-null-sink sink_name=null",
                                  "-L",
                                  "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"};
    if (remember)
        argv.insert(argv.end(), {"-L", "module-stream-restore"});
    // Its log is not read: the server answers once its socket takes connections.
    if (!sound.Start(argv, {{"HOME", folder},
                            {"XDG_RUNTIME_DIR", folder},
                            {"PULSE_STATE_PATH", folder + "/state"},
                            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}}))
        return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    for (int attempt = 0; attempt < 750; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool up = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (up)
            return "unix:" + socket;
        ::poll(nullptr, 0, 20);
    }
    return {};
}

// What the sound server remembers of the stream name's mute; none when it remembers nothing.
std::optional<bool> RememberedMute(const std::string& server, const std::string& name)
{
    struct Query {
        std::string Name;
        std::optional<bool> Muted;
    } query{name, std::nullopt};
    const bool read = UntilAnswered([&] {
        query.Muted.reset();
        return QueryPulse(server, [&query](pa_context* context) {
            return pa_ext_stream_restore_read(
                context,
                [](pa_context*, const pa_ext_stream_restore_info* i, int eol, void* data) {
                    auto* q = static_cast<Query*>(data);
                    if (!eol && i && i->name && q->Name == i->name)
                        q->Muted = i->mute != 0;
                },
                &query);
        });
    });
    if (!read)
        ADD_FAILURE() << "the sound server did not say what it remembers";
    return query.Muted;
}

// Mutes or unmutes one stream as the person does in a mixer (the server remembers it by name).
void SetStreamMute(const std::string& server, std::uint32_t index, bool mute)
{
    QueryPulse(server, [&](pa_context* context) {
        return pa_context_set_sink_input_mute(context, index, mute ? 1 : 0, nullptr, nullptr);
    });
}

// What a run that ended between muting and putting the server's memory back leaves: the name
// remembered muted.
void Remember(const std::string& server, const std::string& name, bool muted)
{
    QueryPulse(server, [&](pa_context* context) {
        pa_ext_stream_restore_info entry{};
        entry.name = name.c_str();
        entry.mute = muted ? 1 : 0;
        return pa_ext_stream_restore_write(context, PA_UPDATE_REPLACE, &entry, 1, 0, nullptr, nullptr);
    });
}

TEST_F(WindowToolsX11, MuteFollowsTheFocusByTheStreamsOwnProcess)
{
    if (::access("/usr/bin/pulseaudio", X_OK) != 0 || ::access("/usr/bin/pacat", X_OK) != 0)
        GTEST_SKIP() << "pulseaudio is not installed";
    Child sound;
    const std::string server = StartSoundServer(sound, folder_);
    ASSERT_FALSE(server.empty());

    const std::map<std::string, std::string> pulse{{"PULSE_SERVER", server}, {"HOME", folder_}};
    Game game = StartGame({{100, 100, 300, 200}}, true, pulse);
    Game quiet = StartGame({{500, 100, 300, 200}}); // no sound of its own
    auto startImpostor = [&](Child& impostor, pid_t claimed) {
        auto env = pulse;
        env["PULSE_PROP"] = "application.process.id=" + std::to_string(claimed);
        ASSERT_TRUE(impostor.Start({"/usr/bin/pacat", "--raw", "/dev/zero"}, env));
    };
    auto waitForStreams = [&](std::size_t count) {
        std::vector<StreamInfo> streams;
        for (int attempt = 0; attempt < 500 && streams.size() < count; ++attempt) {
            streams = ListStreams(server);
            if (streams.size() < count)
                ::poll(nullptr, 0, 20); // the clients connect on their own time
        }
        return streams.size() == count;
    };
    auto muted = [&] {
        std::set<std::string> claims;
        for (const auto& s : ListStreams(server))
            if (s.Muted)
                claims.insert(s.ClaimedPid);
        return claims;
    };
    Child impostor;
    startImpostor(impostor, quiet.Process.Pid());
    ASSERT_TRUE(waitForStreams(2));

    const std::uint32_t other = OwnWindow();
    WindowToolsController engine(Config(std::make_shared<WindowToolsAudio>(server)));
    NativeWindowToolOptions options;
    options.MuteInBackground = true;
    ASSERT_NO_FATAL_FAILURE(FocusAndSet(engine, game, options));
    ASSERT_TRUE(engine.SetOptions(quiet.Model(), options));
    EXPECT_EQ(muted(), std::set<std::string>{}) << "in the foreground the game is not muted";

    Activate(other);
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(other, 15s));
    EXPECT_EQ(muted(), std::set<std::string>{std::to_string(game.Process.Pid())})
        << "the game's own stream, not the one that claims the quiet game's process id";

    Activate(game.Windows[0]);
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(game.Windows[0], 15s));
    EXPECT_EQ(muted(), std::set<std::string>{});

    // A stranger that claims the game itself makes the game's streams indistinguishable: none
    // is touched, and the user is told.
    Child stranger;
    startImpostor(stranger, game.Process.Pid());
    ASSERT_TRUE(waitForStreams(3));
    failures_.clear();
    Activate(other);
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(other, 15s));
    EXPECT_EQ(muted(), std::set<std::string>{});
    EXPECT_FALSE(failures_.empty());
}

// The sound server remembers a stream's mute by its program's name: a game that ends while muted
// in the background would start muted next time unless that memory is put back.
TEST_F(WindowToolsX11, AGameThatEndsMutedStartsWithSoundNextTime)
{
    if (::access("/usr/bin/pulseaudio", X_OK) != 0 || ::access("/usr/bin/pacat", X_OK) != 0)
        GTEST_SKIP() << "pulseaudio is not installed";
    Child sound;
    const std::string server = StartSoundServer(sound, folder_, true);
    ASSERT_FALSE(server.empty());
    const std::string name = "sink-input-by-application-name:window-tool-test";
    const std::map<std::string, std::string> pulse{{"PULSE_SERVER", server}, {"HOME", folder_}};
    auto waitFor = [&](auto predicate) {
        for (int attempt = 0; attempt < 750; ++attempt) {
            if (predicate())
                return true;
            ::poll(nullptr, 0, 20); // the sound server and the engine answer on their own time
        }
        return false;
    };
    auto streamsClaiming = [&](pid_t pid, bool mutedOnly) {
        std::size_t n = 0;
        for (const auto& s : ListStreams(server))
            if (s.ClaimedPid == std::to_string(pid) && (s.Muted || !mutedOnly))
                ++n;
        return n;
    };

    Game game = StartGame({{100, 100, 300, 200}}, true, pulse);
    // Another program whose stream (not its client) names the game's process.
    Child stranger;
    ASSERT_TRUE(stranger.Start(
        {Testing::TestBinaryFolder() + "/window_tool_test_app", "claim", std::to_string(game.Process.Pid())}, pulse));
    ASSERT_TRUE(waitFor([&] { return streamsClaiming(game.Process.Pid(), false) == 2; }));

    const std::uint32_t other = OwnWindow();
    {
        WindowToolsController engine(Config(std::make_shared<WindowToolsAudio>(server)));
        ASSERT_NO_FATAL_FAILURE(MuteInTheBackground(engine, game, other));
        EXPECT_EQ(streamsClaiming(game.Process.Pid(), true), 1u) << "the game's stream, not the stranger's";
        EXPECT_TRUE(failures_.empty()) << failures_.front().toStdString();
        EXPECT_NE(RememberedMute(server, name), true) << "our mute is not the server's memory of the name";

        game.Process.Stop(); // ends in the background, muted
        EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(QString::fromStdString(folder_ + "/journal.json")); }))
            << "the ended game is put back";
        EXPECT_NE(RememberedMute(server, name), true) << "the sound server still remembers the game muted";
    }

    // A stream the game opens while it is muted in the background is muted as it starts; once
    // the game has the focus it plays again.
    {
        Game playing = StartGame({{100, 100, 300, 200}}, true, pulse);
        ASSERT_TRUE(waitFor([&] { return streamsClaiming(playing.Process.Pid(), false) == 1; }));
        WindowToolsController engine(Config(std::make_shared<WindowToolsAudio>(server)));
        ASSERT_NO_FATAL_FAILURE(MuteInTheBackground(engine, playing, other));
        ASSERT_TRUE(waitFor([&] { return streamsClaiming(playing.Process.Pid(), true) == 1; }));
        ASSERT_TRUE(playing.Process.Write("s"));
        ASSERT_TRUE(waitFor([&] { return streamsClaiming(playing.Process.Pid(), true) == 2; }))
            << "the new stream is muted in the background";
        // Another look while in the background (the engine looks again on every focus change):
        // the new stream's mute is ours, not the person's.
        const std::uint32_t third = OwnWindow();
        Activate(third);
        ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(third, 15s));
        Activate(playing.Windows[0]);
        ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(playing.Windows[0], 15s));
        EXPECT_TRUE(waitFor([&] { return streamsClaiming(playing.Process.Pid(), true) == 0; }))
            << "a stream opened in the background stays muted in the foreground";
        EXPECT_EQ(RememberedMute(server, name), false);
        playing.Process.Stop();
    }

    // After a crash of ours: the journal's mute is put back at the next start.
    Game again = StartGame({{100, 100, 300, 200}}, true, pulse);
    ASSERT_TRUE(waitFor([&] { return streamsClaiming(again.Process.Pid(), false) == 1; }));
    EXPECT_EQ(streamsClaiming(again.Process.Pid(), true), 0u) << "the next launch starts with sound";
    WindowToolsAudio audio(server);
    ProcessRecord record;
    record.ProcessId = static_cast<std::uint32_t>(again.Process.Pid());
    record.StartTime = again.Model().Process->StartTime();
    ASSERT_TRUE(audio.SetProcessMute(record.ProcessId, true, record.MuteStates));
    Remember(server, name, true); // killed before the server's memory was put back
    ASSERT_EQ(RememberedMute(server, name), true);
    again.Process.Stop();
    Journal journal;
    journal.Processes.push_back(record);
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(folder_ + "/journal.json", EncodeJournal(journal)));
    WindowToolsController engine(Config(std::make_shared<WindowToolsAudio>(server)));
    EXPECT_TRUE(waitFor([&] { return RememberedMute(server, name) == false; }));
    EXPECT_TRUE(engine.RecoveryFailures().empty());
}

// The sound server remembers a stream's mute under its program's name and starts every new
// stream of that name so. Our mute of the game must reach no other program of that name (SDL's
// default "SDL Application", a second copy, a launcher), and the person's own mute of the game
// must stay theirs.
class SharedSoundName : public WindowToolsX11
{
protected:
    void SetUp() override
    {
        WindowToolsX11::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (::access("/usr/bin/pulseaudio", X_OK) != 0)
            GTEST_SKIP() << "pulseaudio is not installed";
        server_ = StartSoundServer(sound_, folder_, true);
        ASSERT_FALSE(server_.empty());
        pulse_ = {{"PULSE_SERVER", server_}, {"HOME", folder_}};
    }

    template <typename Predicate>
    bool SoundUntil(Predicate predicate)
    {
        for (int attempt = 0; attempt < 750; ++attempt) {
            if (predicate())
                return true;
            ::poll(nullptr, 0, 20); // the sound server and the engine answer on their own time
        }
        return false;
    }

    // A killed run's journal of `record`, the server's memory of the game's sound name left muted.
    void LeaveJournal(const ProcessRecord& record)
    {
        Remember(server_, name_, true);
        Journal journal;
        journal.Processes.push_back(record);
        ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(folder_ + "/journal.json", EncodeJournal(journal)));
    }

    std::vector<bool> MutesOf(const Game& game)
    {
        std::vector<bool> mutes;
        for (const auto& s : ListStreams(server_))
            if (s.ClaimedPid == std::to_string(game.Process.Pid()))
                mutes.push_back(s.Muted);
        return mutes;
    }

    // What the server has now, for a failure's message: each stream's process and mute, and its
    // memory of the game's sound name.
    std::string Sounds()
    {
        std::string said = "streams:";
        for (const auto& s : ListStreams(server_))
            said += " " + s.ClaimedPid + (s.Muted ? " muted," : " playing,");
        const auto remembered = RememberedMute(server_, name_);
        return said + " the name remembered " + (remembered ? (*remembered ? "muted" : "playing") : "as nothing");
    }

    const std::string name_ = "sink-input-by-application-name:window-tool-test";
    Child sound_;
    std::string server_;
    std::map<std::string, std::string> pulse_;
};

// A sound server that does not answer within the start's patience (one still coming up with the
// session, or a busy one): the start goes on, and the sound thread puts back the server's memory of
// the ended game's sound name once the server answers; nothing is reported as not put back.
TEST_F(SharedSoundName, ASoundServerSlowAtTheStartIsAskedAgainFromTheSoundThread)
{
    // A run killed while its game was muted, the game ended since.
    Game game = StartGame({{100, 100, 300, 200}}, true, pulse_);
    ASSERT_TRUE(SoundUntil([&] { return !MutesOf(game).empty(); }));
    WindowToolsAudio audio(server_);
    ProcessRecord record;
    record.ProcessId = static_cast<std::uint32_t>(game.Process.Pid());
    record.StartTime = game.Model().Process->StartTime();
    ASSERT_TRUE(audio.SetProcessMute(record.ProcessId, true, record.MuteStates));
    game.Process.Stop();
    ASSERT_NO_FATAL_FAILURE(LeaveJournal(record));

    ASSERT_EQ(::kill(sound_.Pid(), SIGSTOP), 0);
    WindowToolsController engine(Config(std::make_shared<WindowToolsAudio>(server_)));
    ASSERT_EQ(::kill(sound_.Pid(), SIGCONT), 0);
    EXPECT_TRUE(engine.RecoveryFailures().empty()) << engine.RecoveryFailures().front().Subject.toStdString();
    EXPECT_TRUE(SoundUntil([&] { return RememberedMute(server_, name_) == false; }));
    EXPECT_TRUE(SoundUntil([&] { return !QFileInfo::exists(QString::fromStdString(folder_ + "/journal.json")); }))
        << "the journal is done";
    EXPECT_TRUE(failures_.empty()) << failures_.front().toStdString();
}

// A sound server that still lists a stream of the journal's ended game when the program starts (it
// has not seen the game go yet): nothing failed, so nothing is said; the sound thread asks again
// and puts the rest back once the stream has gone.
TEST_F(SharedSoundName, AStreamOfTheEndedGameStillListedAtTheStartIsPutBackOnceItGoes)
{
    // The stream the server still lists, recorded under a process that has ended.
    Game lingering = StartGame({{100, 100, 300, 200}}, true, pulse_);
    ASSERT_TRUE(SoundUntil([&] { return !MutesOf(lingering).empty(); }));
    WindowToolsAudio audio(server_);
    ProcessRecord record;
    ASSERT_TRUE(audio.SetProcessMute(static_cast<std::uint32_t>(lingering.Process.Pid()), true, record.MuteStates));
    const pid_t ended = ::fork();
    if (ended == 0)
        std::_Exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    record.ProcessId = static_cast<std::uint32_t>(ended);
    record.StartTime = 1;
    ASSERT_NO_FATAL_FAILURE(LeaveJournal(record));

    WindowToolsController engine(Config(std::make_shared<WindowToolsAudio>(server_)));
    EXPECT_TRUE(engine.RecoveryFailures().empty()) << engine.RecoveryFailures().front().Subject.toStdString();
    lingering.Process.Stop();
    EXPECT_TRUE(SoundUntil([&] { return !QFileInfo::exists(QString::fromStdString(folder_ + "/journal.json")); }))
        << "the journal is done";
    EXPECT_EQ(RememberedMute(server_, name_), false);
    EXPECT_TRUE(failures_.empty()) << failures_.front().toStdString();
}

TEST_F(SharedSoundName, AnotherProgramOfTheGamesNameStartedWhileItIsMutedPlays)
{
    Game game = StartGame({{100, 100, 300, 200}}, true, pulse_);
    ASSERT_TRUE(SoundUntil([&] { return MutesOf(game) == std::vector<bool>{false}; })) << Sounds();
    const std::uint32_t other = OwnWindow();
    {
        WindowToolsController engine(Config(std::make_shared<WindowToolsAudio>(server_)));
        ASSERT_NO_FATAL_FAILURE(MuteInTheBackground(engine, game, other));
        ASSERT_EQ(MutesOf(game), std::vector<bool>{true}) << Sounds();

        // Another program of the same sound name starts, and then the game opens a stream: once
        // the game's new stream is muted, the engine has looked at both.
        Game namesake = StartGame({{500, 100, 300, 200}}, true, pulse_);
        ASSERT_TRUE(SoundUntil([&] { return MutesOf(namesake).size() == 1; })) << Sounds();
        ASSERT_TRUE(game.Process.Write("s"));
        ASSERT_TRUE(SoundUntil([&] {
            return MutesOf(game) == std::vector<bool>{true, true};
        })) << "the game's new stream is muted in the background; "
            << Sounds();
        EXPECT_EQ(MutesOf(namesake), std::vector<bool>{false}) << "our mute reached another program; " << Sounds();
        // The engine puts the server's memory of the name back just after that mute, a moment
        // after the stream shows muted.
        EXPECT_TRUE(SoundUntil([&] { return RememberedMute(server_, name_) != true; }))
            << "our mute stayed in the server's memory of the name; " << Sounds();

        // The namesake in the foreground, then the game: neither is left muted.
        Activate(namesake.Windows[0]);
        ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(namesake.Windows[0], 15s))
            << "the engine did not see the namesake take the focus; " << Sounds();
        EXPECT_EQ(MutesOf(namesake), std::vector<bool>{false}) << Sounds();
        Activate(game.Windows[0]);
        ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(game.Windows[0], 15s))
            << "the engine did not see the game take the focus; " << Sounds();
        EXPECT_EQ(MutesOf(game), (std::vector<bool>{false, false})) << Sounds();
        EXPECT_EQ(MutesOf(namesake), std::vector<bool>{false}) << Sounds();
        Activate(other);
        ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(other, 15s))
            << "the engine did not see the other window take the focus; " << Sounds();
        EXPECT_EQ(MutesOf(namesake), std::vector<bool>{false}) << Sounds();
    }
    // After the engine ends, a new program of that name starts with sound.
    Game later = StartGame({{500, 100, 300, 200}}, true, pulse_);
    ASSERT_TRUE(SoundUntil([&] { return MutesOf(later).size() == 1; })) << Sounds();
    EXPECT_EQ(MutesOf(later), std::vector<bool>{false}) << Sounds();
    EXPECT_NE(RememberedMute(server_, name_), true);
}

TEST_F(SharedSoundName, ThePersonsOwnMuteOfTheGameStaysAfterANewStreamInTheBackground)
{
    Game game = StartGame({{100, 100, 300, 200}}, true, pulse_);
    ASSERT_TRUE(SoundUntil([&] { return MutesOf(game).size() == 1; }));
    // The person mutes the game in the mixer: the server remembers it under the game's name.
    const auto first = ListStreams(server_);
    for (const auto& s : first)
        if (s.ClaimedPid == std::to_string(game.Process.Pid()))
            SetStreamMute(server_, s.Index, true);
    ASSERT_TRUE(SoundUntil([&] { return RememberedMute(server_, name_) == true; }));

    const std::uint32_t other = OwnWindow();
    WindowToolsController engine(Config(std::make_shared<WindowToolsAudio>(server_)));
    ASSERT_NO_FATAL_FAILURE(MuteInTheBackground(engine, game, other));
    // A new sound of the game in the background: it starts muted, by the person's mute.
    ASSERT_TRUE(game.Process.Write("s"));
    ASSERT_TRUE(SoundUntil([&] { return MutesOf(game) == std::vector<bool>{true, true}; }));
    // Another look in the background, then the game has the focus again.
    const std::uint32_t third = OwnWindow();
    Activate(third);
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(third, 15s));
    Activate(game.Windows[0]);
    ASSERT_TRUE(engine.WaitForFocusUpdateForTesting(game.Windows[0], 15s));
    EXPECT_EQ(MutesOf(game), (std::vector<bool>{true, true})) << "the person's mute was undone";
    EXPECT_EQ(RememberedMute(server_, name_), true);
    engine.ShutDown();
    EXPECT_EQ(MutesOf(game), (std::vector<bool>{true, true}));
    EXPECT_EQ(RememberedMute(server_, name_), true);
}

// A relay between the sound server's clients and the server that can hold the server's answers
// to one client from its n-th packet on while still passing its packets on: a server that
// carries out what it is asked and answers too late. Packets are counted by the native
// protocol's frame descriptors (five 32-bit words, the first the payload's length, the second
// its channel: ~0 for a packet, else audio).
class StallingRelay
{
public:
    StallingRelay(std::string path, std::string serverPath) : path_(std::move(path)), serverPath_(std::move(serverPath))
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(path_);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            ::close(listener_);
            listener_ = -1;
            return;
        }
        ::pipe2(wake_, O_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
    }
    ~StallingRelay()
    {
        if (listener_ < 0)
            return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        Wake();
        thread_.join();
        for (auto& pair : pairs_)
            Close(pair);
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    bool Ok() const { return listener_ >= 0; }

    // The next client's answers are held from its n-th packet on; 0 holds nothing.
    void HoldAnswersOfTheNextClientFrom(int packet)
    {
        std::lock_guard lock(mutex_);
        nextHold_ = packet;
    }
    // Ends the connections whose answers are held, as a client that gave up does.
    void DropHeld()
    {
        {
            std::lock_guard lock(mutex_);
            dropHeld_ = true;
        }
        Wake();
        std::unique_lock lock(mutex_);
        dropped_.wait(lock, [this] { return !dropHeld_; });
    }
    // The packets the last client sent.
    int PacketsOfTheLastClient()
    {
        std::lock_guard lock(mutex_);
        return lastPackets_;
    }

private:
    struct Pair {
        int Client = -1;
        int Server = -1;
        int HoldFrom = 0;
        int Packets = 0;
        // The descriptor being read, and the payload bytes still to skip.
        std::string Descriptor;
        std::uint64_t Skip = 0;
        bool Holding() const { return HoldFrom > 0 && Packets >= HoldFrom; }
    };

    static sockaddr_un Address(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }
    void Wake() { static_cast<void>(::write(wake_[1], "w", 1)); }
    static void Close(Pair& pair)
    {
        ::close(pair.Client);
        ::close(pair.Server);
        pair.Client = pair.Server = -1;
    }
    static bool Send(int fd, const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= static_cast<std::size_t>(sent);
        }
        return true;
    }
    static void Count(Pair& pair, const char* data, std::size_t size)
    {
        while (size > 0) {
            if (pair.Skip > 0) {
                const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(pair.Skip, size));
                pair.Skip -= step;
                data += step;
                size -= step;
                continue;
            }
            const std::size_t need = 20 - pair.Descriptor.size();
            const std::size_t step = std::min(need, size);
            pair.Descriptor.append(data, step);
            data += step;
            size -= step;
            if (pair.Descriptor.size() == 20) {
                auto word = [&pair](int i) {
                    std::uint32_t value = 0;
                    std::memcpy(&value, pair.Descriptor.data() + 4 * i, 4);
                    return ntohl(value);
                };
                pair.Skip = word(0);
                if (word(1) == 0xFFFFFFFFu)
                    ++pair.Packets;
                pair.Descriptor.clear();
            }
        }
    }

    void Run()
    {
        char buffer[65536];
        for (;;) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (const auto& pair : pairs_) {
                fds.push_back({pair.Client, POLLIN, 0});
                // Held answers stay with the server.
                fds.push_back({pair.Server, static_cast<short>(pair.Holding() ? 0 : POLLIN), 0});
            }
            const std::size_t polled = pairs_.size();
            ::poll(fds.data(), fds.size(), -1);
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
                if (dropHeld_) {
                    for (auto& pair : pairs_)
                        if (pair.Holding())
                            Close(pair);
                    dropHeld_ = false;
                    dropped_.notify_all();
                }
            }
            if (fds[1].revents & POLLIN)
                static_cast<void>(::read(wake_[0], buffer, sizeof buffer));
            if (fds[0].revents & POLLIN) {
                Pair pair;
                pair.Client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                pair.Server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_un address = Address(serverPath_);
                if (::connect(pair.Server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                    Close(pair);
                } else {
                    std::lock_guard lock(mutex_);
                    pair.HoldFrom = nextHold_;
                    nextHold_ = 0;
                    pairs_.push_back(std::move(pair));
                }
            }
            for (std::size_t i = 0; i < polled; ++i) {
                Pair& pair = pairs_[i];
                if (pair.Client < 0)
                    continue;
                const short fromClient = fds[2 + 2 * i].revents;
                const short fromServer = fds[3 + 2 * i].revents;
                bool open = true;
                if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t got = ::recv(pair.Client, buffer, sizeof buffer, 0);
                    if (got > 0) {
                        Count(pair, buffer, static_cast<std::size_t>(got));
                        open = Send(pair.Server, buffer, static_cast<std::size_t>(got));
                    } else {
                        open = false;
                    }
                }
                if (open && (fromServer & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t got = ::recv(pair.Server, buffer, sizeof buffer, 0);
                    open = got > 0 && Send(pair.Client, buffer, static_cast<std::size_t>(got));
                }
                if (!open) {
                    std::lock_guard lock(mutex_);
                    lastPackets_ = pair.Packets;
                    Close(pair);
                }
            }
            pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(), [](const Pair& p) { return p.Client < 0; }),
                         pairs_.end());
        }
    }

    std::string path_;
    std::string serverPath_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::vector<Pair> pairs_; // the relay's thread alone
    std::mutex mutex_;
    std::condition_variable dropped_;
    bool stopping_ = false;
    bool dropHeld_ = false;
    int nextHold_ = 0;
    int lastPackets_ = 0;
};

// Every stream's mute and every name the sound server remembers.
std::pair<std::vector<bool>, std::map<std::string, bool>> SoundState(const std::string& server)
{
    std::vector<bool> mutes;
    for (const auto& stream : ListStreams(server))
        mutes.push_back(stream.Muted);
    std::map<std::string, bool> remembered;
    QueryPulse(server, [&remembered](pa_context* context) {
        return pa_ext_stream_restore_read(
            context,
            [](pa_context*, const pa_ext_stream_restore_info* i, int eol, void* data) {
                if (!eol && i && i->name)
                    (*static_cast<std::map<std::string, bool>*>(data))[i->name] = i->mute != 0;
            },
            &remembered);
    });
    return {mutes, remembered};
}

// A sound server that stalls in the middle of a mute (it carries the mute out after we gave up
// on its answer), at every packet of the call in turn: what the call hands over before its first
// mute puts the server's memory back, and the next mute and the unmute put back every stream
// and the server's memory of their name as the person had them.
TEST(WindowToolsAudioStall, WhereverTheServerStallsInAMuteTheUnmutePutsBackWhatThePersonHad)
{
    if (::access("/usr/bin/pulseaudio", X_OK) != 0 || ::access("/usr/bin/pacat", X_OK) != 0)
        GTEST_SKIP() << "pulseaudio is not installed";
    std::string folder = (std::filesystem::temp_directory_path() / "window-tools-stall-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    struct Cleanup {
        std::string Folder;
        ~Cleanup()
        {
            ::unsetenv("PULSE_CLIENTCONFIG");
            std::filesystem::remove_all(Folder);
        }
    } cleanup{folder};
    Child sound;
    const std::string server = StartSoundServer(sound, folder, true);
    ASSERT_FALSE(server.empty());
    StallingRelay relay(folder + "/relay", server.substr(5));
    ASSERT_TRUE(relay.Ok());
    // Without shared memory every byte of the streams passes the relay.
    {
        std::ofstream config(folder + "/client.conf");
        config << "enable-shm = no\nenable-memfd = no\nautospawn = no\n";
    }
    ::setenv("PULSE_CLIENTCONFIG", (folder + "/client.conf").c_str(), 1);
    const std::string relayed = "unix:" + folder + "/relay";
    Child game;
    ASSERT_TRUE(
        game.Start({"/bin/sh", "-c", "/usr/bin/pacat --raw /dev/zero & /usr/bin/pacat --raw /dev/zero & wait"},
                   {{"PULSE_SERVER", relayed}, {"PULSE_CLIENTCONFIG", folder + "/client.conf"}, {"HOME", folder}}));
    std::vector<StreamInfo> streams;
    for (int attempt = 0; attempt < 500 && streams.size() < 2; ++attempt) {
        streams = ListStreams(server);
        if (streams.size() < 2)
            ::poll(nullptr, 0, 20); // the clients connect on their own time
    }
    ASSERT_EQ(streams.size(), 2u);
    const auto pid = static_cast<std::uint32_t>(game.Pid());

    // How many packets a whole mute takes.
    WindowToolsAudio audio(relayed, 400ms);
    std::map<std::string, bool> states;
    ASSERT_TRUE(audio.SetProcessMute(pid, true, states));
    ASSERT_TRUE(audio.SetProcessMute(pid, false, states));
    ASSERT_TRUE(audio.SetProcessMute(pid, true, states));
    const int packets = relay.PacketsOfTheLastClient();
    ASSERT_TRUE(audio.SetProcessMute(pid, false, states));
    ASSERT_GT(packets, 3);

    // The person has muted the first stream (the server remembers its name muted) or nothing.
    for (const bool personMutes : {true, false}) {
        for (const auto& stream : ListStreams(server))
            SetStreamMute(server, stream.Index, personMutes && stream.Index == streams.front().Index);
        const auto before = SoundState(server);
        for (int stallAt = 1; stallAt <= packets; ++stallAt) {
            SCOPED_TRACE("the person mutes: " + std::to_string(personMutes) + ", stalled at packet " +
                         std::to_string(stallAt) + " of " + std::to_string(packets));
            states.clear();
            relay.HoldAnswersOfTheNextClientFrom(stallAt);
            // What a caller journals before the first mute is asked for: enough, were it killed
            // in the stall with the game ending, for the next start to put back the server's
            // memory of the stream name as the person had it.
            std::map<std::string, bool> journaled;
            static_cast<void>(audio.SetProcessMute(pid, true, states, [&](const auto& recorded) {
                EXPECT_EQ(SoundState(server), before) << "recorded before anything was muted";
                journaled = recorded;
            }));
            relay.DropHeld();
            if (SoundState(server).second != before.second) {
                EXPECT_FALSE(journaled.empty()) << "the server changed its memory of a name with nothing journaled";
                EXPECT_TRUE(audio.PutBackRemembered(journaled));
                EXPECT_EQ(SoundState(server).second, before.second);
            }
            // The focus changes again while in the background, then comes back.
            EXPECT_TRUE(audio.SetProcessMute(pid, true, states));
            EXPECT_EQ(SoundState(server).first, (std::vector<bool>{true, true}));
            EXPECT_TRUE(audio.SetProcessMute(pid, false, states));
            EXPECT_EQ(SoundState(server), before);
            EXPECT_TRUE(states.empty());
            if (HasFailure())
                return;
        }
    }
}

} // namespace
} // namespace Veyra::Zentrix::Client::WindowTools
