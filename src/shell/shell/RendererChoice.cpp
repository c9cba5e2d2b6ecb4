// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/RendererChoice.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace Veyra::Zentrix::Client {

// Settles the renderer by a fixed order of precedence, where the first deciding fact ends the
// search, and touches Qt only when the answer is software.
SceneRenderer ChooseRenderer(const RendererFacts& facts)
{
    if (facts.Forced) {
        if (*facts.Forced == "software") {
            return SceneRenderer::Software;
        }
        if (*facts.Forced == "gpu") {
            return SceneRenderer::Default;
        }
        // Any other value decides nothing: the machine's facts do.
    }
    // Tested before the machine's facts, so it wins even without a render node.
    if (facts.QtVariableSet) {
        return SceneRenderer::Default;
    }
    if (!facts.GpuAllowed || !facts.HasRenderNode) {
        return SceneRenderer::Software;
    }
    // Unknown counts as direct: with a render node and no answer the result is Default.
    return facts.DisplayRendersDirect.value_or(true) ? SceneRenderer::Default : SceneRenderer::Software;
}

void ApplyRendererChoice(bool gpuAllowed)
{
    if (ChooseRenderer(ReadRendererFacts(gpuAllowed)) == SceneRenderer::Software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

} // namespace Veyra::Zentrix::Client
