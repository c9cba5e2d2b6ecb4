// SPDX-License-Identifier: GPL-3.0-or-later
#include "client-desktop/shell/GraphicsBackend.h"

#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace Veyra::Zentrix::Client {

void ChooseSceneGraphBackend()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) {
        return;
    }
    // A render node is what a GPU driver offers; a machine without one (a virtual display, a
    // server) would get OpenGL from a software rasteriser.
    const bool renderNode =
        !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    if (!renderNode) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

} // namespace Veyra::Zentrix::Client
