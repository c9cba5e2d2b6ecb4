// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of the view models as QML sees it: the title, the theme variant, the
// splash state, the navigation pane's tabs and the page frame. It is the frame the navigation
// service drives (a history of page names); QML shows the current page and calls back on
// clicks.
//
// Threads: UI thread.
#pragma once

#include "shell/shell/MainWindowViewModel.h"
#include "shell/shell/NavigationService.h"
#include "shell/shell/Snackbars.h"
#include "shell/shell/TaskDialog.h"
#include "shell/shell/ValueConverters.h"
#include "shell/shell/ViewModelActivation.h"

#include "common/core/common/PropertyValue.h"
#include "plugin-api/IPlugin.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

// The look of the views: 0 light, 1 dark, 2 high contrast (light's sizes, own colours).
enum class ThemeVariant { Light = 0, Dark = 1, HighContrast = 2 };

class ShellController : public QObject, public INavigationFrame
{
    Q_OBJECT
    Q_PROPERTY(QString title READ Title NOTIFY TabsChanged)
    Q_PROPERTY(int themeVariant READ ThemeVariantValue NOTIFY ThemeVariantChanged)
    // The user's accent colour; invalid while the theme's own accent applies.
    Q_PROPERTY(QColor customAccent READ CustomAccent NOTIFY CustomAccentChanged)
    // The person's font family (UISettings.FontName); empty: the theme's own.
    Q_PROPERTY(QString fontFamily READ FontFamily NOTIFY FontFamilyChanged)
    // The main window's background layer: {image (a file address; empty: none), imageOpacity,
    // stretch (0 none, 1 fill, 2 uniform, 3 uniform to fill)}.
    Q_PROPERTY(QVariantMap background READ Background NOTIFY BackgroundChanged)
    Q_PROPERTY(bool startupDone READ StartupDone NOTIFY StartupDoneChanged)
    Q_PROPERTY(QVariantList tabs READ Tabs NOTIFY TabsChanged)
    Q_PROPERTY(QVariantList footerTabs READ FooterTabs NOTIFY TabsChanged)
    Q_PROPERTY(QString currentPage READ CurrentPage NOTIFY CurrentPageChanged)
    Q_PROPERTY(QString currentTitle READ CurrentTitle NOTIFY CurrentPageChanged)
    Q_PROPERTY(bool canGoBack READ CanGoBack NOTIFY CurrentPageChanged)
    // The page whose tab shows as selected: the current page, except while the placeholder
    // shows, which keeps the tab of the page before it.
    Q_PROPERTY(QString selectedPage READ SelectedPage NOTIFY CurrentPageChanged)
    // The view of the current page when a plugin provides it (empty: the placeholder page shows),
    // and its view model.
    Q_PROPERTY(QUrl currentView READ CurrentView NOTIFY CurrentPageChanged)
    Q_PROPERTY(QObject* currentViewModel READ CurrentViewModel NOTIFY CurrentPageChanged)
    // The transition kind of the last page change (NavigationTransitionEffect's value).
    Q_PROPERTY(int transition READ Transition NOTIFY CurrentPageChanged)
    // The shared value conversions of the views.
    Q_PROPERTY(QObject* converters READ Converters CONSTANT)
    // The window's snackbars (the program's toasts).
    Q_PROPERTY(QObject* snackbars READ Snackbars CONSTANT)
    // The task dialog shown over the window (the newest of those open); null when none.
    Q_PROPERTY(QObject* taskDialog READ TopTaskDialog NOTIFY TaskDialogChanged)
    // The title bar's account menu and notices badge (an AccountMenuViewModel); null: none.
    Q_PROPERTY(QObject* account READ Account NOTIFY AccountChanged)

public:
    explicit ShellController(NavigationService& navigation, QObject* parent = nullptr);
    ~ShellController() override;

    void SetMainWindowViewModel(std::shared_ptr<MainWindowViewModel> viewModel);
    const std::shared_ptr<MainWindowViewModel>& MainWindowViewModelOf() const noexcept { return viewModel_; }

    QString Title() const;
    int ThemeVariantValue() const noexcept { return static_cast<int>(variant_); }
    void SetThemeVariant(ThemeVariant variant);
    QColor CustomAccent() const { return customAccent_.value_or(QColor()); }
    void SetCustomAccent(std::optional<QColor> accent);
    const QString& FontFamily() const noexcept { return fontFamily_; }
    void SetFontFamily(const QString& family);
    const QVariantMap& Background() const noexcept { return background_; }
    void SetBackground(const QVariantMap& background);
    bool StartupDone() const noexcept { return startupDone_; }
    void SetStartupDone();

    // One map per tab: id, name, icon, page.
    QVariantList Tabs() const;
    // Moves a menu tab (indexes of Tabs) and stores the order.
    void MoveTab(int from, int to);
    QVariantList FooterTabs() const;
    // The display name of the page's tab; the page name when no tab shows it, nothing for the
    // placeholder.
    QString CurrentTitle() const;

    // The plugins' pages, by page type; a later page of the same type replaces the earlier.
    void AddPages(const std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginPage>& pages);
    // The page types added, in text order.
    QStringList PageTypes() const;
    // Whether the page was added with a view model.
    bool PageHasViewModel(const QString& page) const;
    QUrl CurrentView() const;
    // The view and the view model of an added page (an empty address and null when unknown).
    Q_INVOKABLE QUrl viewOf(const QString& page) const;
    Q_INVOKABLE QObject* viewModelOf(const QString& page) const;
    // Asks the page's plugin for its view model (null for a page without one).
    QObject* CurrentViewModel() const;
    // The tab of the navigation pane or its footer that shows the page (null: none).
    MenuTabItemViewModel* TabOf(const QString& page) const;

    // INavigationFrame
    QString CurrentPage() const override;
    QString SelectedPage() const { return history_.isEmpty() ? QString() : history_.back(); }
    void Show(const QString& page, NavigationTransitionEffect effect, bool keepInHistory) override;
    bool CanGoBack() const override { return history_.size() > 1; }
    int Transition() const noexcept { return transition_; }
    void GoBack() override;

    // From the navigation pane: a tab's page at once; a tab without a page shows the
    // placeholder rising in (the entrance).
    Q_INVOKABLE void navigate(const QString& page);
    // From a page: shows another page with a transition kind (NavigationTransitionEffect's value).
    Q_INVOKABLE void navigateTo(const QString& page, int transition);
    Q_INVOKABLE void goBack() { navigation_.GoBack(); }
    // From the page frame: a page's view could not be loaded. The failure is logged, nothing else.
    Q_INVOKABLE void reportNavigationFailure(const QUrl& view);
    // Whether a close request on the main window only hides it (the tray brings it back).
    Q_INVOKABLE bool closeHides() const { return HidesOnClose && HidesOnClose(); }
    // The two commands of every view: open a link, copy a text (toasts tell the outcome).
    Q_INVOKABLE void openLink(const QVariant& argument);
    Q_INVOKABLE void copyText(const QVariant& argument);
    std::function<bool()> HidesOnClose;
    // The frame stopped showing a page (its view is replaced in the same pass).
    std::function<void(const QString& page)> PageLeft;

    // Hosts a task dialog until it finishes; the newest one shows. With `hostOwns` the host
    // deletes it once finished, else its owner keeps it (and must outlive its showing).
    void PushTaskDialog(TaskDialog* dialog, bool hostOwns = true);
    TaskDialog* TopTaskDialog() const;

    SnackbarHost* Snackbars() { return &snackbars_; }
    QObject* Account() const { return account_; }
    // The menu outlives its showing (null removes it).
    void SetAccount(QObject* account)
    {
        if (Veyra::Common::SetProperty(account_, account)) {
            emit AccountChanged();
        }
    }
    ValueConverters* Converters() { return &converters_; }
    // Toasts shown as this window's snackbars. Any thread.
    DesktopToastServiceImpl& Toasts() { return toasts_; }

signals:
    void ThemeVariantChanged();
    void CustomAccentChanged();
    void FontFamilyChanged();
    void BackgroundChanged();
    void StartupDoneChanged();
    void TabsChanged();
    void CurrentPageChanged();
    void TaskDialogChanged();
    void AccountChanged();

private:
    NavigationService& navigation_;
    std::shared_ptr<MainWindowViewModel> viewModel_;
    ThemeVariant variant_ = ThemeVariant::Light;
    std::optional<QColor> customAccent_;
    QString fontFamily_;
    QVariantMap background_;
    int transition_ = 0;
    bool startupDone_ = false;
    QStringList history_;
    QString placeholder_; // the page shown without a history entry; empty when none
    QString shownPage_; // the page of the last change
    std::map<QString, Veyra::Zentrix::Plugins::Abstractions::PluginPage> pages_;
    // The shown page's view model is active while the page is shown (when it has activation).
    ViewModelActivation pageActivation_;
    std::vector<QPointer<TaskDialog>> dialogs_;
    QPointer<QObject> account_;
    SnackbarHost snackbars_;
    ValueConverters converters_;
    DesktopToastServiceImpl toasts_;
};

} // namespace Veyra::Zentrix::Client
