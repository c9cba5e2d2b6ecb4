// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in plugins of the executable, handed to the plugin host before the start sequence.
#include "client/startup/Program.h"

#include "client/plugin-host/BuiltInPlugins.h"

namespace Veyra::Zentrix::Client {

void Program::RegisterBuiltInPlugins()
{
    Veyra::Zentrix::Plugins::BuiltInPlugins::Register();
}

} // namespace Veyra::Zentrix::Client
