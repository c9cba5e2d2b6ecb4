// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptInspection.h"

#include "common/base/system/Ascii.h"

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

std::string Join(const std::vector<std::string>& values)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            out.push_back(';');
        out += values[i];
    }
    return out;
}

} // namespace

std::optional<std::string> ScriptInspectionResult::ExistingVersion() const
{
    if (!ExistingScript)
        return std::nullopt;
    return ExistingScript->Version;
}

WebService::ScriptDTO ScriptInspectionResult::ToScriptDto(bool enable, bool isCompile) const
{
    WebService::ScriptDTO dto;
    dto.Name = Name;
    dto.Version = Version;
    dto.AuthorName = Author;
    dto.Describe = Description;
    dto.IconUrl = IconUrl;
    dto.SourceLink = SourcePageUrl ? *SourcePageUrl : HomepageUrl;
    dto.DownloadLink = DownloadUrl;
    dto.UpdateLink = UpdateUrl;
    dto.MatchDomainNames = Join(EffectiveMatchRules);
    dto.ExcludeDomainNames = Join(ExcludeRules);
    dto.RequiredJs = Join(Requires);
    dto.DependentGreasyForkFunction = false;
    for (const auto& grant : Grants) {
        if (!Common::Ascii::EqualsIgnoreCase(grant, "none")) {
            dto.DependentGreasyForkFunction = true;
            break;
        }
    }
    dto.Disable = !enable;
    dto.IsCompile = isCompile;
    dto.FilePath = SourceFilePath.value_or(std::string());
    dto.Content = RawContent;
    return dto;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
