// SPDX-License-Identifier: GPL-3.0-or-later
// The person's own proxy, as the desktop settings name it, for the accelerator to send its
// outgoing connections through once System or PAC mode has put our proxy in its place (a
// network where a proxy is mandatory has no other way out). Plain values; any thread.
#pragma once

#include "common/core/http/SystemProxy.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct DesktopUpstream {
    bool Socks = false; // a SOCKS5 proxy rather than an HTTP one
    QString Host;
    std::uint16_t Port = 0;
    std::optional<QString> UserName;
    std::optional<QString> Password;
    // Hosts the person reaches directly, ";"-separated as the settings give them.
    QString Bypass;
};

// The HTTP proxy of `settings` (its "http=" entry, else its "https=" entry, else a lone
// "host:port"), else its SOCKS proxy; none without a manual proxy, for automatic configuration,
// for a proxy that only listed hosts use (BypassReversed), and for a proxy at
// `ownAddress`:`ownPort` (our own, left by an earlier run), which would loop.
std::optional<DesktopUpstream> UpstreamFromDesktop(const Common::ProxySettings& settings, const QString& ownAddress,
                                                   std::uint16_t ownPort);

} // namespace Veyra::Zentrix::Plugins::Accelerator
