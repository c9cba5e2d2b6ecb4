// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/SteamApp.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace Veyra::SteamClient {

namespace {

// Builds an app's record from its parsed property tree, and applies and undoes a user's edits on
// it. ExtractReaderProperty gathers texts, numbers and table pointers from the tree into a
// SteamAppRecordFields, and ExtractRecordFields turns those into the app's own values, with
// numbers checked by InRange and entries sorted by name. Localized names live in one NUL-separated
// blob that the language lookups search. ApplyAppInfoEdit keeps the replaced values in
// OriginalEdit, so that a later edit starts from the originals. Case is ignored for ASCII letters
// only, independent of the locale.
char LowerAscii(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    // Exact equality is tried first; the loop below is needed only when the bytes differ. Bytes
    // outside A to Z are compared as they are, so accented letters in UTF-8 match only in the same
    // case.
    if (a == b)
        return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view part) noexcept
{
    if (part.size() > text.size())
        return false;
    // The bound is written as a sum so that nothing is subtracted from an unsigned size. An empty
    // part matches at once at position 0, even in an empty text.
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualsIgnoreCase(text.substr(i, part.size()), part))
            return true;
    return false;
}

// Ordinal comparison ignoring case, for the order of launch entries and save rules.
bool LessIgnoreCase(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The bytes are compared as unsigned, so those of 0x80 and above sort after ASCII whether
        // or not char is signed on the platform.
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y)
            return x < y;
    }
    // When one text begins with the other, the shorter comes first: "1" before "10". Digits are
    // compared as characters, so "10" comes before "2".
    return a.size() < b.size();
}

bool IsBlank(std::string_view text) noexcept
{
    // An empty text counts as blank, since all_of holds for an empty range. The range from tab to
    // carriage return also takes in line feed, vertical tab and form feed.
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::optional<std::string> OptionalText(const SteamAppPropertyTable* table, std::string_view key)
{
    // A null table reads like a missing key, so callers can pass the result of a nested Table()
    // lookup directly. An empty text that is present stays a value, distinct from nullopt.
    if (!table)
        return std::nullopt;
    if (const auto text = table->String(key))
        return std::string(*text);
    return std::nullopt;
}

// The text under key, when it is a text.
std::string_view Text(const SteamAppPropertyTable* table, std::string_view key)
{
    const SteamAppProperty* p = table ? table->Item(key) : nullptr;
    // Unlike OptionalText, this looks at the stored type and gives an empty view for anything but
    // a text, so a missing key and an empty text look the same to the caller.
    if (!p || p->Type != SteamAppPropertyType::String)
        return {};
    return p->AsString().value_or(std::string_view());
}

SteamAppNumber NumberOf(const SteamAppPropertyTable* table, std::string_view key)
{
    const SteamAppProperty* p = table ? table->Item(key) : nullptr;
    return p ? SteamAppNumber::Of(*p) : SteamAppNumber{};
}

// The number in the range [low, high], else unset with `bit` added to `unfit`.
std::optional<std::int64_t> InRange(const SteamAppNumber& number, std::int64_t low, std::int64_t high, std::uint8_t bit,
                                    std::uint8_t& unfit) noexcept
{
    if (number.Value && *number.Value >= low && *number.Value <= high)
        return number.Value;
    // A number that is absent sets no bit, so the caller can tell a missing value from one that
    // was given but does not fit. Bits are only added here; one set earlier stays set.
    if (number.Present())
        unfit |= bit;
    return std::nullopt;
}

// Table-valued entries in the order of their names (ordinal, ignoring case; ties keep order).
std::vector<const SteamAppProperty*> SortedTableEntries(const SteamAppPropertyTable& table)
{
    std::vector<const SteamAppProperty*> entries;
    // The pointers refer into table.Properties, so the result is usable only while that table is
    // unchanged. Entries that are not tables are dropped, which is why callers dereference
    // AsTable() without a check.
    for (const SteamAppProperty& p : table.Properties)
        if (p.AsTable())
            entries.push_back(&p);
    std::stable_sort(entries.begin(), entries.end(), [](const SteamAppProperty* a, const SteamAppProperty* b) {
        return LessIgnoreCase(a->Name, b->Name);
    });
    return entries;
}

// The position of a name is the number that ParseSteamAppType casts to SteamAppType, so reordering
// or inserting names changes the type that a text yields.
constexpr std::array<std::string_view, 20> kTypeNames = {
    "Unknown",  "Game",      "Application", "Tool",   "Demo",  "Media",  "DLC",      "Guide",     "Driver", "Config",
    "Hardware", "Franchise", "Video",       "Plugin", "Music", "Series", "Shortcut", "DepotOnly", "Mod",    "Beta"};

SteamAppLaunchItem LaunchItemOf(const SteamAppPropertyTable& entry)
{
    SteamAppLaunchItem item;
    item.Label = OptionalText(&entry, "description");
    item.Executable = OptionalText(&entry, "executable");
    item.Arguments = OptionalText(&entry, "arguments");
    item.WorkingDir = OptionalText(&entry, "workingdir");
    // The platform list sits one level deeper than the other texts. An entry without a "config"
    // table simply gets no platform.
    item.Platform = OptionalText(entry.Table("config"), "oslist");
    return item;
}

bool RecursiveOf(const SteamAppPropertyTable& rule)
{
    const SteamAppProperty* p = rule.Item("recursive");
    if (!p)
        return false;
    // As an integer any value but 0 means true, while as a text only "1" or "true" in any case
    // does; a text such as "yes" gives false.
    if (const auto i = p->AsInt32())
        return *i != 0;
    if (const auto s = p->AsString())
        return *s == "1" || EqualsIgnoreCase(*s, "true");
    return false;
}

} // namespace

namespace {

// "C:\x", "/x", "\x": the part after the root.
std::string WithoutRoot(std::string path)
{
    // The separators are unified first, so that the loop below has one kind to strip: "C:\Games\x"
    // becomes "C:/Games/x", then "/Games/x", then "Games/x". A leading slash left in place would
    // make the result absolute, and joining it to a base with std::filesystem would discard the
    // base.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        path.erase(0, 2);
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    return path;
}

void ReplaceAll(std::string& text, std::string_view token, std::string_view value)
{
    // The search resumes after the inserted value, so a token inside the value is not expanded
    // again. The token must not be empty, since find would then match at every position and the
    // loop would not end.
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

} // namespace

void SteamAppSaveFile::FormatPathGenerate(const SaveFileContext& context)
{
    // This and the later early returns leave FormatDirPath and FormatFilePath as they were, so
    // values from an earlier call survive a call that yields no path.
    if (!Root || !Path || !Pattern || Root->empty() || Path->empty() || Pattern->empty())
        return;
    // The Windows folders exist only inside a Proton prefix. Without one this stays empty, the
    // Windows roots below get an empty base, and the rule yields no path.
    const std::string windowsUser =
        context.ProtonPrefix.empty() ? std::string() : context.ProtonPrefix + "/drive_c/users/steamuser";
    std::string base;
    if (EqualsIgnoreCase(*Root, "WinAppDataRoaming"))
        base = windowsUser.empty() ? std::string() : windowsUser + "/AppData/Roaming";
    else if (EqualsIgnoreCase(*Root, "WinAppDataLocal"))
        base = windowsUser.empty() ? std::string() : windowsUser + "/AppData/Local";
    else if (EqualsIgnoreCase(*Root, "WinAppDataLocalLow"))
        base = windowsUser.empty() ? std::string() : windowsUser + "/AppData/LocalLow";
    else if (EqualsIgnoreCase(*Root, "WinMyDocuments"))
        base = windowsUser.empty() ? std::string() : windowsUser + "/Documents";
    else if (EqualsIgnoreCase(*Root, "gameinstall"))
        base = context.InstalledDir;
    else if (EqualsIgnoreCase(*Root, "LinuxHome"))
        base = context.Home;
    else if (EqualsIgnoreCase(*Root, "LinuxXdgDataHome"))
        base = context.XdgDataHome;
    else if (EqualsIgnoreCase(*Root, "LinuxXdgConfigHome"))
        base = context.XdgConfigHome;
    else
        base = "unknown";
    // An empty base means that the context has no folder for this root. A root name that is not
    // recognised does not end here: it goes on with the relative base "unknown".
    if (base.empty())
        return;
    std::string relative = *Path;
    // Without a Steam id both tokens are replaced by nothing. The account id is the low 32 bits of
    // the 64-bit id: 76561197960265729 gives 1.
    ReplaceAll(relative, "{64BitSteamID}", context.SteamId64 ? std::to_string(*context.SteamId64) : std::string());
    ReplaceAll(relative, "{Steam3AccountID}",
               context.SteamId64 ? std::to_string(*context.SteamId64 & 0xFFFFFFFFull) : std::string());
    // The root is removed after the tokens are replaced, because an emptied token can leave a
    // leading slash: "{64BitSteamID}/save" turns into "/save" and only then into "save".
    relative = WithoutRoot(std::move(relative));
    // Normalising works on the text alone and does not touch the disk: base "/home/u" with
    // "a/../b" gives "/home/u/b". The ".." parts have to be resolved before the comparison with
    // the base can tell anything.
    const std::filesystem::path folder = (std::filesystem::path(base) / relative).lexically_normal();
    // A rule whose path climbs out of its base names nothing of the app's.
    const std::filesystem::path inside = folder.lexically_relative(std::filesystem::path(base).lexically_normal());
    // With base "/home/u" and path "../x" the folder is "/home/x", which relative to the base is
    // "../x", so the rule is dropped. An empty result means that no relative path exists between
    // the two.
    if (inside.empty() || *inside.begin() == "..")
        return;
    std::string dir = folder.string();
    // A rule path such as "saves/" keeps its closing slash through normalising; it is cut here so
    // that equal folders get equal texts. A lone "/" is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    FormatDirPath = dir;
    FormatFilePath = (std::filesystem::path(dir) / *Pattern).string();
}

SteamAppNumber SteamAppNumber::Unsigned(std::uint64_t value) noexcept
{
    // A value above INT64_MAX cannot be held. It is returned without a value but with the second
    // member set, which sets it apart from the default result for a number that was not given.
    if (value > static_cast<std::uint64_t>(INT64_MAX))
        return {std::nullopt, true};
    return {static_cast<std::int64_t>(value), false};
}

SteamAppNumber SteamAppNumber::Text(std::string_view text) noexcept
{
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // std::from_chars skips no white space, so both ends are trimmed by hand. A text with nothing
    // left counts as not given rather than as malformed.
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return {};
    // std::from_chars takes no plus sign, so one is removed: "+42" reads as 42. "+-5" keeps its
    // plus and is refused, as otherwise it would read as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed: "12abc" stops after "12" and is refused, as is a number
    // too large for 64 bits. Both return without a value but marked as given.
    if (error != std::errc() || end != text.data() + text.size())
        return {std::nullopt, true};
    return {value, false};
}

SteamAppNumber SteamAppNumber::Of(const SteamAppProperty& property) noexcept
{
    // The integer kinds are tried from the narrowest up and a text last. A property of some other
    // kind, such as a table, counts as no number at all.
    if (const auto i = property.AsInt32())
        return Signed(*i);
    if (const auto i = property.AsInt64())
        return Signed(*i);
    if (const auto u = property.AsUint64())
        return Unsigned(*u);
    if (const auto text = property.AsString())
        return Text(*text);
    return {};
}

SteamAppType ParseSteamAppType(std::string_view text) noexcept
{
    // Names are tried before numbers. Comparing length and first letter rules out most names
    // before the full comparison, and the test for an empty text has to come before text[0] is
    // read.
    for (std::size_t i = 0; i < kTypeNames.size(); ++i)
        if (kTypeNames[i].size() == text.size() && !text.empty() &&
            LowerAscii(kTypeNames[i][0]) == LowerAscii(text[0]) && EqualsIgnoreCase(text, kTypeNames[i]))
            return static_cast<SteamAppType>(i);
    // A text may also give the type as a decimal index into the names: "dlc" and "6" yield the
    // same type. "20" is past the last index, 19, and "-1" does not parse as unsigned, so both
    // become Unknown.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size() && value < kTypeNames.size())
        return static_cast<SteamAppType>(value);
    return SteamAppType::Unknown;
}

namespace {

SteamLocalizedNames LocalizedNamesOf(const SteamAppPropertyTable* nameLocalized, const SteamAppPropertyTable* steamEdit)
{
    // The first table found wins and the sources are not merged: the app's own name_localized,
    // then the one kept among the originals in steam_edit, then base_name_localized. A table that
    // exists but is empty still keeps the later ones from being read.
    const SteamAppPropertyTable* source = nameLocalized;
    if (!source && steamEdit)
        if (const SteamAppPropertyTable* originals = steamEdit->Table("zentrix_original"))
            if (const SteamAppPropertyTable* wrapper = originals->Table("name_localized"))
                source = wrapper->Table("name_localized");
    if (!source && steamEdit)
        source = steamEdit->Table("base_name_localized");
    SteamLocalizedNames names;
    if (!source)
        return names;
    // Values that are not texts are skipped, as are blank languages and names. A language that
    // occurs twice keeps its later name.
    for (const SteamAppProperty& p : source->Properties)
        if (const auto value = p.AsString())
            names.SetIfNotBlank(p.Name, *value);
    return names;
}

} // namespace

SteamLocalizedNames SteamApp::ExtractLocalizedNames(const SteamAppPropertyTable* common,
                                                    const SteamAppPropertyTable* appinfo)
{
    return LocalizedNamesOf(common ? common->Table("name_localized") : nullptr,
                            appinfo ? appinfo->Table("steam_edit") : nullptr);
}

void SteamApp::ExtractReaderProperty(const SteamAppPropertyTable* root, const SteamAppIdSet* installed)
{
    if (!root)
        return;
    // Each section may be missing. Its pointer is then null, and Text and NumberOf read that as an
    // empty text and an absent number, so one missing section does not stop the others.
    const SteamAppPropertyTable* appinfo = root->Table("appinfo");
    const SteamAppPropertyTable* common = appinfo ? appinfo->Table("common") : nullptr;
    const SteamAppPropertyTable* extended = appinfo ? appinfo->Table("extended") : nullptr;
    const SteamAppPropertyTable* ufs = appinfo ? appinfo->Table("ufs") : nullptr;
    const SteamAppPropertyTable* config = appinfo ? appinfo->Table("config") : nullptr;

    // The fields borrow tables from root rather than copy them, so root has to stay alive and
    // unchanged until ExtractRecordFields returns.
    SteamAppRecordFields fields;
    fields.Originals = SteamAppEditProperties::ReadOriginals(appinfo);
    fields.Name = Text(common, "name");
    fields.SortAs = Text(common, "sortas");
    fields.Parent = NumberOf(common, "parent");
    if (common)
        fields.TypeText = common->String("type");
    fields.OSList = Text(common, "oslist");
    fields.Developer = Text(extended, "developer");
    fields.Publisher = Text(extended, "publisher");
    fields.CloudQuota = NumberOf(ufs, "quota");
    fields.CloudMaxnumFiles = NumberOf(ufs, "maxnumfiles");
    fields.NameLocalized = common ? common->Table("name_localized") : nullptr;
    fields.Launch = config ? config->Table("launch") : nullptr;
    fields.SaveFiles = ufs ? ufs->Table("savefiles") : nullptr;
    fields.SteamEdit = appinfo ? appinfo->Table("steam_edit") : nullptr;
    // AppId has to be set before this method is called: it decides the lookup among the installed
    // ids, and ExtractRecordFields copies it into each save rule.
    ExtractRecordFields(fields, installed && installed->contains(AppId));
}

void SteamApp::ShareMetadata(SharedTextPool& pool)
{
    // Each text is replaced by an equal one, so no value changes; the gain is that equal texts of
    // many apps end up in one instance.
    Developer = pool.Share(Developer);
    Publisher = pool.Share(Publisher);
    OSList = pool.Share(OSList);
}

namespace {

std::string CdnAddress(std::string_view host, std::uint32_t appId, std::string_view file)
{
    // The host goes in unchanged between scheme and path, so it must bring neither a scheme nor a
    // closing slash.
    std::string address = "https://";
    address.append(host).append("/steam/apps/").append(std::to_string(appId)).append("/").append(file);
    return address;
}

} // namespace

std::string SteamApp::HeaderLogoUrl(std::string_view cdnHost) const
{
    return CdnAddress(cdnHost, AppId, "header.jpg");
}
std::string SteamApp::LibraryGridUrl(std::string_view cdnHost) const
{
    return CdnAddress(cdnHost, AppId, "library_600x900.jpg");
}
std::string SteamApp::LibraryHeroUrl(std::string_view cdnHost) const
{
    return CdnAddress(cdnHost, AppId, "library_hero.jpg");
}
std::string SteamApp::LibraryHeroBlurUrl(std::string_view cdnHost) const
{
    return CdnAddress(cdnHost, AppId, "library_hero_blur.jpg");
}
std::string SteamApp::LibraryLogoUrl(std::string_view cdnHost) const
{
    return CdnAddress(cdnHost, AppId, "logo.png");
}
std::string SteamApp::IconUrl(std::string_view cdnHost) const
{
    // The file name is the hash itself, so without one there is no address and the result is
    // empty. Icons also lie under another path than the images above, hence no use of CdnAddress.
    if (IconHash.empty())
        return {};
    std::string address = "https://";
    address.append(cdnHost)
        .append("/steamcommunity/public/images/apps/")
        .append(std::to_string(AppId))
        .append("/")
        .append(IconHash)
        .append(".jpg");
    return address;
}

void SteamApp::ExtractRecordFields(SteamAppRecordFields& fields, bool installed, SharedTextPool* metadata)
{
    // The order matters: Name is needed for SortAs and BaseName, and Type for StateFlags. The
    // localized names and the originals are moved out of fields, so the same fields cannot be used
    // for a second record.
    Name = fields.Name;
    LocalizedNames = fields.LocalizedNames ? std::move(*fields.LocalizedNames)
                                           : LocalizedNamesOf(fields.NameLocalized, fields.SteamEdit);
    if (fields.SortAs.empty() || fields.SortAs == fields.Name)
        SortAs = Name;
    else
        SortAs = fields.SortAs;
    // An id stored as a negative 32-bit number is taken as the unsigned id of its bits.
    if (const auto parent = InRange(fields.Parent, INT32_MIN, UINT32_MAX, UnfitParent, UnfitNumbers))
        ParentId = static_cast<std::uint32_t>(*parent);
    // With a pool, equal texts of different apps share one instance from the start; without one
    // each app gets its own copy, which ShareMetadata can replace later.
    const auto take = [metadata](std::string_view text) {
        return metadata ? metadata->Share(text) : SharedText(std::string(text));
    };
    Developer = take(fields.Developer);
    Publisher = take(fields.Publisher);
    if (fields.TypeText)
        Type = ParseSteamAppType(*fields.TypeText);
    OSList = take(fields.OSList);

    // Being in the installed set is not enough: an app of another type, such as DLC, keeps the
    // StateFlags it had. Type must therefore be parsed before this point.
    if (installed && (Type == SteamAppType::Game || Type == SteamAppType::Application || Type == SteamAppType::Tool ||
                      Type == SteamAppType::Demo))
        StateFlags = 4;
    // Without a launch table LaunchItems stays as it was, while a table with no usable entries
    // sets an empty list.
    if (IsInstalled() && fields.Launch) {
        std::vector<SteamAppLaunchItem> items;
        for (const SteamAppProperty* entry : SortedTableEntries(*fields.Launch))
            items.push_back(LaunchItemOf(*entry->AsTable()));
        LaunchItems = std::move(items);
    }
    // The range is all of int64, so the unfit bit is set here only for a quota that was given but
    // could not be read as a number.
    if (const auto quota = InRange(fields.CloudQuota, INT64_MIN, INT64_MAX, UnfitCloudQuota, UnfitNumbers))
        CloudQuota = *quota;
    if (const auto files = InRange(fields.CloudMaxnumFiles, INT32_MIN, INT32_MAX, UnfitCloudMaxnumFiles, UnfitNumbers))
        CloudMaxnumFiles = static_cast<std::int32_t>(*files);
    if (fields.SaveFiles) {
        std::vector<SteamAppSaveFile> rules;
        for (const SteamAppProperty* entry : SortedTableEntries(*fields.SaveFiles)) {
            const SteamAppPropertyTable& rule = *entry->AsTable();
            rules.push_back({OptionalText(&rule, "root"), OptionalText(&rule, "path"), OptionalText(&rule, "pattern"),
                             RecursiveOf(rule), AppId, std::nullopt, std::nullopt});
        }
        SaveFiles = std::move(rules);
    }
    if (fields.Originals)
        OriginalEdit = std::make_shared<const SteamAppEdit>(std::move(*fields.Originals));
    // When an edit has replaced the name, the tree holds the edited one, and the original comes
    // from OriginalEdit. An edit that left the name alone has no Name there, so the current name
    // is also the base name.
    BaseName = OriginalEdit && OriginalEdit->Name ? *OriginalEdit->Name : Name;
    IsEdited = OriginalEdit != nullptr;
}

bool SteamApp::TryGetLocalizedName(std::string_view language, std::string& name) const
{
    if (IsBlank(language) || LocalizedNames.empty())
        return false;
    // A blank name counts as not found, which lets the partner language be tried. The output is
    // written only on success, so the caller's text survives a failed lookup.
    const auto lookup = [this, &name](std::string_view lang) {
        const auto value = LocalizedNames.Find(lang);
        if (!value || IsBlank(*value))
            return false;
        name = std::string(*value);
        return true;
    };
    if (lookup(language))
        return true;
    // The partner table is compared exactly, so the language is lowered first. Only one step is
    // taken: "latam" falls back to "spanish", and if that is missing too the search ends, although
    // "spanish" points back to "latam".
    std::string lower(language);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    static constexpr std::pair<std::string_view, std::string_view> kPartners[] = {
        {"schinese", "sc_schinese"}, {"sc_schinese", "schinese"}, {"latam", "spanish"},
        {"spanish", "latam"},        {"brazilian", "portuguese"}, {"portuguese", "brazilian"}};
    for (const auto& [from, to] : kPartners)
        if (lower == from)
            return lookup(to);
    return false;
}

std::string SteamApp::GetLocalizedDisplayName(std::string_view language) const
{
    // A name set by the user's edit beats the localized ones; OriginalEdit->Name being set shows
    // that there is such an edit. If the wanted language has no name, Name follows without a try
    // at English, and an app without a name shows its id.
    if ((!OriginalEdit || !OriginalEdit->Name) && !LocalizedNames.empty()) {
        std::string localized;
        if (TryGetLocalizedName(IsBlank(language) ? std::string_view("english") : language, localized))
            return localized;
    }
    return Name.empty() ? std::to_string(AppId) : Name;
}

std::string SteamApp::ResolveSteamLanguage(std::string_view culture)
{
    if (IsBlank(culture))
        return "english";
    // The part before the first dash or underscore is the language code; without a separator npos
    // makes substr take the whole text. "pt-BR" gives "pt", while a code of three letters such as
    // "fil" ends up as English.
    const std::size_t dash = culture.find_first_of("-_");
    std::string code(culture.substr(0, dash));
    std::transform(code.begin(), code.end(), code.begin(), LowerAscii);
    if (code.size() != 2)
        return "english";
    // Script and region are searched in the whole culture text: "zh-Hant" and "zh-HK" give
    // traditional Chinese, while "zh" and "zh-CN" give simplified.
    if (code == "zh")
        return ContainsIgnoreCase(culture, "Hant") || ContainsIgnoreCase(culture, "TW") ||
                       ContainsIgnoreCase(culture, "HK") || ContainsIgnoreCase(culture, "MO")
                   ? "tchinese"
                   : "schinese";
    if (code == "pt")
        return ContainsIgnoreCase(culture, "BR") ? "brazilian" : "portuguese";
    // Only the region code 419 selects Latin American Spanish; a single country such as "es-MX"
    // gives "spanish".
    if (code == "es")
        return culture.find("419") != std::string_view::npos ? "latam" : "spanish";
    static constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
        {"ar", "arabic"},    {"bg", "bulgarian"}, {"cs", "czech"},   {"da", "danish"},    {"de", "german"},
        {"el", "greek"},     {"fi", "finnish"},   {"fr", "french"},  {"hu", "hungarian"}, {"id", "indonesian"},
        {"it", "italian"},   {"ja", "japanese"},  {"ko", "koreana"}, {"nl", "dutch"},     {"nb", "norwegian"},
        {"nn", "norwegian"}, {"no", "norwegian"}, {"pl", "polish"},  {"ro", "romanian"},  {"ru", "russian"},
        {"sv", "swedish"},   {"th", "thai"},      {"tr", "turkish"}, {"uk", "ukrainian"}, {"vi", "vietnamese"}};
    for (const auto& [from, to] : kLanguages)
        if (code == from)
            return std::string(to);
    return "english";
}

void SteamLocalizedNames::SetIfNotBlank(std::string_view language, std::string_view name)
{
    if (!IsBlank(language) && !IsBlank(name))
        Set(language, name);
}

std::size_t SteamLocalizedNames::size() const noexcept
{
    // Each pair is stored as language, NUL, name, NUL, so two NULs make one pair. This holds only
    // as long as neither text contains a NUL itself.
    return static_cast<std::size_t>(std::count(blob_.begin(), blob_.end(), '\0')) / 2;
}

std::optional<std::string_view> SteamLocalizedNames::Find(std::string_view language) const noexcept
{
    std::optional<std::string_view> found;
    ForEach([&](std::string_view lang, std::string_view name) {
        // The first match is kept while the remaining pairs are still visited. The result is a
        // view and not a copy, so a caller that keeps it past a change of the names has to copy
        // it, as TryGetLocalizedName does.
        if (!found && EqualsIgnoreCase(lang, language))
            found = name;
    });
    return found;
}

void SteamLocalizedNames::AssignIfNotBlank(std::vector<std::pair<std::string_view, std::string_view>>& pairs)
{
    // Blank ones dropped, a repeated language's later name in its first place.
    std::size_t kept = 0;
    // The first pass compacts the caller's pairs in place and counts the bytes, so the blob is
    // allocated once. {"english", "Go"} counts 7 + 2 + 2 = 11; a later {"English", "Gone"} makes
    // it 11 - 2 + 4 = 13.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto [language, name] = pairs[i];
        if (IsBlank(language) || IsBlank(name))
            continue;
        bool repeated = false;
        // Blank languages have been dropped by now, so reading the first letter on either side is
        // valid. Only the kept pairs at the front are searched.
        for (std::size_t j = 0; j < kept && !repeated; ++j)
            if (pairs[j].first.size() == language.size() && LowerAscii(pairs[j].first[0]) == LowerAscii(language[0]) &&
                EqualsIgnoreCase(pairs[j].first, language)) {
                bytes = bytes - pairs[j].second.size() + name.size();
                pairs[j].second = name;
                repeated = true;
            }
        if (!repeated) {
            // kept is at most i, so this write cannot overtake the pairs still to be read.
            pairs[kept++] = {language, name};
            bytes += language.size() + name.size() + 2;
        }
    }
    // The old contents go here, so the views in pairs must not point into this object's own blob.
    blob_.assign(bytes, '\0');
    char* out = blob_.data();
    for (std::size_t i = 0; i < kept; ++i) {
        for (const std::string_view text : {pairs[i].first, pairs[i].second}) {
            std::memcpy(out, text.data(), text.size());
            out += text.size() + 1; // past the NUL that assign wrote
        }
    }
}

void SteamLocalizedNames::Set(std::string_view language, std::string_view name)
{
    std::size_t pos = 0;
    while (pos < blob_.size()) {
        // a is the end of the language and b the end of its name. In "german", NUL, "Alt", NUL
        // they are 6 and 10, so the name starts at 7 and is 10 - 6 - 1 = 3 bytes long.
        const std::size_t a = blob_.find('\0', pos);
        const std::size_t b = blob_.find('\0', a + 1);
        if (EqualsIgnoreCase(std::string_view(blob_).substr(pos, a - pos), language)) {
            // The name is exchanged in place, so the pair keeps its position and the language its
            // first spelling. The pairs behind it move when the lengths differ, which invalidates
            // views taken earlier.
            blob_.replace(a + 1, b - a - 1, name);
            return;
        }
        pos = b + 1;
    }
    blob_.append(language).push_back('\0');
    blob_.append(name).push_back('\0');
}

bool AreLaunchItemsAlreadyApplied(const SteamAppPropertyTable& appinfo, const std::vector<SteamLaunchEdit>& items)
{
    const SteamAppPropertyTable* config = appinfo.Table("config");
    const SteamAppPropertyTable* launch = config ? config->Table("launch") : nullptr;
    if (!launch || launch->Properties.size() != items.size())
        return false;
    // An edit's empty text means the same as an unset one, so both match a key that is missing
    // from the entry. Executable is compared differently: there missing and empty are equal on
    // both sides.
    const auto none = [](const std::optional<std::string>& text) {
        return text && !text->empty() ? text : std::nullopt;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The entries have to be named "0", "1" and so on in the order of the items. As the counts
        // are equal, finding each index also shows that no other entry is left over.
        const SteamAppPropertyTable* entry = launch->Table(std::to_string(i));
        if (!entry)
            return false;
        const SteamLaunchEdit& item = items[i];
        if (OptionalText(entry, "executable").value_or(std::string()) != item.Executable.value_or(std::string()) ||
            OptionalText(entry, "description") != none(item.Label) ||
            OptionalText(entry, "arguments") != none(item.Arguments) ||
            OptionalText(entry, "workingdir") != none(item.WorkingDir) ||
            OptionalText(entry->Table("config"), "oslist") != none(item.Platform))
            return false;
    }
    return true;
}

bool AreAppEditsAlreadyApplied(const SteamAppEdits& edits, const std::vector<SteamApp>& rawApps)
{
    // With no edits the answer is no, although the count at the end would match as 0 == 0.
    if (edits.empty())
        return false;
    std::size_t matched = 0;
    for (const SteamApp& app : rawApps) {
        const auto found = edits.find(app.AppId);
        if (found == edits.end())
            continue;
        const SteamAppEdit& edit = found->second;
        const SteamAppPropertyTable* appinfo = app.RawTable ? app.RawTable->Table("appinfo") : nullptr;
        // The app's mark must agree with the edit: an empty edit fits only an app that is not
        // marked as edited, and any other edit only one that is.
        if (!appinfo || app.IsEdited != !edit.IsEmpty())
            return false;
        const SteamAppPropertyTable* common = appinfo->Table("common");
        const SteamAppPropertyTable* extended = appinfo->Table("extended");
        SteamAppEdit current;
        current.Name = OptionalText(common, "name");
        current.SortAs = OptionalText(common, "sortas");
        current.Developer = OptionalText(extended, "developer");
        current.Publisher = OptionalText(extended, "publisher");
        // The launch items are taken out because current holds just the four texts. They are
        // compared with the table on their own below.
        SteamAppEdit texts = edit;
        texts.LaunchItems.reset();
        if (!SteamAppEdit::Diff(SteamAppEdit::WithOverrides(current, texts), current).IsEmpty())
            return false;
        if (edit.LaunchItems && !AreLaunchItemsAlreadyApplied(*appinfo, *edit.LaunchItems))
            return false;
        ++matched;
    }
    // An edit whose app is not among rawApps is not counted: with three edits and two apps found
    // the answer is no. The count relies on each app id occurring once in rawApps.
    return matched == edits.size();
}

SteamAppEdit CaptureAppEdit(const SteamApp& app)
{
    SteamAppEdit edit;
    edit.Name = app.Name;
    edit.SortAs = app.SortAs;
    edit.Developer = app.Developer;
    edit.Publisher = app.Publisher;
    // The list is set even when the app has no launch items. ApplyEditTo reads an empty list as an
    // order to clear them, while a null one would leave them alone.
    auto items = std::make_shared<std::vector<SteamLaunchEdit>>();
    if (app.LaunchItems)
        for (const SteamAppLaunchItem& item : *app.LaunchItems)
            items->push_back({item.Label, item.Executable, item.Arguments, item.WorkingDir, item.Platform});
    edit.LaunchItems = std::move(items);
    return edit;
}

void ApplyEditTo(const SteamAppEdit& edit, SteamApp& app)
{
    // SortAs is taken before SetName and written after it, so whatever SetName does to the sort
    // text has no effect on the result.
    const std::string sort = edit.SortAs ? *edit.SortAs : app.SortAs;
    if (edit.Name)
        app.SetName(*edit.Name);
    app.SortAs = sort;
    if (edit.Developer)
        app.Developer = *edit.Developer;
    if (edit.Publisher)
        app.Publisher = *edit.Publisher;
    if (edit.LaunchItems) {
        // An empty list turns back into unset items, the reverse of CaptureAppEdit, so capturing
        // and restoring an app without launch items leaves it without them.
        if (edit.LaunchItems->empty()) {
            app.LaunchItems.reset();
        } else {
            std::vector<SteamAppLaunchItem> items;
            for (const SteamLaunchEdit& e : *edit.LaunchItems)
                items.push_back({e.Label, e.Executable, e.Arguments, e.WorkingDir, e.Platform});
            app.LaunchItems = std::move(items);
        }
    }
}

SteamAppEdit OriginalFields(const SteamAppEdit& edit, const SteamApp& app)
{
    // This has to run before the edit is applied, as it reads the values about to be replaced.
    // Fields that the edit does not set stay unset, so a later restore does not touch them.
    const SteamAppEdit current = CaptureAppEdit(app);
    SteamAppEdit out;
    if (edit.Name)
        out.Name = current.Name;
    if (edit.SortAs)
        out.SortAs = current.SortAs;
    if (edit.Developer)
        out.Developer = current.Developer;
    if (edit.Publisher)
        out.Publisher = current.Publisher;
    if (edit.LaunchItems)
        out.LaunchItems = current.LaunchItems;
    return out;
}

void SteamApp::ApplyAppInfoEdit(const SteamAppEdit& edit)
{
    // The earlier edit is undone first. With the name "A" edited to "B" and now to "C", the app
    // goes back to "A", "A" is kept as the original, and "C" is applied. Without this step "B"
    // would be kept and "A" lost.
    if (OriginalEdit)
        ApplyEditTo(*OriginalEdit, *this);
    // An empty edit thus means undo: the originals are back in place, the record of them is
    // dropped, and the call to ApplyEditTo below changes no field.
    if (edit.IsEmpty())
        OriginalEdit.reset();
    else
        OriginalEdit = std::make_shared<const SteamAppEdit>(OriginalFields(edit, *this));
    ApplyEditTo(edit, *this);
    IsEdited = !edit.IsEmpty();
}

} // namespace Veyra::SteamClient
