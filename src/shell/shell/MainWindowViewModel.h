// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's view model: the navigation pane's tabs (the host's, then the plugins', in
// the order the user last left them) and the footer tabs.
//
// Threads: UI thread.
#pragma once

#include "ui-kit/view-models/ViewModels.h"

#include "common/core/settings/SettingsCollections.h"

#include <functional>
#include <memory>
#include <vector>

namespace Veyra::Zentrix::Client {

using MenuTabList = std::vector<std::shared_ptr<MenuTabItemViewModel>>;

// The tabs one plugin contributes; Tabs may throw (the plugin then contributes none).
struct PluginMenuTabs {
    QString UniqueEnglishName;
    std::function<MenuTabList()> Tabs;
};

class MainWindowViewModel : public WindowViewModel
{
public:
    // `savedOrder`: the tab ids as the user last left them (none: the default order).
    MainWindowViewModel(MenuTabList hostTabs, MenuTabList footerTabs, const std::vector<PluginMenuTabs>& plugins,
                        const OrderedSet<QString>* savedOrder);

    const MenuTabList& TabItems() const noexcept { return tabItems_; }
    const MenuTabList& FooterTabItems() const noexcept { return footerTabItems_; }
    int PluginCount() const noexcept { return pluginCount_; }

    // The tab order: every tab ranks by its 1-based place in `savedOrder` when its Id is there,
    // else by its default rank (255 for the first host tab, counting on through the plugins'
    // tabs); ties go by Id in the culture's text order, and a tab equal in rank and Id to one
    // before it is dropped.
    static MenuTabList OrderTabs(const MenuTabList& tabs, const OrderedSet<QString>* savedOrder);

    // The current order of TabItems as ids, to be stored as the saved order.
    OrderedSet<QString> TabItemsSort() const;

    // Where the order is stored (the UI settings by default; tests give their own).
    std::function<void(const OrderedSet<QString>&)> SaveTabItemsSortTo;
    void SaveTabItemsSort();
    // Saves the tab order whenever the main window's view goes away.
    bool Deactivation() override;

    // The plugins' start-up callbacks have completed (the start-up tasks tell).
    void MarkInitialized() noexcept { SetInitialized(); }

    // Moves a tab to another place and stores the new order; false (nothing moved) for an index
    // out of range or equal ones.
    bool MoveTab(int from, int to);

    // The first tab whose Id equals `id` (ordinal); null when none.
    std::shared_ptr<MenuTabItemViewModel> FindTab(const QString& id) const;

private:
    MenuTabList tabItems_;
    MenuTabList footerTabItems_;
    int pluginCount_ = 0;
};

} // namespace Veyra::Zentrix::Client
