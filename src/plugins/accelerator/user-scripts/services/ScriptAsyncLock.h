// SPDX-License-Identifier: GPL-3.0-or-later
// The userscript stores' lock: the common asynchronous lock (one holder, first-come order).
#pragma once

#include "common/core/common/AsyncLock.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

using ScriptAsyncLock = Veyra::Common::AsyncLock;

} // namespace Veyra::Zentrix::Plugins::Accelerator
