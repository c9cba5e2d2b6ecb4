// SPDX-License-Identifier: GPL-3.0-or-later
// What the settings page needs beyond binding settings properties: the storage folders with
// their sizes and folder buttons, the Steam program picker, and the plugin list with deletion.
//
// Folder sizes are measured off the UI thread, symbolic links skipped, and shared for 30 s per
// folder (FolderSizes.h). A second click on the same folder button within 7.5 s does nothing.
// A plugin is deleted only when it is switched off and its folder lies inside the plugin root:
// a plugin record whose assembly path points elsewhere (the program folder, a home folder) is
// refused, so the deletion can never remove anything but a plugin's own folder.
//
// Thread: the UI thread. Outside effects come in through Options.
#pragma once

#include "shell/pages/FolderSizes.h"

#include "common/core/toast/IToast.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client::Pages {

// The image source a stored window background path shows: a resource the program carries
// ("qrc:/…" or ":/…"), or a file ("file:" address or path) that opens without waiting as a
// regular file and holds a picture. A named pipe, a device, a folder or a file that is no picture
// gives no source and `Unreadable`, so that no image view ever opens it.
struct BackgroundImageSource {
    QString Url;
    bool Unreadable = false;
};
BackgroundImageSource ResolveBackgroundImage(const QString& stored);

class SettingsPageViewModel : public QObject, public MenuItemViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QString appSize READ AppSize NOTIFY StorageSizesChanged)
    Q_PROPERTY(QString appDataSize READ AppDataSize NOTIFY StorageSizesChanged)
    Q_PROPERTY(QString cacheSize READ CacheSize NOTIFY StorageSizesChanged)
    Q_PROPERTY(QString logSize READ LogSize NOTIFY StorageSizesChanged)
    Q_PROPERTY(QVariantList plugins READ Plugins NOTIFY PluginsChanged)
    Q_PROPERTY(QString steamProgramPath READ SteamProgramPath NOTIFY SteamProgramPathChanged)
    Q_PROPERTY(QString steamParameter READ SteamParameter NOTIFY SteamProgramPathChanged)
    Q_PROPERTY(QStringList themes READ Themes CONSTANT)
    Q_PROPERTY(QStringList accentPalette READ AccentPalette CONSTANT)
    Q_PROPERTY(QVariantList materials READ Materials CONSTANT)
    // The chosen theme as an index of `themes` (follow the system, light, dark, high contrast).
    Q_PROPERTY(int themeIndex READ ThemeIndex WRITE SetThemeIndex NOTIFY DisplayChanged)
    // The stored accent colour text and its swatch (-1: none of the palette).
    Q_PROPERTY(QString accent READ Accent NOTIFY DisplayChanged)
    Q_PROPERTY(int accentIndex READ AccentIndex NOTIFY DisplayChanged)
    // The menu tabs in their order, each {id, name, icon}, and the start page as an index of
    // them (-1: none chosen).
    Q_PROPERTY(QVariantList menuTabs READ MenuTabs NOTIFY MenuTabsChanged)
    Q_PROPERTY(int startPageIndex READ StartPageIndex WRITE SetStartPageIndex NOTIFY MenuTabsChanged)
    // The UI languages offered, each {key (culture name), name}, "Auto" first, and the stored one
    // as an index of them ("Auto" for none or one not offered).
    Q_PROPERTY(QVariantList languages READ Languages CONSTANT)
    Q_PROPERTY(int languageIndex READ LanguageIndex NOTIFY LanguageChanged)
    // The fonts offered, each {key (family; "Default" the theme's own), name}, and the stored one
    // as an index of them.
    Q_PROPERTY(QVariantList fonts READ Fonts CONSTANT)
    Q_PROPERTY(int fontIndex READ FontIndex NOTIFY FontChanged)
    // The on/off choices, the lists to choose from and the sliders of the page, each with its
    // key, section ("general" or "display"), label, description and current value; a choice that
    // takes effect only at the next start has `atNextStart` and says so in its description; a
    // switch the person may not change now has `available` false.
    Q_PROPERTY(QVariantList switches READ Switches NOTIFY ChoicesChanged)
    Q_PROPERTY(QVariantList choices READ Choices NOTIFY ChoicesChanged)
    Q_PROPERTY(QVariantList sliders READ Sliders NOTIFY ChoicesChanged)
    // The stored window background picture as an address an image can show.
    Q_PROPERTY(QString backgroundImage READ BackgroundImage NOTIFY DisplayChanged)

public:
    struct PluginEntry {
        QString Id;
        QString Name;
        QString AssemblyLocation;
        bool IsDisable = false;
        // The name under which the plugin is switched off (its unique English name).
        QString UniqueName;
    };

    // One on/off choice of the page: the keys of its label and description in the text table,
    // how it is read and stored, and whether it takes effect only at the next start.
    struct SwitchOption {
        QString Key;
        QString Section;
        QString LabelKey;
        QString DescriptionKey;
        std::function<bool()> Get;
        std::function<void(bool)> Set;
        bool AtNextStart = false;
        // A "turn off" switch of a setting that is on: shown on while the setting is off.
        bool Inverted = false;
        // Whether the person may change it now (always when not given); shown switched off
        // otherwise. The owner calls NotifyChoicesChanged when the answer may have changed.
        std::function<bool()> Available;
    };
    // A choice from a list: its items ({value, nameKey} each: the key of the item's text in the
    // tables, read in the UI language each time the choices are read; or {value, name} for a
    // name that is no text, such as "GitHub"), how the chosen value is read and stored; one that
    // this system cannot give is shown switched off with the reason.
    struct ListOption {
        QString Key;
        QString Section;
        QString LabelKey;
        QString DescriptionKey;
        QVariantList Items;
        std::function<int()> Get;
        std::function<void(int)> Set;
        bool AtNextStart = false;
        QString UnavailableKey;
    };
    // A value between From and To, in steps of Step.
    struct SliderOption {
        QString Key;
        QString Section;
        QString LabelKey;
        double From = 0;
        double To = 1;
        double Step = 0.01;
        std::function<double()> Get;
        std::function<void(double)> Set;
    };

    struct Options {
        std::shared_ptr<Common::IToast> Toast;
        // The folder of "AppData", "Cache", "Logs"; any other name is the program's folder.
        std::function<QString(const QString& name)> FolderPath;
        std::function<void(const QString& folder)> OpenFolder;
        std::function<std::chrono::steady_clock::time_point()> Now;
        // The host's message box with OK and Cancel: true for OK.
        std::function<QCoro::Task<bool>(QString text, QString caption)> Confirm;
        // The file picker for one file of the given patterns; none when canceled.
        std::function<QCoro::Task<std::optional<QString>>(QString filterName, QStringList patterns)> PickFile;
        std::function<std::optional<QString>()> GetSteamProgramPath;
        std::function<void(const QString&)> SetSteamProgramPath;
        // The stored UI language (a culture name) and font family.
        std::function<std::optional<QString>()> GetLanguage;
        std::function<void(const QString&)> SetLanguage;
        std::function<void(const QString&)> SetFontName;
        std::function<std::optional<QString>()> GetFontName;
        std::vector<SwitchOption> Switches;
        std::vector<ListOption> Lists;
        std::vector<SliderOption> Sliders;
        // Plugin folders lie below this folder; nothing else is ever deleted.
        QString PluginsRoot;
        std::vector<PluginEntry> Plugins;
        // Switches a plugin off (true) or on at the next start.
        std::function<void(const QString& uniqueName, bool disable)> SetPluginDisabled;
        // The Steam start parameters, and the text input dialog (title, hint, value) that edits
        // them: the entered text, none when canceled.
        std::function<std::optional<QString>()> GetSteamParameter;
        std::function<void(const QString&)> SetSteamParameter;
        std::function<QCoro::Task<std::optional<QString>>(QString title, QString hint, QString value)> EditText;
        // The window background image: an image file picker (none when canceled) and the
        // setting (none resets it to the default image).
        std::function<QCoro::Task<std::optional<QString>>()> PickImage;
        std::function<void(const std::optional<QString>&)> SetBackgroundImage;
        std::function<QString()> GetBackgroundImage;
        // The theme setting (0 follow the system, 1 light, 2 dark) and the accent colour text.
        std::function<int()> GetTheme;
        std::function<void(int)> SetTheme;
        std::function<QString()> GetAccent;
        std::function<void(const QString&)> SetAccent;
        // The main window's menu tabs ({id, name, icon} each, in order), moving one, and the id of
        // the tab opened at start-up.
        std::function<QVariantList()> MenuTabs;
        std::function<void(int from, int to)> MoveMenuTab;
        std::function<std::optional<QString>()> GetStartPageId;
        std::function<void(const QString&)> SetStartPageId;
        // The measurements of the four folders (app, AppData, Cache, Logs); shared by every
        // instance of the page unless given.
        std::array<std::shared_ptr<FolderSizes>, 4> Sizes{};
    };

    explicit SettingsPageViewModel(Options options, QObject* parent = nullptr);

    QString Name() const override;
    // One per process through the view-model manager; its navigation state outlives it.
    bool IsSingleInstance() const override { return true; }
    QString AppSize() const { return sizes_[0]; }
    QString AppDataSize() const { return sizes_[1]; }
    QString CacheSize() const { return sizes_[2]; }
    QString LogSize() const { return sizes_[3]; }
    QVariantList Plugins() const;
    QString SteamProgramPath() const;
    static QStringList Themes();

    // ---- display section ----

    // The 48 accent swatches as colour texts ("#AARRGGBB", upper-case digits).
    static QStringList AccentPalette();
    // The swatch of a stored accent text, or -1 (the default "#FF0078D7" is none of them).
    Q_INVOKABLE static int accentPaletteIndex(const QString& accent);
    // The window background materials offered (value 4 never is), each {value, name}.
    static QVariantList Materials();
    // This platform has no Mica or Acrylic: every material but "None" is the window's opacity,
    // and "None" is an opaque window.
    Q_INVOKABLE static double effectiveWindowOpacity(int material, double opacity);
    // The image scaling modes in the order offered: fill, none, uniform, uniform to fill.
    static QList<int> StretchModes();
    // A chosen language (culture name): stored, with the restart notice, unless it is the stored
    // one in any letter case.
    Q_INVOKABLE void selectLanguage(const QString& cultureName);
    static QVariantList Languages();
    int LanguageIndex() const;

    int ThemeIndex() const;
    void SetThemeIndex(int index);
    QString Accent() const;
    int AccentIndex() const { return accentPaletteIndex(Accent()); }
    // Stores a colour text as the accent ("#AARRGGBB", upper-case); anything else is ignored.
    Q_INVOKABLE void selectAccent(const QString& color);
    QVariantList MenuTabs() const;
    // Moves a tab (indexes of menuTabs); out-of-range indexes change nothing.
    Q_INVOKABLE void moveMenuTab(int from, int to);
    // The start page: the tab whose id is stored; without one stored, the home tab.
    int StartPageIndex() const;
    void SetStartPageIndex(int index);
    Q_INVOKABLE void selectFont(const QString& fontFamily);
    static QVariantList Fonts();
    int FontIndex() const;

    QVariantList Switches() const;
    QVariantList Choices() const;
    QVariantList Sliders() const;
    // Stores a choice by its key; an unknown key, a value that is already stored or a switch
    // that is not available changes nothing.
    Q_INVOKABLE void setSwitch(const QString& key, bool on);
    // Announces that what the choices show may have changed (a switch's availability).
    void NotifyChoicesChanged() { emit ChoicesChanged(); }
    Q_INVOKABLE void setChoice(const QString& key, int value);
    Q_INVOKABLE void setSlider(const QString& key, double value);

    // The readable size of the named folder, or the error text when it cannot be measured.
    QCoro::Task<QString> GetStorageSizeAsync(QString name);
    // Measures the four folders side by side; each figure changes (StorageSizesChanged) as soon
    // as its own folder is measured. A refresh while one runs does nothing.
    QCoro::Task<> RefreshStorageSizesAsync();
    Q_INVOKABLE void refreshStorageSizes();

    // Opens the named folder (or a plugin's folder), unless the same folder opened within 7.5 s.
    Q_INVOKABLE void openFolder(const QString& name);
    void PluginOpenFolder(const QString& path);

    QCoro::Task<> SelectSteamProgramLocationAsync();
    Q_INVOKABLE void selectSteamProgramLocation();

    QString SteamParameter() const;
    // Edits the Steam start parameters in the text input dialog; a confirmed changed text is
    // stored.
    QCoro::Task<> EditSteamParameterAsync();
    Q_INVOKABLE void editSteamParameter();

    // Switches the plugin of the id on or off for the next start.
    Q_INVOKABLE void switchEnablePlugin(const QString& id, bool enabled);

    // The background image: none or white space resets it to the default; a readable regular
    // file that starts like an image is stored; anything else keeps the image and shows the
    // error toast.
    void SetBackgroundImagePath(const std::optional<QString>& path);
    QCoro::Task<> SelectBackgroundImageAsync();
    Q_INVOKABLE void selectBackgroundImage();
    Q_INVOKABLE void resetBackgroundImage() { SetBackgroundImagePath(std::nullopt); }
    QString BackgroundImage() const;

    QCoro::Task<> DeletePluginAsync(QString id);
    Q_INVOKABLE void deletePlugin(const QString& id);

signals:
    void StorageSizesChanged();
    void PluginsChanged();
    void SteamProgramPathChanged();
    void DisplayChanged();
    void FontChanged();
    void ChoicesChanged();
    void MenuTabsChanged();
    void LanguageChanged();

private:
    void ShowToast(Common::ToastIcon icon, const QString& text);
    bool IsDeletableFolder(const QString& folder) const;
    QCoro::Task<> UpdateStorageSizeAsync(std::size_t index);

    Options options_;
    std::array<QString, 4> sizes_;
    bool refreshingSizes_ = false;
    std::map<QString, std::chrono::steady_clock::time_point> openedAt_;
};

} // namespace Veyra::Zentrix::Client::Pages
