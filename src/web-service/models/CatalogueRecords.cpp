// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of the catalogue, script, forwarding and partner records, compiled here once, their
// computed members and the catalogue's selection model.
#include "web-service/models/CatalogueRecords.h"

#include "common/base/system/Exceptions.h"

#include "common/base/serialization/RecordCodecDefinitions.h"

#include <algorithm>
#include <cctype>

namespace Veyra::Zentrix::WebService {

std::vector<std::string> SplitValues(const Text& text)
{
    std::vector<std::string> pieces;
    if (IsBlankText(text))
        return pieces;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const auto piece = rest.substr(0, end);
        if (!piece.empty())
            pieces.emplace_back(piece);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return pieces;
}

Text ScriptDTO::FileName() const
{
    if (!FilePath)
        return std::nullopt;
    const std::string& path = *FilePath;
    auto start = path.find_last_of("/\\");
    if (start == std::string::npos)
        start = path.size() >= 2 && path[1] == ':' ? 1 : std::string::npos;
    return start == std::string::npos ? path : path.substr(start + 1);
}

std::optional<std::vector<std::string>> ScriptDTO::RequiredJsArray() const
{
    if (!RequiredJs)
        return std::nullopt;
    return SplitValues(RequiredJs);
}

// ---- selection ----

void AccelerateSelection::Announce(const void* record) const
{
    observers_.Notify(record, "ThreeStateEnable");
}

namespace {

// Whether `project` is in `items` or below; `parent` is then its direct parent project (nullptr
// at the top level).
bool FindParent(List<AccelerateProjectDTO>& items, const AccelerateProjectDTO& project, AccelerateProjectDTO* container,
                AccelerateProjectDTO*& parent)
{
    if (!items)
        return false;
    for (auto& item : *items) {
        if (&item == &project) {
            parent = container;
            return true;
        }
        if (FindParent(item.Items, project, &item, parent))
            return true;
    }
    return false;
}

} // namespace

AccelerateProjectDTO* AccelerateSelection::ParentIn(AccelerateProjectGroupDTO& group,
                                                    const AccelerateProjectDTO& project)
{
    AccelerateProjectDTO* parent = nullptr;
    if (!FindParent(group.Items, project, nullptr, parent))
        throw Common::ArgumentException("The project is not in the group.", "project");
    return parent;
}

void AccelerateSelection::SetChecked(AccelerateProjectGroupDTO& group, AccelerateProjectDTO& project,
                                     bool checked) const
{
    AccelerateProjectDTO* parent = ParentIn(group, project);
    if (project.Checked == checked)
        return;
    project.Checked = checked;
    CheckedChanged(project);
    if (parent)
        Evaluate(*parent);
    Evaluate(group);
}

void AccelerateSelection::SetThreeStateEnable(AccelerateProjectGroupDTO& group, AccelerateProjectDTO& project,
                                              std::optional<bool> value) const
{
    AccelerateProjectDTO* parent = ParentIn(group, project);
    const bool wasChecked = project.Checked;
    SetThreeStateEnable(project, value);
    if (parent && project.Checked != wasChecked)
        Evaluate(*parent);
    Evaluate(group);
}

void AccelerateSelection::Store(std::optional<bool>& state, std::optional<bool> value, const void* record) const
{
    if (state == value)
        return;
    state = value;
    Announce(record);
}

void AccelerateSelection::CheckedChanged(AccelerateProjectDTO& project) const
{
    project.ThreeStateEnable = project.Checked;
    Announce(&project);
}

void AccelerateSelection::SetThreeStateEnable(AccelerateProjectDTO& project, std::optional<bool> value) const
{
    project.ThreeStateEnable = value;
    const bool checked = !value || *value;
    if (project.Checked != checked) {
        project.Checked = checked;
        CheckedChanged(project);
    }
    if (project.Items) {
        for (auto& item : *project.Items) {
            if (item.ThreeStateEnable != std::optional<bool>(project.Checked))
                SetThreeStateEnable(item, project.Checked);
        }
    }
    Announce(&project);
}

void AccelerateSelection::SetThreeStateEnable(AccelerateProjectGroupDTO& group, std::optional<bool> value) const
{
    group.ThreeStateEnable = value;
    group.Checked = value.value_or(false);
    if (group.Items) {
        for (auto& item : *group.Items) {
            if (item.ThreeStateEnable != std::optional<bool>(group.Checked))
                SetThreeStateEnable(item, group.Checked);
        }
    }
    Announce(&group);
}

namespace {

template <class Items, class Marked>
std::optional<bool> TriState(const Items& items, Marked marked, std::optional<bool> whenEmpty)
{
    if (!items || items->empty())
        return whenEmpty;
    const auto count = std::count_if(items->begin(), items->end(), marked);
    if (count == 0)
        return false;
    if (count == static_cast<std::ptrdiff_t>(items->size()))
        return true;
    return std::nullopt;
}

} // namespace

void AccelerateSelection::Evaluate(AccelerateProjectDTO& project) const
{
    Store(project.ThreeStateEnable,
          TriState(
              project.Items, [](const AccelerateProjectDTO& item) { return item.Checked; }, project.Checked),
          &project);
}

void AccelerateSelection::Evaluate(AccelerateProjectGroupDTO& group) const
{
    Store(group.ThreeStateEnable,
          TriState(
              group.Items, [](const AccelerateProjectDTO& item) { return item.ThreeStateEnable == true; }, false),
          &group);
}

void AccelerateSelection::AfterRead(AccelerateProjectDTO& project) const
{
    CheckedChanged(project);
    if (project.Items) {
        for (auto& item : *project.Items)
            AfterRead(item);
    }
    Evaluate(project);
}

void AccelerateSelection::AfterRead(AccelerateProjectGroupDTO& group) const
{
    if (group.Items) {
        for (auto& item : *group.Items)
            AfterRead(item);
    }
    Evaluate(group);
}

} // namespace Veyra::Zentrix::WebService

LUMORA_CATALOGUE_RECORDS(LUMORA_INSTANTIATE_WEB_RECORD)
LUMORA_CATALOGUE_BINARY_RECORDS(LUMORA_INSTANTIATE_WEB_BINARY_RECORD)
LUMORA_CATALOGUE_JSON_RECORDS(LUMORA_INSTANTIATE_WEB_JSON_RECORD)
