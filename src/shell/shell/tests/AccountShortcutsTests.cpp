// SPDX-License-Identifier: GPL-3.0-or-later
// The saved accounts as desktop actions of the program's launcher, written into a temporary
// XDG data folder.
#include "shell/shell/AccountShortcuts.h"

#include "host/platform/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

// The accounts go the whole way here: from name pairs to jump items, from the items to the
// launcher file on disk, and the file's text is then read back.
TEST(AccountShortcutsTest, EachAccountBecomesAnActionWithItsNameAsOneArgument)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The environment belongs to the whole process, so the value found is kept and put back at the
    // end of the test.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    // Each pair holds the shown name first and the account's own name second: "Gabe (main)" ends
    // up in Name=, "gaben" after -account.
    const std::vector<SteamAccountShortcut> accounts{{QStringLiteral("Gabe (main)"), QStringLiteral("gaben")},
                                                     {QStringLiteral("Alt"), QStringLiteral("two words")},
                                                     {QStringLiteral("Odd"), QStringLiteral("a\" -x \"b")}};
    const auto items = AccountShortcutServiceImpl::ItemsFor(accounts, QStringLiteral("/opt/lumora/lumora"));
    ASSERT_EQ(items.size(), 3U);
    // The list holds the bare name, with its space and without quotes. Quoting belongs to the
    // written Exec line, which is checked further down.
    EXPECT_EQ(items[1].Arguments, QStringList({QStringLiteral("-clt"), QStringLiteral("steam"),
                                               QStringLiteral("-account"), QStringLiteral("two words")}));
    EXPECT_FALSE(items[0].Category.isEmpty());
    EXPECT_FALSE(items[0].Description.isEmpty());

    JumpListServiceImpl::AddJumpItems(items);
    QFile file(data.path() + QStringLiteral("/applications/") + QString::fromLatin1(DesktopEntries::LauncherFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    // The line breaks at both ends make this the whole line: exactly three ids, counted from 1, so
    // items[0] is quick-start-1.
    EXPECT_TRUE(text.contains(QStringLiteral("\nActions=quick-start-1;quick-start-2;quick-start-3;\n")))
        << text.toStdString();
    const QString expected = QStringLiteral("[Desktop Action quick-start-1]\nName=Gabe (main)\n"
                                            "Exec=/opt/lumora/lumora -clt steam -account gaben\n");
    EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-account \"two words\"\n"))) << text.toStdString();
    // Quotes inside a name stay inside its one argument.
    EXPECT_TRUE(text.contains(QStringLiteral("-account \"a\\\\\" -x \\\\\"b\"\n"))) << text.toStdString();

    // An empty list leaves the launcher as it is.
    AccountShortcutServiceImpl::UpdateSteamAccounts({});
    EXPECT_TRUE(QFile::exists(file.fileName()));
    qputenv("XDG_DATA_HOME", previous);
}

} // namespace
} // namespace Veyra::Zentrix::Client
