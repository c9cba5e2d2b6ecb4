// SPDX-License-Identifier: GPL-3.0-or-later
// The window's snackbars: at most five, the oldest going first, each gone after its lifetime, the
// same notice once while it stands, a page's news gone with the page; toasts of any thread become
// snackbars on the UI thread.
#include "shell/shell/Snackbars.h"

#include "QtTestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace Veyra::Zentrix::Client {
namespace {

QStringList Messages(const SnackbarHost& host)
{
    QStringList messages;
    for (const QVariant& item : host.Items()) {
        messages.append(item.toMap().value(QStringLiteral("message")).toString());
    }
    return messages;
}

TEST(SnackbarTest, AtMostFiveTheOldestGoingFirstAndEachEndsAfterItsLifetime)
{
    SnackbarHost host;
    for (int i = 1; i <= 6; ++i) {
        host.Show(QString::number(i), QString(), SnackbarSeverity::Information);
    }
    EXPECT_EQ(Messages(host), QStringList({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                           QStringLiteral("5"), QStringLiteral("6")}));
    host.dismiss(host.Items().front().toMap().value(QStringLiteral("id")).toULongLong());
    EXPECT_EQ(Messages(host).front(), QStringLiteral("3"));

    SnackbarHost quick;
    quick.LifetimeMilliseconds = 0;
    quick.Show(QStringLiteral("gone soon"), QString(), SnackbarSeverity::Success);
    EXPECT_EQ(quick.Items().size(), 1);
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return quick.Items().isEmpty(); }));
}

TEST(SnackbarTest, TheSameNoticeShowsOnceWhileItStands)
{
    SnackbarHost host;
    host.LifetimeMilliseconds = 60000;
    const std::uint64_t first =
        host.Show(QStringLiteral("The service cannot be reached"), QString(), SnackbarSeverity::Error);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(host.Show(QStringLiteral("The service cannot be reached"), QString(), SnackbarSeverity::Error),
                  first);
    }
    // Another text, or the same text at another severity, is another notice.
    host.Show(QStringLiteral("The service cannot be reached"), QString(), SnackbarSeverity::Warning);
    host.Show(QStringLiteral("Saved"), QString(), SnackbarSeverity::Error);
    EXPECT_EQ(Messages(host), QStringList({QStringLiteral("The service cannot be reached"),
                                           QStringLiteral("The service cannot be reached"), QStringLiteral("Saved")}));
    // Once it is gone, it may come again.
    host.dismiss(first);
    EXPECT_NE(host.Show(QStringLiteral("The service cannot be reached"), QString(), SnackbarSeverity::Error), first);
    EXPECT_EQ(host.Items().size(), 3);
}

TEST(SnackbarTest, NewsOfAPageGoesWithThePageWhileWarningsAndErrorsStay)
{
    SnackbarHost host;
    host.LifetimeMilliseconds = 60000;
    // Before any page: the start-up's notices.
    host.Show(QStringLiteral("Started idling 2 games"), QString(), SnackbarSeverity::Information);
    host.SetPage(QStringLiteral("GameListPage"));
    EXPECT_EQ(Messages(host), QStringList({QStringLiteral("Started idling 2 games")}));
    host.Show(QStringLiteral("Library refreshed"), QString(), SnackbarSeverity::Success);
    host.Show(QStringLiteral("Steam was not found"), QString(), SnackbarSeverity::Warning);
    host.Show(QStringLiteral("The library could not be read"), QString(), SnackbarSeverity::Error);
    host.Show(QStringLiteral("3 games hidden"), QString(), SnackbarSeverity::Information);
    // The same page again (its title changed, say): nothing goes.
    host.SetPage(QStringLiteral("GameListPage"));
    EXPECT_EQ(host.Items().size(), 5);

    // On to the settings: the library's news goes, its warning and error stay.
    host.SetPage(QStringLiteral("SettingsPage"));
    EXPECT_EQ(Messages(host),
              QStringList({QStringLiteral("Started idling 2 games"), QStringLiteral("Steam was not found"),
                           QStringLiteral("The library could not be read")}));

    // A notice said again on another page belongs to that page from then on.
    host.Show(QStringLiteral("Saved"), QString(), SnackbarSeverity::Success);
    host.SetPage(QStringLiteral("AboutPage"));
    EXPECT_FALSE(Messages(host).contains(QStringLiteral("Saved")));
    host.Show(QStringLiteral("Copied"), QString(), SnackbarSeverity::Success);
    host.SetPage(QStringLiteral("HomePage"));
    host.Show(QStringLiteral("Copied"), QString(), SnackbarSeverity::Success);
    host.SetPage(QStringLiteral("HomePage"));
    EXPECT_TRUE(Messages(host).contains(QStringLiteral("Copied")));
    host.SetPage(QStringLiteral("SettingsPage"));
    EXPECT_FALSE(Messages(host).contains(QStringLiteral("Copied")));
}

TEST(SnackbarTest, ToastsOfAnyThreadShowWithTheirSeverity)
{
    EXPECT_EQ(SnackbarHost::SeverityOf(Veyra::Common::ToastIcon::None), SnackbarSeverity::Information);
    EXPECT_EQ(SnackbarHost::SeverityOf(Veyra::Common::ToastIcon::Info), SnackbarSeverity::Information);
    EXPECT_EQ(SnackbarHost::SeverityOf(Veyra::Common::ToastIcon::Success), SnackbarSeverity::Success);
    EXPECT_EQ(SnackbarHost::SeverityOf(Veyra::Common::ToastIcon::Warning), SnackbarSeverity::Warning);
    EXPECT_EQ(SnackbarHost::SeverityOf(Veyra::Common::ToastIcon::Error), SnackbarSeverity::Error);

    SnackbarHost host;
    DesktopToastServiceImpl toasts;
    toasts.SetSnackbarHost(&host);
    toasts.Show(Veyra::Common::ToastIcon::Warning, QString()); // an empty text shows nothing
    EXPECT_TRUE(host.Items().isEmpty());
    std::thread worker([&toasts] { toasts.Show(Veyra::Common::ToastIcon::Error, QStringLiteral("from a worker")); });
    worker.join();
    EXPECT_TRUE(host.Items().isEmpty()); // posted to the UI thread
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !host.Items().isEmpty(); }));
    const QVariantMap item = host.Items().front().toMap();
    EXPECT_EQ(item.value(QStringLiteral("message")).toString(), QStringLiteral("from a worker"));
    EXPECT_EQ(item.value(QStringLiteral("severity")).toInt(), int(SnackbarSeverity::Error));
}

} // namespace
} // namespace Veyra::Zentrix::Client
