// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs the game accelerator service opens, as view models that the pages show while the
// service offers them (GameAcceleratorService::installFolderAsk, regionPicker, installDialog):
// the install-folder question, the area and server picker and the installation progress. Each
// ends with finished(); the service waits for it. UI thread.
#pragma once

#include "plugins/accelerator/game-acceleration/services/GameAcceleratorCatalogHelper.h"
#include "plugins/accelerator/game-acceleration/services/XunYouGameViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::Plugins::Accelerator {

// The question before the partner client is installed. "Download now" (confirm) goes on with the
// installation. "Custom installation" shows the folder it goes into (the setting), and "Select
// path" replaces it by a folder the person picks with "ZentraAccelerator" added, stored at once;
// a pick that is not an existing folder changes nothing.
class AcceleratorPathAskBoxViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString installPath READ InstallPath NOTIFY installPathChanged)
    Q_PROPERTY(bool showPath READ ShowPath NOTIFY showPathChanged)

public:
    // Lets the person pick a folder; none when they cancel.
    using PickFolder = std::function<QCoro::Task<std::optional<QString>>()>;
    // Without `pick`, the desktop's folder dialog.
    explicit AcceleratorPathAskBoxViewModel(QObject* parent = nullptr, PickFolder pick = {});
    QString InstallPath() const;
    bool ShowPath() const noexcept { return showPath_; }
    // Stores `folder` with "ZentraAccelerator" added when `folder` is an existing directory.
    bool ChooseFolder(const QString& folder);
    bool Result() const noexcept { return result_; }

    Q_INVOKABLE void toggleCustom();
    Q_INVOKABLE void selectPath();
    // "Download now": both end the question.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

signals:
    void installPathChanged();
    void showPathChanged();
    void finished();

private:
    QCoro::Task<> SelectPathAsync();

    PickFolder pick_;
    bool showPath_ = false;
    bool result_ = false;
    bool done_ = false;
};

// Picker result codes.
enum class GameInfoDialogAction { Cancel = 0, SaveOnly = 1, SaveAndAccelerate = 2 };

// The areas of a game and the servers of the chosen area, filtered by one search text (name or
// pinyin). An area is always chosen while any is shown: the saved one at first, else the first
// shown, and the first shown again when the search hides the chosen one; choosing an area picks
// its first server shown, or the game's saved server when the area is the game's saved one.
class GameInfoPageViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(QStringList filteredServers READ ServerNames NOTIFY selectionChanged)
    Q_PROPERTY(int selectedAreaIndex READ SelectedAreaIndex WRITE SelectAreaAt NOTIFY selectionChanged)
    Q_PROPERTY(int selectedServerIndex READ SelectedServerIndex WRITE SelectServerAt NOTIFY selectionChanged)
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY listsChanged)
    Q_PROPERTY(QString selectionSummaryText READ SelectedText NOTIFY selectionChanged)
    Q_PROPERTY(bool canConfirm READ CanConfirm NOTIFY selectionChanged)
    Q_PROPERTY(bool allowSaveOnly READ AllowSaveOnly CONSTANT)
    Q_PROPERTY(QObject* xunYouGame READ Game CONSTANT)
    // Each area shown: {name, servers (their names)}.
    Q_PROPERTY(QVariantList filteredAreas READ Areas NOTIFY listsChanged)
    Q_PROPERTY(bool hasSearchText READ HasSearchText NOTIFY listsChanged)
    Q_PROPERTY(bool hasFilteredAreas READ HasFilteredAreas NOTIFY listsChanged)
    Q_PROPERTY(bool hasFilteredServers READ HasFilteredServers NOTIFY selectionChanged)
    Q_PROPERTY(bool showServersPane READ ShowServersPane NOTIFY selectionChanged)
    Q_PROPERTY(bool showEmptyServersSearch READ ShowEmptyServersSearch NOTIFY selectionChanged)
    Q_PROPERTY(QString serversHeaderText READ ServersHeaderText NOTIFY selectionChanged)

public:
    GameInfoPageViewModel(XunYouGameViewModel* entry, bool allowSaveOnly, QObject* parent = nullptr);

    QString Title() const;
    QStringList ServerNames() const;
    int SelectedAreaIndex() const;
    int SelectedServerIndex() const;
    void SelectAreaAt(int index);
    void SelectServerAt(int index);
    QString SearchText() const { return search_; }
    void SetSearchText(const QString& text);
    QString SelectedText() const;
    // The chosen area is shown and, when it has servers, a server of it is chosen and shown.
    bool CanConfirm() const;
    bool AllowSaveOnly() const noexcept { return allowSaveOnly_; }
    int ResultAction() const noexcept { return result_; }
    QObject* Game() const { return entry_; }
    QVariantList Areas() const;
    bool HasSearchText() const { return !search_.trimmed().isEmpty(); }
    bool HasFilteredAreas() const { return !filteredAreas_.empty(); }
    bool HasFilteredServers() const { return !filteredServers_.empty(); }
    // The chosen area has servers of its own (whatever the search leaves of them).
    bool ShowServersPane() const;
    bool ShowEmptyServersSearch() const { return ShowServersPane() && HasSearchText() && !HasFilteredServers(); }
    // "Nodes" without an area, else "<area> · Nodes (<servers shown>)".
    QString ServersHeaderText() const;

    Q_INVOKABLE void clearSearch() { SetSearchText(QString()); }

    // Ends the picker: 0 cancels (any unknown code too); 1 saves the choice, 2 saves it to
    // accelerate. A save is ignored, and the picker stays open, while the choice cannot be
    // confirmed, and 1 is ignored where saving alone is not offered.
    Q_INVOKABLE void complete(int code);

signals:
    void listsChanged();
    void selectionChanged();
    void finished();

private:
    using Area = XunYouGameViewModel::Area;
    using Server = XunYouGameViewModel::Server;

    const std::vector<const Area*>& VisibleAreas() const noexcept { return filteredAreas_; }
    const std::vector<const Server*>& VisibleServers() const noexcept { return filteredServers_; }
    bool Matches(const Tessaly::Models::Text& name) const;
    // Recomputes the lists shown and the choice: the areas when `refreshAreas`, then the servers
    // of the chosen area, preferring the game's saved server after a change of area and the
    // chosen server otherwise.
    void UpdateFilters(bool refreshAreas, bool areaChanged);

    QPointer<XunYouGameViewModel> entry_;
    // Taken once: the lists and the choice point into it.
    Tessaly::Models::XunYouGameAreaList areas_;
    std::vector<const Area*> filteredAreas_;
    std::vector<const Server*> filteredServers_;
    const Area* selectedArea_ = nullptr;
    const Server* selectedServer_ = nullptr;
    QString search_;
    mutable PinyinCache pinyin_;
    bool allowSaveOnly_;
    int result_ = 0;
    bool done_ = false;
};

// The download and installation of the partner client. It ends itself on the partner's closing
// codes, when the progress ends without one (showing the last code) and on a failure; its Close
// button ends it at any time.
class InstallDialogViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(QString subHeader READ SubHeader CONSTANT)
    Q_PROPERTY(QString content READ Content NOTIFY changed)
    Q_PROPERTY(int progress READ Progress NOTIFY changed)
    Q_PROPERTY(bool indeterminate READ Indeterminate NOTIFY changed)
    Q_PROPERTY(bool isOpen READ IsOpen NOTIFY changed)

public:
    explicit InstallDialogViewModel(QObject* parent = nullptr);
    QString Title() const;
    QString SubHeader() const;
    QString Content() const { return content_; }
    int Progress() const noexcept { return progress_; }
    bool Indeterminate() const noexcept { return indeterminate_; }
    bool IsOpen() const noexcept { return open_; }
    // The last code the partner reported (none before the first).
    std::optional<int> LastCode() const noexcept { return lastCode_; }

    // One progress code of the partner; false once the dialog has ended.
    bool Apply(int code);
    void SetContent(const QString& text);
    Q_INVOKABLE void close();

signals:
    void changed();
    void finished();

private:
    QString content_;
    int progress_ = 0;
    bool indeterminate_ = false;
    bool open_ = true;
    std::optional<int> lastCode_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
