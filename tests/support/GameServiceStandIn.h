// SPDX-License-Identifier: GPL-3.0-or-later
// The game service's side of a stand-in for its web-service client: its RSA key pair (the client
// gets the public half as configuration), unwrapping of a request's key block as the service
// reads it, and answers in the client's compact form, encrypted when the request was. Shared by
// the client's tests and the journeys' stand-in service.
#pragma once

#include "LocalHttpServer.h"

#include "common/base/platform-values/RSAParameters.h"
#include "common/base/serialization/CompactSerializer.h"
#include "common/base/system/Exceptions.h"
#include "common/core/security/AESUtils.h"
#include "web-service/client/IApiConnectionPlatformHelper.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace LumoraTest {

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

inline QByteArray ToQBytes(const std::vector<std::byte>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

struct PKeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};

// The service's key pair, made once for the whole test program (key generation is slow).
class ServiceKey
{
public:
    static ServiceKey& Instance()
    {
        static ServiceKey key;
        return key;
    }

    // The public half in the configuration's compact form of RSA parameters.
    QByteArray CompactPublic() const
    {
        RSAParametersMemoryPackable parameters;
        const auto number = [](const QByteArray& bytes) {
            const auto* begin = reinterpret_cast<const std::byte*>(bytes.constData());
            return std::vector<std::byte>(begin, begin + bytes.size());
        };
        parameters.Modulus = number(Param(OSSL_PKEY_PARAM_RSA_N));
        parameters.Exponent = number(Param(OSSL_PKEY_PARAM_RSA_E));
        return ToQBytes(CompactSerializer::Serialize(std::optional(parameters)));
    }

    RsaPublicKey Public() const { return {Param(OSSL_PKEY_PARAM_RSA_N), Param(OSSL_PKEY_PARAM_RSA_E)}; }

    // The request's cipher from its "App-SKey-Hex" header, as the service reads it.
    AesCipher Unwrap(const QByteArray& hex) const
    {
        const QByteArray sealed = QByteArray::fromHex(hex);
        std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
        EVP_PKEY_decrypt_init(ctx.get());
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING);
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256());
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256());
        QByteArray plain(512, Qt::Uninitialized);
        size_t length = static_cast<size_t>(plain.size());
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                             reinterpret_cast<const unsigned char*>(sealed.constData()),
                             static_cast<size_t>(sealed.size())) != 1) {
            throw Exception("the key block does not unwrap");
        }
        plain.resize(static_cast<qsizetype>(length));
        return AESUtils::Parameters::FromByteArray(plain).CreateCipher();
    }

private:
    ServiceKey() : key_(EVP_RSA_gen(2048)) {}
    QByteArray Param(const char* name) const
    {
        BIGNUM* bn = nullptr;
        EVP_PKEY_get_bn_param(key_.get(), name, &bn);
        QByteArray out(BN_num_bytes(bn), Qt::Uninitialized);
        BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
        BN_free(bn);
        return out;
    }
    std::unique_ptr<EVP_PKEY, PKeyFree> key_;
};

inline HttpTestReply Reply(int status, QByteArray contentType, QByteArray body)
{
    HttpTestReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Status";
    if (!contentType.isEmpty()) {
        reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", std::move(contentType)));
    }
    reply.body = std::move(body);
    return reply;
}

// A compact answer holding `value`, encrypted with the request's key when the request came
// encrypted.
template <class T>
HttpTestReply CompactReply(const HttpTestRequest& request, const T& value)
{
    const QByteArray body = ToQBytes(CompactSerializer::Serialize(std::optional(value)));
    const QByteArray hex = request.Header("App-SKey-Hex");
    if (hex.isEmpty()) {
        return Reply(200, "application/x-memorypack", body);
    }
    return Reply(200, "application/vnd.zorb+x-memorypack", ServiceKey::Instance().Unwrap(hex).Encrypt(body));
}

} // namespace LumoraTest
