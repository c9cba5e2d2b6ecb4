// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/bridge/AchievementModels.h"

#include "common/core/common/Log.h"
#include "steam-client/bridge/SteamworksLocalApiService.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Veyra::SteamClient::Bridge {

// Parses edited stat values, describes achievements and stats, and writes the edits to the running
// Steam client. Typed text passes through trimming and strict parsing into a stat's current value,
// which differs from its original value until a save succeeds. A save stages the achievements
// first, then the modified stats, stores them together and waits for the client's reply. Only a
// reply of success makes the edited values the new baseline; a refused change makes the client
// read its stats again.
std::string_view TrimAsciiSpace(std::string_view text)
{
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    // For two spaces, "12" and one space, first is 2 and the last kept index is 3, so 3 - 2 + 1 =
    // 2 characters remain.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::optional<std::int32_t> ParseInt32(std::string_view text)
{
    text = TrimAsciiSpace(text);
    // std::from_chars takes a leading minus but no plus, so the plus is removed here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number out of range sets the error, and trailing characters leave end short of the text's
    // end, so "12x" is rejected and not read as 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<float> ParseFloat(std::string_view text)
{
    text = TrimAsciiSpace(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    float value = 0;
    // Does not depend on the locale: the decimal separator is a point. It also reads "nan" and
    // "inf", so a stat's value can become NaN.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string AchievementSet::ToString() const
{
    return "AchievementSet { Id = " + std::to_string(Id) + ", Name = " + Name.value_or(std::string()) +
           ", DlcAppId = " + std::to_string(DlcAppId) + ", Order = " + std::to_string(Order) + " }";
}

bool AchievementInfo::HasUnlockTime() const noexcept
{
    // A time left over on an achievement that is not achieved does not count, nor does zero or a
    // negative one.
    return IsAchieved && UnlockTimeSeconds >= 1 && UnlockTimeSeconds <= 253402300799;
}

std::optional<std::string> AchievementInfo::IconUrl(const std::string& communityAssetHost) const
{
    // The locked icon is used only while the achievement is locked and has one; otherwise the
    // normal icon stands in. An achieved one without a normal icon gives no address, even if a
    // locked icon exists.
    const std::string& icon = !IsAchieved && !IconLocked.empty() ? IconLocked : IconNormal;
    if (icon.empty())
        return std::nullopt;
    return "https://" + communityAssetHost + "/community_assets/images/apps/" + std::to_string(AppId) + "/" + icon;
}

std::string AchievementInfo::ToString() const
{
    // The Id is used only when Name is absent. A name that is present but empty is printed as it
    // is.
    return Name.value_or(Id.empty() ? std::string("AchievementInfo") : Id) + ": " + std::to_string(Permission);
}

std::string StatInfo::Extra() const
{
    std::string text;
    auto add = [&text](const char* name) { text += text.empty() ? name : std::string(", ") + name; };
    if (IsIncrementOnly)
        add("IncrementOnly");
    if ((Permission & 2) != 0)
        add("Protected");
    // Any bit other than 2 counts as unknown, so a Permission of 3 gives "Protected,
    // UnknownPermission".
    if ((Permission & ~2) != 0)
        add("UnknownPermission");
    return text.empty() ? "None" : text;
}

void IntStatInfo::SetValue(const std::string& text)
{
    const auto value = ParseInt32(text);
    if (!value)
        return;
    if ((Permission & 2) != 0 && *value != CurrentValue)
        return; // a protected stat cannot change
    CurrentValue = *value;
}

void FloatStatInfo::SetValue(const std::string& text)
{
    const auto value = ParseFloat(text);
    if (!value)
        return;
    // Both sides are floats, so typing the shown value again compares equal after the same
    // rounding and is not taken as a change.
    if ((Permission & 2) != 0 && *value != CurrentValue)
        return;
    CurrentValue = *value;
}

bool FloatStatInfo::IsModified() const
{
    // NaN is unequal to itself. Without the second test, a stat that was NaN from the start would
    // count as modified and be staged on every save.
    const bool same = CurrentValue == OriginalValue || (std::isnan(CurrentValue) && std::isnan(OriginalValue));
    return !same;
}

bool AchievementAccess::OwnsRequiredDlc(const AchievementInfo& achievement)
{
    if (!achievement.Set || achievement.Set->DlcAppId == 0)
        return true;
    const std::uint32_t dlc = achievement.Set->DlcAppId;
    // A remembered "not owned" is returned as well, so the service is not asked again in the
    // lifetime of this object.
    if (const auto found = dlcOwned_.find(dlc); found != dlcOwned_.end())
        return found->second;
    try {
        const bool owned = service_.OwnsApps(dlc);
        // Reached only when the question was answered. An exception skips it, and the next call
        // asks again.
        dlcOwned_.emplace(dlc, owned);
        return owned;
    } catch (...) {
        Veyra::Common::Log::Warn(QStringLiteral("AchievementAccess"), std::current_exception(),
                                 QStringLiteral("Unable to verify ownership of Steam DLC %1.").arg(dlc));
        return false;
    }
}

AchievementAccess::StageResult
AchievementAccess::StageChanges(const std::vector<std::pair<AchievementInfo*, bool>>& changes, AchievementInfo*& failed)
{
    failed = nullptr;
    for (const auto& [achievement, wanted] : changes) {
        if (achievement == nullptr)
            continue;
        // This pass finishes before anything is staged, so a NotEditable result leaves nothing in
        // the client to undo.
        if ((achievement->Permission & 3) != 0 || achievement->IsArchived || achievement->Id.empty() ||
            !OwnsRequiredDlc(*achievement)) {
            failed = achievement;
            return StageResult::NotEditable;
        }
    }
    SteamUserStats011* stats = service_.SteamClient().SteamUserStats.get();
    for (const auto& [achievement, wanted] : changes) {
        if (achievement == nullptr)
            continue;
        // Without a stats interface the first change counts as refused. An empty list never gets
        // here and ends as Staged.
        if (stats == nullptr || !stats->SetAchievement(achievement->Id, wanted)) {
            failed = achievement;
            return StageResult::Refused;
        }
    }
    return StageResult::Staged;
}

SaveOutcome SaveAchievementsAndStats(ISteamworksLocalApiService& service, std::vector<AchievementInfo>& achievements,
                                     std::vector<std::unique_ptr<StatInfo>>& stats, int maxPolls,
                                     const std::function<void()>& pause)
{
    using Kind = SaveOutcome::Kind;
    auto discardStaged = [&service] {
        // The client keeps what was staged until the stats are read again.
        try {
            // A failure here is only logged, so that the caller still gets the refused change as
            // the outcome and not this exception.
            service.RequestCurrentStats();
        } catch (...) {
            Veyra::Common::Log::Warn(QStringLiteral("AchievementAccess"), std::current_exception(),
                                     QStringLiteral("Could not read the stats again after a refused change."));
        }
    };
    std::vector<std::pair<AchievementInfo*, bool>> changes;
    // The changes point into the caller's vector, which must not be resized while they are in use.
    for (AchievementInfo& achievement : achievements)
        if (achievement.CanEdit() && achievement.IsChecked != achievement.IsAchieved)
            changes.emplace_back(&achievement, achievement.IsChecked);
    // Made anew for each save, so DLC ownership is asked again and a DLC bought since the last
    // save counts.
    AchievementAccess access(service);
    AchievementInfo* failed = nullptr;
    switch (access.StageChanges(changes, failed)) {
    case AchievementAccess::StageResult::NotEditable:
        return {Kind::NotEditable, failed ? failed->Id : std::string()};
    case AchievementAccess::StageResult::Refused:
        discardStaged();
        return {Kind::Refused, failed ? failed->Id : std::string()};
    case AchievementAccess::StageResult::Staged:
        break;
    }
    SteamUserStats011* userStats = service.SteamClient().SteamUserStats.get();
    for (const auto& stat : stats) {
        if (!stat->IsModified())
            continue;
        // Stays false without a stats interface and for a stat that is neither an integer nor a
        // float, and both end the save as refused.
        bool staged = false;
        if (const auto* integer = dynamic_cast<const IntStatInfo*>(stat.get()))
            staged = userStats && userStats->SetStatValue(stat->Id, integer->CurrentValue);
        else if (const auto* real = dynamic_cast<const FloatStatInfo*>(stat.get()))
            staged = userStats && userStats->SetStatValue(stat->Id, real->CurrentValue);
        if (!staged) {
            discardStaged();
            return {Kind::Refused, stat->Id};
        }
    }
    // Callbacks stay registered for the client's life: the handler owns what it writes.
    const auto reply = std::make_shared<std::optional<std::int32_t>>();
    // Registered before the store request, so that the reply cannot arrive without a handler.
    service.AddUserStatsStoredCallback([reply](std::uint64_t, std::int32_t result) { *reply = result; });
    // A reference to the shared value, not a copy: the loop below has to see what the callback
    // writes.
    const std::optional<std::int32_t>& stored = *reply;
    if (!service.StoreStats())
        return {Kind::StoreFailed, {}};
    // The reply comes only while callbacks are run. With maxPolls 3 and no reply, they run three
    // times with a pause after each, and the save ends in Timeout; a reply ends the loop without a
    // further pause.
    for (int poll = 0; poll < maxPolls && !stored; ++poll) {
        service.SteamClient().RunCallbacks(false);
        if (!stored && pause)
            pause();
    }
    if (!stored)
        return {Kind::Timeout, {}};
    if (*stored != 1)
        return {Kind::StoreFailed, {}};
    // Done only after the confirmed store. After any earlier return the edits still differ from
    // the baseline, so the next save picks them up again.
    for (AchievementInfo& achievement : achievements)
        if (achievement.CanEdit())
            achievement.IsAchieved = achievement.IsChecked;
    for (const auto& stat : stats) {
        if (auto* integer = dynamic_cast<IntStatInfo*>(stat.get()))
            integer->OriginalValue = integer->CurrentValue;
        else if (auto* real = dynamic_cast<FloatStatInfo*>(stat.get()))
            real->OriginalValue = real->CurrentValue;
    }
    return {Kind::Stored, {}};
}

} // namespace Veyra::SteamClient::Bridge
