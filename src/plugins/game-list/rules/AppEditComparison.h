// SPDX-License-Identifier: GPL-3.0-or-later
// What a stored edit changed in one app: each basic field whose value differs from the app's
// original, and the launch items compared position by position (Added, Modified, Removed or
// Unchanged). Built from an app as the library holds it (its originals kept beside the edited
// values). Plain values; any thread.
#pragma once

#include "steam-client/formats/SteamApp.h"

#include <QString>

#include <optional>
#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

enum class BasicEditField { Name, SortAs, Developer, Publisher };
enum class LaunchEditStatus { Added, Modified, Removed, Unchanged };

struct BasicEditChange {
    BasicEditField Field = BasicEditField::Name;
    QString OriginalValue;
    QString NewValue;
};

struct LaunchItemText {
    QString Label;
    QString Executable;
    QString Arguments;
    QString WorkingDir;
    QString Platform;
    friend bool operator==(const LaunchItemText&, const LaunchItemText&) = default;
};

struct LaunchEditChange {
    LaunchEditStatus Status = LaunchEditStatus::Unchanged;
    std::optional<LaunchItemText> Original;
    std::optional<LaunchItemText> Edited;
    int OriginalIndex = -1;
    int EditedIndex = -1;
};

struct AppEditComparison {
    std::vector<BasicEditChange> BasicChanges;
    // Empty when the edit left the launch items alone.
    std::vector<LaunchEditChange> LaunchChanges;

    int ChangedLaunchCount() const;
    int ChangeCount() const { return static_cast<int>(BasicChanges.size()) + ChangedLaunchCount(); }

    static AppEditComparison Compare(const SteamClient::SteamApp& app);
};

} // namespace Veyra::Zentrix::UI::ViewModels
