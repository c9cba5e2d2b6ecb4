// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorCatalogHelper.h"

#include "common/core/pinyin/Pinyin.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// Merges the full and the hot game list by Id, narrows the result by category and already added
// ids, and matches names against typed text. BuildCatalogEntries sets the HotOrder that
// SelectCategory later selects and sorts by, and FilterCatalogEntries runs that selection before
// testing each name with MatchesQuery. Matching goes from plain text to pinyin, so names in ASCII
// never reach the converter. Corrected syllables are kept in the caller's PinyinCache, if there is
// one, for later searches.
bool AllAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x7F; });
}

// ICU's transliteration; thread-safe, made once.
const Veyra::Common::IPinyin& Converter()
{
    static const Veyra::Common::PinyinImpl converter;
    return converter;
}

} // namespace

std::vector<GameAcceleratorCatalogHelper::CatalogEntry>
GameAcceleratorCatalogHelper::BuildCatalogEntries(const std::vector<Tessaly::Models::XunYouGame>* allGames,
                                                  const std::vector<Tessaly::Models::XunYouGame>* hotGames)
{
    std::vector<Tessaly::Models::XunYouGame> hot;
    std::unordered_map<int, int> hotIndex;
    if (hotGames != nullptr) {
        for (const auto& game : *hotGames) {
            // A repeated id is not pushed and takes no position: hot ids 7, 3, 7, 9 get 0, 1, 2
            // for 7, 3, 9.
            if (hotIndex.emplace(game.Id, static_cast<int>(hot.size())).second) {
                hot.push_back(game);
            }
        }
    }
    std::vector<CatalogEntry> entries;
    std::unordered_set<int> seen;
    // The first record of an id wins, so a game in both lists keeps its data from allGames and its
    // position from hotGames. With all games 3, 5 and hot games 7, 3 the entries are 3 (order 1),
    // 5 (none), 7 (order 0).
    const auto add = [&](const Tessaly::Models::XunYouGame& game) {
        if (!seen.insert(game.Id).second) {
            return;
        }
        const auto found = hotIndex.find(game.Id);
        entries.push_back({game, found == hotIndex.end() ? std::nullopt : std::optional<int>(found->second)});
    };
    if (allGames != nullptr) {
        for (const auto& game : *allGames) {
            add(game);
        }
    }
    for (const auto& game : hot) {
        add(game);
    }
    return entries;
}

std::vector<GameAcceleratorCatalogHelper::CatalogEntry>
GameAcceleratorCatalogHelper::SelectCategory(const std::vector<CatalogEntry>& entries, int category)
{
    if (category != 0) {
        return entries;
    }
    std::vector<CatalogEntry> hot;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(hot), [](const auto& e) { return e.IsHot(); });
    // Reading HotOrder without a check is valid because the copy above kept only entries that have
    // one.
    std::stable_sort(hot.begin(), hot.end(), [](const auto& a, const auto& b) { return *a.HotOrder < *b.HotOrder; });
    return hot;
}

std::vector<GameAcceleratorCatalogHelper::CatalogEntry>
GameAcceleratorCatalogHelper::FilterCatalogEntries(const std::vector<CatalogEntry>& entries, int category,
                                                   bool hideAdded, const std::unordered_set<int>& addedIds,
                                                   const QString& query, PinyinCache* cache, std::stop_token stop)
{
    std::vector<CatalogEntry> result;
    for (const CatalogEntry& entry : SelectCategory(entries, category)) {
        // Cancelling throws away the matches found so far; no partial list is returned.
        if (stop.stop_requested()) {
            throw std::runtime_error("The catalogue search was cancelled.");
        }
        if (hideAdded && addedIds.contains(entry.Game.Id)) {
            continue;
        }
        // A game without a name becomes an empty string, which MatchesQuery refuses, so it is left
        // out even when nothing is searched.
        const QString name = entry.Game.Name ? QString::fromStdString(*entry.Game.Name) : QString();
        if (!MatchesQuery(name, query, cache)) {
            continue;
        }
        result.push_back(entry);
    }
    return result;
}

namespace {

// Place names whose characters the general table reads otherwise (重 as "zhong", 长 as "zhang",
// 厦 as "sha" ...): the region lists are full of them.
struct PlaceReading {
    const char16_t* Name;
    // Needs one syllable per UTF-16 unit of Name, since PlaceNameSyllables writes them to
    // consecutive positions.
    std::initializer_list<const char*> Syllables;
};
const PlaceReading PlaceReadings[] = {
    {u"重庆", {"chong", "qing"}}, {u"长沙", {"chang", "sha"}}, {u"长春", {"chang", "chun"}},
    {u"长治", {"chang", "zhi"}},  {u"厦门", {"xia", "men"}},   {u"蚌埠", {"beng", "bu"}},
    {u"六安", {"lu", "an"}},      {u"乐山", {"le", "shan"}},   {u"丽水", {"li", "shui"}},
    {u"台州", {"tai", "zhou"}},   {u"台湾", {"tai", "wan"}},   {u"番禺", {"pan", "yu"}},
    {u"大理", {"da", "li"}},      {u"曲靖", {"qu", "jing"}},   {u"朝阳", {"chao", "yang"}},
};

} // namespace

QStringList GameAcceleratorCatalogHelper::PlaceNameSyllables(const QString& name, QStringList syllables)
{
    // Character positions serve as syllable positions below, which only works when both lengths
    // agree.
    if (syllables.size() != name.size()) {
        return syllables;
    }
    for (const PlaceReading& place : PlaceReadings) {
        const QString placeName = QString::fromUtf16(place.Name);
        // Continues behind each hit, so repeated names are corrected too. A 长沙 found at position 2
        // overwrites syllables 2 and 3 with "chang" and "sha".
        for (qsizetype at = name.indexOf(placeName); at >= 0; at = name.indexOf(placeName, at + placeName.size())) {
            qsizetype index = at;
            for (const char* syllable : place.Syllables) {
                syllables[index++] = QString::fromLatin1(syllable);
            }
        }
    }
    return syllables;
}

bool GameAcceleratorCatalogHelper::MatchesQuery(const QString& name, const QString& query, PinyinCache* cache)
{
    // Tested before the query, so a blank name fails even against an empty search.
    if (name.trimmed().isEmpty()) {
        return false;
    }
    const QString search = query.trimmed();
    if (search.isEmpty()) {
        return true;
    }
    if (name.contains(search, Qt::CaseInsensitive)) {
        return true;
    }
    if (AllAscii(name)) {
        return false;
    }
    QStringList syllables;
    if (cache != nullptr) {
        // Held during the conversion as well, so threads sharing the cache don't convert the same
        // name twice.
        std::lock_guard lock(cache->Mutex);
        if (const auto found = cache->Syllables.constFind(name); found != cache->Syllables.constEnd()) {
            syllables = *found;
        } else {
            syllables = PlaceNameSyllables(name, Converter().GetPinyinArray(name));
            cache->Syllables.insert(name, syllables);
        }
    } else {
        syllables = PlaceNameSyllables(name, Converter().GetPinyinArray(name));
    }
    if (Veyra::Common::Pinyin::SearchCompare(search, name, syllables, false, Qt::CaseInsensitive, &Converter())) {
        return true;
    }
    // For 重庆 the initials are "cq", so a search for "CQ" matches here.
    QString initials;
    for (const QString& syllable : syllables) {
        if (!syllable.isEmpty()) {
            initials.append(syllable.front());
        }
    }
    if (initials.contains(search, Qt::CaseInsensitive)) {
        return true;
    }
    // Joined without separators, so "ongqi" is found in "chongqing" across the syllable border.
    return syllables.join(QString()).contains(search, Qt::CaseInsensitive);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
