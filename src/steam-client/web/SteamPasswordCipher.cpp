// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/SteamPasswordCipher.h"

#include "common/base/system/Exceptions.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>
#include <vector>

namespace Veyra::SteamClient::SteamPasswordCipher {

namespace {

struct Deleter {
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

[[noreturn]] void Fail(const char* what)
{
    throw Common::InvalidOperationException(std::string("The password could not be encrypted: ") + what);
}

Owned<BIGNUM> FromHex(const std::string& hex)
{
    if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        Fail("the key is not hexadecimal");
    }
    BIGNUM* value = nullptr;
    if (BN_hex2bn(&value, hex.c_str()) == 0) {
        Fail("the key is not hexadecimal");
    }
    return Owned<BIGNUM>(value);
}

} // namespace

std::string Encrypt(const std::string& modulusHex, const std::string& exponentHex, const std::string& password)
{
    const Owned<BIGNUM> n = FromHex(modulusHex);
    const Owned<BIGNUM> e = FromHex(exponentHex);
    Owned<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
    if (!build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        Fail("the key parameters");
    }
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(build.get()));
    Owned<EVP_PKEY_CTX> fromData(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !fromData || EVP_PKEY_fromdata_init(fromData.get()) <= 0 ||
        EVP_PKEY_fromdata(fromData.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        Fail("the key was refused");
    }
    Owned<EVP_PKEY> key(raw);
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        Fail("the key was refused");
    }
    const auto* plain = reinterpret_cast<const unsigned char*>(password.data());
    std::size_t size = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, plain, password.size()) <= 0) {
        Fail("the password does not fit the key");
    }
    std::vector<unsigned char> cipher(size);
    if (EVP_PKEY_encrypt(ctx.get(), cipher.data(), &size, plain, password.size()) <= 0) {
        Fail("the password does not fit the key");
    }
    cipher.resize(size);
    std::string base64(4 * ((cipher.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), cipher.data(),
                                        static_cast<int>(cipher.size()));
    base64.resize(static_cast<std::size_t>(written));
    return base64;
}

} // namespace Veyra::SteamClient::SteamPasswordCipher
