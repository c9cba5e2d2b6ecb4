// SPDX-License-Identifier: GPL-3.0-or-later
// A page's view model is active while the page is shown, survives a take-away-and-put-back in
// one pass, and ends with the window; the typed page base keeps data context and view model in
// step. The shell's frame does this for every page it shows, a plugin's tab page included.
#include "shell/shell/ViewModelActivation.h"

#include "shell/shell/MainWindowViewModel.h"
#include "shell/shell/NavigationService.h"
#include "shell/shell/ShellController.h"

#include <QCoreApplication>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

struct CountingViewModel : QObject, ViewModelBase {
    int activations = 0;
    int deactivations = 0;
    bool Activation() override
    {
        ++activations;
        return ViewModelBase::Activation();
    }
    bool Deactivation() override
    {
        ++deactivations;
        return ViewModelBase::Deactivation();
    }
};
struct OtherViewModel : QObject, ViewModelBase {
};

TEST(ViewModelActivationTest, APageMovedWithinOnePassKeepsItsViewModelActive)
{
    CountingViewModel model;
    ViewModelActivation page;
    page.SetViewModel(&model);
    EXPECT_FALSE(model.IsActive());
    page.Attached();
    EXPECT_EQ(model.activations, 1);
    page.Detached();
    page.Attached(); // put back before the loop ran
    QCoreApplication::processEvents();
    EXPECT_EQ(model.activations, 1);
    EXPECT_EQ(model.deactivations, 0);
    EXPECT_EQ(ViewModelActivation::CountOf(&model), 1);

    page.Detached();
    EXPECT_TRUE(model.IsActive()); // until the loop has run
    QCoreApplication::processEvents();
    EXPECT_EQ(model.deactivations, 1);
    EXPECT_EQ(ViewModelActivation::CountOf(&model), 0);

    // A window that closes ends its own activation and a page's pending one at once, once.
    ViewModelActivation window;
    window.SetViewModel(&model);
    window.Attached();
    page.Attached();
    page.Detached();
    window.WindowClosed();
    EXPECT_TRUE(model.IsActive());
    EXPECT_EQ(ViewModelActivation::CountOf(&model), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ViewModelActivation::CountOf(&model), 0);
    EXPECT_EQ(model.deactivations, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.deactivations, 2);
}

TEST(ViewModelActivationTest, AChangedViewModelEndsTheOldActivationAndStartsTheNew)
{
    CountingViewModel first;
    CountingViewModel second;
    ViewModelActivation page;
    page.Attached();
    page.SetViewModel(&first);
    page.SetViewModel(&second);
    EXPECT_EQ(first.deactivations, 1);
    EXPECT_TRUE(second.IsActive());
    page.WindowClosed();
    EXPECT_FALSE(second.IsActive());
}

TEST(TypedPageBaseTest, DataContextAndViewModelStayInStep)
{
    CountingViewModel shown;
    OtherViewModel parentContext;
    TypedPageBase<CountingViewModel> page;

    page.SetInheritedDataContext(&parentContext);
    EXPECT_EQ(page.ViewModel(), nullptr);
    EXPECT_EQ(page.DataContext(), &parentContext);

    page.SetViewModel(&shown);
    EXPECT_EQ(page.DataContext(), &shown);
    EXPECT_TRUE(page.HasLocalDataContext());

    // Another type set locally: the view model goes, and with it the local context.
    OtherViewModel stranger;
    page.SetDataContext(&stranger);
    EXPECT_EQ(page.ViewModel(), nullptr);
    EXPECT_FALSE(page.HasLocalDataContext());
    EXPECT_EQ(page.DataContext(), &parentContext);

    // The untyped setter refuses another type and changes nothing.
    page.SetViewModel(&shown);
    EXPECT_THROW(page.SetViewModelObject(&stranger), Veyra::Common::InvalidCastException);
    EXPECT_EQ(page.ViewModel(), &shown);
    page.SetViewModelObject(nullptr);
    EXPECT_EQ(page.ViewModel(), nullptr);
    EXPECT_EQ(page.DataContext(), &parentContext);

    // Shown: the page's view model is active.
    page.SetViewModel(&shown);
    page.Activation().Attached();
    EXPECT_TRUE(shown.IsActive());
    page.Activation().WindowClosed();
    EXPECT_FALSE(shown.IsActive());
}

// A plugin's tab page view model, as the plugins build theirs.
struct PluginTabPage : QObject, TabItemViewModel {
    PluginTabPage() : TabItemViewModel(QStringLiteral("No such text key")) {}
    int deactivations = 0;
    bool Deactivation() override
    {
        ++deactivations;
        return TabItemViewModel::Deactivation();
    }
};

TEST(ViewModelActivationTest, TheFrameActivatesEachShownPageAndRecordsItsTabActivation)
{
    std::vector<std::pair<QString, QString>> events;
    ItemViewModel::SetEventSink([&events](const QString& name, const std::map<QString, QString>& properties) {
        const auto page = properties.find(QStringLiteral("PageName"));
        events.emplace_back(name, page == properties.end() ? QStringLiteral("(none)") : page->second);
    });
    PluginTabPage ownModel;
    QObject plainModel; // a view model that is no navigation item
    NavigationService navigation;
    ShellController shell(navigation);
    using Veyra::Zentrix::Plugins::Abstractions::PluginPage;
    const auto page = [](const char* type, std::function<QObject*()> viewModel) {
        PluginPage added;
        added.PageType = QString::fromUtf8(type);
        added.ViewModel = std::move(viewModel);
        return added;
    };
    shell.AddPages({page("OwnPage", [&ownModel] { return &ownModel; }), page("FramePage", nullptr),
                    page("PlainPage", [&plainModel] { return &plainModel; })});
    std::vector<PluginMenuTabs> plugins{{QStringLiteral("Plugin"), [] {
                                             MenuTabList tabs;
                                             for (const char* type : {"OwnPage", "FramePage"}) {
                                                 auto tab = std::make_shared<MenuTabItemViewModel>(
                                                     QStringLiteral("Plugin"), QString::fromUtf8(type) + u" tab");
                                                 tab->SetPageType(QString::fromUtf8(type));
                                                 tabs.push_back(tab);
                                             }
                                             return tabs;
                                         }}};
    auto main = std::make_shared<MainWindowViewModel>(MenuTabList{}, MenuTabList{}, plugins, nullptr);
    shell.SetMainWindowViewModel(main);
    const auto tabOf = [&main](const QString& type) -> MenuTabItemViewModel* {
        for (const auto& tab : main->TabItems()) {
            if (tab->PageType() == type) {
                return tab.get();
            }
        }
        return nullptr;
    };
    ASSERT_NE(tabOf(QStringLiteral("FramePage")), nullptr);

    // A page with a navigation item of its own: that view model, named by its key's text (the
    // key itself when the table has none).
    navigation.Navigate(QStringLiteral("OwnPage"));
    EXPECT_TRUE(ownModel.IsActive());
    EXPECT_FALSE(tabOf(QStringLiteral("OwnPage"))->IsActive());
    // A page without one: the tab that shows it.
    navigation.Navigate(QStringLiteral("FramePage"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ownModel.IsActive());
    EXPECT_EQ(ownModel.deactivations, 1);
    EXPECT_TRUE(tabOf(QStringLiteral("FramePage"))->IsActive());
    // Neither an item nor a tab: nothing is recorded, and the tab left deactivates.
    navigation.Navigate(QStringLiteral("PlainPage"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(tabOf(QStringLiteral("FramePage"))->IsActive());
    // Each showing is one activation.
    navigation.Navigate(QStringLiteral("OwnPage"));
    QCoreApplication::processEvents();
    ItemViewModel::SetEventSink(nullptr);

    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("PageActivation"), QStringLiteral("No such text key")},
        {QStringLiteral("PageActivation"), QStringLiteral("FramePage tab")},
        {QStringLiteral("PageActivation"), QStringLiteral("No such text key")}};
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(ownModel.IsFirstActivation());
}

} // namespace
} // namespace Veyra::Zentrix::Client
