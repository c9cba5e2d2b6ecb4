// SPDX-License-Identifier: GPL-3.0-or-later
// The game window tool's one setting, its list of per-process window rules, kept in
// "Settings/GameWindowToolsSettings.json" under the plugin's data folder. The file's root object
// holds one property "GameWindowToolsSettings" whose value is the model: {"Rules": [...] | null}.
// Each rule is written with all eight properties in this order: "ProcessName", "AutoApply",
// "Borderless", "Topmost", "Opacity", "FitMonitor", "MuteInBackground", "BackgroundPriority"
// (the member name: "Unchanged", "BelowNormal", "Idle"). Reading also takes the priority as its
// number, gives a missing property its type's default and ignores unknown properties.
//
// The file is read non-blocking (it must be a regular file) and replaced atomically. An
// unreadable file is kept aside as "<file>.unreadable" and reported, never overwritten unseen.
// Not thread-safe; the UI thread owns it.
#pragma once

#include "window-tools/NativeWindowRecords.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Settings {

struct GameWindowToolsRulesDecodeResult {
    // The rules, or none when the file says "Rules": null or has no "Rules".
    std::optional<std::vector<Models::NativeWindowRule>> Rules;
    bool Ok = false;
    std::string Error;
};

std::string EncodeGameWindowToolsSettings(const std::optional<std::vector<Models::NativeWindowRule>>& rules);
GameWindowToolsRulesDecodeResult DecodeGameWindowToolsSettings(std::string_view text);

class GameWindowToolsSettings
{
public:
    explicit GameWindowToolsSettings(QString filePath);

    // Reads the file; an absent file gives no rules. False with Failure() on an unreadable one.
    bool Load();
    const std::optional<std::vector<Models::NativeWindowRule>>& Rules() const { return rules_; }
    // Stores a new list; a list equal rule by rule to the stored one writes nothing. False with
    // Failure() when the file could not be written (the stored list then stays the old one).
    bool SetRules(std::vector<Models::NativeWindowRule> rules);
    const QString& Failure() const { return failure_; }

private:
    QString filePath_;
    std::optional<std::vector<Models::NativeWindowRule>> rules_;
    QString failure_;
};

} // namespace Veyra::Zentrix::Settings
