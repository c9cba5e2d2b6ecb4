// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/MainWindowViewModel.h"
#include "shell/shell/StartupTasks.h"

#include "shell/pages/DebugPageViewModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Client {
namespace {

using Names = std::vector<std::string>;

// Builds a tab whose id is owner and key joined by a hyphen, so Tab("A", "One") has the id
// "A-One". Without a page the page type is derived from the key, here "OnePage"; tests pass one
// when two tabs with the same id must be told apart.
std::shared_ptr<MenuTabItemViewModel> Tab(const char* owner, const char* key, const char* page = nullptr)
{
    auto tab = std::make_shared<MenuTabItemViewModel>(QString::fromUtf8(owner), QString::fromUtf8(key));
    tab->SetPageType(page != nullptr ? QString::fromUtf8(page) : QString::fromUtf8(key) + QStringLiteral("Page"));
    return tab;
}

// Reduces a tab list to its ids in list order, so one comparison checks content and order
// together. The ids become std::string because gtest prints those readably when a check fails.
Names Ids(const MenuTabList& tabs)
{
    Names ids;
    for (const auto& tab : tabs) {
        ids.push_back(tab->Id().toStdString());
    }
    return ids;
}

// Builds a saved order. The set keeps the order of insertion, so the sequence of the arguments is
// the sequence of the tabs.
OrderedSet<QString> Order(std::initializer_list<const char*> ids)
{
    OrderedSet<QString> order;
    for (const char* id : ids) {
        order.Add(QString::fromUtf8(id));
    }
    return order;
}

// The id is built from owner and key and does not depend on the displayed name, which matters
// because saved orders and the start page refer to tabs by id.
TEST(MenuTabItemViewModelTest, IdsAreFixedAndNamesComeFromTheTextTable)
{
    // With a single argument the owner is the application's own name, which becomes the first half
    // of the id.
    MenuTabItemViewModel host(QStringLiteral("Welcome"));
    EXPECT_EQ(host.Id(), QStringLiteral("Zentra Dadodev-Welcome"));
    EXPECT_EQ(host.Name(), QStringLiteral("Welcome")); // a literal name until marked as a key
    host.IsResourceKey = true;
    EXPECT_FALSE(host.Name().isEmpty());
    // Once marked, the key is looked up in the text table, so the name must no longer be the key
    // itself.
    EXPECT_NE(host.Name(), QStringLiteral("Welcome"));

    MenuTabItemViewModel plugin(QStringLiteral("GameList"), QStringLiteral("NoSuchKeyInTheTable"));
    EXPECT_EQ(plugin.Id(), QStringLiteral("GameList-NoSuchKeyInTheTable"));
    plugin.IsResourceKey = true;
    // A marked key that the table lacks gives an empty name, not the key, and ExplicitHasValue is
    // false in that state.
    EXPECT_TRUE(plugin.Name().isEmpty());
    EXPECT_FALSE(plugin.ExplicitHasValue());
}

// Runs one collection of five tabs through several saved orders. Saved tabs come first in their
// saved sequence, and the others follow in the order of the collection.
TEST(MainWindowViewModelTest, TabsFollowTheSavedOrder)
{
    const MenuTabList tabs{Tab("Zentra Dadodev", "Welcome"), Tab("A", "One"), Tab("A", "Two"), Tab("B", "Three"),
                           Tab("C", "Five")};
    // `saved` is optional because having no saved order is a case of its own, passed on as a null
    // pointer.
    struct Case {
        const char* name;
        std::optional<OrderedSet<QString>> saved;
        Names expected;
    };
    // In the third row A-One and B-Three are saved, so they lead; Welcome, A-Two and C-Five keep
    // their relative order behind them. In the last row Gone-Tab matches no tab, so it adds no
    // entry and leaves the sequence of the others alone.
    const Case cases[] = {
        {"no saved order: default ranks",
         std::nullopt,
         {"Zentra Dadodev-Welcome", "A-One", "A-Two", "B-Three", "C-Five"}},
        {"saved order followed",
         Order({"B-Three", "A-Two", "Zentra Dadodev-Welcome", "A-One", "C-Five"}),
         {"B-Three", "A-Two", "Zentra Dadodev-Welcome", "A-One", "C-Five"}},
        {"the second and fourth saved: they lead, the rest follow in collection order",
         Order({"A-One", "B-Three"}),
         {"A-One", "B-Three", "Zentra Dadodev-Welcome", "A-Two", "C-Five"}},
        {"a tab new since the save comes after the saved ones",
         Order({"A-Two", "Zentra Dadodev-Welcome"}),
         {"A-Two", "Zentra Dadodev-Welcome", "A-One", "B-Three", "C-Five"}},
        {"an unknown saved id keeps its place",
         Order({"Gone-Tab", "C-Five", "B-Three", "A-One", "A-Two", "Zentra Dadodev-Welcome"}),
         {"C-Five", "B-Three", "A-One", "A-Two", "Zentra Dadodev-Welcome"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ids(MainWindowViewModel::OrderTabs(tabs, c.saved ? &*c.saved : nullptr)), c.expected);
    }
}

// Both tabs of owner A have the id "A-One", and a saved id may bring in only one of them. The
// first in the collection wins.
TEST(MainWindowViewModelTest, TwoTabsWithOneSavedIdShowOnce)
{
    const MenuTabList tabs{Tab("A", "One", "First"), Tab("A", "One", "Second"), Tab("B", "Two")};
    const OrderedSet<QString> saved = Order({"A-One", "B-Two"});
    const MenuTabList ordered = MainWindowViewModel::OrderTabs(tabs, &saved);
    // This has to stop the test on failure, because front() on an empty list is undefined. The ids
    // are the same for both candidates, so only the page type shows which one was kept.
    ASSERT_EQ(Ids(ordered), (Names{"A-One", "B-Two"}));
    EXPECT_EQ(ordered.front()->PageType(), QStringLiteral("First"));
}

// An exception from one plugin's tab function must not escape the constructor or cost the other
// plugins their tabs.
TEST(MainWindowViewModelTest, PluginTabsJoinAndAFailingPluginContributesNone)
{
    const OrderedSet<QString> saved = Order({"Good-Second"});
    std::vector<PluginMenuTabs> plugins{
        {QStringLiteral("Broken"), []() -> MenuTabList { throw std::runtime_error("no tabs today"); }},
        {QStringLiteral("Empty"), [] { return MenuTabList{}; }},
        {QStringLiteral("Good"),
         [] {
             return MenuTabList{Tab("Good", "First"), Tab("Good", "Second")};
         }},
    };
    MainWindowViewModel viewModel(StartupTasks::HostTabs(), StartupTasks::HostFooterTabs(), plugins, &saved);
    EXPECT_EQ(viewModel.Title(), QStringLiteral("Zentra Dadodev"));
    // The count is of the plugins handed in, so the one that throws and the one without tabs are
    // included.
    EXPECT_EQ(viewModel.PluginCount(), 3);
    // Host and plugin tabs are joined before sorting: the saved Good-Second moves ahead of the
    // host's Welcome tab, and Good-First follows as unsaved.
    EXPECT_EQ(Ids(viewModel.TabItems()), (Names{"Good-Second", "Zentra Dadodev-Welcome", "Good-First"}));
    // The footer: settings and about, then the debug console's tab in developer builds only.
    Names footer{"Zentra Dadodev-Settings", "Zentra Dadodev-About"};
    // Asked at run time, so the same test holds for both kinds of build.
    if (Pages::DebugPageViewModel::IsDeveloperBuild()) {
        footer.push_back("Zentra Dadodev-Debug");
    }
    EXPECT_EQ(Ids(viewModel.FooterTabItems()), footer);

    // Without plugins the host's tabs stand as given, whatever the saved order says.
    MainWindowViewModel hostOnly(StartupTasks::HostTabs(), StartupTasks::HostFooterTabs(), {}, &saved);
    EXPECT_EQ(hostOnly.PluginCount(), 0);
    EXPECT_EQ(Ids(hostOnly.TabItems()), (Names{"Zentra Dadodev-Welcome"}));
}

// The order is handed to the SaveTabItemsSortTo callback, which the test replaces to catch it
// instead of writing any settings.
TEST(MainWindowViewModelTest, DeactivationStoresTheTabOrder)
{
    std::vector<PluginMenuTabs> plugins{{QStringLiteral("P"), [] { return MenuTabList{Tab("P", "X")}; }}};
    MainWindowViewModel viewModel(StartupTasks::HostTabs(), {}, plugins, nullptr);
    // Being optional, it tells a callback that never ran from one that ran with an empty order.
    std::optional<Names> stored;
    viewModel.SaveTabItemsSortTo = [&stored](const OrderedSet<QString>& order) {
        Names ids;
        for (const QString& id : order) {
            ids.push_back(id.toStdString());
        }
        stored = ids;
    };
    // Activated first, so that the deactivation below ends a real activation.
    viewModel.Activation();
    EXPECT_TRUE(viewModel.Deactivation());
    ASSERT_TRUE(stored);
    // No order was saved, so the stored one is the default: the host's tab, then the plugin's.
    EXPECT_EQ(*stored, (Names{"Zentra Dadodev-Welcome", "P-X"}));
}

// A successful move hands the new order to the callback at once, without waiting for deactivation.
TEST(MainWindowViewModelTest, AMovedTabKeepsItsNewPlaceInTheStoredOrder)
{
    std::vector<PluginMenuTabs> plugins{{QStringLiteral("P"), [] {
                                             return MenuTabList{Tab("P", "X"), Tab("P", "Y")};
                                         }}};
    MainWindowViewModel viewModel(StartupTasks::HostTabs(), {}, plugins, nullptr);
    std::optional<Names> stored;
    viewModel.SaveTabItemsSortTo = [&stored](const OrderedSet<QString>& order) {
        Names ids;
        for (const QString& id : order) {
            ids.push_back(id.toStdString());
        }
        stored = ids;
    };
    // There are three tabs, so the valid positions are 0 to 2 and 3 is refused. A move onto the
    // same place is refused as well, and neither attempt may store anything.
    EXPECT_FALSE(viewModel.MoveTab(0, 3));
    EXPECT_FALSE(viewModel.MoveTab(1, 1));
    EXPECT_FALSE(stored);
    // The list is Welcome, P-X, P-Y. Taking position 2 to the front shifts the other two back by
    // one and gives P-Y, Welcome, P-X.
    EXPECT_TRUE(viewModel.MoveTab(2, 0));
    EXPECT_EQ(Ids(viewModel.TabItems()), (Names{"P-Y", "Zentra Dadodev-Welcome", "P-X"}));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (Names{"P-Y", "Zentra Dadodev-Welcome", "P-X"}));
}

// The saved value is a tab id, and the answer is that tab's page type. Whatever does not lead to a
// tab ends at the home page, so the window has a page to open.
TEST(StartupTasksTest, TheStartPageIsTheSavedTabsPageOrTheHomePage)
{
    std::vector<PluginMenuTabs> plugins{
        {QStringLiteral("GameList"), [] { return MenuTabList{Tab("GameList", "GameList", "GameListPage")}; }}};
    MainWindowViewModel viewModel(StartupTasks::HostTabs(), StartupTasks::HostFooterTabs(), plugins, nullptr);
    EXPECT_EQ(StartupTasks::StartPage(viewModel, QStringLiteral("GameList-GameList")), QStringLiteral("GameListPage"));
    // Ids are matched with regard to case, so the lower-case spelling counts as unknown.
    EXPECT_EQ(StartupTasks::StartPage(viewModel, QStringLiteral("gamelist-gamelist")), QStringLiteral("HomePage"));
    EXPECT_EQ(StartupTasks::StartPage(viewModel, QStringLiteral("Unknown-Tab")), QStringLiteral("HomePage"));
    // An empty id and an absent one are treated alike.
    EXPECT_EQ(StartupTasks::StartPage(viewModel, QString()), QStringLiteral("HomePage"));
    EXPECT_EQ(StartupTasks::StartPage(viewModel, std::nullopt), QStringLiteral("HomePage"));
}

} // namespace
} // namespace Veyra::Zentrix::Client
