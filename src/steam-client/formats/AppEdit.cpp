// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/AppEdit.h"

#include "common/base/serialization/MessagePackReader.h"
#include "common/base/system/Exceptions.h"
#include "steam-client/formats/PropertyCodec.h"

namespace Veyra::SteamClient {

namespace {

// Moves a user's app edit into and out of a property table, keeping the values it replaces so that
// they can be put back. Apply first restores the values held by an earlier edit, then wraps the
// current ones and writes the new ones, so the wrapped values do not come from that earlier edit.
// ReadOriginals reads the same wrappers back as an edit. A wrapper's presence says that a key was
// edited, and an empty wrapper says that the key did not exist before. The legacy reader decodes
// records of a MessagePack array and passes their tables to ReadLegacyEdit.
constexpr std::string_view kOriginals = "zentrix_original";

// Accepts a null table so that callers can pass the result of a nested lookup unchecked, as
// ReadLaunch does with "config". The text is copied, so the result does not depend on the table's
// lifetime.
std::optional<std::string> OptionalString(const SteamAppPropertyTable* table, std::string_view key)
{
    if (!table)
        return std::nullopt;
    if (const auto text = table->String(key))
        return std::string(*text);
    return std::nullopt;
}

// A wrapper table named key holding a copy of source's property key (empty when it has none).
void AddWrapper(SteamAppPropertyTable& originals, std::string_view key, const SteamAppPropertyTable* source)
{
    // The key appears twice in the result: a name "X" is kept as name/name = "X". The extra level
    // is what lets Restore tell "was absent" (empty wrapper) from "was not edited" (no wrapper).
    auto wrapper = std::make_unique<SteamAppPropertyTable>();
    if (source)
        if (const SteamAppProperty* p = source->Item(key))
            wrapper->Properties.push_back(*p);
    // Appends without looking for an existing wrapper of that key, so a caller must add each key
    // at most once per originals table.
    originals.Properties.emplace_back(std::string(key), SteamAppPropertyType::Table, std::move(wrapper));
}

void SetString(SteamAppPropertyTable& table, std::string_view key, const std::string& value)
{
    table.SetPropertyValue(key, SteamAppPropertyType::String, value);
}

// Takes the table by value: callers move in a table they have finished building, or pass an lvalue
// to have it copied, as Apply does with the kept localized names.
void SetTable(SteamAppPropertyTable& table, std::string_view key, SteamAppPropertyTable value)
{
    table.SetPropertyValue(key, SteamAppPropertyType::Table, std::make_unique<SteamAppPropertyTable>(std::move(value)));
}

// Entry keys are the positions in the list, so three items become "0", "1" and "2" whatever keys
// they were read from.
SteamAppPropertyTable BuildLaunch(const std::vector<SteamLaunchEdit>& items)
{
    SteamAppPropertyTable launch;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SteamLaunchEdit& item = items[i];
        SteamAppPropertyTable entry;
        // Written even when there is no executable, unlike the other texts. An item without one
        // therefore reads back through ReadLaunch with an empty text instead of none.
        SetString(entry, "executable", item.Executable.value_or(std::string()));
        const auto addIfSet = [&entry](std::string_view key, const std::optional<std::string>& value) {
            if (value && !value->empty())
                SetString(entry, key, *value);
        };
        addIfSet("description", item.Label);
        addIfSet("arguments", item.Arguments);
        addIfSet("workingdir", item.WorkingDir);
        // The "config" table is made only when there is a platform to put in it.
        if (item.Platform && !item.Platform->empty())
            SetString(entry.GetOrAddTable("config"), "oslist", *item.Platform);
        SetTable(launch, std::to_string(i), std::move(entry));
    }
    return launch;
}

bool SameLaunchItems(const std::shared_ptr<const std::vector<SteamLaunchEdit>>& a,
                     const std::shared_ptr<const std::vector<SteamLaunchEdit>>& b)
{
    // A null list counts as an empty one here, so the two compare equal. Inside an item, however,
    // a missing text and an empty text differ.
    const std::size_t sizeA = a ? a->size() : 0;
    const std::size_t sizeB = b ? b->size() : 0;
    if (sizeA != sizeB)
        return false;
    for (std::size_t i = 0; i < sizeA; ++i)
        if (!((*a)[i] == (*b)[i]))
            return false;
    return true;
}

} // namespace

SteamAppEdit SteamAppEdit::Diff(const SteamAppEdit& edit, const SteamAppEdit& baseline)
{
    SteamAppEdit diff;
    // Edit "B" against baseline "A" gives "B", but an edit with no value against "A" gives none,
    // which means "leave unchanged". A diff cannot express that a field was unset.
    const auto field = [](const std::optional<std::string>& a, const std::optional<std::string>& b) {
        return a != b ? a : std::nullopt;
    };
    diff.Name = field(edit.Name, baseline.Name);
    diff.SortAs = field(edit.SortAs, baseline.SortAs);
    diff.Developer = field(edit.Developer, baseline.Developer);
    diff.Publisher = field(edit.Publisher, baseline.Publisher);
    // A null list in the edit means no change, even if the baseline has items. An empty list
    // against a baseline with items is a real difference and is kept.
    if (edit.LaunchItems && !SameLaunchItems(edit.LaunchItems, baseline.LaunchItems))
        diff.LaunchItems = edit.LaunchItems;
    return diff;
}

SteamAppEdit SteamAppEdit::WithOverrides(const SteamAppEdit& edit, const std::optional<SteamAppEdit>& overrides)
{
    if (!overrides)
        return edit;
    // A set but empty text, or a non-null empty launch list, still overrides. The launch list is
    // shared by pointer, so the result stays equal by identity to the one it came from.
    SteamAppEdit out = edit;
    if (overrides->Name)
        out.Name = overrides->Name;
    if (overrides->SortAs)
        out.SortAs = overrides->SortAs;
    if (overrides->Developer)
        out.Developer = overrides->Developer;
    if (overrides->Publisher)
        out.Publisher = overrides->Publisher;
    if (overrides->LaunchItems)
        out.LaunchItems = overrides->LaunchItems;
    return out;
}

void SteamAppEditProperties::Restore(SteamAppPropertyTable* target, std::string_view key,
                                     const SteamAppPropertyTable* originals)
{
    if (!target || !originals)
        return;
    // No wrapper means the earlier edit did not touch this key, so its current value stays.
    const SteamAppPropertyTable* wrapper = originals->Table(key);
    if (!wrapper)
        return;
    const SteamAppProperty* inner = wrapper->Item(key);
    if (inner && inner->HasValue()) {
        // TakeValue is called on a copy because the originals are const here.
        SteamAppProperty copy(*inner);
        target->SetPropertyValue(key, copy.Type, copy.TakeValue());
    } else {
        // The wrapper is empty, so the key was added by the edit. For example, a sort name set
        // where there was none is removed again.
        target->RemoveProperty(key);
    }
}

// Gives the first entry of an edited type the new name and drops the later ones of that type; an
// empty new name drops them all. Entries of other types, and those of a type the edit leaves
// unset, are copied unchanged. Without an "associations" table nothing is wrapped or created, so a
// later Restore leaves the key alone too.
void SteamAppEditProperties::RewriteAssociations(SteamAppPropertyTable& common, SteamAppPropertyTable& originals,
                                                 const SteamAppEdit& edit)
{
    const SteamAppPropertyTable* current = common.Table("associations");
    if (!current)
        return;
    // Must come before the table is replaced at the end, since it copies what common holds now.
    AddWrapper(originals, "associations", &common);
    SteamAppPropertyTable rewritten;
    bool developerMet = false;
    bool publisherMet = false;
    for (const SteamAppProperty& entry : current->Properties) {
        const SteamAppPropertyTable* fields = entry.AsTable();
        const std::optional<std::string_view> type = fields ? fields->String("type") : std::nullopt;
        // Called only when the edit has a value and the entry is a table with a matching type, so
        // neither dereference below meets an empty optional or a null table.
        const auto replace = [&](const std::optional<std::string>& value, bool& met) {
            const bool first = !met;
            met = true;
            if (first && !value->empty()) {
                SteamAppProperty copy(entry);
                SetString(*copy.AsTable(), "name", *value);
                rewritten.Properties.push_back(std::move(copy));
            }
        };
        if (type == "developer" && edit.Developer)
            replace(edit.Developer, developerMet);
        else if (type == "publisher" && edit.Publisher)
            replace(edit.Publisher, publisherMet);
        else
            rewritten.Properties.push_back(entry);
    }
    const auto append = [&rewritten](std::string_view type, const std::string& name) {
        // Dropped entries leave gaps, so the count may already be a key in use. With "0" and "1"
        // developers and "2" of another type, editing both fields keeps "0" and "2"; the count 2
        // is taken, so the publisher is added as "3".
        std::size_t number = rewritten.Properties.size();
        while (rewritten.Item(std::to_string(number)))
            ++number;
        SteamAppPropertyTable entry;
        SetString(entry, "type", std::string(type));
        SetString(entry, "name", name);
        SetTable(rewritten, std::to_string(number), std::move(entry));
    };
    if (edit.Developer && !edit.Developer->empty() && !developerMet)
        append("developer", *edit.Developer);
    if (edit.Publisher && !edit.Publisher->empty() && !publisherMet)
        append("publisher", *edit.Publisher);
    // Replaces the table that current points to, so current must not be used after this.
    SetTable(common, "associations", std::move(rewritten));
}

bool SteamAppEditProperties::Apply(SteamAppPropertyTable& root, const SteamAppEdit& edit)
{
    SteamAppPropertyTable* appinfo = root.Table("appinfo");
    if (!appinfo)
        return false;
    SteamAppPropertyTable* steamEdit = appinfo->Table("steam_edit");
    const SteamAppPropertyTable* originals = steamEdit ? steamEdit->Table(kOriginals) : nullptr;
    // Must be determined before the kept values are removed below. It makes an empty edit report a
    // change when there was something to undo.
    const bool hadEdit = originals || (steamEdit && steamEdit->Item("base_name"));
    if (!hadEdit && edit.IsEmpty())
        return false;
    SteamAppPropertyTable* common = appinfo->Table("common");
    SteamAppPropertyTable* extended = appinfo->Table("extended");
    SteamAppPropertyTable* config = appinfo->Table("config");

    // Tables are held by pointer inside their properties, so these pointers stay valid while
    // properties are added to the tables around them.
    if (originals) {
        Restore(common, "name", originals);
        Restore(common, "name_localized", originals);
        Restore(common, "sortas", originals);
        Restore(extended, "developer", originals);
        Restore(extended, "publisher", originals);
        Restore(common, "associations", originals);
        Restore(config, "launch", originals);
    } else if (const auto baseName = steamEdit ? steamEdit->String("base_name") : std::nullopt) {
        // The base_name form keeps only the name and its localized names, so nothing else can be
        // restored from it.
        if (common) {
            SetString(*common, "name", std::string(*baseName));
            if (const SteamAppPropertyTable* localized = steamEdit->Table("base_name_localized"))
                SetTable(*common, "name_localized", *localized);
        }
    }
    // Done only after restoring, because originals and baseName refer to data inside these
    // properties. Neither may be used from here on.
    if (steamEdit) {
        steamEdit->RemoveProperty(kOriginals);
        steamEdit->RemoveProperty("base_name");
        steamEdit->RemoveProperty("base_name_localized");
    }
    if (edit.IsEmpty()) {
        // Other properties of "steam_edit" keep the table alive; it is removed only once nothing
        // is left in it.
        if (steamEdit && steamEdit->Properties.empty())
            appinfo->RemoveProperty("steam_edit");
        return hadEdit;
    }

    // Collects the wrappers for this edit. Each value below is wrapped before it is overwritten,
    // otherwise the new value would be recorded as the original.
    SteamAppPropertyTable fresh;
    if (!common)
        common = &appinfo->GetOrAddTable("common");
    if (edit.Name) {
        AddWrapper(fresh, "name_localized", common);
        // The localized names go away with a name edit, so they are wrapped even though the edit
        // has no field for them.
        common->RemoveProperty("name_localized");
        AddWrapper(fresh, "name", common);
        SetString(*common, "name", *edit.Name);
    }
    if (edit.SortAs) {
        AddWrapper(fresh, "sortas", common);
        SetString(*common, "sortas", *edit.SortAs);
    }
    if (edit.Developer || edit.Publisher) {
        if (!extended)
            extended = &appinfo->GetOrAddTable("extended");
        if (edit.Developer) {
            AddWrapper(fresh, "developer", extended);
            SetString(*extended, "developer", *edit.Developer);
        }
        if (edit.Publisher) {
            AddWrapper(fresh, "publisher", extended);
            SetString(*extended, "publisher", *edit.Publisher);
        }
        // Runs once for both fields, so "associations" is wrapped a single time.
        RewriteAssociations(*common, fresh, edit);
    }
    if (edit.LaunchItems) {
        if (!config)
            config = &appinfo->GetOrAddTable("config");
        AddWrapper(fresh, "launch", config);
        SetTable(*config, "launch", BuildLaunch(*edit.LaunchItems));
    }
    // Replaces only the originals inside "steam_edit", creating that table if it is absent.
    SetTable(appinfo->GetOrAddTable("steam_edit"), kOriginals, std::move(fresh));
    return true;
}

// Entry keys are not kept, only the order. Entries that are not tables are skipped, so writing the
// list back with BuildLaunch numbers the remaining ones without gaps.
std::vector<SteamLaunchEdit> SteamAppEditProperties::ReadLaunch(const SteamAppPropertyTable* launch)
{
    std::vector<SteamLaunchEdit> items;
    if (!launch)
        return items;
    for (const SteamAppProperty& entry : launch->Properties) {
        const SteamAppPropertyTable* fields = entry.AsTable();
        if (!fields)
            continue;
        SteamLaunchEdit item;
        item.Label = OptionalString(fields, "description");
        item.Executable = OptionalString(fields, "executable");
        item.Arguments = OptionalString(fields, "arguments");
        item.WorkingDir = OptionalString(fields, "workingdir");
        item.Platform = OptionalString(fields->Table("config"), "oslist");
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<SteamAppEdit> SteamAppEditProperties::ReadOriginals(const SteamAppPropertyTable* appinfo)
{
    if (!appinfo)
        return std::nullopt;
    const SteamAppPropertyTable* steamEdit = appinfo->Table("steam_edit");
    const SteamAppPropertyTable* originals = steamEdit ? steamEdit->Table(kOriginals) : nullptr;
    if (originals) {
        SteamAppEdit edit;
        // None means the key was not edited; an empty text means it was edited but had no text
        // value before.
        const auto field = [originals](std::string_view key) -> std::optional<std::string> {
            const SteamAppPropertyTable* wrapper = originals->Table(key);
            if (!wrapper)
                return std::nullopt;
            return OptionalString(wrapper, key).value_or(std::string());
        };
        edit.Name = field("name");
        edit.SortAs = field("sortas");
        edit.Developer = field("developer");
        edit.Publisher = field("publisher");
        // A wrapper without a launch table gives an empty, non-null list: the app had no entries
        // before the edit.
        if (const SteamAppPropertyTable* wrapper = originals->Table("launch"))
            edit.LaunchItems =
                std::make_shared<const std::vector<SteamLaunchEdit>>(ReadLaunch(wrapper->Table("launch")));
        // An app without its own sort name gets its original name here. If the name was not edited
        // either, the current name in "common" is still the original one.
        if (edit.SortAs && edit.SortAs->empty()) {
            if (edit.Name)
                edit.SortAs = edit.Name;
            else
                edit.SortAs = OptionalString(appinfo->Table("common"), "name").value_or(std::string());
        }
        return edit;
    }
    if (steamEdit)
        if (const auto baseName = steamEdit->String("base_name"); baseName && !baseName->empty()) {
            SteamAppEdit edit;
            edit.Name = std::string(*baseName);
            return edit;
        }
    return std::nullopt;
}

SteamAppEdit SteamAppEditProperties::ReadLegacyEdit(const SteamAppPropertyTable& appinfo)
{
    const SteamAppPropertyTable* common = appinfo.Table("common");
    const SteamAppPropertyTable* extended = appinfo.Table("extended");
    const SteamAppPropertyTable* config = appinfo.Table("config");
    SteamAppEdit edit;
    edit.Name = OptionalString(common, "name");
    // A name equal to base_name was not changed by the user: "A" with base "A" gives no name edit.
    // With no base_name, the name is kept as an edit.
    if (edit.Name == OptionalString(appinfo.Table("steam_edit"), "base_name"))
        edit.Name.reset();
    edit.SortAs = OptionalString(common, "sortas");
    edit.Developer = OptionalString(extended, "developer");
    edit.Publisher = OptionalString(extended, "publisher");
    if (const SteamAppPropertyTable* launch = config ? config->Table("launch") : nullptr)
        edit.LaunchItems = std::make_shared<const std::vector<SteamLaunchEdit>>(ReadLaunch(launch));
    return edit;
}

SteamAppEdits ReadLegacyAppInfoEdits(std::string_view bytes)
{
    Common::MessagePackReader reader(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
    if (reader.TryReadNil())
        throw Common::InvalidDataException("Missing Steam app edits.");
    SteamAppEdits edits;
    const std::uint32_t count = reader.ReadArrayHeader();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (reader.TryReadNil())
            throw Common::InvalidDataException("A Steam app edit record is missing.");
        const std::uint32_t fields = reader.ReadArrayHeader();
        std::uint32_t appId = 0;
        std::span<const std::byte> changes;
        // Every field has to be consumed, including the unused ones, or the next record would be
        // read from the middle of this one. A record with fewer fields leaves the id 0 or the
        // changes empty and is passed over below.
        for (std::uint32_t f = 0; f < fields; ++f) {
            if (f == 0)
                appId = reader.ReadInteger<std::uint32_t>();
            else if (f == 2) {
                if (!reader.TryReadNil()) // nil: no changes (and nothing more to skip)
                    changes = reader.ReadBinary();
            } else
                reader.Skip();
        }
        if (appId == 0 || changes.empty())
            continue;
        AppInfoCursor cursor(std::string_view(reinterpret_cast<const char*>(changes.data()), changes.size()));
        // Lives for this iteration only, which is enough because ReadLegacyEdit copies the texts
        // it takes.
        const SteamAppPropertyTable table = ReadPropertyTable(cursor, PropertyReadOptions{});
        if (const SteamAppPropertyTable* appinfo = table.Table("appinfo"))
            edits[appId] = SteamAppEditProperties::ReadLegacyEdit(*appinfo);
    }
    return edits;
}

} // namespace Veyra::SteamClient
