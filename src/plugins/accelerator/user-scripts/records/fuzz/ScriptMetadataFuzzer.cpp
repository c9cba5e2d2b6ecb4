// SPDX-License-Identifier: GPL-3.0-or-later
// The userscript header parser, the link tests and the user-agent rules on arbitrary text: no
// crash, no hang, and the header preview always comes from a complete block.
#include "plugins/accelerator/user-scripts/records/ScriptMetadataParser.h"
#include "plugins/accelerator/user-scripts/records/ScriptUrls.h"
#include "plugins/accelerator/user-scripts/records/ScriptUserAgentMatcher.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Runs one arbitrary input through the header parser, the link resolver and the user-agent rules,
// and aborts when the parsed result contradicts itself. The same bytes serve in turn as script,
// page text and rule list. Most results are discarded, since merely completing the calls is what
// is tested.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Plugins::Accelerator;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ScriptMetadataParser::Options options;
    options.Culture = std::vector<std::string>{"zh-CN", "zh"};
    options.SourceFilePath = std::string("fuzz.user.js");
    const ScriptInspectionResult result = ScriptMetadataParser::Parse(text, options);
    // Equal values mean either a header without a preview or a preview without a header, so one
    // comparison covers both directions.
    if (result.HasUserScriptHeader == result.HeaderPreview.empty())
        std::abort();
    (void)result.ToScriptDto(true, true);
    for (const auto& url : {result.DownloadUrl, result.UpdateUrl, result.HomepageUrl}) {
        (void)ScriptUrlResolver::CanResolveScriptLink(url);
        (void)ScriptUrlResolver::GetCodeUrl(url);
        (void)ScriptUrlResolver::ResolveOffline(url, ScriptSites());
    }
    (void)ScriptUrlResolver::FindScriptCatCodeUrl(text, "https://scriptcat.org", "12");
    (void)ScriptUrlResolver::ReadGreasyForkCodeUrl(text);
    // The rules are handed to Evaluate by address, so they need a named variable that lives
    // through the call.
    const auto rules = ScriptUserAgentMatcher::ParseCustomRules(std::string(text));
    (void)ScriptUserAgentMatcher::Evaluate(std::string("Mozilla/5.0 Chrome/120.0"), 1, 7, &rules, false);
    return 0;
}
