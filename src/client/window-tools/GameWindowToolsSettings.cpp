// SPDX-License-Identifier: GPL-3.0-or-later
#include "window-tools/GameWindowToolsSettings.h"

#include "system/File.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>

namespace Veyra::Zentrix::Settings {

using Models::NativeWindowBackgroundPriority;
using Models::NativeWindowRule;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kRoot = "GameWindowToolsSettings";
constexpr std::size_t kMaxRules = 10000;
constexpr std::size_t kMaxFileSize = 8 * 1024 * 1024;

const char* PriorityName(NativeWindowBackgroundPriority p)
{
    switch (p) {
    case NativeWindowBackgroundPriority::BelowNormal:
        return "BelowNormal";
    case NativeWindowBackgroundPriority::Idle:
        return "Idle";
    case NativeWindowBackgroundPriority::Unchanged:
        break;
    }
    return "Unchanged";
}

NativeWindowBackgroundPriority ReadPriority(const ordered_json& value)
{
    if (value.is_string()) {
        const auto& name = value.get_ref<const std::string&>();
        if (name == "Unchanged")
            return NativeWindowBackgroundPriority::Unchanged;
        if (name == "BelowNormal")
            return NativeWindowBackgroundPriority::BelowNormal;
        if (name == "Idle")
            return NativeWindowBackgroundPriority::Idle;
        throw std::invalid_argument("unknown BackgroundPriority \"" + name + "\"");
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < INT32_MIN || number > INT32_MAX)
            throw std::invalid_argument("BackgroundPriority is out of range");
        return static_cast<NativeWindowBackgroundPriority>(number); // the engine keeps defined members only
    }
    throw std::invalid_argument("BackgroundPriority is neither a name nor a number");
}

bool ReadBool(const ordered_json& rule, const char* key)
{
    const auto found = rule.find(key);
    if (found == rule.end())
        return false;
    if (!found->is_boolean())
        throw std::invalid_argument(std::string(key) + " is not true or false");
    return found->get<bool>();
}

std::optional<QString> ReadText(const ordered_json& rule, const char* key)
{
    const auto found = rule.find(key);
    if (found == rule.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw std::invalid_argument(std::string(key) + " is not text");
    return QString::fromStdString(found->get<std::string>());
}

NativeWindowRule ReadRule(const ordered_json& j)
{
    if (!j.is_object())
        throw std::invalid_argument("a rule is not an object");
    NativeWindowRule rule;
    rule.ProcessName = ReadText(j, "ProcessName").value_or(QString());
    rule.AutoApply = ReadBool(j, "AutoApply");
    rule.Borderless = ReadBool(j, "Borderless");
    rule.Topmost = ReadBool(j, "Topmost");
    if (const auto opacity = j.find("Opacity"); opacity != j.end()) {
        if (!opacity->is_number_integer() || opacity->get<std::int64_t>() < INT32_MIN ||
            opacity->get<std::int64_t>() > INT32_MAX)
            throw std::invalid_argument("Opacity is not a 32-bit whole number");
        rule.Opacity = static_cast<std::int32_t>(opacity->get<std::int64_t>());
    }
    rule.FitMonitor = ReadText(j, "FitMonitor");
    rule.MuteInBackground = ReadBool(j, "MuteInBackground");
    if (const auto priority = j.find("BackgroundPriority"); priority != j.end())
        rule.BackgroundPriority = ReadPriority(*priority);
    return rule;
}

} // namespace

std::string EncodeGameWindowToolsSettings(const std::optional<std::vector<NativeWindowRule>>& rules)
{
    ordered_json model;
    if (!rules) {
        model["Rules"] = nullptr;
    } else {
        model["Rules"] = ordered_json::array();
        for (const auto& r : *rules) {
            ordered_json j;
            j["ProcessName"] = r.ProcessName.toStdString();
            j["AutoApply"] = r.AutoApply;
            j["Borderless"] = r.Borderless;
            j["Topmost"] = r.Topmost;
            j["Opacity"] = r.Opacity;
            j["FitMonitor"] = r.FitMonitor ? ordered_json(r.FitMonitor->toStdString()) : ordered_json(nullptr);
            j["MuteInBackground"] = r.MuteInBackground;
            j["BackgroundPriority"] = PriorityName(r.BackgroundPriority);
            model["Rules"].push_back(std::move(j));
        }
    }
    ordered_json root;
    root[std::string(kRoot)] = std::move(model);
    return root.dump(2);
}

GameWindowToolsRulesDecodeResult DecodeGameWindowToolsSettings(std::string_view text)
{
    GameWindowToolsRulesDecodeResult result;
    try {
        const auto root = ordered_json::parse(text.begin(), text.end());
        if (!root.is_object())
            throw std::invalid_argument("the file is not a JSON object");
        const auto model = root.find(std::string(kRoot));
        if (model != root.end() && !model->is_null()) {
            if (!model->is_object())
                throw std::invalid_argument("the settings are not an object");
            const auto rules = model->find("Rules");
            if (rules != model->end() && !rules->is_null()) {
                if (!rules->is_array() || rules->size() > kMaxRules)
                    throw std::invalid_argument("Rules is not a list of rules");
                std::vector<NativeWindowRule> list;
                for (const auto& r : *rules)
                    list.push_back(ReadRule(r));
                result.Rules = std::move(list);
            }
        }
        result.Ok = true;
    } catch (const std::exception& e) {
        result.Rules.reset();
        result.Error = e.what();
    }
    return result;
}

GameWindowToolsSettings::GameWindowToolsSettings(QString filePath) : filePath_(std::move(filePath)) {}

bool GameWindowToolsSettings::Load()
{
    failure_.clear();
    rules_.reset();
    const std::string path = QFile::encodeName(filePath_).toStdString();
    auto text = Veyra::Common::ReadRegularFile(path, {false, kMaxFileSize, nullptr});
    if (!text) {
        if (text.Error().Errno == ENOENT)
            return true;
        failure_ = QString::fromStdString(text.Error().Message);
        return false;
    }
    auto decoded = DecodeGameWindowToolsSettings(text.Value());
    if (!decoded.Ok) {
        const std::string aside = path + ".unreadable";
        std::rename(path.c_str(), aside.c_str());
        failure_ = QStringLiteral("The window rules file is unreadable (%1); it was kept as %2")
                       .arg(QString::fromStdString(decoded.Error), QString::fromStdString(aside));
        return false;
    }
    rules_ = std::move(decoded.Rules);
    return true;
}

bool GameWindowToolsSettings::SetRules(std::vector<NativeWindowRule> rules)
{
    if (rules_ && *rules_ == rules)
        return true;
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    auto written = Veyra::Common::ReplaceFileAtomically(QFile::encodeName(filePath_).toStdString(),
                                                        EncodeGameWindowToolsSettings(rules));
    if (!written) {
        failure_ = QString::fromStdString(written.Error().Message);
        return false;
    }
    failure_.clear();
    rules_ = std::move(rules);
    return true;
}

} // namespace Veyra::Zentrix::Settings
