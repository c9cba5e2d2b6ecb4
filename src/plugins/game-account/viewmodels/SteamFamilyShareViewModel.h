// SPDX-License-Identifier: GPL-3.0-or-later
// The family library sharing dialog: the accounts that lend their Steam library to this
// computer, in the order Steam uses them, with the ones switched off. The user reorders, switches
// entries off and on and removes them; nothing is written until `save`, which writes the enabled
// entries in list order, keeps the switched-off ones for later and then asks whether to restart
// Steam. Closing without saving changes nothing.
//
// Pictures of the lenders arrive one after the other after the list is shown. UI thread only.
#pragma once

#include "common/core/toast/IToast.h"
#include "plugins/game-account/viewmodels/RunningTasks.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

struct FamilyShareEntry {
    std::int64_t SteamId3_Int = 0; // the lender's 32-bit account id
    std::int64_t Timeused = 0; // Unix seconds of the last use
    QString Description;
    QString Tokenid;
    bool Disable = false;
    QString SteamNickName;
    QString AvatarMedium;
};

class SteamFamilyShareViewModel : public QObject
{
    Q_OBJECT
    // Each: {nickname, lastUsed (local "yyyy-MM-dd HH:mm:ss"), enabled, avatar, profileUrl}.
    Q_PROPERTY(QVariantList entries READ Entries NOTIFY entriesChanged)
    Q_PROPERTY(bool isEmpty READ IsEmpty NOTIFY entriesChanged)
    // After a save: whether Steam is to be restarted now.
    Q_PROPERTY(bool askRestart READ AskRestart NOTIFY askRestartChanged)

public:
    struct Options {
        // The list: Steam's entries in file order with the switched-off ones (see FamilySharing).
        std::function<std::vector<FamilyShareEntry>()> Read;
        // Writes the list; false when Steam's file could not be written (the switched-off entries
        // are kept all the same).
        std::function<bool(const std::vector<FamilyShareEntry>&)> Save;
        // Ends Steam and starts it again: the failure to say, or the empty text.
        std::function<QCoro::Task<QString>()> RestartSteam;
        // The lender's avatar address from the web profile; none when unknown.
        std::function<QCoro::Task<std::optional<QString>>(std::uint64_t steamId64)> Avatar;
        std::shared_ptr<Veyra::Common::IToast> Toast;
    };

    explicit SteamFamilyShareViewModel(Options options, QObject* parent = nullptr);

    QVariantList Entries() const;
    bool IsEmpty() const { return entries_.empty(); }
    bool AskRestart() const { return askRestart_; }
    const std::vector<FamilyShareEntry>& List() const { return entries_; }

    // Moves the entry at `from` to `to` (indexes of the list).
    Q_INVOKABLE void move(int from, int to);
    // Moves the entry at `from` to just before (or, with `after`, just after) the entry at `onto`:
    // a drop of a dragged entry.
    Q_INVOKABLE void moveOnto(int from, int onto, bool after);
    Q_INVOKABLE void setEnabled(int index, bool enabled);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void save();
    Q_INVOKABLE void restartSteam();
    Q_INVOKABLE void keepSteamRunning();

    // Tests: completes when the running work (pictures, restart) has ended.
    QCoro::Task<> LastOperation();

signals:
    void entriesChanged();
    void askRestartChanged();

private:
    QCoro::Task<> RefreshAvatars();
    QCoro::Task<> Restart();
    void Start(QCoro::Task<> task);

    Options options_;
    std::vector<FamilyShareEntry> entries_;
    bool askRestart_ = false;
    RunningTasks running_;
};

} // namespace Veyra::Zentrix::UI::ViewModels
