// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/rules/AppEditComparison.h"

#include <algorithm>

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

// Converts the library's strings to Qt text and diffs an app against the originals stored beside
// it. Compare fills both change lists from the const app, first the basic fields and then the
// launch items. The helpers bring the two launch item types to one LaunchItemText, so that its
// defaulted equality can decide whether an item changed.
QString Text(const std::optional<std::string>& value)
{
    return value ? QString::fromStdString(*value) : QString();
}

QString Text(const Veyra::SteamClient::SharedText& value)
{
    return QString::fromStdString(value.str());
}

// An unset optional becomes a null QString, which Qt compares equal to an empty one. An unset
// original label and an empty current label therefore count as unchanged.
LaunchItemText FromEdit(const Veyra::SteamClient::SteamLaunchEdit& item)
{
    return {Text(item.Label), Text(item.Executable), Text(item.Arguments), Text(item.WorkingDir), Text(item.Platform)};
}

LaunchItemText FromItem(const Veyra::SteamClient::SteamAppLaunchItem& item)
{
    return {Text(item.Label), Text(item.Executable), Text(item.Arguments), Text(item.WorkingDir), Text(item.Platform)};
}

} // namespace

int AppEditComparison::ChangedLaunchCount() const
{
    return static_cast<int>(std::count_if(LaunchChanges.begin(), LaunchChanges.end(), [](const LaunchEditChange& c) {
        return c.Status != LaunchEditStatus::Unchanged;
    }));
}

AppEditComparison AppEditComparison::Compare(const SteamClient::SteamApp& app)
{
    AppEditComparison result;
    if (!app.OriginalEdit)
        return result;
    const SteamClient::SteamAppEdit& original = *app.OriginalEdit;
    const auto basic = [&](BasicEditField field, const std::optional<std::string>& before, const QString& now) {
        // An unset original skips the field, while one set to empty text is still compared: ""
        // against "Foo" is recorded as a change.
        if (!before)
            return;
        const QString was = QString::fromStdString(*before);
        if (was != now)
            result.BasicChanges.push_back({field, was, now});
    };
    basic(BasicEditField::Name, original.Name, QString::fromStdString(app.Name));
    basic(BasicEditField::SortAs, original.SortAs, QString::fromStdString(app.SortAs));
    basic(BasicEditField::Developer, original.Developer, Text(app.Developer));
    basic(BasicEditField::Publisher, original.Publisher, Text(app.Publisher));
    // An original list that is set but empty still enters the loop, so each current item is
    // reported as Added.
    if (original.LaunchItems) {
        const auto& before = *original.LaunchItems;
        const std::size_t afterCount = app.LaunchItems ? app.LaunchItems->size() : 0;
        const std::size_t count = std::max(before.size(), afterCount);
        for (std::size_t i = 0; i < count; ++i) {
            LaunchEditChange change;
            if (i < before.size()) {
                change.Original = FromEdit(before[i]);
                change.OriginalIndex = static_cast<int>(i);
            }
            if (i < afterCount) {
                change.Edited = FromItem((*app.LaunchItems)[i]);
                change.EditedIndex = static_cast<int>(i);
            }
            // Since i is below the larger size, at least one side is set, and the else branch has
            // exactly one. Pairing is by index: [A, B] edited to [B] gives Modified at 0 and
            // Removed at 1.
            if (change.Original && change.Edited)
                change.Status =
                    *change.Original == *change.Edited ? LaunchEditStatus::Unchanged : LaunchEditStatus::Modified;
            else
                change.Status = change.Edited ? LaunchEditStatus::Added : LaunchEditStatus::Removed;
            result.LaunchChanges.push_back(std::move(change));
        }
    }
    return result;
}

} // namespace Veyra::Zentrix::UI::ViewModels
