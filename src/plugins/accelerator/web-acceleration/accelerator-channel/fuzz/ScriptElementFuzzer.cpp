// SPDX-License-Identifier: GPL-3.0-or-later
// The script elements the accelerator puts into pages, built from arbitrary script text (its
// header's run-at, name, version and grants read from it): no crash, no hang, each element's
// body holds no "<", so nothing in a script can change how the page around it parses, and the
// element is ASCII, so it reads the same in a page of any charset.
#include "plugins/accelerator/web-acceleration/accelerator-channel/ContractScriptInjection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

const std::string& CacheFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "script-element-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return pattern;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(CacheFolder() + "/fuzz.js", std::ios::binary | std::ios::trunc) << text;

    WebService::ScriptIPCDTO dto;
    dto.LocalId = 1;
    dto.CachePath = std::string("fuzz.js");
    dto.MatchDomainNamesArray = std::vector<WebService::Text>{std::string("*")};
    std::vector<WebService::Text> values;
    for (std::string& grant : Accelerator::ContractScriptInjection::HeaderValues(text, "grant"))
        values.emplace_back(std::move(grant));
    dto.Grants = values;
    dto.Connects = values;
    Plugins::Accelerator::ReverseProxySettings settings;
    settings.IsEnableScript = true;
    settings.Scripts = std::vector{dto};
    Accelerator::ContractScriptInjection injection(CacheFolder());
    if (injection.Configure(settings).Loaded != 1)
        std::abort();
    const std::string markup =
        injection.MarkupFor({"example.com", "/", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0", "https"});
    const std::size_t open = markup.find('>');
    const std::size_t close = markup.rfind("</script>");
    if (!markup.starts_with("<script") || open == std::string::npos || close == std::string::npos || close < open ||
        close + 9 != markup.size() || markup.find('<', open) != close)
        std::abort();
    for (const char c : markup)
        if (static_cast<unsigned char>(c) >= 0x80)
            std::abort();
    return 0;
}
