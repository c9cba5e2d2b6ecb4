// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/rules/GameListDisplayHelper.h"

#include "common/core/common/Ioc.h"
#include "common/core/pinyin/Pinyin.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace Veyra::Zentrix::UI::ViewModels {

using Veyra::SteamClient::SteamApp;

// Supplies the rules by which the game list is sorted, searched and labelled, mostly as stateless
// functions over a SteamApp. A search tries the app id and then the app's distinct names, and
// MatchesName asks PinyinCache for syllables only after a plain substring test fails. That cache
// is the one mutable state here, and a mutex guards its map. The localized name rows combine label
// lookup, language matching and sort rank, so the language keys in those three tables must stay
// spelled alike.
QString SteamAppLocalizedNameItem::ToString() const
{
    return QStringLiteral("SteamAppLocalizedNameItem { LanguageKey = %1, LanguageLabel = %2, Name = %3, "
                          "IsCurrentLanguage = %4 }")
        .arg(LanguageKey, LanguageLabel, Name, IsCurrentLanguage ? QStringLiteral("True") : QStringLiteral("False"));
}

PinyinCache::PinyinCache(Converter converter) : converter_(std::move(converter)) {}

// Looks up under the lock, converts without it, then locks again to store. A slow conversion thus
// doesn't hold up other threads, at the price that two threads may convert the same name at once.
QStringList PinyinCache::Get(const QString& name)
{
    {
        std::lock_guard lock(lock_);
        const auto found = entries_.constFind(name);
        if (found != entries_.constEnd())
            return found.value();
    }
    QStringList computed;
    // An injected converter takes precedence over the registered IPinyin service. With neither,
    // the list stays empty, and an empty result is stored like any other.
    if (converter_) {
        computed = converter_(name);
    } else if (const auto pinyin = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IPinyin>()) {
        computed = pinyin->GetPinyinArray(name);
    }
    std::lock_guard lock(lock_);
    // Another thread may have stored this name while the lock was released. Its entry is kept, so
    // callers racing on one name get the same list.
    const auto found = entries_.constFind(name);
    if (found != entries_.constEnd())
        return found.value();
    entries_.insert(name, computed);
    return computed;
}

// Drops the entries whose name the predicate rejects. The predicate runs with the lock held and
// the map being walked, so it should be quick and must not call back into this cache.
void PinyinCache::Retain(const std::function<bool(const QString&)>& inUse)
{
    std::lock_guard lock(lock_);
    // The loop header has no increment because erase already returns the next valid iterator;
    // advancing again would skip an entry.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (inUse(it.key()))
            ++it;
        else
            it = entries_.erase(it);
    }
}

std::size_t PinyinCache::Size() const
{
    std::lock_guard lock(lock_);
    return static_cast<std::size_t>(entries_.size());
}

// Any index other than 0 or 1, negative ones included, falls back to Grid. LayoutTypeToIndex maps
// Grid to 2, so an index of 7 comes back as 2 after a round trip.
GridLayoutType GameListDisplayHelper::LayoutIndexToType(int index) noexcept
{
    switch (index) {
    case 0:
        return GridLayoutType::List;
    case 1:
        return GridLayoutType::CompactGrid;
    default:
        return GridLayoutType::Grid;
    }
}

int GameListDisplayHelper::LayoutTypeToIndex(GridLayoutType type) noexcept
{
    switch (type) {
    case GridLayoutType::List:
        return 0;
    case GridLayoutType::CompactGrid:
        return 1;
    default:
        return 2;
    }
}

namespace {

QString DisplayNameOf(const SteamApp& app, const std::string& language)
{
    return QString::fromStdString(app.GetLocalizedDisplayName(language));
}

// Needs only operator< and avoids subtraction, which would wrap for unsigned values: 3 - 5 is not
// negative there.
template <typename T>
int Three(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// Returns a three-way comparer, negative when a goes first. The language is captured by value, so
// the comparer can outlive this call.
SteamAppComparer GameListDisplayHelper::CreateSortComparer(int sortIndex, std::string language)
{
    const auto byName = [language](const SteamApp& a, const SteamApp& b) {
        const int c = QString::localeAwareCompare(DisplayNameOf(a, language), DisplayNameOf(b, language));
        // localeAwareCompare promises only a sign, so the result is reduced to -1, 0 or 1 to match
        // Three.
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    switch (sortIndex) {
    case 1:
        return [](const SteamApp& a, const SteamApp& b) { return Three(a.AppId, b.AppId); };
    case 2:
        return [byName](const SteamApp& a, const SteamApp& b) {
            // The arguments are swapped to put larger sizes first: with a at 10 and b at 20,
            // Three(20, 10) gives 1 and a goes after b. Equal sizes fall back to the name.
            const int size = Three(b.SizeOnDisk, a.SizeOnDisk);
            return size != 0 ? size : byName(a, b);
        };
    case 3:
        return [byName](const SteamApp& a, const SteamApp& b) {
            const int updated = Three(b.LastUpdatedUnixSeconds, a.LastUpdatedUnixSeconds);
            return updated != 0 ? updated : byName(a, b);
        };
    // Index 0 and any unknown index sort by name, with the larger app first among equal names.
    default:
        return [byName](const SteamApp& a, const SteamApp& b) {
            const int name = byName(a, b);
            return name != 0 ? name : Three(b.SizeOnDisk, a.SizeOnDisk);
        };
    }
}

bool GameListDisplayHelper::ContainsNonAscii(const QString& text) noexcept
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 127; });
}

bool GameListDisplayHelper::MatchesPinyinInitials(const QStringList& pinyin, const QString& query)
{
    // Each syllable adds at most one initial, so a query longer than the list cannot match.
    if (pinyin.size() < query.size())
        return false;
    QString initials;
    initials.reserve(pinyin.size());
    for (const QString& syllable : pinyin) {
        // front() needs a non-empty string, so empty syllables are skipped. For example, {"zhong",
        // "guo"} gives "zg", which the query "ZG" matches.
        if (!syllable.isEmpty())
            initials.append(syllable.front());
    }
    return initials.contains(query, Qt::CaseInsensitive);
}

// Runs the tests from cheap to costly: substring, initials, then the full pinyin comparison. The
// query must already be trimmed and non-empty, because contains() accepts an empty string for
// every name.
bool GameListDisplayHelper::MatchesName(const QString& name, const QString& trimmedQuery, PinyinCache& cache)
{
    if (name.contains(trimmedQuery, Qt::CaseInsensitive))
        return true;
    // A purely ASCII name stops here, which keeps it out of the cache.
    if (!ContainsNonAscii(name))
        return false;
    const QStringList pinyin = cache.Get(name);
    if (pinyin.isEmpty())
        return false;
    if (MatchesPinyinInitials(pinyin, trimmedQuery))
        return true;
    return Veyra::Common::Pinyin::SearchCompare(trimmedQuery, name, pinyin, false, Qt::CaseInsensitive);
}

bool GameListDisplayHelper::MatchesSearch(const SteamApp* app, const QString& query, PinyinCache& cache,
                                          const std::string& language)
{
    // A null app never matches, not even for a blank query, which accepts every other app.
    if (!app)
        return false;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return true;
    // The id is matched as text anywhere in its digits, so "40" finds both 440 and 1407.
    if (QString::number(app->AppId).contains(trimmed, Qt::CaseInsensitive))
        return true;
    const QString display = DisplayNameOf(*app, language);
    if (MatchesName(display, trimmed, cache))
        return true;
    const QString name = QString::fromStdString(app->Name);
    // A name equal to one tried above has already failed, so testing it again would only repeat
    // the work. The checks below extend this to each further name.
    if (!name.isEmpty() && name != display && MatchesName(name, trimmed, cache))
        return true;
    const QString base = QString::fromStdString(app->BaseName);
    if (!base.isEmpty() && base != display && base != name && MatchesName(base, trimmed, cache))
        return true;
    bool matched = false;
    app->LocalizedNames.ForEach([&](std::string_view, std::string_view localizedView) {
        // The callback returns nothing that could end the walk, so once a match is found this flag
        // makes the remaining visits return at once.
        if (matched || localizedView.empty())
            return;
        // A string_view need not be null-terminated, so its length is passed along.
        const QString localized = QString::fromUtf8(localizedView.data(), static_cast<qsizetype>(localizedView.size()));
        if (localized != display && localized != name && localized != base && MatchesName(localized, trimmed, cache))
            matched = true;
    });
    return matched;
}

QString GameListDisplayHelper::FormatOSList(const QString& osList)
{
    if (osList.trimmed().isEmpty())
        return QString();
    QStringList parts;
    // "windows,macos;mac linux" becomes "Windows / macOS / Linux". Splitting covers only commas,
    // semicolons and spaces; the trim removes other whitespace, such as tabs, around a part.
    for (QString part : osList.split(QRegularExpression(QStringLiteral("[,; ]")), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        const QString lower = part.toLower();
        if (lower == QStringLiteral("windows"))
            part = QStringLiteral("Windows");
        else if (lower == QStringLiteral("linux"))
            part = QStringLiteral("Linux");
        else if (lower == QStringLiteral("macos") || lower == QStringLiteral("mac"))
            part = QStringLiteral("macOS");
        // Checked after the spelling is normalised, so that "mac" and "macos" collapse into one
        // entry. Unknown systems keep their first spelling, and the order of first appearance is
        // preserved.
        if (!parts.contains(part, Qt::CaseInsensitive))
            parts.append(part);
    }
    return parts.join(QStringLiteral(" / "));
}

// Besides equality without regard to case, three pairs of related keys count as the same language,
// in either direction: "latam" matches "spanish" and the reverse.
bool GameListDisplayHelper::IsMatchingSteamLanguage(const QString& key, const QString& language)
{
    if (key.compare(language, Qt::CaseInsensitive) == 0)
        return true;
    static const std::array<std::pair<QStringView, QStringView>, 3> pairs{{
        {u"sc_schinese", u"schinese"},
        {u"latam", u"spanish"},
        {u"brazilian", u"portuguese"},
    }};
    const QString a = key.toLower();
    const QString b = language.toLower();
    for (const auto& [first, second] : pairs) {
        if ((a == first && b == second) || (a == second && b == first))
            return true;
    }
    return false;
}

// The rank is the key's position in the table, so reordering the entries changes the display
// order. Unknown keys get 50, which lies past the last index, 14, and so sort after all ranked
// ones.
int GameListDisplayHelper::GetLanguageSortRank(const QString& key)
{
    static const std::array<QStringView, 15> ranked{u"default",  u"english", u"schinese", u"sc_schinese", u"tchinese",
                                                    u"japanese", u"koreana", u"russian",  u"spanish",     u"latam",
                                                    u"french",   u"german",  u"italian",  u"portuguese",  u"brazilian"};
    const QString lower = key.toLower();
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        if (lower == ranked[i])
            return static_cast<int>(i);
    }
    return 50;
}

QString GameListDisplayHelper::FormatSteamLanguageLabel(const QString& key)
{
    static const std::array<std::pair<QStringView, QStringView>, 31> labels{{
        {u"arabic", u"العربية (arabic)"},
        {u"brazilian", u"Português - Brasil (brazilian)"},
        {u"bulgarian", u"Български (bulgarian)"},
        {u"czech", u"Čeština (czech)"},
        {u"danish", u"Dansk (danish)"},
        {u"dutch", u"Nederlands (dutch)"},
        {u"english", u"English (english)"},
        {u"finnish", u"Suomi (finnish)"},
        {u"french", u"Français (french)"},
        {u"german", u"Deutsch (german)"},
        {u"greek", u"Ελληνικά (greek)"},
        {u"hungarian", u"Magyar (hungarian)"},
        {u"indonesian", u"Bahasa Indonesia (indonesian)"},
        {u"italian", u"Italiano (italian)"},
        {u"japanese", u"日本語 (japanese)"},
        {u"koreana", u"한국어 (koreana)"},
        {u"latam", u"Español - Latinoamérica (latam)"},
        {u"norwegian", u"Norsk (norwegian)"},
        {u"polish", u"Polski (polish)"},
        {u"portuguese", u"Português (portuguese)"},
        {u"romanian", u"Română (romanian)"},
        {u"russian", u"Русский (russian)"},
        {u"sc_schinese", u"简体中文 - 蒸汽平台 (sc_schinese)"},
        {u"schinese", u"简体中文 (schinese)"},
        {u"spanish", u"Español (spanish)"},
        {u"swedish", u"Svenska (swedish)"},
        {u"tchinese", u"繁體中文 (tchinese)"},
        {u"thai", u"ไทย (thai)"},
        {u"turkish", u"Türkçe (turkish)"},
        {u"ukrainian", u"Українська (ukrainian)"},
        {u"vietnamese", u"Tiếng Việt (vietnamese)"},
    }};
    const QString lower = key.toLower();
    for (const auto& [language, label] : labels) {
        if (lower == language)
            return label.toString();
    }
    // An unknown key is shown as it came, with its original case.
    return key;
}

std::vector<SteamAppLocalizedNameItem>
GameListDisplayHelper::BuildLocalizedNameItems(const SteamApp& app, QString language, const QString& defaultLabel)
{
    // A blank language falls back to the one resolved from the system locale. The parameter is
    // taken by value, so replacing it doesn't affect the caller.
    if (language.trimmed().isEmpty())
        language = QString::fromStdString(SteamApp::ResolveSteamLanguage(QLocale().name().toStdString()));
    std::vector<SteamAppLocalizedNameItem> rows;
    app.LocalizedNames.ForEach([&](std::string_view keyView, std::string_view nameView) {
        const QString name = QString::fromUtf8(nameView.data(), static_cast<qsizetype>(nameView.size()));
        if (name.trimmed().isEmpty())
            return;
        const QString key = QString::fromUtf8(keyView.data(), static_cast<qsizetype>(keyView.size()));
        rows.push_back({key, FormatSteamLanguageLabel(key), name, IsMatchingSteamLanguage(key, language)});
    });
    QString own = QString::fromStdString(app.BaseName);
    // BaseName is preferred; Name stands in only when BaseName is blank.
    if (own.trimmed().isEmpty())
        own = QString::fromStdString(app.Name);
    // The app's own name gets a row only if no localized row has exactly the same text; the
    // comparison is case-sensitive.
    if (!own.trimmed().isEmpty() &&
        std::none_of(rows.begin(), rows.end(), [&](const SteamAppLocalizedNameItem& row) { return row.Name == own; })) {
        // The default row counts as current only when no localized row does. With language
        // "english" and just a japanese row, the default row is current and leads the list.
        const bool anyCurrent = std::any_of(rows.begin(), rows.end(),
                                            [](const SteamAppLocalizedNameItem& row) { return row.IsCurrentLanguage; });
        rows.insert(rows.begin(), {QStringLiteral("default"), defaultLabel, own, !anyCurrent});
    }
    // Current rows come first, then lower ranks. The label settles equal ranks, as for danish and
    // dutch, which both get 50: "Dansk" precedes "Nederlands". Rows equal in all three keep their
    // order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SteamAppLocalizedNameItem& a, const SteamAppLocalizedNameItem& b) {
                         if (a.IsCurrentLanguage != b.IsCurrentLanguage)
                             return a.IsCurrentLanguage;
                         const int ra = GetLanguageSortRank(a.LanguageKey);
                         const int rb = GetLanguageSortRank(b.LanguageKey);
                         if (ra != rb)
                             return ra < rb;
                         return a.LanguageLabel.compare(b.LanguageLabel, Qt::CaseInsensitive) < 0;
                     });
    return rows;
}

// Tags are matched exactly, case included, and any other tag yields the store page.
QString GameListDisplayHelper::AppLinkUrl(const QString& tag, std::uint32_t appId)
{
    const QString id = QString::number(appId);
    if (tag == u"steamdb")
        return QStringLiteral("https://steamdb.info/app/") + id;
    if (tag == u"steamcardexchange")
        return QStringLiteral("https://www.steamcardexchange.net/index.php?gamepage-appid-") + id;
    return QStringLiteral("https://store.steampowered.com/app/") + id;
}

} // namespace Veyra::Zentrix::UI::ViewModels
