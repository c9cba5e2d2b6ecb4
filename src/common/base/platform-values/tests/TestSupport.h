// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the platform value tests: the golden byte helpers, a small self-signed
// certificate with its key made on the fly, and PKCS#12 containers of it.
#pragma once

#include "GoldenBytes.h"
#include "common/base/platform-values/X509Certificate.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Veyra::Common::Testing {

using Golden::FailureText;
using Golden::Hex;
using Golden::Normal;
using Golden::ToHex;

// A P-256 key and a self-signed certificate of it, made once per test binary.
struct TestIdentity {
    EVP_PKEY* Key = nullptr;
    X509* Certificate = nullptr;

    static const TestIdentity& Get()
    {
        static const TestIdentity identity = Make();
        return identity;
    }

    std::vector<std::byte> Der() const
    {
        unsigned char* der = nullptr;
        const int length = i2d_X509(Certificate, &der);
        std::vector<std::byte> bytes(reinterpret_cast<std::byte*>(der), reinterpret_cast<std::byte*>(der) + length);
        OPENSSL_free(der);
        return bytes;
    }

    std::string Pem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, Certificate);
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(length));
        BIO_free(bio);
        return text;
    }

    // A PKCS#12 container of the key and certificate; `macIterations` may be patched afterwards
    // (the MAC is then wrong, which only matters once the count has been accepted).
    std::vector<std::byte> Pkcs12(const char* password, int iterations = 64, long patchedMacIterations = 0) const
    {
        PKCS12* p12 = PKCS12_create(password, "test", Key, Certificate, nullptr, NID_aes_128_cbc, NID_aes_128_cbc,
                                    iterations, iterations, 0);
        if (patchedMacIterations > 0) {
            const ASN1_INTEGER* macIterations = nullptr;
            PKCS12_get0_mac(nullptr, nullptr, nullptr, &macIterations, p12);
            ASN1_INTEGER_set(const_cast<ASN1_INTEGER*>(macIterations), patchedMacIterations);
        }
        unsigned char* der = nullptr;
        const int length = i2d_PKCS12(p12, &der);
        std::vector<std::byte> bytes(reinterpret_cast<std::byte*>(der), reinterpret_cast<std::byte*>(der) + length);
        OPENSSL_free(der);
        PKCS12_free(p12);
        return bytes;
    }

private:
    static TestIdentity Make()
    {
        TestIdentity identity;
        identity.Key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 42);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("lumora-test"), -1,
                                   -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_set_pubkey(certificate, identity.Key);
        X509_sign(certificate, identity.Key, EVP_sha256());
        identity.Certificate = certificate;
        return identity;
    }
};

} // namespace Veyra::Common::Testing
