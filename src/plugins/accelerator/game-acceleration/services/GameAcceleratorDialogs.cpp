// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorDialogs.h"

#include "common/core/common/PropertyValue.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorSettings.h"

#include "common/core/common/Log.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/utils/FilePicker.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// Holds the state behind three dialogs: choosing the install folder, choosing a game's area and
// server, and following an installation. The folder model writes a valid choice to the settings
// straight away, while the area model works on its own selection and changes the game entry only
// in complete. The install model is driven by codes passed to Apply. In each of them a flag turns
// away later close requests once the dialog has finished.
const QString FolderName = QStringLiteral("ZentraAccelerator");

QString DialogName(const Tessaly::Models::Text& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

AcceleratorPathAskBoxViewModel::AcceleratorPathAskBoxViewModel(QObject* parent, PickFolder pick)
    : QObject(parent), pick_(std::move(pick))
{
    // A picker passed in by the caller replaces the system folder dialog.
    if (!pick_) {
        pick_ = []() -> QCoro::Task<std::optional<QString>> {
            Veyra::Common::PickOptions options;
            options.Title = GameText(u"L10nAccel_147", u"Select folder");
            options.Folder = true;
            std::shared_ptr<Veyra::Common::IFileResult> folder;
            // A dialog that fails is logged and then treated like one closed without a choice,
            // because folder stays null.
            try {
                folder = co_await Veyra::Common::FilePicker::PickAsync(options);
            } catch (...) {
                Veyra::Common::Log::Error(QStringLiteral("AcceleratorPathAskBox"), std::current_exception(),
                                          QStringLiteral("The folder dialog failed."));
            }
            if (!folder) {
                co_return std::nullopt;
            }
            co_return folder->FullPath();
        };
    }
}

QString AcceleratorPathAskBoxViewModel::InstallPath() const
{
    // Read from the setting each time, not kept here; an unset path shows as empty.
    return GameAcceleratorSettings::ZentraAcceleratorDirPath().Value().value_or(QString());
}

bool AcceleratorPathAskBoxViewModel::ChooseFolder(const QString& folder)
{
    // The partner library gets it as the place to install into: an existing absolute folder.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()) {
        return false;
    }
    // The library gets its own subfolder: "/opt/games/" becomes "/opt/games/ZentraAccelerator".
    // Cleaning the path first lets the comparison below recognise the folder already stored, which
    // is then neither written nor signalled.
    const QString path = QDir::cleanPath(QDir(folder).filePath(FolderName));
    if (path != InstallPath()) {
        GameAcceleratorSettings::ZentraAcceleratorDirPath().SetValue(path);
        emit installPathChanged();
    }
    // True means the folder was acceptable, even if the setting didn't change.
    return true;
}

void AcceleratorPathAskBoxViewModel::toggleCustom()
{
    showPath_ = !showPath_;
    emit showPathChanged();
}

void AcceleratorPathAskBoxViewModel::selectPath()
{
    // Nobody waits for the task, so it can still be running when this object is gone;
    // SelectPathAsync has to allow for that.
    Veyra::Common::TaskExtensions::ForgetAndDispose(SelectPathAsync());
}

QCoro::Task<> AcceleratorPathAskBoxViewModel::SelectPathAsync()
{
    const QPointer<AcceleratorPathAskBoxViewModel> alive(this);
    // The local copy keeps the picker and its captures alive in the coroutine if the model is
    // destroyed while the dialog is open.
    const PickFolder pick = pick_;
    const std::optional<QString> folder = co_await pick();
    // alive must be tested before done_, which is a member of an object that may no longer exist.
    // A folder that arrives after confirm or cancel is ignored.
    if (alive && folder && !done_) {
        ChooseFolder(*folder);
    }
}

void AcceleratorPathAskBoxViewModel::confirm()
{
    if (done_) {
        return;
    }
    done_ = true;
    result_ = true;
    emit finished();
}

void AcceleratorPathAskBoxViewModel::cancel()
{
    if (done_) {
        return;
    }
    // Leaves result_ untouched. A folder chosen earlier is already in the settings and stays
    // there.
    done_ = true;
    emit finished();
}

GameInfoPageViewModel::GameInfoPageViewModel(XunYouGameViewModel* entry, bool allowSaveOnly, QObject* parent)
    : QObject(parent), entry_(entry), allowSaveOnly_(allowSaveOnly)
{
    if (entry != nullptr && entry->GameInfo() && entry->GameInfo()->Areas) {
        // Shares ownership of the list, because the selected and filtered items are plain pointers
        // into it. The vector must not be resized while this model lives.
        areas_ = entry->GameInfo()->Areas;
    } else {
        areas_ = std::make_shared<std::vector<Area>>();
    }
    if (entry != nullptr && entry->SelectedArea()) {
        // Looked up by Id since selections are later compared by address, and the entry's saved
        // area is a separate object.
        selectedArea_ = entry->FindArea(entry->SelectedArea()->Id);
    }
    if (selectedArea_ == nullptr && !areas_->empty()) {
        selectedArea_ = &areas_->front();
    }
    UpdateFilters(true, true);
}

bool GameInfoPageViewModel::Matches(const Tessaly::Models::Text& name) const
{
    // The page's own cache spares converting the same names again on each change of the search
    // text.
    return GameAcceleratorCatalogHelper::MatchesQuery(DialogName(name), search_, &pinyin_);
}

// Rebuilds the area list on request and the server list on each call, then picks the server.
// areaChanged decides whether the entry's saved server or the current one is preferred.
void GameInfoPageViewModel::UpdateFilters(bool refreshAreas, bool areaChanged)
{
    if (refreshAreas) {
        filteredAreas_.clear();
        for (const auto& area : *areas_) {
            bool shown = !HasSearchText() || Matches(area.Name);
            // An area whose own name doesn't match stays visible if one of its servers does.
            if (!shown && area.Servers) {
                shown = std::any_of(area.Servers->begin(), area.Servers->end(),
                                    [this](const Server& server) { return Matches(server.Name); });
            }
            if (shown) {
                filteredAreas_.push_back(&area);
            }
        }
        // If the search hid the selected area, the first visible one takes over. That counts as an
        // area change, so the old area's server isn't carried along.
        if (std::find(filteredAreas_.begin(), filteredAreas_.end(), selectedArea_) == filteredAreas_.end()) {
            selectedArea_ = filteredAreas_.empty() ? nullptr : filteredAreas_.front();
            areaChanged = true;
        }
    }

    filteredServers_.clear();
    if (selectedArea_ != nullptr && selectedArea_->Servers) {
        // When the area's name matches, its servers are shown unfiltered; otherwise only matching
        // ones are. Searching "tokyo" with a server of that name in "Asia" shows Asia with just
        // that server.
        const bool allServers = !HasSearchText() || Matches(selectedArea_->Name);
        for (const auto& server : *selectedArea_->Servers) {
            if (allServers || Matches(server.Name)) {
                filteredServers_.push_back(&server);
            }
        }
    }

    std::optional<int> preferred;
    if (areaChanged) {
        // Without an entry this binds to a temporary, which the const reference keeps alive to the
        // end of the block.
        const auto& savedArea = entry_ ? entry_->SelectedArea() : std::optional<Area>();
        // The saved server is of use only if it was saved together with this area. With no area
        // selected, that means none may be saved either.
        const bool sameArea = selectedArea_ != nullptr ? savedArea && savedArea->Id == selectedArea_->Id : !savedArea;
        if (sameArea && entry_ && entry_->SelectedServer()) {
            preferred = entry_->SelectedServer()->Id;
        }
    } else if (selectedServer_ != nullptr) {
        preferred = selectedServer_->Id;
    }
    // The first visible server is the fallback. With 10 and 12 visible and 12 preferred, 12 is
    // chosen; once a search hides 12, it is 10.
    const Server* chosen = filteredServers_.empty() ? nullptr : filteredServers_.front();
    if (preferred) {
        for (const Server* server : filteredServers_) {
            if (server->Id == *preferred) {
                chosen = server;
                break;
            }
        }
    }
    selectedServer_ = chosen;

    if (refreshAreas) {
        emit listsChanged();
    }
    // Emitted on each call, and after listsChanged, so the new lists are announced before the
    // selection in them.
    emit selectionChanged();
}

QString GameInfoPageViewModel::Title() const
{
    return GameText(u"L10nAccel_102", u"{0} - Select region and server")
        .replace(QStringLiteral("{0}"), entry_ ? entry_->Name() : QString());
}

QStringList GameInfoPageViewModel::ServerNames() const
{
    QStringList names;
    for (const auto* server : VisibleServers()) {
        names.append(DialogName(server->Name));
    }
    return names;
}

// Visible areas, but each with its complete server list; ServerNames is the one that follows the
// search.
QVariantList GameInfoPageViewModel::Areas() const
{
    QVariantList list;
    for (const auto* area : VisibleAreas()) {
        QStringList servers;
        if (area->Servers) {
            for (const auto& server : *area->Servers) {
                servers.append(DialogName(server.Name));
            }
        }
        list.append(
            QVariantMap{{QStringLiteral("name"), DialogName(area->Name)}, {QStringLiteral("servers"), servers}});
    }
    return list;
}

bool GameInfoPageViewModel::ShowServersPane() const
{
    // Judged by the area's full server list, not the filtered one; CanConfirm uses this to tell
    // whether a server is required.
    return selectedArea_ != nullptr && selectedArea_->Servers && !selectedArea_->Servers->empty();
}

QString GameInfoPageViewModel::ServersHeaderText() const
{
    if (selectedArea_ == nullptr) {
        return GameText(u"GameAccelerator_AreaPicker_ServersHeader", u"Nodes");
    }
    // The number counts the servers left after filtering: with the default text, "Asia" with three
    // visible gives "Asia · Nodes (3)".
    return GameText(u"GameAccelerator_AreaPicker_ServersCountFormat", u"{0} · Nodes ({1})")
        .replace(QStringLiteral("{0}"), DialogName(selectedArea_->Name))
        .replace(QStringLiteral("{1}"), QString::number(filteredServers_.size()));
}

int GameInfoPageViewModel::SelectedAreaIndex() const
{
    const auto found = std::find(filteredAreas_.begin(), filteredAreas_.end(), selectedArea_);
    // -1 stands for no selection or one that isn't in the visible list.
    return selectedArea_ == nullptr || found == filteredAreas_.end() ? -1
                                                                     : static_cast<int>(found - filteredAreas_.begin());
}

int GameInfoPageViewModel::SelectedServerIndex() const
{
    const auto found = std::find(filteredServers_.begin(), filteredServers_.end(), selectedServer_);
    return selectedServer_ == nullptr || found == filteredServers_.end()
               ? -1
               : static_cast<int>(found - filteredServers_.begin());
}

void GameInfoPageViewModel::SelectAreaAt(int index)
{
    // The index refers to the filtered list. Choosing the current area again is ignored, which
    // keeps its selected server.
    if (index < 0 || index >= static_cast<int>(filteredAreas_.size()) || filteredAreas_[index] == selectedArea_) {
        return;
    }
    selectedArea_ = filteredAreas_[index];
    // The area list stays as it is; the new area starts with the saved server if that belongs to
    // it, else with its first visible one.
    UpdateFilters(false, true);
}

void GameInfoPageViewModel::SelectServerAt(int index)
{
    if (index < 0 || index >= static_cast<int>(filteredServers_.size()) || filteredServers_[index] == selectedServer_) {
        return;
    }
    selectedServer_ = filteredServers_[index];
    // The server list depends only on area and search text, so nothing needs filtering again.
    emit selectionChanged();
}

void GameInfoPageViewModel::SetSearchText(const QString& text)
{
    if (text == search_) {
        return;
    }
    search_ = text;
    // Passing false keeps the current server as long as it remains visible.
    UpdateFilters(true, false);
}

QString GameInfoPageViewModel::SelectedText() const
{
    if (selectedArea_ == nullptr) {
        return GameText(u"GameAccelerator_AreaPicker_NoneSelected", u"Please select a region");
    }
    QString text = DialogName(selectedArea_->Name);
    // A server with a blank name is left out, so the text shows the area without a dangling
    // separator.
    if (selectedServer_ != nullptr && !DialogName(selectedServer_->Name).trimmed().isEmpty()) {
        text += QStringLiteral(" · ") + DialogName(selectedServer_->Name);
    }
    return GameText(u"GameAccelerator_AreaPicker_SelectedFormat", u"Selected: {0}")
        .replace(QStringLiteral("{0}"), text);
}

bool GameInfoPageViewModel::CanConfirm() const
{
    if (selectedArea_ == nullptr ||
        std::find(filteredAreas_.begin(), filteredAreas_.end(), selectedArea_) == filteredAreas_.end()) {
        return false;
    }
    return !ShowServersPane() ||
           (selectedServer_ != nullptr &&
            std::find(filteredServers_.begin(), filteredServers_.end(), selectedServer_) != filteredServers_.end());
}

void GameInfoPageViewModel::complete(int code)
{
    if (done_) {
        return;
    }
    // Codes 1 and 2 are taken as the actions of that value; anything else, 0 or 7 for instance,
    // cancels.
    const auto action = code == 1 || code == 2 ? static_cast<GameInfoDialogAction>(code) : GameInfoDialogAction::Cancel;
    // A refused confirmation returns before done_ is set, so the dialog stays open. Cancelling
    // needs no valid selection.
    if (action != GameInfoDialogAction::Cancel && !CanConfirm()) {
        return;
    }
    if (action == GameInfoDialogAction::SaveOnly && !allowSaveOnly_) {
        return;
    }
    result_ = static_cast<int>(action);
    if (action != GameInfoDialogAction::Cancel && entry_) {
        entry_->SetSelectedArea(*selectedArea_);
        // Values are copied into the entry, so it doesn't depend on this model's pointers. An area
        // without servers clears the saved server.
        entry_->SetSelectedServer(selectedServer_ != nullptr ? std::optional<Server>(*selectedServer_) : std::nullopt);
    }
    done_ = true;
    emit finished();
}

InstallDialogViewModel::InstallDialogViewModel(QObject* parent)
    : QObject(parent), content_(GameText(u"L10nAccel_112", u"Initializing, please wait"))
{
}

QString InstallDialogViewModel::Title() const
{
    return GameText(u"L10nAccel_110", u"Download plugin");
}

QString InstallDialogViewModel::SubHeader() const
{
    return GameText(u"L10nAccel_111", u"Download Zentra Accelerator plugin");
}

void InstallDialogViewModel::SetContent(const QString& text)
{
    if (Veyra::Common::SetProperty(content_, text)) {
        emit changed();
    }
}

// Returns whether the dialog is still open. A code without a branch, such as 300, is only
// remembered in lastCode_ and leaves the dialog open.
bool InstallDialogViewModel::Apply(int code)
{
    if (!open_) {
        return false;
    }
    lastCode_ = code;
    // Below 100 the code is the percentage itself: 42 shows "Downloading 42%".
    if (code < 100) {
        progress_ = code;
        indeterminate_ = false;
        content_ =
            GameText(u"L10nAccel_113", u"Downloading {0}%").replace(QStringLiteral("{0}"), QString::number(code));
        emit changed();
    } else if (code == 100) {
        progress_ = 100;
        // The download is complete but the installation gives no percentage, so the bar switches
        // to indeterminate.
        indeterminate_ = true;
        content_ = GameText(u"L10nAccel_114", u"Download complete, installing...");
        emit changed();
    } else if (code == 101) {
        close();
    } else if (code == 1000) {
        SetContent(GameText(u"Default", u"Default"));
    } else if (code == 1001) {
        SetContent(GameText(u"L10nAccel_115", u"Installed"));
        close();
    }
    // Read after close may have emitted finished, so a slot on that signal must not delete this
    // object directly; deleteLater is fine.
    return open_;
}

void InstallDialogViewModel::close()
{
    if (!open_) {
        return;
    }
    // Cleared before the signals, so a slot that calls close or Apply again returns at once and
    // finished isn't repeated.
    open_ = false;
    emit changed();
    emit finished();
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
