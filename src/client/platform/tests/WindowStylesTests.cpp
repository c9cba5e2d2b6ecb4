// SPDX-License-Identifier: GPL-3.0-or-later
// The window members on a real X server (Xvfb on a display of its own), and without one.
#include "platform/WindowPicker.h"
#include "platform/WindowStyles.h"

#include "QtTestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {
namespace {

using namespace WindowStyles;
using LumoraTest::WaitUntil;

TEST(WindowStylesTest, HintChangesKeepWhatTheyDoNotTake)
{
    // Nothing set yet means everything: only the named parts go.
    const MotifHints plain = Beautified(MotifHints());
    EXPECT_EQ(plain.Flags, HintsFunctions | HintsDecorations);
    EXPECT_EQ(plain.Decorations, DecorationBorder | DecorationResize | DecorationMenu);
    EXPECT_EQ(plain.Functions, FunctionResize | FunctionMove | FunctionClose);

    // "All but" forms are expanded, so what they left out stays out.
    MotifHints allButClose;
    allButClose.Flags = HintsFunctions;
    allButClose.Functions = FunctionAll | FunctionClose;
    EXPECT_EQ(WithResizeMode(allButClose, ResizeMode::CanMinimize).Functions,
              FunctionResize | FunctionMove | FunctionMinimize);
    EXPECT_EQ(WithResizeMode(allButClose, ResizeMode::NoResize).Functions, FunctionResize | FunctionMove);
    const MotifHints unchanged = WithResizeMode(allButClose, ResizeMode::CanResize);
    EXPECT_EQ(unchanged.Flags, allButClose.Flags);
    EXPECT_EQ(unchanged.Functions, allButClose.Functions);
}

class XServer
{
public:
    XServer()
    {
        int pipe[2];
        if (::pipe(pipe) != 0) {
            return;
        }
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QString::number(pipe[1]), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("320x240x24")});
        server_.setChildProcessModifier([fd = pipe[1]] { ::fcntl(fd, F_SETFD, 0); });
        server_.start();
        ::close(pipe[1]);
        // Xvfb writes the display number once it accepts connections.
        char number[16] = {};
        qsizetype length = 0;
        while (server_.waitForStarted(10000) && length < 15) {
            const ssize_t got = ::read(pipe[0], number + length, 1);
            if (got <= 0 || number[length] == '\n') {
                break;
            }
            ++length;
        }
        ::close(pipe[0]);
        if (length > 0) {
            display_ = QStringLiteral(":") + QString::fromLatin1(number, length);
        }
    }
    ~XServer()
    {
        server_.kill();
        server_.waitForFinished(5000);
    }
    const QString& DisplayName() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

TEST(WindowStylesTest, ChangesAWindowsHintsOnTheXServer)
{
    XServer server;
    ASSERT_FALSE(server.DisplayName().isEmpty()) << "Xvfb did not start";
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.DisplayName().toLatin1());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);

    EXPECT_EQ(BeautifyTheWindow(window), Outcome::Applied);
    MotifHints hints;
    ASSERT_TRUE(ReadMotifHints(window, &hints));
    EXPECT_EQ(hints.Decorations & DecorationTitle, 0U);
    EXPECT_NE(hints.Decorations & DecorationBorder, 0U);
    EXPECT_EQ(SetResizeMode(window, ResizeMode::CanMinimize), Outcome::Applied);
    ASSERT_TRUE(ReadMotifHints(window, &hints));
    EXPECT_EQ(hints.Functions, FunctionResize | FunctionMove | FunctionClose) << "the earlier change stays";
    EXPECT_EQ(SetResizeMode(window, ResizeMode::CanResize), Outcome::Unchanged);

    EXPECT_EQ(BeautifyTheWindow(gone), Outcome::Failed);
    EXPECT_EQ(BeautifyTheWindow(0), Outcome::Unchanged);
    XCloseDisplay(display);

    qunsetenv("DISPLAY");
    EXPECT_EQ(BeautifyTheWindow(window), Outcome::Unsupported);
    EXPECT_EQ(SetResizeMode(window, ResizeMode::NoResize), Outcome::Unsupported);
    if (!saved.isEmpty()) {
        qputenv("DISPLAY", saved);
    }
}

TEST(WindowPickerTest, ReportsTheWindowUnderTheReleaseWithItsProcess)
{
    XServer server;
    ASSERT_FALSE(server.DisplayName().isEmpty()) << "Xvfb did not start";
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.DisplayName().toLatin1());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    QProcess game;
    game.start(QStringLiteral("/bin/cat"), QStringList{});
    ASSERT_TRUE(game.waitForStarted(10000));
    const auto window = [&](int x, unsigned long pid, const char* title) {
        const Window created = XCreateSimpleWindow(display, DefaultRootWindow(display), x, 0, 100, 100, 0, 0, 0);
        const unsigned long value = pid;
        XChangeProperty(display, created, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XStoreName(display, created, title);
        XClassHint hint{const_cast<char*>("game"), const_cast<char*>("Game")};
        XSetClassHint(display, created, &hint);
        XMapWindow(display, created);
        return created;
    };
    const Window gameWindow = window(0, static_cast<unsigned long>(game.processId()), "The Game");
    window(150, static_cast<unsigned long>(::getpid()), "Our own");
    XSync(display, False);

    struct Case {
        const char* name;
        int x;
        bool found;
    };
    const Case cases[] = {{"a game's window", 50, true}, {"our own window", 200, false}, {"the desktop", 300, false}};
    for (const Case& c : cases) {
        WindowPicker picker;
        std::optional<std::optional<PickedWindow>> result;
        ASSERT_EQ(picker.GetMoveMouseDownWindow([&](std::optional<PickedWindow> picked) { result = picked; }),
                  WindowPicker::Start::Started)
            << c.name;
        EXPECT_EQ(picker.GetMoveMouseDownWindow([](std::optional<PickedWindow>) {}),
                  WindowPicker::Start::AlreadyPicking);
        XTestFakeMotionEvent(display, 0, c.x, 50, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, 10000)) << c.name;
        ASSERT_EQ(result->has_value(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ((*result)->Handle, gameWindow);
            EXPECT_EQ((*result)->ProcessId, game.processId());
            EXPECT_EQ((*result)->Title, QStringLiteral("The Game"));
            EXPECT_EQ((*result)->ClassName, QStringLiteral("Game"));
            EXPECT_EQ((*result)->ProcessName, QStringLiteral("cat"));
        }
        EXPECT_FALSE(picker.IsPicking());
    }

    // A cancelled pick reports nothing and lets the pointer go.
    WindowPicker picker;
    std::optional<std::optional<PickedWindow>> result;
    ASSERT_EQ(picker.GetMoveMouseDownWindow([&](std::optional<PickedWindow> picked) { result = picked; }),
              WindowPicker::Start::Started);
    picker.Cancel();
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, 10000));
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(XGrabPointer(display, DefaultRootWindow(display), False, ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                           None, None, CurrentTime),
              GrabSuccess)
        << "nobody holds the pointer any more";
    XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);

    qunsetenv("DISPLAY");
    EXPECT_EQ(picker.GetMoveMouseDownWindow([](std::optional<PickedWindow>) {}), WindowPicker::Start::Unsupported);
    if (!saved.isEmpty()) {
        qputenv("DISPLAY", saved);
    }
    game.closeWriteChannel();
    game.waitForFinished(10000);
}

} // namespace
} // namespace Veyra::Zentrix::Client
