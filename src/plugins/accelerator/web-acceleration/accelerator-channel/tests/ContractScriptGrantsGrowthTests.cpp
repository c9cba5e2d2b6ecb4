// SPDX-License-Identifier: GPL-3.0-or-later
// The APIs a script's header grants, as the accelerator makes them ready: a header of thousands
// of grants takes time in step with their number, and each API is handed over once, in the order
// first asked for.
#include "plugins/accelerator/web-acceleration/accelerator-channel/ContractScriptInjection.h"

#include "GrowthCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace Wire = Veyra::Zentrix::Plugins::Accelerator;
using Veyra::Zentrix::Accelerator::ContractScriptInjection;
using Veyra::Zentrix::WebService::ScriptIPCDTO;
using GrantText = Veyra::Zentrix::WebService::Text;

class ContractScriptGrantsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "script-grants-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "cache" / "Build");
        std::ofstream(root_ / "cache" / "Build" / "granted.js", std::ios::binary)
            << "// ==UserScript==\n// @name Granted\n// ==/UserScript==\nvoid 0;\n";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Start settings with one script that asks for `grants`.
    static Wire::ReverseProxySettings Settings(std::vector<GrantText> grants)
    {
        ScriptIPCDTO dto;
        dto.LocalId = 1;
        dto.CachePath = std::string("Build/granted.js");
        dto.MatchDomainNamesArray = std::vector<GrantText>{std::string("*")};
        dto.Order = 1;
        dto.Grants = std::move(grants);
        Wire::ReverseProxySettings settings;
        settings.IsEnableScript = true;
        settings.Scripts = std::vector{dto};
        return settings;
    }

    fs::path root_;
};

TEST_F(ContractScriptGrantsTest, EachGrantedApiIsHandedOverOnceInTheOrderFirstAskedFor)
{
    ContractScriptInjection injection((root_ / "cache").string());
    const auto report = injection.Configure(
        Settings({std::string("GM_getValue"), std::string("unsafeWindow"), std::string("GM_getValue"),
                  std::string(" unsafeWindow "), std::string("GM_setValue"), std::string("none")}));
    EXPECT_EQ(report.Loaded, 1);
    ASSERT_EQ(report.Problems.size(), 1u);
    EXPECT_NE(report.Problems[0].find(" asks for GM_getValue, GM_setValue, which the page cannot give it"),
              std::string::npos)
        << report.Problems[0];
    const std::string markup =
        injection.MarkupFor({"example.com", "/",
                             "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "Chrome/120.0 Safari/537.36",
                             "https"});
    EXPECT_NE(markup.find("(function(GM_info,GM,GM_getValue,unsafeWindow,GM_setValue){"), std::string::npos) << markup;
}

TEST_F(ContractScriptGrantsTest, ThousandsOfGrantsAreReadInStepWithTheirNumber)
{
    EXPECT_GROWS_IN_STEP(
        "a script's granted APIs", 1'500,
        [](std::size_t units) {
            std::vector<GrantText> grants;
            for (std::size_t i = 0; i < units; ++i) {
                grants.emplace_back("GM_api" + std::to_string(i));
            }
            return Settings(std::move(grants));
        },
        [this](const Wire::ReverseProxySettings& settings) {
            ContractScriptInjection injection((root_ / "cache").string());
            injection.Configure(settings);
        });
}

} // namespace
