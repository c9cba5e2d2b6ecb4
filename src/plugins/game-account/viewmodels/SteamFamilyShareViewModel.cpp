// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/viewmodels/SteamFamilyShareViewModel.h"
#include "ui-kit/texts/Strings.h"

#include <QDateTime>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

// Keeps an editable copy of the sharing list in memory, read once at construction, and answers
// each edit by changing that copy and emitting entriesChanged, so that the view asks for Entries()
// again. Saving hands the whole copy to the Save callback and raises the restart question, which
// restartSteam or keepSteamRunning takes down. The avatar lookups and the restart are coroutines
// held in running_, and they check a QPointer after a wait before they touch the model.
constexpr std::uint64_t SteamId64Offset = 76561197960265728ull;

std::uint64_t SteamId64Of(const FamilyShareEntry& entry)
{
    // An account id of 22202 gives 76561197960265728 + 22202 = 76561197960287930, the number used
    // in profile addresses.
    return static_cast<std::uint64_t>(entry.SteamId3_Int) + SteamId64Offset;
}

} // namespace

SteamFamilyShareViewModel::SteamFamilyShareViewModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    if (options_.Read) {
        entries_ = options_.Read();
    }
    // Must follow the read: the coroutine runs at once up to its first wait and gathers its ids
    // from entries_ on the way.
    Start(RefreshAvatars());
}

QVariantList SteamFamilyShareViewModel::Entries() const
{
    QVariantList list;
    for (const auto& entry : entries_) {
        list.push_back(QVariantMap{
            {QStringLiteral("nickname"), entry.SteamNickName},
            {QStringLiteral("lastUsed"),
             QDateTime::fromSecsSinceEpoch(entry.Timeused).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("enabled"), !entry.Disable},
            {QStringLiteral("avatar"), entry.AvatarMedium},
            {QStringLiteral("profileUrl"),
             QString(QStringLiteral("https://steamcommunity.com/profiles/") + QString::number(SteamId64Of(entry)))},
        });
    }
    return list;
}

void SteamFamilyShareViewModel::move(int from, int to)
{
    const int size = static_cast<int>(entries_.size());
    // An empty list refuses every index here, and a move onto its own place emits no signal.
    if (from < 0 || from >= size || to < 0 || to >= size || from == to) {
        return;
    }
    auto entry = entries_[std::size_t(from)];
    entries_.erase(entries_.begin() + from);
    // `to` counts in the list after the removal: in A B C, move(0, 2) leaves B C and inserts A at
    // the end, giving B C A.
    entries_.insert(entries_.begin() + to, std::move(entry));
    emit entriesChanged();
}

void SteamFamilyShareViewModel::moveOnto(int from, int onto, bool after)
{
    const int size = static_cast<int>(entries_.size());
    if (onto < 0 || onto >= size) {
        return;
    }
    // Dropping entry 0 just after entry 2 gives 3, then 2 once the entry has left its place. A
    // drop on itself ends at `from` either way, which move ignores. `from` is range-checked by
    // move.
    int to = onto + (after ? 1 : 0);
    if (from < to) {
        --to; // the entry leaves its place first
    }
    move(from, to);
}

void SteamFamilyShareViewModel::setEnabled(int index, bool enabled)
{
    // Disable is the inverse of `enabled`, so equality with !enabled means nothing would change
    // and no signal is sent.
    if (index < 0 || index >= static_cast<int>(entries_.size()) || entries_[std::size_t(index)].Disable == !enabled) {
        return;
    }
    entries_[std::size_t(index)].Disable = !enabled;
    emit entriesChanged();
}

void SteamFamilyShareViewModel::remove(int index)
{
    if (index < 0 || index >= static_cast<int>(entries_.size())) {
        return;
    }
    entries_.erase(entries_.begin() + index);
    emit entriesChanged();
}

void SteamFamilyShareViewModel::save()
{
    if (!options_.Save) {
        return;
    }
    if (!options_.Save(entries_) && options_.Toast) {
        // The switched-off entries are kept; Steam's own list stays as it was.
        options_.Toast->Show(
            Veyra::Common::ToastIcon::Warning,
            ::Veyra::Zentrix::Client::Resources::Strings::GetString(u"GameAccount_FamilySharingWriteFailed")
                .value_or(QString()),
            std::nullopt);
    }
    // The question is raised after a failed write as well.
    askRestart_ = true;
    emit askRestartChanged();
}

void SteamFamilyShareViewModel::restartSteam()
{
    if (!askRestart_) {
        return;
    }
    // Lowered before the work starts, so a second call returns early and one save leads to one
    // restart at most.
    askRestart_ = false;
    emit askRestartChanged();
    Start(Restart());
}

void SteamFamilyShareViewModel::keepSteamRunning()
{
    if (askRestart_) {
        askRestart_ = false;
        emit askRestartChanged();
    }
}

QCoro::Task<> SteamFamilyShareViewModel::Restart()
{
    if (!options_.RestartSteam) {
        co_return;
    }
    QPointer<SteamFamilyShareViewModel> self(this);
    QCoro::Task<QString> restart = options_.RestartSteam();
    const QString failure = co_await std::move(restart);
    // `self` has to be tested first, because options_ belongs to the model and is gone with it.
    if (self && !failure.isEmpty() && options_.Toast) {
        options_.Toast->Show(Veyra::Common::ToastIcon::Error, failure, std::nullopt);
    }
}

QCoro::Task<> SteamFamilyShareViewModel::RefreshAvatars()
{
    if (!options_.Avatar) {
        co_return;
    }
    QPointer<SteamFamilyShareViewModel> self(this);
    std::vector<std::int64_t> ids;
    // The ids are copied because the user may reorder or remove entries during the waits, which
    // would invalidate iterators into entries_.
    for (const auto& entry : entries_) {
        ids.push_back(entry.SteamId3_Int);
    }
    // One request after the other; each picture shows as it arrives, on the entries still there.
    for (const auto id : ids) {
        FamilyShareEntry probe;
        probe.SteamId3_Int = id;
        QCoro::Task<std::optional<QString>> lookup = options_.Avatar(SteamId64Of(probe));
        const std::optional<QString> avatar = co_await std::move(lookup);
        if (!self) {
            co_return;
        }
        if (!avatar || avatar->isEmpty()) {
            continue;
        }
        bool changed = false;
        // Searched again by id after the wait: an entry may have moved, and one that was removed
        // leaves `changed` false, so no signal is sent.
        for (auto& entry : entries_) {
            if (entry.SteamId3_Int == id) {
                entry.AvatarMedium = *avatar;
                changed = true;
            }
        }
        if (changed) {
            emit entriesChanged();
        }
    }
}

QCoro::Task<> SteamFamilyShareViewModel::LastOperation()
{
    return running_.Drain();
}

void SteamFamilyShareViewModel::Start(QCoro::Task<> task)
{
    running_.Start(std::move(task));
}

} // namespace Veyra::Zentrix::UI::ViewModels
