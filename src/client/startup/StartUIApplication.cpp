// SPDX-License-Identifier: GPL-3.0-or-later
// The UI start of the UI main process.
#include "startup/Program.h"

#include "startup/ProcessSetUp.h"

namespace Veyra::Zentrix::Client {

int Program::StartUIApplication()
{
    return ProcessSetUp::RunUILoop(*this);
}

} // namespace Veyra::Zentrix::Client
