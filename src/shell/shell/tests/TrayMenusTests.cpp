// SPDX-License-Identifier: GPL-3.0-or-later
// The tray entries' registry: replacing and removing by key, the plain actions in key order
// without the three entries of their own place, names from the texts, and a change from a worker
// thread made on the UI thread.
#include "plugin-api/PluginTexts.h"
#include "plugin-api/TrayMenus.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace Veyra::Zentrix::Client {
namespace {

// The tests change a TrayMenus registry through UpdateMenuItems, read it back through Find and
// OtherEntries, and watch its Changed signal. On the UI thread an update shows at once; from a
// worker it shows only after the UI thread has processed its events. The name test needs no
// registry, only a text lookup that it installs and takes away again. This helper makes an entry
// that has nothing but a name.
std::shared_ptr<TrayMenuItem> Entry(const char* name)
{
    auto entry = std::make_shared<TrayMenuItem>();
    entry->Name = QString::fromUtf8(name);
    return entry;
}

// Joins each pair as "key=name", so one comparison checks the keys, their names and their order
// together.
QStringList OtherNames(const TrayMenus& menus)
{
    QStringList names;
    for (const auto& [key, entry] : menus.OtherEntries()) {
        names.append(key + QLatin1Char('=') + entry->Name);
    }
    return names;
}

TEST(TrayMenusTest, EntriesAreKeptByKeyAndThePlainActionsComeInKeyOrder)
{
    TrayMenus menus;
    int changes = 0;
    QObject::connect(&menus, &TrayMenus::Changed, [&changes] { ++changes; });
    // Zeta goes in first and Alpha last, so the order expected below can come only from the keys,
    // not from insertion.
    menus.UpdateMenuItems(QStringLiteral("Zeta"), Entry("zeta"));
    menus.UpdateMenuItems(TrayMenus::AcceleratorKey(), Entry("routing"));
    menus.UpdateMenuItems(TrayMenus::GameAccountKey(), Entry("accounts"));
    menus.UpdateMenuItems(TrayMenus::AuthenticatorKey(), Entry("codes"));
    menus.UpdateMenuItems(QStringLiteral("Alpha"), Entry("alpha"));
    // The three entries that OtherEntries leaves out still count as changes, one for each update.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(OtherNames(menus), (QStringList{QStringLiteral("Alpha=alpha"), QStringLiteral("Zeta=zeta")}));
    EXPECT_EQ(menus.Find(TrayMenus::AcceleratorKey())->Name, QStringLiteral("routing"));

    // The same key again replaces; a null entry removes.
    menus.UpdateMenuItems(QStringLiteral("Zeta"), Entry("zeta 2"));
    menus.UpdateMenuItems(QStringLiteral("Alpha"), nullptr);
    EXPECT_EQ(OtherNames(menus), (QStringList{QStringLiteral("Zeta=zeta 2")}));
    EXPECT_EQ(menus.Find(QStringLiteral("Alpha")), nullptr);
    // Five from before, one for the replacement and one for the removal.
    EXPECT_EQ(changes, 7);
}

TEST(TrayMenusTest, AnEntryShowsTheTextOfItsKeyElseItsName)
{
    // The lookup knows a single key and answers nullopt for the rest, which is what makes ItemName
    // fall back to the entry's own name.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup([](QStringView key) -> std::optional<QString> {
        if (key == u"CommunityFix") {
            return QStringLiteral("Network routing");
        }
        return std::nullopt;
    });
    TrayMenuItem entry;
    entry.Name = QStringLiteral("Accelerator");
    EXPECT_EQ(TrayMenus::ItemName(entry), QStringLiteral("Accelerator"));
    entry.NameResourceKey = QStringLiteral("CommunityFix");
    EXPECT_EQ(TrayMenus::ItemName(entry), QStringLiteral("Network routing"));
    entry.NameResourceKey = QStringLiteral("NoSuchKey");
    EXPECT_EQ(TrayMenus::ItemName(entry), QStringLiteral("Accelerator"));
    // The lookup is shared by the whole process, so it is removed before other tests ask for
    // names.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup({});
}

TEST(TrayMenusTest, AChangeFromAWorkerThreadIsMadeOnTheUIThread)
{
    TrayMenus menus;
    QThread* changedOn = nullptr;
    // Connected without a receiver object, the lambda runs on whichever thread emits Changed, so
    // it records where the change was made.
    QObject::connect(&menus, &TrayMenus::Changed, [&changedOn] { changedOn = QThread::currentThread(); });
    std::thread worker([&menus] { menus.UpdateMenuItems(QStringLiteral("Plugin"), Entry("action")); });
    // After the join the worker's call has returned, yet this thread has processed no events
    // since, so the next line can check that the change is still waiting.
    worker.join();
    EXPECT_EQ(menus.Find(QStringLiteral("Plugin")), nullptr); // not before the UI thread ran it
    // qWaitFor processes events while it waits, which gives the pending change its chance to run.
    EXPECT_TRUE(QTest::qWaitFor([&menus] { return menus.Find(QStringLiteral("Plugin")) != nullptr; }));
    EXPECT_EQ(changedOn, QCoreApplication::instance()->thread());
}

} // namespace
} // namespace Veyra::Zentrix::Client
