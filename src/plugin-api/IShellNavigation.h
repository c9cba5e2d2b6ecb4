// SPDX-License-Identifier: GPL-3.0-or-later
// What a plugin asks of the host's main window: bring it back and show one of its pages (a tray
// entry of the plugin, a link in a notification). The desktop shell registers IShellNavigation in
// the service container of the UI process; a plugin looks it up when it needs it (none in a
// process without a UI).
//
// Thread: the UI thread.
#pragma once

#include <QString>

namespace Veyra::Zentrix::Client {

class IShellNavigation
{
public:
    virtual ~IShellNavigation() = default;

    // Restores the main window (from the tray or minimised), brings it to the front and shows the
    // page named `page` (a registered page, e.g. "GameAccountPage"). Nothing happens while the
    // main window does not exist yet or any more.
    virtual void ShowPage(const QString& page) = 0;

protected:
    IShellNavigation() = default;
    IShellNavigation(const IShellNavigation&) = default;
    IShellNavigation& operator=(const IShellNavigation&) = default;
};

} // namespace Veyra::Zentrix::Client
