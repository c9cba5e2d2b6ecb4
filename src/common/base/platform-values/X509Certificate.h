// SPDX-License-Identifier: GPL-3.0-or-later
// X.509 certificates over OpenSSL: X509Certificate holds a certificate; X509CertificateWithKey holds one
// with the private key that came with it, if any. Both load from an encoded certificate (DER or
// PEM) or a PKCS#12 container; a loader failure raises X509CertificateException and nothing is
// returned. Objects are immutable after loading and may be read from any thread.
//
// Loading is bounded: a PKCS#12 container may spend at most Pkcs12IterationLimit key-derivation
// iterations in total (MAC and every encrypted part), other key derivations are refused, and a
// certificate file must be a regular file of at most MaxCertificateFileSize bytes.
#pragma once

#include "common/base/system/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/types.h>

namespace Veyra::Common {

// A certificate that cannot be loaded: not a certificate, a wrong password, an unreadable file.
class X509CertificateException : public Exception
{
public:
    explicit X509CertificateException(std::string message = {}, std::exception_ptr inner = nullptr);
    std::string_view TypeFullName() const noexcept override;
};

class X509Certificate
{
public:
    static constexpr std::uint64_t Pkcs12IterationLimit = 600'000;
    static constexpr std::uintmax_t MaxCertificateFileSize = 16 * 1024 * 1024;

    // No certificate (Handle() is null).
    X509Certificate() noexcept = default;
    // Takes one reference of `certificate`.
    explicit X509Certificate(X509* certificate) noexcept;
    virtual ~X509Certificate();
    X509Certificate(const X509Certificate& other) noexcept;
    X509Certificate& operator=(const X509Certificate& other) noexcept;

    // DER, PEM, or a PKCS#12 container (with the password, or without one: empty and no password
    // are tried). The password is ignored for an encoded certificate.
    static std::shared_ptr<X509Certificate> Load(std::span<const std::byte> data,
                                                 const std::optional<std::string>& password = {});
    static std::shared_ptr<X509Certificate> LoadFromFile(const std::string& fileName,
                                                         const std::optional<std::string>& password = {});

    X509* Handle() const noexcept { return certificate_; }
    // The DER encoding; ArgumentNullException("data") without a certificate.
    std::vector<std::byte> GetRawCertData() const;
    // The subject in OpenSSL's one-line form ("" without a certificate).
    std::string Subject() const;

    // Same encoded certificate.
    friend bool operator==(const X509Certificate& a, const X509Certificate& b) noexcept;

protected:
    X509* certificate_ = nullptr;
};

class X509CertificateWithKey : public X509Certificate
{
public:
    X509CertificateWithKey() noexcept = default;
    // Takes one reference of each (the key may be null).
    X509CertificateWithKey(X509* certificate, EVP_PKEY* privateKey) noexcept;
    ~X509CertificateWithKey() override;
    X509CertificateWithKey(const X509CertificateWithKey& other) noexcept;
    X509CertificateWithKey& operator=(const X509CertificateWithKey& other) noexcept;

    // As X509Certificate::Load, keeping the private key of a PKCS#12 container. The key-storage
    // flags are carried for the caller; this platform has no key store they would change.
    static std::shared_ptr<X509CertificateWithKey> Load(std::span<const std::byte> data,
                                                        const std::optional<std::string>& password = {},
                                                        std::int32_t keyStorageFlags = 0);
    static std::shared_ptr<X509CertificateWithKey> LoadFromFile(const std::string& fileName,
                                                                const std::optional<std::string>& password = {},
                                                                std::int32_t keyStorageFlags = 0);

    bool HasPrivateKey() const noexcept { return privateKey_ != nullptr; }
    EVP_PKEY* PrivateKey() const noexcept { return privateKey_; }
    std::int32_t KeyStorageFlags() const noexcept { return keyStorageFlags_; }

private:
    EVP_PKEY* privateKey_ = nullptr;
    std::int32_t keyStorageFlags_ = 0;
};

} // namespace Veyra::Common
