// SPDX-License-Identifier: GPL-3.0-or-later
// The window members on a real X server (Xvfb on a display of its own), and without one.
#include "platform/WindowStyles.h"

#include "QtTestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {
namespace {

using namespace WindowStyles;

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

} // namespace
} // namespace Veyra::Zentrix::Client
