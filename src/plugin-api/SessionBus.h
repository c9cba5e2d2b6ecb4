// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop session's message bus, for the services of the session (notifications, portals,
// settings). It is taken only when the session names one: its address in the environment, or the
// bus socket in the runtime folder. Otherwise the bus library would try to launch a bus for the
// display, which can hang where no display answers; the connection given then is one that is
// never made, so calls on it fail at once.
//
// Threads: any.
#pragma once

#include <QDBusConnection>

namespace Veyra::Zentrix::Client {

QDBusConnection SessionBus();

} // namespace Veyra::Zentrix::Client
