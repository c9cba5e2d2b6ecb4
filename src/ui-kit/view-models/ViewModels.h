// SPDX-License-Identifier: GPL-3.0-or-later
// The view-model bases of the desktop UI and of every plugin's pages (activation, disposal with
// preserved state, the navigation item), and the menu tab that a plugin contributes to the main
// window. View models are plain C++ objects that views bind to
// through QObject adapters; they hold every decision a test needs, views hold none.
//
// Threads: created and changed on the UI thread unless a member says otherwise.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Veyra::Common {
class CompactReader;
class CompactWriter;
} // namespace Veyra::Common

namespace Veyra::Zentrix::Client {

// Base of every view model: the activation pair that a view calls when it appears and goes, and
// the disposal that hands a single-instance view model's state to the view-model manager.
class ViewModelBase
{
public:
    virtual ~ViewModelBase() = default;

    // Kept by the view-model manager, one per type, its state preserved when it is disposed.
    virtual bool IsSingleInstance() const { return false; }

    // The view appeared; false when it was active already.
    virtual bool Activation();
    // The view went away; false when it was not active.
    virtual bool Deactivation();
    bool IsActive() const noexcept { return active_; }
    // True until the first activation.
    bool IsFirstActivation() const noexcept { return firstActivation_; }
    // True between a deactivation and the next activation.
    bool IsDeactivation() const noexcept { return deactivated_; }

    bool IsInitialized() const noexcept { return initialized_; }

    // Runs once: a single-instance view model hands its state to the view-model manager (a
    // failure there is logged and disposal goes on). Disposed never goes back to false.
    void Dispose() { DisposeCore(true); }
    bool Disposed() const noexcept { return disposed_; }

    // The state that outlives a disposed single-instance view model, in the compact binary form:
    // what a view model writes, the next one of its type reads back (it is built by its usual
    // constructor first, so commands and services need not be carried).
    virtual void WritePreservedState(Veyra::Common::CompactWriter& writer) const;
    virtual void ReadPreservedState(Veyra::Common::CompactReader& reader);

protected:
    void SetInitialized() noexcept { initialized_ = true; }
    // The disposal steps; a subclass that releases more calls this one last.
    virtual void DisposeCore(bool disposing);

private:
    bool active_ = false;
    bool initialized_ = false;
    bool firstActivation_ = true;
    bool deactivated_ = false;
    bool disposed_ = false;
};

// A navigation item (a tab, a page): its name and icon, a badge count and its selection and
// visibility in the navigation. Each activation records the analytics event "PageActivation"
// with the item's name as "PageName".
class ItemViewModel : public ViewModelBase
{
public:
    virtual QString Name() const { return name_; }
    void SetName(QString name) { name_ = std::move(name); }

    // Icon resource of the item (a key of the theme's icon table).
    virtual QString IconKey() const { return iconKey_; }
    void SetIconKey(QString key) { iconKey_ = std::move(key); }

    std::int32_t Badge = 0;
    bool IsSelected = false;
    bool IsShowTab = true;
    bool IsExpanded = false;
    bool SelectsOnInvoked = true;

    bool Activation() override;

    // Where the "PageActivation" events go (the program's analytics); none: nowhere. UI thread.
    using EventSink = std::function<void(const QString& name, const std::map<QString, QString>& properties)>;
    static void SetEventSink(EventSink sink);

    // IsSelected, IsShowTab, Badge, IsExpanded, SelectsOnInvoked, IsTaskBarSubMenu (as read) and
    // PageType, in that order; a page's own members follow.
    void WritePreservedState(Veyra::Common::CompactWriter& writer) const override;
    void ReadPreservedState(Veyra::Common::CompactReader& reader) override;

protected:
    // The members a navigation item's page type and sub-menu add (MenuItemViewModel).
    virtual bool TaskBarSubMenu() const { return false; }
    virtual void SetTaskBarSubMenu(bool value) { static_cast<void>(value); }
    virtual QString PreservedPageType() const { return {}; }
    virtual void SetPreservedPageType(QString page) { static_cast<void>(page); }

private:
    QString name_;
    QString iconKey_;
};

// A view model with a title: windows and pages.
class WindowViewModel : public ViewModelBase
{
public:
    const QString& Title() const noexcept { return title_; }
    void SetTitle(QString title) { title_ = std::move(title); }

    // Closes the view model's window or dialog (true: confirmed); set by whoever shows it, empty
    // while nothing does.
    std::function<void(bool)> Close;
    // Asked before the window or dialog closes; setting `cancel` keeps it open.
    virtual void OnClosing(bool& cancel) { static_cast<void>(cancel); }

private:
    QString title_;
};

// An entry of a menu: a display name, an icon, the page it shows and its sub-menu.
class MenuItemViewModel : public ItemViewModel
{
public:
    // The name of the page shown for the item (empty: none).
    virtual QString PageType() const { return pageType_; }
    virtual void SetPageType(QString page) { pageType_ = std::move(page); }

    // The entries of the item's sub-menu.
    std::vector<std::shared_ptr<MenuItemViewModel>> MenuItems;

    // True only while the stored flag is set and the sub-menu has entries.
    bool IsTaskBarSubMenu() const noexcept { return taskBarSubMenu_ && !MenuItems.empty(); }
    void SetIsTaskBarSubMenu(bool value) noexcept { taskBarSubMenu_ = value; }

protected:
    bool TaskBarSubMenu() const override { return IsTaskBarSubMenu(); }
    void SetTaskBarSubMenu(bool value) override { taskBarSubMenu_ = value; }
    QString PreservedPageType() const override { return PageType(); }
    void SetPreservedPageType(QString page) override { SetPageType(std::move(page)); }

private:
    QString pageType_;
    bool taskBarSubMenu_ = true;
};

// The base of a plugin's tab page view model: a navigation item named by the text of its tab's
// key, so that showing the page records its activation under the name its tab shows.
class TabItemViewModel : public MenuItemViewModel
{
public:
    explicit TabItemViewModel(QString nameKey) : nameKey_(std::move(nameKey)) {}

    // The key's text in the current UI culture, or the key itself when the table lacks it.
    QString Name() const override;

private:
    QString nameKey_;
};

// A tab of the main window's navigation pane. Its Id is fixed at construction and independent
// of the UI language: saved tab orders and the start page refer to tabs by it.
class MenuTabItemViewModel : public MenuItemViewModel
{
public:
    // The product's name, the prefix of the host's own tab ids.
    static QString HostIdPrefix();

    // A host tab: Id "<product>-<keyOrName>".
    explicit MenuTabItemViewModel(QString resourceKeyOrName);
    // A plugin's tab: Id "<uniqueEnglishName>-<keyOrName>".
    MenuTabItemViewModel(const QString& pluginUniqueEnglishName, QString resourceKeyOrName);

    const QString& Id() const noexcept { return id_; }
    const QString& ResourceKeyOrName() const noexcept { return resourceKeyOrName_; }

    // When true, ResourceKeyOrName is a key of the host's text table.
    bool IsResourceKey = false;

    // The text of the key in the current UI culture (empty when the table lacks it), or the
    // literal name. Read on every call so that it follows a language change.
    QString Name() const override;
    // Name() is not empty.
    bool ExplicitHasValue() const { return !Name().isEmpty(); }

private:
    QString id_;
    QString resourceKeyOrName_;
};

} // namespace Veyra::Zentrix::Client
