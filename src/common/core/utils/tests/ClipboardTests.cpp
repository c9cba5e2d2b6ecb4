// SPDX-License-Identifier: GPL-3.0-or-later
// Clipboard over the session's clipboard (QClipboard, offscreen platform).
#include "common/core/utils/Browser.h"
#include "common/core/utils/ClipboardPlatformService.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <thread>

using namespace Veyra::Common;

namespace {

// Runs the clipboard calls against the application's real QClipboard, so each result can be
// checked from both sides. The fixture installs a fresh provider in Ioc before each test, and the
// static Clipboard calls are tested on that setup. The thread test bypasses Ioc and drives a
// service object directly from a worker. Both tests share the one QGuiApplication that main
// creates before any test runs.
class ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServiceCollection services;
        services.AddSingleton<IClipboardPlatformService, ClipboardPlatformServiceImpl>();
        Ioc::SetProvider(services.BuildServiceProvider());
    }
};

TEST_F(ClipboardTest, TextRoundTripsAndReplacesWhatWasThere)
{
    QGuiApplication::clipboard()->setImage(QImage(2, 2, QImage::Format_RGB32));
    EXPECT_EQ(QCoro::waitFor(Clipboard::GetTextAsync()), QString()); // an image is no text
    QCoro::waitFor(Clipboard::SetTextAsync(QStringLiteral("123 456")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("123 456"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage());
    EXPECT_EQ(QCoro::waitFor(Clipboard::GetTextAsync()), QStringLiteral("123 456"));
    QCoro::waitFor(Clipboard::SetTextAsync(std::nullopt));
    EXPECT_EQ(QCoro::waitFor(Clipboard::GetTextAsync()), QString());
}

TEST_F(ClipboardTest, AnotherThreadUsesTheClipboardOnTheApplicationThread)
{
    ClipboardPlatformServiceImpl service;
    QString seen;
    std::exception_ptr failure;
    bool done = false;
    std::thread worker([&] {
        try {
            QCoro::waitFor(service.PlatformSetTextAsync(QStringLiteral("from a worker")));
            seen = QCoro::waitFor(service.PlatformGetTextAsync());
        } catch (...) {
            failure = std::current_exception();
        }
        // The flag is set on the application thread, not the worker, so a plain bool is enough;
        // the queued event also wakes the waiting loop below.
        QMetaObject::invokeMethod(
            qApp, [&done] { done = true; }, Qt::QueuedConnection);
    });
    // Events must keep running here: joining first would leave the worker waiting on work queued
    // to a blocked thread.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    EXPECT_FALSE(failure);
    EXPECT_EQ(seen, QStringLiteral("from a worker"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from a worker"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A platform chosen by the caller is kept; the variable must be set before QGuiApplication
    // reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
