// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide registration of the platform values' compact forms. The codecs themselves are
// chosen at compile time (ValueCodec specialisations), so a member of one of these types uses its
// form wherever it appears; RegisterFormatter() is the start-up step that announces them, in a
// fixed order, to an observer the host sets around that one call.
#pragma once

#include <functional>
#include <typeinfo>

namespace Veyra::Common {

class MemoryPackFormatters
{
public:
    MemoryPackFormatters() = delete;

    // Announces, in this order: Cookie, CookieCollection, CookieContainer, IPAddress,
    // RSAParameters, Color, std::optional<Color>, X509Certificate, X509CertificateWithKey,
    // std::optional<X509CertificatePackable>, X509CertificatePackable, ProcessStartInfo,
    // std::optional<ProcessStartInfoPackable>, ProcessStartInfoPackable; each to OnRegistered when
    // it is set. Calling it again announces the same types again.
    static void RegisterFormatter();

    // The observer of RegisterFormatter. Set it only on the start-up thread before other threads
    // serialize; it is read without locking.
    static std::function<void(const std::type_info&)> OnRegistered;
};

} // namespace Veyra::Common
