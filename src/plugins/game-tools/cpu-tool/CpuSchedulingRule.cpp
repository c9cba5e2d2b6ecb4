// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/cpu-tool/CpuSchedulingRule.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/Ascii.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace Veyra::Zentrix::Services::GameTools {

namespace {

using Json = nlohmann::ordered_json;
using Veyra::Common::ParseJsonWithin;

// One table serves both directions: PriorityClassName looks up by number and PriorityClassFromName
// by exact, case-sensitive name, so the reader, the writer and IsValidRule agree on the classes.
// RealTime is listed so that it can be read and named, though IsValidRule then drops such a rule.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 6> PriorityNames = {{
    {PriorityClass::Idle, "Idle"},
    {PriorityClass::BelowNormal, "BelowNormal"},
    {PriorityClass::Normal, "Normal"},
    {PriorityClass::AboveNormal, "AboveNormal"},
    {PriorityClass::High, "High"},
    {PriorityClass::RealTime, "RealTime"},
}};
// The index is the CpuEcoMode value, so the order must stay that of the enum: "On" at index 2 is
// read as 2, and 2 is written as "On".
constexpr std::array<std::string_view, 3> EcoNames = {"SystemManaged", "Off", "On"};

// Bounds the nesting that the reader accepts: the file has two levels of objects.
constexpr int MaxDepth = 16;
constexpr std::size_t MaxTextSize = MaxReadRulesFileBytes;

// Thrown by the helpers below for well-formed JSON of the wrong shape. ParseCpuSchedulingRules
// catches it outside its loop, so one such member refuses the whole file and does not merely drop
// a rule.
struct FormatError {
    std::string Message;
};

// A null counts as an absent setting. A number is not checked against the known members here: 7 as
// a priority comes back as 7 and IsValidRule then drops that one rule, while an unknown name
// throws and fails the whole file.
std::optional<std::int32_t> EnumValue(const Json& value, bool priority)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < INT32_MIN || number > INT32_MAX)
            throw FormatError{"An enum value is out of range."};
        return static_cast<std::int32_t>(number);
    }
    if (value.is_string()) {
        const std::string& name = value.get_ref<const std::string&>();
        if (priority) {
            if (const auto found = PriorityClassFromName(name))
                return found;
        } else {
            for (std::size_t i = 0; i < EcoNames.size(); ++i) {
                if (EcoNames[i] == name)
                    return static_cast<std::int32_t>(i);
            }
        }
        throw FormatError{"Unknown enum member \"" + name + "\"."};
    }
    throw FormatError{"An enum value must be a name or a number."};
}

std::optional<std::string> OptionalString(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw FormatError{std::string(key) + " must be a string."};
    return found->get<std::string>();
}

bool Flag(const Json& object, const char* key, bool fallback)
{
    const auto found = object.find(key);
    if (found == object.end())
        return fallback;
    if (!found->is_boolean())
        throw FormatError{std::string(key) + " must be true or false."};
    return found->get<bool>();
}

// Only the shape is checked here, the sense is left to IsValidRule: a missing ExeName becomes an
// empty string, which that check then turns down.
CpuSchedulingRule RuleFrom(const Json& object)
{
    if (!object.is_object())
        throw FormatError{"A rule must be an object."};
    CpuSchedulingRule rule;
    rule.ExeName = OptionalString(object, "ExeName").value_or(std::string());
    rule.ImagePath = OptionalString(object, "ImagePath");
    if (const auto found = object.find("Priority"); found != object.end()) {
        rule.Priority = EnumValue(*found, true);
        // Kept so that the serializer can give back the file's form: 128 stays 128 and "High"
        // stays "High", which keeps a rule from growing when it is written.
        rule.PriorityAsNumber = found->is_number();
    }
    if (const auto found = object.find("EcoMode"); found != object.end()) {
        rule.EcoMode = EnumValue(*found, false);
        rule.EcoModeAsNumber = found->is_number();
    }
    if (const auto found = object.find("AffinityMask"); found != object.end() && !found->is_null()) {
        // A number such as 3.0 is refused too, since the library holds it as a floating-point
        // value.
        if (!found->is_number_unsigned() && !(found->is_number_integer() && found->get<std::int64_t>() >= 0))
            throw FormatError{"AffinityMask must be an unsigned integer."};
        rule.AffinityMask = found->get<std::uint64_t>();
    }
    rule.Enabled = Flag(object, "Enabled", true);
    return rule;
}

// Cuts at either separator whatever the platform, so a Windows path is handled as well:
// "C:\Games\game.exe" gives "game.exe".
std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string_view PriorityClassName(std::int32_t value)
{
    for (const auto& [number, name] : PriorityNames) {
        if (number == value)
            return name;
    }
    return {};
}

std::optional<std::int32_t> PriorityClassFromName(std::string_view name)
{
    for (const auto& [number, known] : PriorityNames) {
        if (known == name)
            return number;
    }
    return std::nullopt;
}

// The paths are dereferenced only once both sides are known to have one. "Game.exe" and "game.exe"
// without paths share a key; give one of them a path and they no longer do.
bool CpuSchedulingRule::SameKey(const CpuSchedulingRule& other) const
{
    using Veyra::Common::Ascii::EqualsIgnoreCase;
    if (!EqualsIgnoreCase(ExeName, other.ExeName) || ImagePath.has_value() != other.ImagePath.has_value())
        return false;
    return !ImagePath || EqualsIgnoreCase(*ImagePath, *other.ImagePath);
}

std::string CpuSchedulingRule::ToString() const
{
    const auto eco = [this]() -> std::string {
        if (!EcoMode)
            return {};
        if (*EcoMode >= 0 && *EcoMode < 3)
            return std::string(EcoNames[static_cast<std::size_t>(*EcoMode)]);
        return std::to_string(*EcoMode);
    };
    const auto priority = [this]() -> std::string {
        if (!Priority)
            return {};
        const std::string_view name = PriorityClassName(*Priority);
        return name.empty() ? std::to_string(*Priority) : std::string(name);
    };
    return "CpuSchedulingRule { ExeName = " + ExeName + ", ImagePath = " + ImagePath.value_or(std::string()) +
           ", Priority = " + priority() +
           ", AffinityMask = " + (AffinityMask ? std::to_string(*AffinityMask) : std::string()) +
           ", EcoMode = " + eco() + ", Enabled = " + (Enabled ? "True" : "False") + " }";
}

bool IsValidRule(const CpuSchedulingRule& rule)
{
    const std::string& name = rule.ExeName;
    if (name.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        return false;
    // A name with a slash or backslash anywhere differs from its own base name, so folders are
    // refused without a separate search.
    if (BaseName(name) != name || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return false;
    if (rule.Priority && (PriorityClassName(*rule.Priority).empty() || *rule.Priority == PriorityClass::RealTime))
        return false;
    if (rule.EcoMode && (*rule.EcoMode < 0 || *rule.EcoMode > 2))
        return false;
    if (rule.AffinityMask && *rule.AffinityMask == 0)
        return false;
    // A rule that would change nothing is not valid: one with only a name, a path and the Enabled
    // flag gives false here.
    return rule.Priority || rule.AffinityMask || rule.EcoMode;
}

CpuRulesParseResult ParseCpuSchedulingRules(std::string_view text)
{
    CpuRulesParseResult result;
    if (text.size() > MaxTextSize) {
        result.Error = "The file is too large.";
        return result;
    }
    try {
        const Json root = ParseJsonWithin<Json>(text, MaxDepth);
        if (root.is_null())
            return result;
        if (!root.is_object())
            throw FormatError{"The root must be an object."};
        CpuSchedulingRuleSettings settings;
        settings.Disabled = Flag(root, "Disabled", false);
        if (const auto rules = root.find("Rules"); rules != root.end() && !rules->is_null()) {
            if (!rules->is_array())
                throw FormatError{"Rules must be an array."};
            // Entries that IsValidRule turns down are left out silently, while one that RuleFrom
            // throws on ends the whole parse: "Priority":"RealTime" loses one rule,
            // "Priority":"Fast" the file.
            std::vector<CpuSchedulingRule> kept;
            for (const Json& entry : *rules) {
                CpuSchedulingRule rule = RuleFrom(entry);
                if (IsValidRule(rule))
                    kept.push_back(std::move(rule));
            }
            settings.Rules = std::move(kept);
        }
        // Set last, so a throw halfway leaves the result's settings empty rather than partly
        // filled.
        result.Settings = std::move(settings);
    } catch (const FormatError& error) {
        result.Error = error.Message;
    } catch (const Veyra::Common::JsonDepthException&) {
        result.Error = "The file is nested too deeply.";
    } catch (const Veyra::Common::JsonException& error) {
        result.Error = error.Message();
    } catch (const Json::exception& error) {
        result.Error = error.what();
    }
    return result;
}

std::string SerializeCpuSchedulingRules(const CpuSchedulingRuleSettings& settings)
{
    // Written straight into the text, a rule at a time: no document of the whole file is built.
    // Invalid UTF-8 in a name is written as U+FFFD rather than failing the whole file.
    const auto text = [](const std::string& value) {
        return Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    std::string out = settings.Disabled ? R"({"Disabled":true,"Rules":)" : R"({"Disabled":false,"Rules":)";
    // An absent list and an empty one stay apart: null here, [] below, and the reader gives each
    // back as it was.
    if (!settings.Rules) {
        out += "null}";
        return out;
    }
    out += '[';
    bool first = true;
    for (const CpuSchedulingRule& rule : *settings.Rules) {
        // Only what the rule holds: an absent setting is left out, as the reader takes it.
        out += first ? R"({"ExeName":)" : R"(,{"ExeName":)";
        first = false;
        out += text(rule.ExeName);
        if (rule.ImagePath)
            out += R"(,"ImagePath":)" + text(*rule.ImagePath);
        if (rule.Priority) {
            const std::string_view name = PriorityClassName(*rule.Priority);
            out += R"(,"Priority":)";
            // A value without a name has to go out as a number whatever the flag says; otherwise
            // it would be written as an empty string.
            out +=
                rule.PriorityAsNumber || name.empty() ? std::to_string(*rule.Priority) : '"' + std::string(name) + '"';
        }
        if (rule.AffinityMask)
            out += R"(,"AffinityMask":)" + std::to_string(*rule.AffinityMask);
        if (rule.EcoMode) {
            out += R"(,"EcoMode":)";
            // The range is tested before the index is used, so EcoMode 2 gives "On", while a 2
            // that was read as a number, or a value such as 5, goes out in digits.
            out += !rule.EcoModeAsNumber && *rule.EcoMode >= 0 && *rule.EcoMode < 3
                       ? '"' + std::string(EcoNames[static_cast<std::size_t>(*rule.EcoMode)]) + '"'
                       : std::to_string(*rule.EcoMode);
        }
        if (!rule.Enabled)
            out += R"(,"Enabled":false)";
        out += '}';
    }
    out += "]}";
    return out;
}

} // namespace Veyra::Zentrix::Services::GameTools
