// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the achievement window of a per-app child: achievements with their groups,
// integer and float stats with their edited values, and AchievementAccess, which decides whether
// an achievement may change (its DLC must be owned) and stages achievement changes into the
// running Steam client. Plain values used from the window's one flow.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::SteamClient::Bridge {

class ISteamworksLocalApiService;

// A group of achievements (the base game's or a DLC's).
struct AchievementSet {
    std::int32_t Id = 0;
    std::optional<std::string> Name;
    std::uint32_t DlcAppId = 0; // 0 = none
    std::int32_t Order = 2147483647;

    friend bool operator==(const AchievementSet&, const AchievementSet&) = default;
    // "AchievementSet { Id = 1, Name = x, DlcAppId = 0, Order = 2147483647 }"
    std::string ToString() const;
};

struct AchievementInfo {
    std::int32_t AppId = 0;
    std::string Id;
    std::optional<std::string> Name;
    std::string Description;
    std::string IconNormal;
    std::string IconLocked;
    bool IsHidden = false;
    bool IsAchieved = false;
    std::int64_t UnlockTimeSeconds = 0;
    std::int32_t Permission = 0;
    bool IsArchived = false;
    bool IsChecked = false;
    std::optional<AchievementSet> Set;

    bool HasUnlockTime() const noexcept;
    // The community asset address of the icon for the current state; nullopt without an icon.
    std::optional<std::string> IconUrl(const std::string& communityAssetHost) const;
    bool IsProtection() const noexcept { return (Permission & 3) != 0; }
    bool CanEdit() const noexcept { return (Permission & 3) == 0 && !IsArchived; }
    // "<Name or Id>: <Permission>"
    std::string ToString() const;
};

enum class StatFlags : std::int32_t { None = 0, IncrementOnly = 1, Protected = 2, UnknownPermission = 4 };

class StatInfo
{
public:
    virtual ~StatInfo() = default;
    std::string Id;
    std::string DisplayName;
    std::int32_t Permission = 0;
    bool IsIncrementOnly = false;

    virtual double Value() const = 0;
    // Takes a parsed value; text that does not parse, or a new value of a protected stat, is
    // ignored without an error.
    virtual void SetValue(const std::string& text) = 0;
    virtual bool IsModified() const = 0;
    // The names of the set flags in ascending order separated by ", ", or "None".
    std::string Extra() const;
};

class IntStatInfo final : public StatInfo
{
public:
    std::int32_t OriginalValue = 0;
    std::int32_t CurrentValue = 0;
    double Value() const override { return CurrentValue; }
    void SetValue(const std::string& text) override;
    bool IsModified() const override { return CurrentValue != OriginalValue; }
};

class FloatStatInfo final : public StatInfo
{
public:
    float OriginalValue = 0;
    float CurrentValue = 0;
    double Value() const override { return CurrentValue; }
    void SetValue(const std::string& text) override;
    bool IsModified() const override;
};

// The text without the ASCII white space around it.
std::string_view TrimAsciiSpace(std::string_view text);
// White space around, a leading sign; nullopt when the rest is not a 32-bit integer / float.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);

class AchievementAccess
{
public:
    explicit AchievementAccess(ISteamworksLocalApiService& service) : service_(service) {}

    // True without a DLC group; otherwise whether the user owns the DLC (asked once per DLC; a
    // failed question is logged and counts as not owned, without being remembered).
    bool OwnsRequiredDlc(const AchievementInfo& achievement);

    enum class StageResult { Staged = 0, NotEditable = 1, Refused = 2 };
    // Checks every change first (protected, archived, no id, DLC not owned -> NotEditable with
    // that achievement, nothing changed), then stages them in order; the first the client
    // refuses ends with Refused, the earlier ones staying staged in the client.
    StageResult StageChanges(const std::vector<std::pair<AchievementInfo*, bool>>& changes, AchievementInfo*& failed);

private:
    ISteamworksLocalApiService& service_;
    std::map<std::uint32_t, bool> dlcOwned_;
};

} // namespace Veyra::SteamClient::Bridge

namespace Veyra::SteamClient::Bridge {

// Saving the window's edits: every achievement that can be edited and whose wanted state differs
// is staged, then every modified stat, then the stats are stored and the stored reply awaited
// (pump() is called between polls, at most maxPolls times). When any change is refused, nothing
// is stored: the stats are requested again, so that the client's cache drops the half-staged
// changes before anything else writes them.
struct SaveOutcome {
    enum class Kind { Stored, NotEditable, Refused, StoreFailed, Timeout } Result = Kind::Stored;
    std::string FailedId; // the achievement or stat that failed
};
SaveOutcome SaveAchievementsAndStats(ISteamworksLocalApiService& service, std::vector<AchievementInfo>& achievements,
                                     std::vector<std::unique_ptr<StatInfo>>& stats, int maxPolls,
                                     const std::function<void()>& pause);

} // namespace Veyra::SteamClient::Bridge
