// SPDX-License-Identifier: GPL-3.0-or-later
#include "game-service/GameAcceleratorDialogs.h"

#include "game-service/GameAcceleratorSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// Holds the state behind three dialogs: picking the install folder, picking a game's area and
// server, and following an installation. The picker stores its choice as ids and rebuilds its
// filtered lists from areas_ and search_ on each call, so an index passed in is a position in the
// visible list of that moment. Nothing reaches the game entry until complete accepts the choice.
// The install dialog moves on through the codes handed to Apply. Each dialog ends by emitting
// finished, and a flag makes later attempts to end it return early.
const QString FolderName = QStringLiteral("ZentraAccelerator");

QString DialogName(const Tessaly::Models::Text& text)
{
    return text ? QString::fromStdString(*text) : QString();
}

// A blank search matches everything, even an entry without a name. Otherwise a missing name counts
// as empty text and does not match.
bool Matches(const Tessaly::Models::Text& name, const QString& search)
{
    return search.trimmed().isEmpty() || DialogName(name).contains(search.trimmed(), Qt::CaseInsensitive);
}

} // namespace

AcceleratorPathAskBoxViewModel::AcceleratorPathAskBoxViewModel(QObject* parent) : QObject(parent)
{
    const QString current = GameAcceleratorSettings::ZentraAcceleratorDirPath().Value().value_or(QString());
    const QFileInfo info(current);
    // The setting holds the full install folder, while the dialog edits its parent. Stripping the
    // last part keeps InstallFolder from appending it twice: a stored C:/Games/ZentraAccelerator
    // is shown as C:/Games and confirmed as the same full path again.
    parentFolder_ = info.fileName() == FolderName ? info.path() : current;
}

void AcceleratorPathAskBoxViewModel::SetParentFolder(const QString& folder)
{
    if (folder == parentFolder_) {
        return;
    }
    parentFolder_ = folder;
    emit parentFolderChanged();
}

QString AcceleratorPathAskBoxViewModel::InstallFolder() const
{
    return QDir(parentFolder_).filePath(FolderName);
}

void AcceleratorPathAskBoxViewModel::confirm()
{
    if (done_) {
        return;
    }
    // Only an absolute folder: the partner library gets it as the place to install into.
    if (!QDir::isAbsolutePath(parentFolder_)) {
        // done_ stays false and nothing is emitted, so after an empty or relative path the dialog
        // can still be confirmed with another folder or cancelled.
        return;
    }
    // Stored before finished is emitted, so a handler that reads the setting gets the new folder.
    GameAcceleratorSettings::ZentraAcceleratorDirPath().SetValue(QDir::cleanPath(InstallFolder()));
    done_ = true;
    result_ = true;
    emit finished();
}

// Leaves the setting and result_ untouched; only confirm sets result_ to true.
void AcceleratorPathAskBoxViewModel::cancel()
{
    if (done_) {
        return;
    }
    done_ = true;
    emit finished();
}

// Starts from the entry's present choice, copied as ids. With a null entry or one without game
// info, areas_ stays unset, which the list and selection methods treat as nothing to choose from.
GameInfoPageViewModel::GameInfoPageViewModel(XunYouGameViewModel* entry, bool allowSaveOnly, QObject* parent)
    : QObject(parent), entry_(entry), allowSaveOnly_(allowSaveOnly)
{
    if (entry != nullptr) {
        if (entry->GameInfo()) {
            areas_ = entry->GameInfo()->Areas;
        }
        if (entry->SelectedArea()) {
            areaId_ = entry->SelectedArea()->Id;
        }
        if (entry->SelectedServer()) {
            serverId_ = entry->SelectedServer()->Id;
        }
    }
}

QString GameInfoPageViewModel::Title() const
{
    return GameText(u"L10nAccel_102", u"{0} - Select region and server")
        .replace(QStringLiteral("{0}"), entry_ ? entry_->Name() : QString());
}

// An area stays visible if its own name or the name of one of its servers matches, so searching
// for "tok" still leads to an area Asia that holds a server Tokyo. The pointers refer into areas_
// and must not outlive it.
std::vector<const XunYouGameViewModel::Area*> GameInfoPageViewModel::VisibleAreas() const
{
    std::vector<const XunYouGameViewModel::Area*> visible;
    if (!areas_) {
        return visible;
    }
    for (const auto& area : *areas_) {
        bool serverMatches = false;
        if (area.Servers) {
            for (const auto& server : *area.Servers) {
                serverMatches = serverMatches || Matches(server.Name, search_);
            }
        }
        if (Matches(area.Name, search_) || serverMatches) {
            visible.push_back(&area);
        }
    }
    return visible;
}

std::vector<const XunYouGameViewModel::Server*> GameInfoPageViewModel::VisibleServers() const
{
    std::vector<const XunYouGameViewModel::Server*> visible;
    if (!areas_ || !areaId_) {
        return visible;
    }
    for (const auto& area : *areas_) {
        if (area.Id != *areaId_ || !area.Servers) {
            continue;
        }
        // A match on the area's name shows all its servers. Without this, searching for "asia"
        // would list the area and then hide the servers in it that lack the word.
        const bool areaMatches = Matches(area.Name, search_);
        for (const auto& server : *area.Servers) {
            if (areaMatches || Matches(server.Name, search_)) {
                visible.push_back(&server);
            }
        }
        break;
    }
    return visible;
}

QStringList GameInfoPageViewModel::AreaNames() const
{
    QStringList names;
    for (const auto* area : VisibleAreas()) {
        names.append(DialogName(area->Name));
    }
    return names;
}

QStringList GameInfoPageViewModel::ServerNames() const
{
    QStringList names;
    for (const auto* server : VisibleServers()) {
        names.append(DialogName(server->Name));
    }
    return names;
}

QVariantList GameInfoPageViewModel::Areas() const
{
    QVariantList list;
    for (const auto* area : VisibleAreas()) {
        // The count covers all servers of the area, not just those matching the search.
        list.append(
            QVariantMap{{QStringLiteral("name"), DialogName(area->Name)},
                        {QStringLiteral("serverCount"), area->Servers ? static_cast<int>(area->Servers->size()) : 0}});
    }
    return list;
}

bool GameInfoPageViewModel::ShowServersPane() const
{
    if (!areas_ || !areaId_) {
        return false;
    }
    for (const auto& area : *areas_) {
        if (area.Id == *areaId_) {
            // Looks at the unfiltered servers, so a search that hides every one of them does not
            // hide the pane too.
            return area.Servers && !area.Servers->empty();
        }
    }
    return false;
}

QString GameInfoPageViewModel::ServersHeaderText() const
{
    if (areas_ && areaId_) {
        for (const auto& area : *areas_) {
            if (area.Id == *areaId_) {
                // The number is that of the visible servers, so it shrinks as the search narrows.
                return GameText(u"GameAccelerator_AreaPicker_ServersCountFormat", u"{0} · Nodes ({1})")
                    .replace(QStringLiteral("{0}"), DialogName(area.Name))
                    .replace(QStringLiteral("{1}"), QString::number(VisibleServers().size()));
            }
        }
    }
    return GameText(u"GameAccelerator_AreaPicker_ServersHeader", u"Nodes");
}

// Gives -1 both when no area is chosen and when the search hides the chosen one. In the second
// case areaId_ is kept, and the row is selected again once it is visible.
int GameInfoPageViewModel::SelectedAreaIndex() const
{
    const auto areas = VisibleAreas();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (areaId_ && areas[i]->Id == *areaId_) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int GameInfoPageViewModel::SelectedServerIndex() const
{
    const auto servers = VisibleServers();
    for (std::size_t i = 0; i < servers.size(); ++i) {
        if (serverId_ && servers[i]->Id == *serverId_) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void GameInfoPageViewModel::SelectAreaAt(int index)
{
    const auto areas = VisibleAreas();
    // Choosing the current area again changes nothing, which keeps the server already picked in
    // it.
    if (index < 0 || index >= static_cast<int>(areas.size()) || (areaId_ && *areaId_ == areas[index]->Id)) {
        return;
    }
    areaId_ = areas[index]->Id;
    // The old server id belongs to the previous area. areaId_ must already be new here, because
    // VisibleServers below reads it.
    serverId_.reset();
    const auto servers = VisibleServers();
    // A single visible server is chosen at once, so the user can confirm without another step.
    if (servers.size() == 1) {
        serverId_ = servers.front()->Id;
    }
    emit listsChanged();
    emit selectionChanged();
}

void GameInfoPageViewModel::SelectServerAt(int index)
{
    const auto servers = VisibleServers();
    if (index < 0 || index >= static_cast<int>(servers.size())) {
        return;
    }
    serverId_ = servers[index]->Id;
    emit selectionChanged();
}

void GameInfoPageViewModel::SetSearchText(const QString& text)
{
    if (text == search_) {
        return;
    }
    search_ = text;
    emit listsChanged();
    // The chosen ids do not change here, but their positions in the filtered lists may, so the
    // selected indexes have to be read again.
    emit selectionChanged();
}

// Walks areas_ rather than the visible lists, so the choice is still named when the search hides
// it, for instance as "Selected: Asia · Tokyo".
QString GameInfoPageViewModel::SelectedText() const
{
    if (!areas_ || !areaId_) {
        return GameText(u"GameAccelerator_AreaPicker_NoneSelected", u"Please select a region");
    }
    for (const auto& area : *areas_) {
        if (area.Id != *areaId_) {
            continue;
        }
        QString text = DialogName(area.Name);
        if (serverId_ && area.Servers) {
            for (const auto& server : *area.Servers) {
                if (server.Id == *serverId_) {
                    text += QStringLiteral(" · ") + DialogName(server.Name);
                }
            }
        }
        return GameText(u"GameAccelerator_AreaPicker_SelectedFormat", u"Selected: {0}")
            .replace(QStringLiteral("{0}"), text);
    }
    return GameText(u"GameAccelerator_AreaPicker_NoneSelected", u"Please select a region");
}

// An area without servers is enough by itself. An area with servers also needs a serverId_ found
// among them, so an id left over from older data does not count. The search has no influence.
bool GameInfoPageViewModel::CanConfirm() const
{
    if (!areas_ || !areaId_) {
        return false;
    }
    for (const auto& area : *areas_) {
        if (area.Id != *areaId_) {
            continue;
        }
        if (!area.Servers || area.Servers->empty()) {
            return true;
        }
        for (const auto& server : *area.Servers) {
            if (serverId_ && server.Id == *serverId_) {
                return true;
            }
        }
        return false;
    }
    return false;
}

void GameInfoPageViewModel::complete(int code)
{
    if (done_) {
        return;
    }
    // Code 0 is accepted at any time, 2 needs a valid choice, and 1 needs allowSaveOnly_ as well.
    // A refused code still ends the dialog, but as 0: code 1 without allowSaveOnly_ leaves the
    // entry unchanged.
    const bool allowed = code == 0 || (CanConfirm() && (code == 2 || (code == 1 && allowSaveOnly_)));
    result_ = allowed ? code : 0;
    // A nonzero result implies that CanConfirm held, so areaId_ has a value in the loop below.
    if (result_ != 0 && entry_ && areas_) {
        for (const auto& area : *areas_) {
            if (area.Id != *areaId_) {
                continue;
            }
            // Stays empty for an area without servers, and passing it on then clears the server
            // chosen earlier.
            std::optional<XunYouGameViewModel::Server> chosen;
            if (area.Servers && serverId_) {
                for (const auto& server : *area.Servers) {
                    if (server.Id == *serverId_) {
                        chosen = server;
                    }
                }
            }
            entry_->SetSelectedArea(area);
            entry_->SetSelectedServer(chosen);
        }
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
    if (text == content_) {
        return;
    }
    content_ = text;
    emit changed();
}

// Returns whether the dialog is still open, which becomes false after 101 or 1001. Codes below 100
// are percentages, so 42 shows "Downloading 42%". A code without a branch is only kept in
// lastCode_.
bool InstallDialogViewModel::Apply(int code)
{
    if (!open_) {
        return false;
    }
    lastCode_ = code;
    if (code < 100) {
        progress_ = code;
        indeterminate_ = false;
        content_ =
            GameText(u"L10nAccel_113", u"Downloading {0}%").replace(QStringLiteral("{0}"), QString::number(code));
        emit changed();
    } else if (code == 100) {
        progress_ = 100;
        // The installation that follows the download reports no percentage here, so the bar
        // switches to indeterminate.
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
    return open_;
}

void InstallDialogViewModel::close()
{
    if (!open_) {
        return;
    }
    // Cleared before the signals, so a handler that calls close again returns at once and finished
    // is not repeated.
    open_ = false;
    emit changed();
    emit finished();
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
