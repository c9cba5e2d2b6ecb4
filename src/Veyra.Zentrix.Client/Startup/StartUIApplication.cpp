// SPDX-License-Identifier: GPL-3.0-or-later
// The UI start of the UI main process.
#include "Startup/Program.h"

#include "Startup/ProcessSetUp.h"

namespace Veyra::Zentrix::Client {

int Program::StartUIApplication()
{
    return ProcessSetUp::RunUILoop(*this);
}

} // namespace Veyra::Zentrix::Client
