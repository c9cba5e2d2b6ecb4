// SPDX-License-Identifier: GPL-3.0-or-later
// Certificate hashes through OpenSSL.
#include "common/core/common/X509CertificateExtensions.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace Veyra::Common {

namespace {

// Computes certificate hashes with OpenSSL. The requested algorithm name is mapped to an OpenSSL
// digest, which hashes the certificate directly through X509_digest; if that fails, the
// certificate is encoded to DER and the bytes are hashed step by step. OpenSSL objects are held by
// smart pointers, so they are released on the exception paths too.
struct MdDeleter {
    void operator()(EVP_MD* md) const noexcept { EVP_MD_free(md); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using MdPtr = std::unique_ptr<EVP_MD, MdDeleter>;

// Matches the name without regard to case and returns an owned digest, so "sha3_256" fetches
// "SHA3-256". The name must be one of the table's spellings: "SHA3-256" itself is rejected.
MdPtr FetchDigest(const QString& hashAlgorithmName)
{
    struct Known {
        const char16_t* name;
        const char* openssl;
    };
    static constexpr Known kKnown[] = {
        {u"MD5", "MD5"},       {u"SHA1", "SHA1"},         {u"SHA256", "SHA256"},     {u"SHA384", "SHA384"},
        {u"SHA512", "SHA512"}, {u"SHA3_256", "SHA3-256"}, {u"SHA3_384", "SHA3-384"}, {u"SHA3_512", "SHA3-512"},
    };
    for (const Known& known : kKnown) {
        if (QStringView(known.name).compare(hashAlgorithmName, Qt::CaseInsensitive) == 0) {
            if (EVP_MD* md = EVP_MD_fetch(nullptr, known.openssl, nullptr)) {
                return MdPtr(md);
            }
            // A listed name that OpenSSL cannot supply ends in the same ArgumentException as an
            // unlisted one.
            break;
        }
    }
    throw ArgumentException("'" + hashAlgorithmName.toStdString() + "' is not a known hash algorithm.",
                            "hashAlgorithmName");
}

void CheckCertificate(const X509* certificate)
{
    if (!certificate) {
        throw ArgumentNullException("certificate");
    }
}

} // namespace

// Returns uppercase hex without separators, two characters per byte: a SHA256 hash of 32 bytes
// gives 64 characters. A null certificate is reported before an unknown algorithm name.
QString X509CertificateExtensions::GetCertHashStringCompat(const X509* certificate, const QString& hashAlgorithmName)
{
    CheckCertificate(certificate);
    const MdPtr md = FetchDigest(hashAlgorithmName);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    QByteArray hash;
    if (X509_digest(certificate, md.get(), digest, &length) == 1) {
        hash = QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
    } else {
        hash = GetCertHashCompatImpl(certificate, hashAlgorithmName);
    }
    return QString::fromLatin1(hash.toHex()).toUpper();
}

QByteArray X509CertificateExtensions::GetCertHashCompatImpl(const X509* certificate, const QString& hashAlgorithmName)
{
    CheckCertificate(certificate);
    const MdPtr md = FetchDigest(hashAlgorithmName);
    // Starting from null makes i2d_X509 allocate the buffer itself; it must then be freed with
    // OPENSSL_free, which derOwner does.
    unsigned char* der = nullptr;
    const int derLength = i2d_X509(certificate, &der);
    if (derLength < 0 || !der) {
        throw InvalidOperationException("The certificate could not be encoded.");
    }
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(der,
                                                                            [](unsigned char* p) { OPENSSL_free(p); });
    const std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The checks run left to right and stop at the first failure, so a null context never reaches
    // the digest calls.
    if (!context || EVP_DigestInit_ex(context.get(), md.get(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), der, static_cast<std::size_t>(derLength)) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        throw InvalidOperationException("The certificate hash could not be computed.");
    }
    // Copies just the bytes written, since the stack buffer has room for the largest digest.
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

} // namespace Veyra::Common
