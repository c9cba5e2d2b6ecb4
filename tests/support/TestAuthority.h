// SPDX-License-Identifier: GPL-3.0-or-later
// A certificate authority made for one test and a server certificate for 127.0.0.1 that it
// signed, for HTTPS stand-ins (LocalHttpServer) whose clients must trust that authority and no
// other.
#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace LumoraTest {

// The authority's certificate (PEM) and the server side's TLS configuration.
struct TestAuthority {
    QByteArray CaPem;
    QSslConfiguration Server;
};

// The memory BIO owns the bytes that BIO_get_mem_data points to, so the QByteArray copies them
// before BIO_free. The certificate itself is only read and stays with the caller.
inline QByteArray PemOf(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    return pem;
}

// With a null issuer and issuerKey the certificate names itself as issuer and is signed with its
// own key, which is how the authority is made. The caller owns the result and frees it with
// X509_free; the keys stay the caller's as well.
inline X509* Certificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority)
{
    X509* certificate = X509_new();
    // The version field counts from zero: 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), authority ? 1 : 2);
    // Valid from an hour ago until a day from now, so a small clock difference does not make it
    // "not yet valid".
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    // X509_add_ext stores a copy, so the extension made here is freed at once.
    const auto extend = [&](int nid, const char* value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    };
    if (authority) {
        extend(NID_basic_constraints, "critical,CA:TRUE");
        extend(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        extend(NID_basic_constraints, "critical,CA:FALSE");
        // Clients that connect to an IP address look for it in an IP entry of this extension; the
        // common name does not stand in for it.
        extend(NID_subject_alt_name, "IP:127.0.0.1");
        extend(NID_ext_key_usage, "serverAuth");
    }
    // The signature covers every field and extension set above, so signing comes last.
    X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256());
    return certificate;
}

inline TestAuthority MakeAuthority()
{
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    X509* ca = Certificate(caKey, "Lumora Test Authority", nullptr, nullptr, true);
    X509* server = Certificate(serverKey, "127.0.0.1", ca, caKey, false);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, serverKey, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const QByteArray keyPem(data, static_cast<qsizetype>(size));
    BIO_free(bio);
    TestAuthority authority;
    authority.CaPem = PemOf(ca);
    authority.Server = QSslConfiguration::defaultConfiguration();
    authority.Server.setLocalCertificate(QSslCertificate(PemOf(server)));
    // The algorithm given here must match the key generated above, or QSslKey is null and the
    // server has no key.
    authority.Server.setPrivateKey(QSslKey(keyPem, QSsl::Ec));
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
    return authority;
}

} // namespace LumoraTest
