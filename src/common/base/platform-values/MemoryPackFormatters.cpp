// SPDX-License-Identifier: GPL-3.0-or-later
// The registration order of the platform values' forms.
#include "common/base/platform-values/MemoryPackFormatters.h"

#include "common/base/platform-values/Color.h"
#include "common/base/platform-values/CookieForms.h"
#include "common/base/platform-values/IPAddress.h"
#include "common/base/platform-values/ProcessStartInfo.h"
#include "common/base/platform-values/RSAParameters.h"
#include "common/base/platform-values/X509CertificatePackable.h"

namespace Veyra::Common {

std::function<void(const std::type_info&)> MemoryPackFormatters::OnRegistered;

void MemoryPackFormatters::RegisterFormatter()
{
    const std::type_info* const types[] = {
        &typeid(Cookie),
        &typeid(CookieCollection),
        &typeid(CookieContainer),
        &typeid(IPAddress),
        &typeid(RSAParameters),
        &typeid(Color),
        &typeid(std::optional<Color>),
        &typeid(X509Certificate),
        &typeid(X509CertificateWithKey),
        &typeid(std::optional<X509CertificatePackable>),
        &typeid(X509CertificatePackable),
        &typeid(ProcessStartInfo),
        &typeid(std::optional<ProcessStartInfoPackable>),
        &typeid(ProcessStartInfoPackable),
    };
    for (const auto* type : types) {
        if (OnRegistered)
            OnRegistered(*type);
    }
}

} // namespace Veyra::Common
