// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer for the machine's facts: software wherever OpenGL would itself run in software,
// the person's own choice first.
#include "shell/shell/RendererChoice.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

TEST(RendererChoiceTests, SoftwareWhereTheDisplayCannotRenderDirect)
{
    using R = SceneRenderer;
    // The argument order differs from the field order: gpu comes last here so that most rows can
    // leave it true, but it is the third field of RendererFacts. An empty direct means there was
    // no answer, which is not the same as false: with a render node, empty gives Default and false
    // gives Software.
    const auto facts = [](std::optional<std::string> forced, bool qt, bool node, std::optional<bool> direct,
                          bool gpu = true) {
        return RendererFacts{std::move(forced), qt, gpu, node, direct};
    };
    struct Case {
        const char* what;
        RendererFacts facts;
        SceneRenderer expected;
    };
    // Together the rows fix the precedence. A known forced word wins over Qt's variable and over
    // the GPU switch; Qt's variable wins over a missing render node; an unknown word counts as no
    // word at all.
    const Case cases[] = {
        {"a GPU and a display with DRI", facts(std::nullopt, false, true, true), R::Default},
        {"no render node (a VM or container)", facts(std::nullopt, false, false, std::nullopt), R::Software},
        {"a render node but Xvfb", facts(std::nullopt, false, true, false), R::Software},
        {"a render node and no X display to ask (Wayland)", facts(std::nullopt, false, true, std::nullopt), R::Default},
        {"forced software on a GPU", facts("software", false, true, true), R::Software},
        {"forced gpu without a node", facts("gpu", false, false, std::nullopt), R::Default},
        {"forced with an unknown word: the facts decide", facts("vulkan", false, false, std::nullopt), R::Software},
        {"Qt's own variable is left alone", facts(std::nullopt, true, false, std::nullopt), R::Default},
        {"our variable goes before Qt's", facts("software", true, true, true), R::Software},
        {"GPU rendering switched off", facts(std::nullopt, false, true, true, false), R::Software},
        {"forced gpu over the switch", facts("gpu", false, true, true, false), R::Default},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseRenderer(c.facts), c.expected) << c.what;
    }
}

} // namespace
} // namespace Veyra::Zentrix::Client
