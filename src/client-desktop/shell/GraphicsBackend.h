// SPDX-License-Identifier: GPL-3.0-or-later
// The scene-graph backend of the views, chosen before the application object exists: without a
// GPU render node the views draw with Qt Quick's software renderer, which looks the same for our
// controls (flat fills, paths, text, images) and spares the memory and start time of a software
// OpenGL driver. An explicit choice in the environment (QT_QUICK_BACKEND, QSG_RHI_BACKEND) wins.
#pragma once

namespace Veyra::Zentrix::Client {

void ChooseSceneGraphBackend();

} // namespace Veyra::Zentrix::Client
