// SPDX-License-Identifier: GPL-3.0-or-later
// The game library's display rules: the layout selector's positions, the four sort orders, the
// search over app id, names, localised names and pinyin, the OS list text and the rows of an
// app's localised names with their language labels. Stateless except for the pinyin cache the
// caller owns; any thread.
#pragma once

#include "steam-client/formats/SteamApp.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Veyra::Common {
class IPinyin;
}

namespace Veyra::Zentrix::UI::ViewModels {

// The stored layout of the library list.
enum class GridLayoutType : std::int32_t { List = 0, Grid = 1, CompactGrid = 2 };

// One row of an app's localised names.
struct SteamAppLocalizedNameItem {
    QString LanguageKey;
    QString LanguageLabel;
    QString Name;
    bool IsCurrentLanguage = false;
    friend bool operator==(const SteamAppLocalizedNameItem&, const SteamAppLocalizedNameItem&) = default;
    QString ToString() const;
};

// Name -> pinyin array, each name converted once. Safe for concurrent use; the array of a name is
// computed outside the lock, and when two threads compute one name the first stored result wins.
class PinyinCache
{
public:
    using Converter = std::function<QStringList(const QString&)>;
    // No converter: the registered IPinyin (none registered: every array is empty).
    explicit PinyinCache(Converter converter = {});
    QStringList Get(const QString& name);
    // Drops the names no app uses any more.
    void Retain(const std::function<bool(const QString&)>& inUse);
    std::size_t Size() const;

private:
    Converter converter_;
    mutable std::mutex lock_;
    QHash<QString, QStringList> entries_;
};

// Compares two apps: negative, zero or positive.
using SteamAppComparer = std::function<int(const SteamClient::SteamApp&, const SteamClient::SteamApp&)>;

class GameListDisplayHelper
{
public:
    GameListDisplayHelper() = delete;

    static GridLayoutType LayoutIndexToType(int index) noexcept;
    static int LayoutTypeToIndex(GridLayoutType type) noexcept;

    // 0 name then size, 1 app id, 2 size then name, 3 last updated then name; other indexes as 0.
    // Names are display names in `language`, compared in the current locale.
    static SteamAppComparer CreateSortComparer(int sortIndex, std::string language);

    static bool MatchesSearch(const SteamClient::SteamApp* app, const QString& query, PinyinCache& cache,
                              const std::string& language);
    static bool MatchesName(const QString& name, const QString& trimmedQuery, PinyinCache& cache);
    static bool MatchesPinyinInitials(const QStringList& pinyin, const QString& query);
    static bool ContainsNonAscii(const QString& text) noexcept;

    static QString FormatOSList(const QString& osList);
    static std::vector<SteamAppLocalizedNameItem>
    BuildLocalizedNameItems(const SteamClient::SteamApp& app, QString language, const QString& defaultLabel);
    static bool IsMatchingSteamLanguage(const QString& key, const QString& language);
    static int GetLanguageSortRank(const QString& key);
    static QString FormatSteamLanguageLabel(const QString& key);

    // The web page of an app that an "Open Link" entry names by its tag: "steamdb" SteamDB,
    // "steamcardexchange" Steam Card Exchange (both exact), anything else the Steam store.
    static QString AppLinkUrl(const QString& tag, std::uint32_t appId);
};

} // namespace Veyra::Zentrix::UI::ViewModels
