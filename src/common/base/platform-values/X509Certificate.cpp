// SPDX-License-Identifier: GPL-3.0-or-later
// Certificate loading over OpenSSL. PKCS#12 containers are taken apart here rather than by
// PKCS12_parse so that the key-derivation work an input demands is counted before it is done.
#include "common/base/platform-values/X509Certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <limits>

namespace Veyra::Common {

namespace {

constexpr const char* CannotRead = "The certificate data cannot be read.";
constexpr const char* WrongPassword =
    "The certificate data cannot be read with the provided password, the password may be incorrect.";

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const noexcept { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using P8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;
using PbeParamPtr = std::unique_ptr<PBEPARAM, Deleter<PBEPARAM, PBEPARAM_free>>;
using Pbe2ParamPtr = std::unique_ptr<PBE2PARAM, Deleter<PBE2PARAM, PBE2PARAM_free>>;
using Pbkdf2ParamPtr = std::unique_ptr<PBKDF2PARAM, Deleter<PBKDF2PARAM, PBKDF2PARAM_free>>;

struct SafesDeleter {
    void operator()(STACK_OF(PKCS7) * p) const noexcept { sk_PKCS7_pop_free(p, PKCS7_free); }
};
struct BagsDeleter {
    void operator()(STACK_OF(PKCS12_SAFEBAG) * p) const noexcept { sk_PKCS12_SAFEBAG_pop_free(p, PKCS12_SAFEBAG_free); }
};

[[noreturn]] void Fail(const char* message)
{
    ERR_clear_error();
    throw X509CertificateException(message);
}

// Key-derivation work of one load.
class IterationBudget
{
public:
    void Spend(const ASN1_INTEGER* iterations)
    {
        std::int64_t value = 1; // an absent count means one iteration
        if (iterations != nullptr && (ASN1_INTEGER_get_int64(&value, iterations) != 1 || value < 1))
            Fail(CannotRead);
        const auto count = static_cast<std::uint64_t>(value);
        if (count > X509Certificate::Pkcs12IterationLimit - used_)
            Fail("The certificate data demands more key-derivation iterations than allowed.");
        used_ += count;
    }

    // The iterations of a password-based encryption algorithm: PBES2 with PBKDF2, or the PKCS#5
    // and PKCS#12 schemes with their salt-and-count parameter. Other key derivations are refused.
    void SpendAlgorithm(const X509_ALGOR* algorithm)
    {
        const ASN1_OBJECT* object = nullptr;
        int parameterType = 0;
        const void* parameter = nullptr;
        X509_ALGOR_get0(&object, &parameterType, &parameter, algorithm);
        if (parameterType != V_ASN1_SEQUENCE || parameter == nullptr)
            Fail(CannotRead);
        const auto* sequence = static_cast<const ASN1_STRING*>(parameter);
        if (OBJ_obj2nid(object) == NID_pbes2) {
            Pbe2ParamPtr pbes2(static_cast<PBE2PARAM*>(ASN1_item_unpack(sequence, ASN1_ITEM_rptr(PBE2PARAM))));
            if (!pbes2 || pbes2->keyfunc == nullptr || OBJ_obj2nid(pbes2->keyfunc->algorithm) != NID_id_pbkdf2)
                Fail(CannotRead);
            const ASN1_OBJECT* kdfObject = nullptr;
            int kdfType = 0;
            const void* kdfParameter = nullptr;
            X509_ALGOR_get0(&kdfObject, &kdfType, &kdfParameter, pbes2->keyfunc);
            if (kdfType != V_ASN1_SEQUENCE || kdfParameter == nullptr)
                Fail(CannotRead);
            Pbkdf2ParamPtr kdf(static_cast<PBKDF2PARAM*>(
                ASN1_item_unpack(static_cast<const ASN1_STRING*>(kdfParameter), ASN1_ITEM_rptr(PBKDF2PARAM))));
            if (!kdf)
                Fail(CannotRead);
            Spend(kdf->iter);
            return;
        }
        PbeParamPtr pbe(static_cast<PBEPARAM*>(ASN1_item_unpack(sequence, ASN1_ITEM_rptr(PBEPARAM))));
        if (!pbe)
            Fail(CannotRead);
        Spend(pbe->iter);
    }

private:
    std::uint64_t used_ = 0;
};

struct Pkcs12Contents {
    std::vector<std::pair<X509Ptr, std::string>> Certificates; // with their local key identifiers
    KeyPtr Key;
    std::string KeyId;
};

std::string LocalKeyId(const PKCS12_SAFEBAG* bag)
{
    const ASN1_TYPE* attribute = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
    if (attribute == nullptr || attribute->type != V_ASN1_OCTET_STRING)
        return {};
    const ASN1_OCTET_STRING* id = attribute->value.octet_string;
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(id)),
                       static_cast<std::size_t>(ASN1_STRING_length(id)));
}

void ReadBags(const STACK_OF(PKCS12_SAFEBAG) * bags, const char* password, int passwordLength, IterationBudget& budget,
              Pkcs12Contents& contents, int depth)
{
    if (depth > 4)
        Fail(CannotRead);
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_keyBag:
        case NID_pkcs8ShroudedKeyBag: {
            if (contents.Key)
                break; // the first key is the container's key
            P8Ptr decrypted;
            const PKCS8_PRIV_KEY_INFO* info = nullptr;
            if (PKCS12_SAFEBAG_get_nid(bag) == NID_keyBag) {
                info = PKCS12_SAFEBAG_get0_p8inf(bag);
            } else {
                const X509_ALGOR* algorithm = nullptr;
                X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &algorithm, nullptr);
                budget.SpendAlgorithm(algorithm);
                decrypted.reset(PKCS12_decrypt_skey(bag, password, passwordLength));
                info = decrypted.get();
            }
            if (info == nullptr)
                Fail(WrongPassword);
            contents.Key.reset(EVP_PKCS82PKEY(info));
            if (!contents.Key)
                Fail(CannotRead);
            contents.KeyId = LocalKeyId(bag);
            break;
        }
        case NID_certBag:
            if (PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate) {
                X509Ptr certificate(PKCS12_SAFEBAG_get1_cert(bag));
                if (!certificate)
                    Fail(CannotRead);
                contents.Certificates.emplace_back(std::move(certificate), LocalKeyId(bag));
            }
            break;
        case NID_safeContentsBag:
            ReadBags(PKCS12_SAFEBAG_get0_safes(bag), password, passwordLength, budget, contents, depth + 1);
            break;
        default:
            break;
        }
    }
}

// A certificate (and the key that belongs to it) from a PKCS#12 container; nothing when the bytes
// are not one. Fails for a wrong password and for containers beyond the work budget.
std::optional<std::pair<X509Ptr, KeyPtr>> LoadPkcs12(std::span<const std::byte> data,
                                                     const std::optional<std::string>& password)
{
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        return std::nullopt;
    const auto* cursor = reinterpret_cast<const unsigned char*>(data.data());
    Pkcs12Ptr container(d2i_PKCS12(nullptr, &cursor, static_cast<long>(data.size())));
    if (!container) {
        ERR_clear_error();
        return std::nullopt;
    }

    IterationBudget budget;
    // Without a password OpenSSL tells the empty password from none; both are tried.
    const char* pass = password ? password->c_str() : nullptr;
    int passLength = password ? static_cast<int>(std::min<std::size_t>(password->size(), INT_MAX)) : 0;
    if (PKCS12_mac_present(container.get())) {
        const ASN1_INTEGER* iterations = nullptr;
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, container.get());
        budget.Spend(iterations);
        bool verified = PKCS12_verify_mac(container.get(), pass, passLength) == 1;
        if (!verified && !password) {
            budget.Spend(iterations);
            pass = "";
            passLength = 0;
            verified = PKCS12_verify_mac(container.get(), pass, passLength) == 1;
        }
        if (!verified)
            Fail(WrongPassword);
    }

    std::unique_ptr<STACK_OF(PKCS7), SafesDeleter> safes(PKCS12_unpack_authsafes(container.get()));
    if (!safes)
        Fail(CannotRead);
    Pkcs12Contents contents;
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), BagsDeleter> bags;
        const int type = OBJ_obj2nid(safe->type);
        if (type == NID_pkcs7_data) {
            if (safe->d.data == nullptr)
                Fail(CannotRead);
            bags.reset(PKCS12_unpack_p7data(safe));
        } else if (type == NID_pkcs7_encrypted) {
            if (safe->d.encrypted == nullptr || safe->d.encrypted->enc_data == nullptr ||
                safe->d.encrypted->enc_data->enc_data == nullptr)
                Fail(CannotRead);
            budget.SpendAlgorithm(safe->d.encrypted->enc_data->algorithm);
            bags.reset(PKCS12_unpack_p7encdata(safe, pass, passLength));
            if (!bags)
                Fail(WrongPassword);
        } else {
            continue;
        }
        if (!bags)
            Fail(CannotRead);
        ReadBags(bags.get(), pass, passLength, budget, contents, 0);
    }
    if (contents.Certificates.empty())
        Fail(CannotRead);

    // The certificate of the key: by local key identifier, else by the key itself, else the first.
    auto chosen = contents.Certificates.end();
    if (contents.Key) {
        for (auto it = contents.Certificates.begin(); it != contents.Certificates.end(); ++it) {
            if (!contents.KeyId.empty() && it->second == contents.KeyId) {
                chosen = it;
                break;
            }
        }
        if (chosen == contents.Certificates.end()) {
            for (auto it = contents.Certificates.begin(); it != contents.Certificates.end(); ++it) {
                if (X509_check_private_key(it->first.get(), contents.Key.get()) == 1) {
                    chosen = it;
                    break;
                }
            }
        }
    }
    ERR_clear_error();
    if (chosen == contents.Certificates.end())
        return std::pair(std::move(contents.Certificates.front().first), KeyPtr());
    return std::pair(std::move(chosen->first), std::move(contents.Key));
}

int NoPassword(char*, int, int, void*)
{
    return 0;
}

// An encoded certificate: DER, or PEM (never asking for a password).
X509Ptr LoadEncoded(std::span<const std::byte> data)
{
    if (data.empty() || data.size() > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    const auto* cursor = reinterpret_cast<const unsigned char*>(data.data());
    X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(data.size())));
    if (!certificate) {
        BioPtr bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
        if (bio)
            certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, NoPassword, nullptr));
    }
    ERR_clear_error();
    return certificate;
}

std::pair<X509Ptr, KeyPtr> LoadAny(std::span<const std::byte> data, const std::optional<std::string>& password)
{
    if (auto certificate = LoadEncoded(data))
        return {std::move(certificate), nullptr};
    if (auto loaded = LoadPkcs12(data, password))
        return std::move(*loaded);
    Fail(CannotRead);
}

std::vector<std::byte> ReadCertificateFile(const std::string& fileName)
{
    std::error_code error;
    const auto status = std::filesystem::status(fileName, error);
    if (error || !std::filesystem::is_regular_file(status))
        throw X509CertificateException("The certificate file '" + fileName + "' cannot be read.");
    const auto size = std::filesystem::file_size(fileName, error);
    if (error || size > X509Certificate::MaxCertificateFileSize)
        throw X509CertificateException("The certificate file '" + fileName + "' cannot be read.");
    std::ifstream file(fileName, std::ios::binary);
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw X509CertificateException("The certificate file '" + fileName + "' cannot be read.");
    return bytes;
}

} // namespace

X509CertificateException::X509CertificateException(std::string message, std::exception_ptr inner)
    : Exception(RawMessage{}, OrDefault(std::move(message), CannotRead), std::move(inner))
{
}

std::string_view X509CertificateException::TypeFullName() const noexcept
{
    return "System.Security.Cryptography.CryptographicException";
}

X509Certificate::X509Certificate(X509* certificate) noexcept : certificate_(certificate) {}

X509Certificate::~X509Certificate()
{
    X509_free(certificate_);
}

X509Certificate::X509Certificate(const X509Certificate& other) noexcept : certificate_(other.certificate_)
{
    if (certificate_ != nullptr)
        X509_up_ref(certificate_);
}

X509Certificate& X509Certificate::operator=(const X509Certificate& other) noexcept
{
    if (this != &other) {
        if (other.certificate_ != nullptr)
            X509_up_ref(other.certificate_);
        X509_free(certificate_);
        certificate_ = other.certificate_;
    }
    return *this;
}

std::shared_ptr<X509Certificate> X509Certificate::Load(std::span<const std::byte> data,
                                                       const std::optional<std::string>& password)
{
    auto loaded = LoadAny(data, password);
    return std::make_shared<X509Certificate>(loaded.first.release());
}

std::shared_ptr<X509Certificate> X509Certificate::LoadFromFile(const std::string& fileName,
                                                               const std::optional<std::string>& password)
{
    return Load(ReadCertificateFile(fileName), password);
}

std::vector<std::byte> X509Certificate::GetRawCertData() const
{
    if (certificate_ == nullptr)
        throw ArgumentNullException("data");
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate_, &der);
    if (length <= 0) {
        ERR_clear_error();
        throw ArgumentNullException("data");
    }
    std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(der),
                                 reinterpret_cast<const std::byte*>(der) + length);
    OPENSSL_free(der);
    return bytes;
}

std::string X509Certificate::Subject() const
{
    if (certificate_ == nullptr)
        return {};
    char* text = X509_NAME_oneline(X509_get_subject_name(certificate_), nullptr, 0);
    if (text == nullptr)
        return {};
    std::string subject(text);
    OPENSSL_free(text);
    return subject;
}

bool operator==(const X509Certificate& a, const X509Certificate& b) noexcept
{
    if (a.certificate_ == nullptr || b.certificate_ == nullptr)
        return a.certificate_ == b.certificate_;
    return X509_cmp(a.certificate_, b.certificate_) == 0;
}

X509CertificateWithKey::X509CertificateWithKey(X509* certificate, EVP_PKEY* privateKey) noexcept
    : X509Certificate(certificate), privateKey_(privateKey)
{
}

X509CertificateWithKey::~X509CertificateWithKey()
{
    EVP_PKEY_free(privateKey_);
}

X509CertificateWithKey::X509CertificateWithKey(const X509CertificateWithKey& other) noexcept
    : X509Certificate(other), privateKey_(other.privateKey_), keyStorageFlags_(other.keyStorageFlags_)
{
    if (privateKey_ != nullptr)
        EVP_PKEY_up_ref(privateKey_);
}

X509CertificateWithKey& X509CertificateWithKey::operator=(const X509CertificateWithKey& other) noexcept
{
    if (this != &other) {
        X509Certificate::operator=(other);
        if (other.privateKey_ != nullptr)
            EVP_PKEY_up_ref(other.privateKey_);
        EVP_PKEY_free(privateKey_);
        privateKey_ = other.privateKey_;
        keyStorageFlags_ = other.keyStorageFlags_;
    }
    return *this;
}

std::shared_ptr<X509CertificateWithKey> X509CertificateWithKey::Load(std::span<const std::byte> data,
                                                                     const std::optional<std::string>& password,
                                                                     std::int32_t keyStorageFlags)
{
    auto loaded = LoadAny(data, password);
    auto certificate = std::make_shared<X509CertificateWithKey>(loaded.first.release(), loaded.second.release());
    certificate->keyStorageFlags_ = keyStorageFlags;
    return certificate;
}

std::shared_ptr<X509CertificateWithKey> X509CertificateWithKey::LoadFromFile(const std::string& fileName,
                                                                             const std::optional<std::string>& password,
                                                                             std::int32_t keyStorageFlags)
{
    return Load(ReadCertificateFile(fileName), password, keyStorageFlags);
}

} // namespace Veyra::Common
