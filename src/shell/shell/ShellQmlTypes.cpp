// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ShellQmlTypes.h"
#include "ui-kit/controls/ViewEngine.h"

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
    PrepareViewEngine(engine);
}

} // namespace Veyra::Zentrix::Client
