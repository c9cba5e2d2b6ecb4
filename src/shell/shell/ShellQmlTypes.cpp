// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ShellQmlTypes.h"
#include "shell/shell/BitmapAssetImageProvider.h"

#include <QQmlEngine>

#include <mutex>

// Generated with the module: registers its C++ types.
void qml_register_types_Lumora_Shell();

namespace Veyra::Zentrix::Client {

void RegisterShellQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, [] { qml_register_types_Lumora_Shell(); });
}

void InstallShellQml(QQmlEngine& engine)
{
    RegisterShellQmlTypes();
    const QString id = QString::fromLatin1(BitmapAssetImageProvider::ProviderId);
    if (engine.imageProvider(id) == nullptr) {
        engine.addImageProvider(id, new BitmapAssetImageProvider()); // the engine owns it
    }
}

} // namespace Veyra::Zentrix::Client
