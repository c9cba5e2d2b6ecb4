// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/MainWindowViewModel.h"

#include "common/core/common/Log.h"

#include <map>
#include <utility>

namespace Veyra::Zentrix::Client {

namespace {
// Builds the navigation pane's tab list, keeps it ordered and gives the order out as ids. The
// constructor gathers the host's and the plugins' tabs and passes them to OrderTabs, which sorts
// them through a map keyed by this struct: rank first, then Id as text. MoveTab and Deactivation
// both end in SaveTabItemsSort, which hands the current ids to the callback.
struct TabSortKey {
    int Rank;
    QString Id;
    bool operator<(const TabSortKey& other) const
    {
        if (Rank != other.Rank) {
            return Rank < other.Rank;
        }
        return QString::localeAwareCompare(Id, other.Id) < 0;
    }
};
} // namespace

MainWindowViewModel::MainWindowViewModel(MenuTabList hostTabs, MenuTabList footerTabs,
                                         const std::vector<PluginMenuTabs>& plugins,
                                         const OrderedSet<QString>* savedOrder)
    : footerTabItems_(std::move(footerTabs))
{
    SetTitle(QStringLiteral("Zentra Dadodev"));
    // Without plugins the host tabs are taken as given: nothing is sorted and savedOrder is not
    // read.
    if (plugins.empty()) {
        tabItems_ = std::move(hostTabs);
        return;
    }
    pluginCount_ = static_cast<int>(plugins.size());
    MenuTabList all;
    for (auto& tab : hostTabs) {
        if (tab) {
            all.push_back(std::move(tab));
        }
    }
    for (const PluginMenuTabs& plugin : plugins) {
        // The try sits inside the loop, so a plugin that throws loses its own tabs while the
        // others are still gathered.
        try {
            if (!plugin.Tabs) {
                continue;
            }
            for (auto& tab : plugin.Tabs()) {
                if (tab) {
                    all.push_back(std::move(tab));
                }
            }
        } catch (...) {
            Veyra::Common::Log::Error(QStringLiteral("MainWindowViewModel"), std::current_exception(),
                                      QStringLiteral("(") + plugin.UniqueEnglishName +
                                          QStringLiteral(") Plugin.GetMenuTabItems fail."));
        }
    }
    tabItems_ = OrderTabs(all, savedOrder);
}

MenuTabList MainWindowViewModel::OrderTabs(const MenuTabList& tabs, const OrderedSet<QString>* savedOrder)
{
    std::map<QString, int> savedPlace;
    if (savedOrder != nullptr) {
        int place = 0;
        for (const QString& id : *savedOrder) {
            savedPlace.emplace(id, ++place); // an unknown id still takes its place
        }
    }
    std::map<TabSortKey, std::shared_ptr<MenuTabItemViewModel>> sorted;
    int rank = 255;
    for (const auto& tab : tabs) {
        if (!tab) {
            continue;
        }
        const auto saved = savedPlace.find(tab->Id());
        // The default rank advances for saved tabs as well. With tabs H, S, P and the saved order
        // P, H: P gets 1, H gets 2 and S, second in the list, gets 256, so the result is P, H, S.
        const int key = saved != savedPlace.end() ? saved->second : rank;
        ++rank;
        // Two tabs with one saved Id share its place, so the second is dropped; if that Id is not
        // saved they get different default ranks and both stay.
        sorted.emplace(TabSortKey{key, tab->Id()}, tab); // a duplicate (rank, Id) is not added
    }
    MenuTabList ordered;
    ordered.reserve(sorted.size());
    for (auto& entry : sorted) {
        ordered.push_back(std::move(entry.second));
    }
    return ordered;
}

OrderedSet<QString> MainWindowViewModel::TabItemsSort() const
{
    OrderedSet<QString> order;
    for (const auto& tab : tabItems_) {
        order.Add(tab->Id());
    }
    return order;
}

void MainWindowViewModel::SaveTabItemsSort()
{
    // With no callback set, the order is not stored.
    if (SaveTabItemsSortTo) {
        SaveTabItemsSortTo(TabItemsSort());
    }
}

bool MainWindowViewModel::Deactivation()
{
    SaveTabItemsSort();
    return WindowViewModel::Deactivation();
}

bool MainWindowViewModel::MoveTab(int from, int to)
{
    const auto count = static_cast<int>(tabItems_.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) {
        return false;
    }
    auto tab = tabItems_[static_cast<std::size_t>(from)];
    tabItems_.erase(tabItems_.begin() + from);
    // `to` is the index the tab has afterwards, in both directions: moving 0 to 2 in A, B, C
    // leaves B, C after the erase and gives B, C, A. As `to` is below the old count, it is at most
    // the end of the shortened list.
    tabItems_.insert(tabItems_.begin() + to, std::move(tab));
    SaveTabItemsSort();
    return true;
}

std::shared_ptr<MenuTabItemViewModel> MainWindowViewModel::FindTab(const QString& id) const
{
    for (const auto& tab : tabItems_) {
        if (tab->Id() == id) {
            return tab;
        }
    }
    return nullptr;
}

} // namespace Veyra::Zentrix::Client
