// SPDX-License-Identifier: GPL-3.0-or-later
// The secondary-password layer of data protection: AES under a key derived from a password the
// user chooses. Its output can be read on any machine that knows the password.
#pragma once

#include "common/core/security/AESUtils.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace Veyra::Common {

// Output: 4-byte little-endian secondary-password type (0), then the cipher text.
// Both operations raise ArgumentNullException "secondaryPassword" for an absent or empty
// password, and return absent or empty bytes as they are.
class ISecondaryPasswordDataProtectionProvider
{
public:
    virtual ~ISecondaryPasswordDataProtectionProvider() = default;
    virtual std::optional<QByteArray> EB(std::optional<QByteArray> value,
                                         const std::optional<QString>& secondaryPassword) = 0;
    // Nothing when the value does not open: too short, another type, a padding that does not
    // check (the usual sign of a wrong password).
    virtual std::optional<QByteArray> DB(std::optional<QByteArray> value,
                                         const std::optional<QString>& secondaryPassword) = 0;
};

// Type 0: p = the password's UTF-8 bytes; key = SHA-1(p) followed by CRC-32(p), most
// significant byte first (24 bytes, AES-192); IV = MD5(p); CBC with PKCS7. The same password
// always gives the same key and IV, so values stay readable everywhere. Stateless and
// thread-safe.
class SecondaryPasswordDataProtectionProvider : public ISecondaryPasswordDataProtectionProvider
{
public:
    std::optional<QByteArray> EB(std::optional<QByteArray> value,
                                 const std::optional<QString>& secondaryPassword) override;
    std::optional<QByteArray> DB(std::optional<QByteArray> value,
                                 const std::optional<QString>& secondaryPassword) override;

    // The key, IV, mode and padding of type 0 for a password.
    static AESUtils::Parameters DeriveParameters(const QString& secondaryPassword);

    std::int32_t Type() const noexcept { return type_; }

private:
    std::int32_t type_ = 0;
};

} // namespace Veyra::Common
