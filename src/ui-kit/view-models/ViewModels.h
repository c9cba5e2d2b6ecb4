// SPDX-License-Identifier: GPL-3.0-or-later
// The view-model bases of the desktop UI and of every plugin's pages, and the menu tab that a
// plugin contributes to the main window. View models are plain C++ objects that views bind to
// through QObject adapters; they hold every decision a test needs, views hold none.
//
// Threads: created and changed on the UI thread unless a member says otherwise.
#pragma once

#include <QString>

#include <functional>

namespace Veyra::Zentrix::Client {

// Base of every view model: the activation pair that a view calls when it appears and goes.
class ViewModelBase
{
public:
    virtual ~ViewModelBase() = default;

    // The view appeared; false when it was active already.
    virtual bool Activation();
    // The view went away; false when it was not active.
    virtual bool Deactivation();
    bool IsActive() const noexcept { return active_; }

    bool IsInitialized() const noexcept { return initialized_; }

protected:
    void SetInitialized() noexcept { initialized_ = true; }

private:
    bool active_ = false;
    bool initialized_ = false;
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

// An entry of a menu: a display name, an icon and the page it shows.
class MenuItemViewModel
{
public:
    virtual ~MenuItemViewModel() = default;

    virtual QString Name() const { return name_; }
    void SetName(QString name) { name_ = std::move(name); }

    // The name of the page shown for the item (empty: none).
    virtual QString PageType() const { return pageType_; }
    virtual void SetPageType(QString page) { pageType_ = std::move(page); }

    // Icon resource of the item (a key of the theme's icon table).
    const QString& IconKey() const noexcept { return iconKey_; }
    void SetIconKey(QString key) { iconKey_ = std::move(key); }

    bool IsShowTab = true;
    bool SelectsOnInvoked = true;
    bool IsTaskBarSubMenu = true;

private:
    QString name_;
    QString pageType_;
    QString iconKey_;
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
