// SPDX-License-Identifier: GPL-3.0-or-later
// The web service's RSA public key as the configuration holds it: the compact binary form of RSA
// parameters (RSAParametersMemoryPackable), of which the modulus and the exponent are used. The
// key is configuration, never code, so a deployment points the client at its own service.
#pragma once

#include "web-service/client/IApiConnectionPlatformHelper.h"

#include <QByteArrayView>

namespace Veyra::Zentrix::WebService {

class ServiceRsaKey
{
public:
    ServiceRsaKey() = delete;

    // The public part of the key. ApiRspCodeException with IsNotOfficialChannelPackage (1018)
    // when the bytes are empty, do not decode, or lack a modulus or an exponent.
    static RsaPublicKey FromCompact(QByteArrayView bytes);
};

} // namespace Veyra::Zentrix::WebService
