// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/pages/SettingsPageViewModel.h"
#include "shell/pages/BackgroundImageProvider.h"

#include "common/base/fileformat/FileFormat.h"
#include "common/base/system/File.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/common/TaskExtensions.h"
#include "ui-kit/texts/ResourceService.h"
#include "ui-kit/texts/Strings.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace Veyra::Zentrix::Client::Pages {

using Resources::Strings;

namespace {

// Backs the settings page by reading and writing each setting through the callbacks in options_,
// where a missing callback means a default on reading and no effect on writing. Setters compare
// with the current value, call the callback, then emit the signal that makes the page read again.
// Switches, lists and sliders are described by tables in the options and addressed by key. Work
// that waits for a dialog or a folder walk is a coroutine, started from the page by a small
// invokable wrapper; where it touches the object after the wait, a QPointer tells whether the page
// still exists.
constexpr std::chrono::milliseconds OpenFolderInterval{7500};

// One measurer per storage folder for the whole process, so that a page opened again reuses a
// recent result. The index follows SizeNames and must be below 4; it is not checked here.
std::shared_ptr<FolderSizes> SharedSizes(std::size_t index)
{
    static std::array<std::shared_ptr<FolderSizes>, 4> sizes{
        std::make_shared<FolderSizes>(), std::make_shared<FolderSizes>(), std::make_shared<FolderSizes>(),
        std::make_shared<FolderSizes>()};
    return sizes[index];
}

// The inverse of SizeNames. A name that is not listed falls back to 0, the "App" folder.
std::size_t SizeIndex(const QString& name)
{
    if (name == u"AppData") {
        return 1;
    }
    if (name == u"Cache") {
        return 2;
    }
    if (name == u"Logs") {
        return 3;
    }
    return 0;
}

// The order must match SizeIndex. Figure 2 asks for "Cache", SizeIndex turns that back into 2, and
// so the right measurer and the right slot in sizes_ are used.
const char* const SizeNames[] = {"App", "AppData", "Cache", "Logs"};

} // namespace

SettingsPageViewModel::SettingsPageViewModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    for (std::size_t i = 0; i < options_.Sizes.size(); ++i) {
        // A measurer given in the options stays, which lets a test bring its own; only empty slots
        // get the shared one.
        if (!options_.Sizes[i]) {
            options_.Sizes[i] = SharedSizes(i);
        }
    }
    // Until its folder is measured a figure says that it is being calculated.
    sizes_.fill(Strings::GetString(u"Settings_General_Calcing").value_or(QString()));
    // PluginOpenFolder calls the clock without testing it, so one must be set here.
    if (!options_.Now) {
        options_.Now = [] { return std::chrono::steady_clock::now(); };
    }
}

QString SettingsPageViewModel::Name() const
{
    return Strings::Settings();
}

// The position in this list is the stored theme number, 0 to 3. ThemeIndex and SetThemeIndex check
// against the same range, so a theme added here needs both of them changed.
QStringList SettingsPageViewModel::Themes()
{
    return {Strings::Settings_UI_SystemDefault(), Strings::Settings_UI_Light(), Strings::Settings_UI_Dark(),
            Strings::GetString(u"Settings_UI_HighContrast").value_or(QStringLiteral("High contrast"))};
}

QStringList SettingsPageViewModel::AccentPalette()
{
    static const char* const colours[] = {
        "FFB900", "FF8C00", "F7630C", "CA5010", "DA3B01", "EF6950", "D13438", "FF4343", "E74856", "E81123",
        "EA005E", "C30052", "E3008C", "BF0077", "C239B3", "9A0089", "0078D4", "0063B1", "8E8CD8", "6B69D6",
        "8764B8", "744DA9", "B146C2", "881798", "0099BC", "2D7D9A", "00B7C3", "038387", "00B294", "018574",
        "00CC6A", "10893E", "7A7574", "5D5A58", "68768A", "515C6B", "567C73", "486860", "498205", "107C10",
        "767676", "4C4A48", "69797E", "4A5459", "647C64", "525E54", "847545", "7E735F"};
    QStringList palette;
    for (const char* colour : colours) {
        // Full alpha in front, in upper case: the same form in which selectAccent stores a colour,
        // so the two can be compared as text.
        palette.append(QStringLiteral("#FF") + QLatin1String(colour));
    }
    return palette;
}

// Gives -1 for a colour outside the palette. "#ff0078d4" is found at 16 after the change to upper
// case, while "#0078D4" without its alpha part is not found.
int SettingsPageViewModel::accentPaletteIndex(const QString& accent)
{
    return static_cast<int>(AccentPalette().indexOf(accent.toUpper()));
}

// The number 4 is not offered, so position and value differ: "Mica" is at position 4 and has the
// value 5. Code that stores a material must take "value", not the position.
QVariantList SettingsPageViewModel::Materials()
{
    static const std::pair<int, const char*> materials[] = {
        {0, "None"}, {1, "Transparent"}, {2, "Blur"}, {3, "AcrylicBlur"}, {5, "Mica"}};
    QVariantList list;
    for (const auto& [value, name] : materials) {
        QVariantMap item;
        item.insert(QStringLiteral("value"), value);
        item.insert(QStringLiteral("name"), QString::fromLatin1(name));
        list.append(item);
    }
    return list;
}

// Material 0 makes the window opaque whatever opacity is stored: (0, 0.4) gives 1.0. With another
// material the opacity is only limited, so (2, 1.7) gives 1.0 and (2, 0.4) stays 0.4.
double SettingsPageViewModel::effectiveWindowOpacity(int material, double opacity)
{
    if (material == 0) {
        return 1.0;
    }
    return std::clamp(opacity, 0.0, 1.0);
}

QList<int> SettingsPageViewModel::StretchModes()
{
    return {1, 0, 2, 3};
}

void SettingsPageViewModel::selectLanguage(const QString& cultureName)
{
    const std::optional<QString> stored = options_.GetLanguage ? options_.GetLanguage() : std::nullopt;
    // Culture names are compared without regard to case, so choosing "en-us" when "en-US" is
    // stored changes nothing and shows no restart notice. With nothing stored, a choice always
    // goes through.
    if (stored && stored->compare(cultureName, Qt::CaseInsensitive) == 0) {
        return;
    }
    if (options_.SetLanguage) {
        options_.SetLanguage(cultureName);
    }
    emit LanguageChanged();
    ShowToast(Common::ToastIcon::Info, Strings::Settings_Language_RestartRequired());
}

QVariantList SettingsPageViewModel::Languages()
{
    QVariantList list;
    for (const auto& [key, name] : Veyra::Zentrix::Services::ResourceService::Languages()) {
        list.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("name"), name}});
    }
    return list;
}

int SettingsPageViewModel::LanguageIndex() const
{
    const auto& languages = Veyra::Zentrix::Services::ResourceService::Languages();
    // The stored name first goes through SelectLanguage, which picks the entry to show even when
    // nothing is stored. Position 0 is the fallback when its result is not in the list.
    const auto selected = Veyra::Zentrix::Services::ResourceService::SelectLanguage(
        options_.GetLanguage ? options_.GetLanguage() : std::nullopt);
    const auto found = std::find(languages.begin(), languages.end(), selected);
    return found == languages.end() ? 0 : static_cast<int>(found - languages.begin());
}

void SettingsPageViewModel::selectFont(const QString& fontFamily)
{
    // Choosing the current font again writes nothing and emits nothing.
    if (!options_.SetFontName || (options_.GetFontName && options_.GetFontName() == fontFamily)) {
        return;
    }
    options_.SetFontName(fontFamily);
    emit FontChanged();
}

QVariantList SettingsPageViewModel::Fonts()
{
    QVariantList list;
    for (const auto& [name, family] : Veyra::Zentrix::Services::ResourceService::Fonts()) {
        list.append(QVariantMap{{QStringLiteral("key"), family}, {QStringLiteral("name"), name}});
    }
    return list;
}

int SettingsPageViewModel::FontIndex() const
{
    const auto& fonts = Veyra::Zentrix::Services::ResourceService::Fonts();
    const auto selected = Veyra::Zentrix::Services::ResourceService::SelectFont(
        fonts, options_.GetFontName ? options_.GetFontName() : std::nullopt);
    const auto found = std::find(fonts.begin(), fonts.end(), selected);
    return found == fonts.end() ? 0 : static_cast<int>(found - fonts.begin());
}

namespace {

// The description of a choice: its own text, and the notice when it applies at the next start.
QString DescriptionOf(const QString& key, bool atNextStart)
{
    QString text = key.isEmpty() ? QString() : Strings::GetString(key).value_or(QString());
    if (atNextStart) {
        const QString notice = Strings::GetString(u"Settings_AppliesAtNextStart").value_or(QString());
        // The notice goes on a line of its own below the description, or stands alone when there
        // is no description, so the text never begins with an empty line.
        text = text.isEmpty() ? notice : text + QLatin1Char('\n') + notice;
    }
    return text;
}

// The part that switches, lists and sliders have in common. A label without a translation shows
// its key, so a missing text is noticed on the page.
QVariantMap EntryOf(const QString& key, const QString& section, const QString& labelKey)
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("section"), section},
            {QStringLiteral("label"), Strings::GetString(labelKey).value_or(labelKey)}};
}

} // namespace

QVariantList SettingsPageViewModel::Switches() const
{
    QVariantList list;
    for (const SwitchOption& option : options_.Switches) {
        QVariantMap entry = EntryOf(option.Key, option.Section, option.LabelKey);
        entry.insert(QStringLiteral("description"), DescriptionOf(option.DescriptionKey, option.AtNextStart));
        // Inverted is for settings stored as the opposite of what the page shows: a stored true
        // with Inverted set appears as off. setSwitch applies the same rule backwards.
        entry.insert(QStringLiteral("checked"), (option.Get && option.Get()) != option.Inverted);
        entry.insert(QStringLiteral("available"), !option.Available || option.Available());
        entry.insert(QStringLiteral("atNextStart"), option.AtNextStart);
        list.append(entry);
    }
    return list;
}

QVariantList SettingsPageViewModel::Choices() const
{
    QVariantList list;
    for (const ListOption& option : options_.Lists) {
        QVariantMap entry = EntryOf(option.Key, option.Section, option.LabelKey);
        // A list with an UnavailableKey is shown disabled, and the reason behind that key takes
        // the place of the description. setChoice refuses such a list by the same test.
        const bool available = option.UnavailableKey.isEmpty();
        entry.insert(QStringLiteral("description"),
                     available ? DescriptionOf(option.DescriptionKey, option.AtNextStart)
                               : Strings::GetString(option.UnavailableKey).value_or(option.UnavailableKey));
        QVariantList items;
        for (const QVariant& item : option.Items) {
            QVariantMap map = item.toMap();
            // Items with a "nameKey" get their name from the texts at each read; the others keep
            // the name they came with.
            const QString nameKey = map.value(QStringLiteral("nameKey")).toString();
            if (!nameKey.isEmpty()) {
                map.insert(QStringLiteral("name"), Strings::GetString(nameKey).value_or(nameKey));
            }
            items.append(map);
        }
        entry.insert(QStringLiteral("items"), items);
        entry.insert(QStringLiteral("available"), available);
        const int value = option.Get ? option.Get() : 0;
        // The page wants a position, the setting holds a value. With the values 0, 2 and 5, a
        // stored 5 gives index 2; a stored value that no item has gives 0, the first item.
        int index = 0;
        for (qsizetype i = 0; i < option.Items.size(); ++i) {
            if (option.Items[i].toMap().value(QStringLiteral("value")).toInt() == value) {
                index = static_cast<int>(i);
            }
        }
        entry.insert(QStringLiteral("index"), index);
        entry.insert(QStringLiteral("atNextStart"), option.AtNextStart);
        list.append(entry);
    }
    return list;
}

QVariantList SettingsPageViewModel::Sliders() const
{
    QVariantList list;
    for (const SliderOption& option : options_.Sliders) {
        QVariantMap entry = EntryOf(option.Key, option.Section, option.LabelKey);
        entry.insert(QStringLiteral("from"), option.From);
        entry.insert(QStringLiteral("to"), option.To);
        entry.insert(QStringLiteral("step"), option.Step);
        entry.insert(QStringLiteral("value"), option.Get ? option.Get() : option.From);
        list.append(entry);
    }
    return list;
}

void SettingsPageViewModel::setSwitch(const QString& key, bool on)
{
    for (const SwitchOption& option : options_.Switches) {
        // Undoes the inversion: turning on a switch whose option is Inverted stores false.
        const bool value = on != option.Inverted;
        // The page is not the only guard: an unavailable switch is refused here as well. An
        // unchanged value is dropped, so no signal is sent for it.
        if (option.Key == key && option.Set && (!option.Get || option.Get() != value) &&
            (!option.Available || option.Available())) {
            option.Set(value);
            emit ChoicesChanged();
            // The accent's swatches follow the "follow the system accent" switch.
            emit DisplayChanged();
            return;
        }
    }
}

void SettingsPageViewModel::setChoice(const QString& key, int value)
{
    for (const ListOption& option : options_.Lists) {
        if (option.Key == key && option.Set && option.UnavailableKey.isEmpty() &&
            (!option.Get || option.Get() != value)) {
            // Only a value that one of the items carries is stored; otherwise the setting could
            // hold something the list cannot show. The argument is the item's value, not its
            // position.
            const bool offered = std::any_of(option.Items.begin(), option.Items.end(), [value](const QVariant& item) {
                return item.toMap().value(QStringLiteral("value")).toInt() == value;
            });
            if (offered) {
                option.Set(value);
                emit ChoicesChanged();
            }
            return;
        }
    }
}

void SettingsPageViewModel::setSlider(const QString& key, double value)
{
    for (const SliderOption& option : options_.Sliders) {
        if (option.Key == key && option.Set) {
            // Limits the value to the slider's range; std::clamp requires From to be no greater
            // than To. With a range of 0 to 1, an input of 1.4 becomes 1.0.
            const double clamped = std::clamp(value, option.From, option.To);
            // The tolerance treats rounding noise as equal, so a slider that reports its own value
            // back does not write the setting and emit again.
            if (!option.Get || std::abs(option.Get() - clamped) > 1e-9) {
                option.Set(clamped);
                emit ChoicesChanged();
            }
            return;
        }
    }
}

QVariantList SettingsPageViewModel::Plugins() const
{
    QVariantList list;
    for (const PluginEntry& plugin : options_.Plugins) {
        QVariantMap item;
        item.insert(QStringLiteral("id"), plugin.Id);
        item.insert(QStringLiteral("name"), plugin.Name);
        item.insert(QStringLiteral("isDisable"), plugin.IsDisable);
        item.insert(QStringLiteral("isEnabled"), !plugin.IsDisable);
        list.append(item);
    }
    return list;
}

QString SettingsPageViewModel::SteamProgramPath() const
{
    return options_.GetSteamProgramPath ? options_.GetSteamProgramPath().value_or(QString()) : QString();
}

void SettingsPageViewModel::ShowToast(Common::ToastIcon icon, const QString& text)
{
    if (options_.Toast) {
        options_.Toast->Show(icon, text);
    }
}

// Measures one folder without blocking the caller. Measure waits for the walk to end, so it runs
// on a pool thread and hands its result over through the completion source. The path and the
// measurer are fetched before the wait, and after it only locals are used, so this coroutine does
// not need the page to outlive the walk.
QCoro::Task<QString> SettingsPageViewModel::GetStorageSizeAsync(QString name)
{
    const std::shared_ptr<FolderSizes> sizes = options_.Sizes[SizeIndex(name)];
    const QString path = options_.FolderPath ? options_.FolderPath(name) : QString();
    auto done = std::make_shared<Common::TaskCompletionSource<std::optional<std::uint64_t>>>();
    auto task = done->Task();
    QThreadPool::globalInstance()->start(
        [done, sizes, path] { done->TrySetResult(sizes->Measure(QFile::encodeName(path).toStdString())); });
    const std::optional<std::uint64_t> size = co_await std::move(task);
    if (!size) {
        Common::Log::Error(QStringLiteral("SettingsPageViewModel"),
                           QStringLiteral("Could not measure storage folder ") + name + QLatin1Char('.'));
        co_return Strings::Error();
    }
    co_return Common::IOPath::GetDisplayFileSizeString(static_cast<double>(*size), 1024);
}

QCoro::Task<> SettingsPageViewModel::RefreshStorageSizesAsync()
{
    // A refresh during a refresh returns at once; the running one will deliver the same four
    // figures.
    if (refreshingSizes_) {
        co_return;
    }
    refreshingSizes_ = true;
    QPointer<SettingsPageViewModel> self(this);
    // The four folders are measured side by side, each on a thread of its own, and each figure is
    // shown as soon as it is known: a large folder does not hold back the others.
    std::array<QCoro::Task<>, 4> updates{UpdateStorageSizeAsync(0), UpdateStorageSizeAsync(1),
                                         UpdateStorageSizeAsync(2), UpdateStorageSizeAsync(3)};
    for (QCoro::Task<>& update : updates) {
        co_await std::move(update);
    }
    // The page may have been closed during the walks, so the member is written only while the
    // object still exists.
    if (self) {
        refreshingSizes_ = false;
    }
}

QCoro::Task<> SettingsPageViewModel::UpdateStorageSizeAsync(std::size_t index)
{
    QPointer<SettingsPageViewModel> self(this);
    const QString text = co_await GetStorageSizeAsync(QString::fromLatin1(SizeNames[index]));
    // Neither sizes_ nor the signal may be touched once the page is gone; the figure is then
    // simply dropped.
    if (!self) {
        co_return;
    }
    sizes_[index] = text;
    emit StorageSizesChanged();
}

void SettingsPageViewModel::refreshStorageSizes()
{
    Common::TaskExtensions::ForgetAndDispose(RefreshStorageSizesAsync());
}

void SettingsPageViewModel::openFolder(const QString& name)
{
    PluginOpenFolder(options_.FolderPath ? options_.FolderPath(name) : QString());
}

// Opens a folder, at most once per interval for the same path, so that repeated clicks do not open
// a row of windows. Different paths do not hold each other back. The storage folders come through
// here too, by way of openFolder.
void SettingsPageViewModel::PluginOpenFolder(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    const auto now = options_.Now();
    const auto found = openedAt_.find(path);
    // The limit itself still counts as too early: after an opening at 0 s, a click at 7.5 s is
    // ignored and one at 7.6 s opens the folder.
    if (found != openedAt_.end() && now - found->second <= OpenFolderInterval) {
        return;
    }
    // Recorded only for a request that goes through, so clicks that were ignored do not prolong
    // the wait.
    openedAt_[path] = now;
    if (options_.OpenFolder) {
        options_.OpenFolder(path);
    }
}

QCoro::Task<> SettingsPageViewModel::SelectSteamProgramLocationAsync()
{
    if (!options_.PickFile) {
        co_return;
    }
    // Steam for Linux starts as "steam" (the launcher script or the packaged program).
    QStringList patterns;
    patterns << QStringLiteral("steam") << QStringLiteral("steam.sh");
    const std::optional<QString> picked = co_await options_.PickFile(QStringLiteral("Steam"), patterns);
    // A cancelled dialog, an empty answer and the path already in use all end here, without the
    // restart notice.
    if (!picked || picked->isEmpty() || *picked == SteamProgramPath()) {
        co_return;
    }
    if (options_.SetSteamProgramPath) {
        options_.SetSteamProgramPath(*picked);
    }
    emit SteamProgramPathChanged();
    ShowToast(Common::ToastIcon::Info, Strings::Settings_Steam_PathNativeRestart());
}

void SettingsPageViewModel::selectSteamProgramLocation()
{
    Common::TaskExtensions::ForgetAndDispose(SelectSteamProgramLocationAsync());
}

// Guards the recursive delete: the folder must lie strictly below the plugins root. Canonical
// paths resolve links and "..", and are empty for something that does not exist, which refuses the
// request. The slash added to the root rules out the root itself and a neighbour such as
// "plugins-old" beside "plugins". A folder that is itself a link is refused even if it points
// inside the root.
bool SettingsPageViewModel::IsDeletableFolder(const QString& folder) const
{
    const QString root = QFileInfo(options_.PluginsRoot).canonicalFilePath();
    const QString target = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && !target.isEmpty() && target.startsWith(root + QLatin1Char('/')) &&
           !QFileInfo(folder).isSymLink();
}

QCoro::Task<> SettingsPageViewModel::DeletePluginAsync(QString id)
{
    const auto requested = std::find_if(options_.Plugins.begin(), options_.Plugins.end(),
                                        [&id](const PluginEntry& plugin) { return plugin.Id == id; });
    if (requested == options_.Plugins.end()) {
        co_return;
    }
    // A copy, because the list may change while the dialog is open and the iterator would then be
    // invalid.
    const PluginEntry plugin = *requested;
    QPointer<SettingsPageViewModel> self(this);
    // Without a Confirm callback the answer counts as no, so nothing is deleted unasked.
    const bool confirmed =
        options_.Confirm && co_await options_.Confirm(Strings::Format(u"Plugin_DeleteComfirm", plugin.Name),
                                                      QStringLiteral("Zentra Dadodev"));
    if (!self || !confirmed) {
        co_return;
    }
    // Looked up again after the dialog, since the plugin may have been enabled or removed
    // meanwhile. No suspension follows, so this iterator is still valid at the erase below.
    const auto disabled = std::find_if(options_.Plugins.begin(), options_.Plugins.end(),
                                       [&id](const PluginEntry& entry) { return entry.IsDisable && entry.Id == id; });
    if (disabled == options_.Plugins.end()) {
        ShowToast(Common::ToastIcon::Warning, Strings::Plugin_NeedDisable());
        co_return;
    }
    // The folder that holds the plugin's file is what gets deleted. For a file lying directly in
    // the plugins root this is the root itself, which IsDeletableFolder refuses.
    const QString folder = QFileInfo(plugin.AssemblyLocation).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        ShowToast(Common::ToastIcon::Error, Strings::Plugin_FileError());
        co_return;
    }
    if (!IsDeletableFolder(folder)) {
        Common::Log::Error(QStringLiteral("DeletePlugin"),
                           QStringLiteral("The folder '") + folder + QStringLiteral("' is not a plugin folder; kept."));
        ShowToast(Common::ToastIcon::Error, Strings::Plugin_FileError());
        co_return;
    }
    // A false result can mean that part of the folder is already gone. The entry stays in the list
    // then, so the deletion can be tried again.
    if (!QDir(folder).removeRecursively()) {
        Common::Log::Error(QStringLiteral("DeletePlugin"),
                           QStringLiteral("The plugin folder '") + folder + QStringLiteral("' was not removed fully."));
        ShowToast(Common::ToastIcon::Error, Strings::Error());
        co_return;
    }
    options_.Plugins.erase(disabled);
    emit PluginsChanged();
    ShowToast(Common::ToastIcon::Success, Strings::Format(u"Plugin_DeleteSuccess", plugin.Name));
}

void SettingsPageViewModel::deletePlugin(const QString& id)
{
    Common::TaskExtensions::ForgetAndDispose(DeletePluginAsync(id));
}

int SettingsPageViewModel::ThemeIndex() const
{
    const int theme = options_.GetTheme ? options_.GetTheme() : 0;
    // A stored number outside 0 to 3 is shown as 0, the system default.
    return theme >= 0 && theme <= 3 ? theme : 0;
}

void SettingsPageViewModel::SetThemeIndex(int index)
{
    if (index < 0 || index > 3 || index == ThemeIndex() || !options_.SetTheme) {
        return;
    }
    options_.SetTheme(index);
    emit DisplayChanged();
}

QString SettingsPageViewModel::Accent() const
{
    return options_.GetAccent ? options_.GetAccent() : QString();
}

void SettingsPageViewModel::selectAccent(const QString& color)
{
    if (!QColor::isValidColor(color) || !options_.SetAccent) {
        return;
    }
    // Brings different spellings to one form: "#0078d4" and "#FF0078D4" both become "#FF0078D4",
    // the form of the palette, so the comparison below works on plain text.
    const QString text = QColor(color).name(QColor::HexArgb).toUpper();
    // A swatch also ends following the system's accent (SetAccent switches it off), so the same
    // colour as the stored one still counts while the switch is on, and the switch shows Off.
    const auto follow = std::find_if(options_.Switches.begin(), options_.Switches.end(),
                                     [](const SwitchOption& option) { return option.Key == u"UseSystemThemeAccent"; });
    const bool following = follow != options_.Switches.end() && follow->Get && follow->Get();
    if (text != Accent() || following) {
        options_.SetAccent(text);
        emit ChoicesChanged();
        emit DisplayChanged();
    }
}

QVariantList SettingsPageViewModel::MenuTabs() const
{
    return options_.MenuTabs ? options_.MenuTabs() : QVariantList();
}

// Both positions must exist in the current tabs: with four tabs, 0 to 3 are accepted. A move onto
// the same place is ignored.
void SettingsPageViewModel::moveMenuTab(int from, int to)
{
    const auto count = MenuTabs().size();
    if (from < 0 || to < 0 || from >= count || to >= count || from == to || !options_.MoveMenuTab) {
        return;
    }
    options_.MoveMenuTab(from, to);
    emit MenuTabsChanged();
}

int SettingsPageViewModel::StartPageIndex() const
{
    const std::optional<QString> stored = options_.GetStartPageId ? options_.GetStartPageId() : std::nullopt;
    // No stored id and an empty one both mean the welcome page.
    const QString wanted = stored && !stored->isEmpty() ? *stored : QStringLiteral("Zentra Dadodev-Welcome");
    const QVariantList tabs = MenuTabs();
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        if (tabs.at(index).toMap().value(QStringLiteral("id")).toString() == wanted) {
            return static_cast<int>(index);
        }
    }
    // The wanted page is not among the tabs, so no entry is selected.
    return -1;
}

void SettingsPageViewModel::SetStartPageIndex(int index)
{
    const QVariantList tabs = MenuTabs();
    if (index < 0 || index >= tabs.size() || index == StartPageIndex() || !options_.SetStartPageId) {
        return;
    }
    // The tab's id is stored, not its position, so the start page stays the same when the tabs are
    // moved.
    const QString id = tabs.at(index).toMap().value(QStringLiteral("id")).toString();
    if (!id.isEmpty()) {
        options_.SetStartPageId(id);
        emit MenuTabsChanged();
    }
}

QString SettingsPageViewModel::SteamParameter() const
{
    return options_.GetSteamParameter ? options_.GetSteamParameter().value_or(QString()) : QString();
}

QCoro::Task<> SettingsPageViewModel::EditSteamParameterAsync()
{
    if (!options_.EditText) {
        co_return;
    }
    const QString title = Strings::GetString(u"Edit").value_or(QString()) + QLatin1Char(' ') +
                          Strings::GetString(u"Settings_Steam_SteamStratParameter").value_or(QString());
    const QString hint = Strings::GetString(u"L10nCore_SteamLaunchParametersHint").value_or(QString());
    const QString before = SteamParameter();
    QPointer<SettingsPageViewModel> self(this);
    const std::optional<QString> entered = co_await options_.EditText(title, hint, before);
    // No answer means cancelled and changes nothing, whereas an empty text is a real answer: it is
    // stored and so clears the parameters.
    if (!self || !entered || *entered == before || !options_.SetSteamParameter) {
        co_return;
    }
    options_.SetSteamParameter(*entered);
    emit SteamProgramPathChanged();
}

void SettingsPageViewModel::editSteamParameter()
{
    Common::TaskExtensions::ForgetAndDispose(EditSteamParameterAsync());
}

void SettingsPageViewModel::switchEnablePlugin(const QString& id, bool enabled)
{
    for (PluginEntry& plugin : options_.Plugins) {
        // Skips other plugins and one already in the wanted state, so no signal is sent without a
        // change.
        if (plugin.Id != id || plugin.IsDisable == !enabled) {
            continue;
        }
        // DeletePluginAsync reads this entry, so a plugin disabled here can be deleted at once,
        // without a restart.
        plugin.IsDisable = !enabled;
        // A plugin without a unique name changes in this list only; SetPluginDisabled is not
        // called for it.
        if (options_.SetPluginDisabled && !plugin.UniqueName.isEmpty()) {
            options_.SetPluginDisabled(plugin.UniqueName, plugin.IsDisable);
        }
        emit PluginsChanged();
        return;
    }
}

namespace {

// Opened without blocking and only as a regular file: a named pipe or a device never holds the
// program up (an image reader would wait in open() for a writer that never comes).
bool IsPictureFile(const QString& path)
{
    auto file = Common::OpenRegularFileForReading(QFile::encodeName(path).toStdString());
    if (!file) {
        return false;
    }
    std::array<char, 64> head{};
    const auto read = Common::ReadInto(file.Value().Get(), head);
    // The first bytes decide, not the file's extension. Only the bytes actually read are examined,
    // so a file shorter than the buffer is not judged by the zeros behind it; a failed read counts
    // as no picture.
    return read && Common::FileFormat::IsImage(std::as_bytes(std::span(head.data(), read.Value()))).has_value();
}

} // namespace

BackgroundImageSource ResolveBackgroundImage(const QString& stored)
{
    if (stored.isEmpty()) {
        return {};
    }
    // A resource that the program does not carry shows nothing rather than a broken picture.
    if (stored.startsWith(u"qrc:") || stored.startsWith(u':')) {
        // QFile knows resources by a path with a leading colon: "qrc:/a.png" loses three
        // characters and becomes ":/a.png". For the result "qrc" is put in front again, so both
        // spellings give the same address.
        const QString resource = stored.startsWith(u':') ? stored : stored.mid(3);
        return QFile::exists(resource) ? BackgroundImageSource{QStringLiteral("qrc") + resource}
                                       : BackgroundImageSource{};
    }
    const QString path = stored.startsWith(u"file:") ? QUrl(stored).toLocalFile() : stored;
    if (path.isEmpty() || !IsPictureFile(path)) {
        // Only this result sets the second member to true; an empty setting and an absent resource
        // leave it at its default.
        return {QString(), true};
    }
    // Read through the provider, which checks the file again at every read: it may become a pipe
    // while the program runs, and the window reads its background anew at every resize.
    return {BackgroundImageProvider::SourceOf(path)};
}

void SettingsPageViewModel::SetBackgroundImagePath(const std::optional<QString>& path)
{
    // None, an empty text and one of blanks only all remove the background.
    if (!path || path->trimmed().isEmpty()) {
        if (options_.SetBackgroundImage) {
            options_.SetBackgroundImage(std::nullopt);
            emit DisplayChanged();
        }
        return;
    }
    // Checked before storing, so a file that is not a picture leaves the previous background in
    // place.
    if (!IsPictureFile(*path)) {
        ShowToast(Common::ToastIcon::Error,
                  Strings::GetString(u"Settings_UI_CustomBackgroundImage_Error").value_or(QString()));
        return;
    }
    if (options_.SetBackgroundImage) {
        options_.SetBackgroundImage(*path);
        emit DisplayChanged();
    }
}

QString SettingsPageViewModel::BackgroundImage() const
{
    return ResolveBackgroundImage(options_.GetBackgroundImage ? options_.GetBackgroundImage() : QString()).Url;
}

QCoro::Task<> SettingsPageViewModel::SelectBackgroundImageAsync()
{
    if (!options_.PickImage) {
        co_return;
    }
    QPointer<SettingsPageViewModel> self(this);
    const std::optional<QString> picked = co_await options_.PickImage();
    // A cancelled dialog must stop here: passed on, its empty answer would remove the current
    // background.
    if (self && picked) {
        SetBackgroundImagePath(picked);
    }
}

void SettingsPageViewModel::selectBackgroundImage()
{
    Common::TaskExtensions::ForgetAndDispose(SelectBackgroundImageAsync());
}

} // namespace Veyra::Zentrix::Client::Pages
