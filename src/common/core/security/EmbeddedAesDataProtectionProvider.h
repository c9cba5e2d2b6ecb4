// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded layer of data protection: AES under application-wide keys, the same on every
// installation of a program version. The keys are a setting of the deployment (a JSON
// configuration file), never part of the code.
#pragma once

#include "common/core/security/AesCipher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Veyra::Common {

using AesCipherList = std::vector<AesCipher>;

// Output: 4-byte little-endian index of the key used, then the cipher text of the input. With no
// keys configured the layer passes values through unchanged, with no prefix.
class IEmbeddedAesDataProtectionProvider
{
public:
    virtual ~IEmbeddedAesDataProtectionProvider() = default;
    // Absent gives nothing. Failures of the key configuration propagate.
    virtual std::optional<QByteArray> EB(std::optional<QByteArray> value) = 0;
    // Absent gives nothing; a value that does not open gives nothing. Never raises.
    virtual std::optional<QByteArray> DB(std::optional<QByteArray> value) = 0;
};

class EmbeddedAesDataProtectionProviderBase : public IEmbeddedAesDataProtectionProvider
{
public:
    std::optional<QByteArray> EB(std::optional<QByteArray> value) override;
    std::optional<QByteArray> DB(std::optional<QByteArray> value) override;

    // The last cipher encrypts: output = its index (count - 1) as 4 bytes, then the whole input
    // encrypted with it. Empty input is returned unchanged. `ciphers` must not be empty.
    static QByteArray E_(const AesCipherList& ciphers, QByteArrayView value);
    // The stored index picks the cipher, so values written under older keys stay readable after a
    // key is appended. Empty input is returned unchanged; fewer than 5 bytes or an index outside
    // the list throw CryptographicException, as does a cipher text that does not open.
    static QByteArray D_(const AesCipherList& ciphers, QByteArrayView value);

protected:
    // The ordered cipher list, or null / empty for none. Stable for a program version: the last
    // entry is the current key and older entries keep their positions.
    virtual std::shared_ptr<const AesCipherList> Aes() = 0;
};

// Where the embedded keys come from: a JSON configuration file of the deployment.
//
//   { "DataProtection": { "EmbeddedAesKeys": [ "<Base64>", ... ] } }
//
// Each entry is the binary form of an AES parameter record (AESUtils::Parameters::ToByteArray:
// flags, 16-byte IV, key in reverse order), oldest first.
struct EmbeddedAesOptions {
    // The configuration file; empty means DefaultConfigurationPath().
    QString ConfigurationPath;

    // The environment variable naming the configuration file: "LUMORA_APPSETTINGS".
    static const char* const ConfigurationPathVariable;
    // The file named by ConfigurationPathVariable when set, else "appsettings.json" beside the
    // executable.
    static QString DefaultConfigurationPath();
};

// Loads the ordered key list from the configuration on first use and keeps it for the process.
// A configuration with no key material at all (no file, no member, an empty list) means no
// embedded protection: logged once (tag "EmbeddedAesDataProtectionProvider", text
// "IsNotOfficialChannelPackage") and not asked again. Key material that is present but unusable
// (bad JSON, bad Base64, a bad record) throws InvalidDataException to the caller and is asked
// again on the next use. Thread-safe.
class EmbeddedAesDataProtectionProvider : public EmbeddedAesDataProtectionProviderBase
{
public:
    explicit EmbeddedAesDataProtectionProvider(EmbeddedAesOptions options = {});

    // Reads the key list of a configuration file: null when the file holds no key material.
    // Throws InvalidDataException for key material that is present but unusable.
    static std::shared_ptr<const AesCipherList> LoadKeys(const QString& configurationPath);

protected:
    std::shared_ptr<const AesCipherList> Aes() override;

private:
    EmbeddedAesOptions options_;
    std::mutex mutex_;
    std::shared_ptr<const AesCipherList> aes_;
    bool failed_ = false;
};

} // namespace Veyra::Common
