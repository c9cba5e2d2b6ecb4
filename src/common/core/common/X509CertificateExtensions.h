// SPDX-License-Identifier: GPL-3.0-or-later
// Hashes (fingerprints) of X.509 certificates held as OpenSSL objects.
#pragma once

#include "common/base/system/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

namespace Veyra::Common {

class X509CertificateExtensions
{
public:
    X509CertificateExtensions() = delete;

    // Hash algorithm names are those of .NET: "MD5", "SHA1", "SHA256", "SHA384", "SHA512",
    // "SHA3_256", "SHA3_384", "SHA3_512" (case ignored). Any other raises ArgumentException
    // "'<name>' is not a known hash algorithm." for parameter "hashAlgorithmName"; a null
    // certificate ArgumentNullException; a certificate OpenSSL cannot encode
    // InvalidOperationException.

    // The certificate's hash as upper-case hexadecimal text: OpenSSL's certificate digest, or,
    // when that fails, GetCertHashCompatImpl.
    static QString GetCertHashStringCompat(const X509* certificate, const QString& hashAlgorithmName);

    // The hash of the certificate's DER encoding, computed incrementally.
    static QByteArray GetCertHashCompatImpl(const X509* certificate, const QString& hashAlgorithmName);
};

} // namespace Veyra::Common
