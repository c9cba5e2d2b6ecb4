// SPDX-License-Identifier: GPL-3.0-or-later
// The partner's catalogue as one list (all games, then hot games missing from it, each with its
// position among the hot games), its two categories (0: hot games in hot order; any other: all)
// and the search by name, pinyin spelling or pinyin initials. Pure functions; the pinyin cache
// is locked while it is used, so one cache may serve searches on several threads.
#pragma once

#include "plugins/accelerator/game-acceleration/records/XunYouRecords.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_set>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct PinyinCache {
    std::mutex Mutex;
    QHash<QString, QStringList> Syllables;
};

class GameAcceleratorCatalogHelper
{
public:
    GameAcceleratorCatalogHelper() = delete;

    struct CatalogEntry {
        Tessaly::Models::XunYouGame Game;
        std::optional<int> HotOrder;
        bool IsHot() const noexcept { return HotOrder.has_value(); }
        friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
    };

    static std::vector<CatalogEntry> BuildCatalogEntries(const std::vector<Tessaly::Models::XunYouGame>* allGames,
                                                         const std::vector<Tessaly::Models::XunYouGame>* hotGames);
    static std::vector<CatalogEntry> SelectCategory(const std::vector<CatalogEntry>& entries, int category);
    // Throws std::runtime_error("cancelled") when stop is requested before an entry.
    static std::vector<CatalogEntry> FilterCatalogEntries(const std::vector<CatalogEntry>& entries, int category,
                                                          bool hideAdded, const std::unordered_set<int>& addedIds,
                                                          const QString& query, PinyinCache* cache,
                                                          std::stop_token stop = {});
    static bool MatchesQuery(const QString& name, const QString& query, PinyinCache* cache);
    // The syllables of `name` (one per UTF-16 unit) with the readings of the place names in it
    // (重庆 "chong qing", 长沙 "chang sha", 厦门 "xia men" ...).
    static QStringList PlaceNameSyllables(const QString& name, QStringList syllables);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
