// SPDX-License-Identifier: GPL-3.0-or-later
// Which scene-graph renderer draws the windows, decided once before the first window is made. Without a GPU the OpenGL
// path runs on Mesa's software rasteriser (llvmpipe): slower to show the first frame and tens of megabytes heavier than
// Qt Quick's own software renderer, which draws our views the same. So the software renderer is chosen where the
// display cannot give accelerated OpenGL: no DRI render node, or an X server without direct rendering (Xvfb, a remote
// display), and where the person switched "Use GPU rendering" off (GeneralSettings.GPU). LUMORA_RENDERER=software or
// =gpu forces either; a renderer the person chose through Qt's own variables (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is
// left alone.
//
// Threads: the main thread, after the settings are loaded and before the first Qt Quick window.
#pragma once

#include <optional>
#include <string>

namespace Veyra::Zentrix::Client {

enum class SceneRenderer { Default, Software };

struct RendererFacts {
    // LUMORA_RENDERER, when set.
    std::optional<std::string> Forced;
    // QT_QUICK_BACKEND or QSG_RHI_BACKEND is set.
    bool QtVariableSet = false;
    // The "Use GPU rendering" setting.
    bool GpuAllowed = true;
    // A /dev/dri/renderD* node exists.
    bool HasRenderNode = false;
    // The display offers direct (accelerated) rendering; unknown when there is no X display to
    // ask (a Wayland session), where the render node decides.
    std::optional<bool> DisplayRendersDirect;
};

// The renderer for these facts: Default leaves the choice to Qt (OpenGL).
SceneRenderer ChooseRenderer(const RendererFacts& facts);

// The facts of this machine and session, with the person's setting.
RendererFacts ReadRendererFacts(bool gpuAllowed);

// Reads the facts, chooses, and sets the choice for every window to come.
void ApplyRendererChoice(bool gpuAllowed);

} // namespace Veyra::Zentrix::Client
