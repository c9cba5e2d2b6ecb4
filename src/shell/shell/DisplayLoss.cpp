// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/DisplayLoss.h"

#include "common/core/common/AbruptEnd.h"
#include "host/logging/HostLogging.h"

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace Veyra::Zentrix::Client {

namespace {

// Any thread may log while these are installed.
std::atomic<QtMessageHandler> previousHandler{nullptr};
std::atomic<QLoggingCategory::CategoryFilter> previousFilter{nullptr};
// Whether the person's logging rules show the default category's warnings (the filter below lets
// them through to the watch in any case).
std::atomic<bool> defaultWarningsShown{true};

bool IsDefaultCategory(const char* name)
{
    return name != nullptr && std::strcmp(name, "default") == 0;
}

// Qt's X11 platform warns in the default category (qWarning) just before its exit(1).
void LetDefaultWarningsThrough(QLoggingCategory* category)
{
    if (const QLoggingCategory::CategoryFilter previous = previousFilter.load()) {
        previous(category);
    }
    if (IsDefaultCategory(category->categoryName())) {
        defaultWarningsShown.store(category->isWarningEnabled());
        category->setEnabled(QtWarningMsg, true);
    }
}

} // namespace

void DisplayLoss::Install()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) {
        return;
    }
    WatchConnection();
    previousHandler =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            // Qt's two forms: "The X11 connection broke (error N). Did the X11 server die?" and "The
            // X11 connection broke: <reason> (code N)"; either is followed by exit(1).
            const bool broke = type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
            const bool shown =
                type != QtWarningMsg || !IsDefaultCategory(context.category) || defaultWarningsShown.load();
            if (shown) {
                if (const QtMessageHandler previous = previousHandler.load()) {
                    previous(type, context, message);
                } else {
                    std::fprintf(stderr, "%s\n", qPrintable(message));
                }
            }
            if (broke) {
                End();
            }
        });
    // Warnings made fatal (QT_FATAL_WARNINGS) would end the program at a warning the person's rules
    // hide: there the watch on the connection stands alone.
    if (!qEnvironmentVariableIsSet("QT_FATAL_WARNINGS")) {
        previousFilter = QLoggingCategory::installFilter(&LetDefaultWarningsThrough);
    }
}

void DisplayLoss::End()
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        // The steps run without an event loop, so this is another thread: the first one ends the
        // process.
        for (;;) {
            pause();
        }
    }
    std::fputs("lumora: the display has gone; ending what the program started.\n", stderr);
    std::fflush(stderr);
    Veyra::Common::AbruptEnd::Run();
    HostLogging::Shutdown();
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace Veyra::Zentrix::Client
