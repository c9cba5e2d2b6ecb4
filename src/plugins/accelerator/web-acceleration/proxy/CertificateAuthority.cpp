// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/CertificateAuthority.h"

#include "common/base/system/File.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::Zentrix::Accelerator {

void X509Deleter::operator()(X509* certificate) const
{
    X509_free(certificate);
}
void EvpPkeyDeleter::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

EvpPkeyPtr MakeP256Key()
{
    return EvpPkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
}

bool SetRandomSerial(X509* certificate)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return false;
    }
    bytes[0] &= 0x7f; // positive
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!number) {
        return false;
    }
    const bool ok = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    return ok;
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension) {
        return false;
    }
    const bool ok = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

// A common name holds at most 64 characters; a longer host name is named by the leaf's
// subject alternative name alone (which is all that clients check).
bool SetName(X509* certificate, const std::string& commonName, bool issuerToo)
{
    X509_NAME* name = X509_get_subject_name(certificate);
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Lumora"), -1, -1,
                                   0) != 1 ||
        (commonName.size() <= ub_common_name &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) != 1)) {
        return false;
    }
    return !issuerToo || X509_set_issuer_name(certificate, name) == 1;
}

std::string ToPem(X509* certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string ToPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_secmem())); // cleared when freed: it holds the private key
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The DNS names a root's name constraints permit; empty when it has none (such a root is never
// ours and is replaced).
std::vector<std::string> PermittedNames(X509* root)
{
    std::vector<std::string> names;
    auto* constraints = static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(root, NID_name_constraints, nullptr, nullptr));
    if (!constraints) {
        return names;
    }
    for (int i = 0; i < sk_GENERAL_SUBTREE_num(constraints->permittedSubtrees); ++i) {
        const GENERAL_SUBTREE* subtree = sk_GENERAL_SUBTREE_value(constraints->permittedSubtrees, i);
        if (subtree->base->type == GEN_DNS) {
            const ASN1_IA5STRING* text = subtree->base->d.dNSName;
            names.emplace_back(reinterpret_cast<const char*>(text->data), static_cast<std::size_t>(text->length));
        }
    }
    NAME_CONSTRAINTS_free(constraints);
    std::sort(names.begin(), names.end());
    return names;
}

// Whether a root's name constraints exclude every IPv4 and every IPv6 address (a root without
// that could vouch for any site reached by its address, and is replaced).
bool ExcludesAllAddresses(X509* root)
{
    auto* constraints = static_cast<NAME_CONSTRAINTS*>(X509_get_ext_d2i(root, NID_name_constraints, nullptr, nullptr));
    if (!constraints) {
        return false;
    }
    bool v4 = false;
    bool v6 = false;
    for (int i = 0; i < sk_GENERAL_SUBTREE_num(constraints->excludedSubtrees); ++i) {
        const GENERAL_SUBTREE* subtree = sk_GENERAL_SUBTREE_value(constraints->excludedSubtrees, i);
        if (subtree->base->type != GEN_IPADD) {
            continue;
        }
        // Address and mask: all zero bytes is the whole range.
        const ASN1_OCTET_STRING* range = subtree->base->d.iPAddress;
        const bool whole =
            std::all_of(range->data, range->data + range->length, [](unsigned char b) { return b == 0; });
        v4 = v4 || (whole && range->length == 8);
        v6 = v6 || (whole && range->length == 32);
    }
    NAME_CONSTRAINTS_free(constraints);
    return v4 && v6;
}

// Whether `host` is a permitted name or lies below one: the name and each of its parents are
// looked up, so the cost is the host's labels, not the list's length.
bool NamePermitted(const std::unordered_set<std::string_view>& permitted, std::string_view host)
{
    while (!host.empty()) {
        if (permitted.contains(host)) {
            return true;
        }
        const std::size_t dot = host.find('.');
        if (dot == std::string_view::npos) {
            return false;
        }
        host.remove_prefix(dot + 1);
    }
    return false;
}

std::unordered_set<std::string_view> SetOf(const std::vector<std::string>& names)
{
    return std::unordered_set<std::string_view>(names.begin(), names.end());
}

// What a permitted name takes in the root: a context-tagged IA5String in a SEQUENCE.
std::size_t ConstraintBytes(std::string_view domain)
{
    return domain.size() + (domain.size() < 128 ? 4 : 8);
}

std::size_t ConstraintBytes(const std::vector<std::string>& domains)
{
    std::size_t total = 0;
    for (const std::string& domain : domains) {
        total += ConstraintBytes(domain);
    }
    return total;
}

GENERAL_SUBTREE* Subtree(int type, const unsigned char* data, int length)
{
    ASN1_STRING* value = type == GEN_DNS ? ASN1_IA5STRING_new() : ASN1_OCTET_STRING_new();
    GENERAL_NAME* name = GENERAL_NAME_new();
    GENERAL_SUBTREE* subtree = GENERAL_SUBTREE_new();
    if (!value || !name || !subtree || ASN1_STRING_set(value, data, length) != 1) {
        ASN1_STRING_free(value);
        GENERAL_NAME_free(name);
        GENERAL_SUBTREE_free(subtree);
        return nullptr;
    }
    GENERAL_NAME_set0_value(name, type, value);
    GENERAL_NAME_free(subtree->base);
    subtree->base = name;
    return subtree;
}

// The critical name constraints of a root: `domains` permitted, and, as a permitted DNS subtree
// says nothing of addresses, every IPv4 and IPv6 range excluded. Built directly, as a list of
// tens of thousands of names must not go through the text form.
bool AddNameConstraints(X509* root, const std::vector<std::string>& domains)
{
    NAME_CONSTRAINTS* constraints = NAME_CONSTRAINTS_new();
    if (!constraints) {
        return false;
    }
    constraints->permittedSubtrees = sk_GENERAL_SUBTREE_new_reserve(nullptr, static_cast<int>(domains.size()));
    constraints->excludedSubtrees = sk_GENERAL_SUBTREE_new_null();
    bool ok = constraints->permittedSubtrees && constraints->excludedSubtrees;
    for (std::size_t i = 0; ok && i < domains.size(); ++i) {
        GENERAL_SUBTREE* subtree = Subtree(GEN_DNS, reinterpret_cast<const unsigned char*>(domains[i].data()),
                                           static_cast<int>(domains[i].size()));
        ok = subtree && sk_GENERAL_SUBTREE_push(constraints->permittedSubtrees, subtree) > 0;
        if (!ok) {
            GENERAL_SUBTREE_free(subtree);
        }
    }
    static constexpr unsigned char everyAddress[32] = {};
    for (const int length : {8, 32}) {
        GENERAL_SUBTREE* subtree = ok ? Subtree(GEN_IPADD, everyAddress, length) : nullptr;
        ok = subtree && sk_GENERAL_SUBTREE_push(constraints->excludedSubtrees, subtree) > 0;
        if (!ok) {
            GENERAL_SUBTREE_free(subtree);
        }
    }
    ok = ok && X509_add1_ext_i2d(root, NID_name_constraints, constraints, 1, X509V3_ADD_DEFAULT) == 1;
    NAME_CONSTRAINTS_free(constraints);
    return ok;
}

bool IsConstraintName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
}

} // namespace

std::size_t CertificateAuthority::PermittedAtOnce(const std::vector<std::string>& domains)
{
    if (domains.size() <= MaxPermittedDomains && ConstraintBytes(domains) <= MaxConstraintBytes) {
        return domains.size();
    }
    std::vector<std::size_t> lengths;
    lengths.reserve(domains.size());
    for (const std::string& domain : domains) {
        lengths.push_back(ConstraintBytes(domain));
    }
    std::sort(lengths.begin(), lengths.end());
    std::size_t count = 0;
    std::size_t total = 0;
    while (count < lengths.size() && count < MaxPermittedDomains && total + lengths[count] <= MaxConstraintBytes) {
        total += lengths[count++];
    }
    return count;
}

std::unique_ptr<CertificateAuthority> CertificateAuthority::LoadOrCreate(const std::string& folder,
                                                                         const std::vector<std::string>& domains,
                                                                         std::string& error)
{
    std::unique_ptr<CertificateAuthority> authority(new CertificateAuthority());
    authority->folder_ = folder;
    authority->leafKey_ = MakeP256Key();
    if (!authority->leafKey_) {
        error = "Cannot create the server certificate key";
        return nullptr;
    }
    for (const std::string& domain : domains) {
        if (!IsConstraintName(domain)) {
            error = "Cannot issue certificates for '" + domain + "': not a domain name";
            return nullptr;
        }
    }
    if (domains.size() > MaxPermittedDomains || ConstraintBytes(domains) > MaxConstraintBytes) {
        error = "The " + std::to_string(domains.size()) +
                " sites to route are more than one root certificate may permit (at most " +
                std::to_string(MaxPermittedDomains) + " names and " + std::to_string(MaxConstraintBytes >> 20) +
                " MiB of them, which browsers accept): switch some projects off";
        return nullptr;
    }
    const std::string certificatePath = authority->CertificatePath();
    const std::string keyPath = folder + '/' + KeyFileName;

    Veyra::Common::RegularFileOptions options;
    options.NoFollow = true;
    options.MaxSize = MaxRootFileBytes;
    auto certificateFile = Veyra::Common::ReadRegularFile(certificatePath, options);
    auto keyFile = Veyra::Common::OpenRegularFileForReading(keyPath, options);
    if (certificateFile.Ok() && keyFile.Ok()) {
        struct stat status {
        };
        if (fstat(keyFile.Value().Get(), &status) != 0 || (status.st_mode & 077) != 0 || status.st_uid != geteuid()) {
            error = "The root certificate key '" + keyPath + "' is readable by others or not owned by this user";
            return nullptr;
        }
        auto keyText = Veyra::Common::ReadAll(keyFile.Value().Get(), options.MaxSize, keyPath);
        if (!keyText.Ok()) {
            error = keyText.Error().Message;
            return nullptr;
        }
        BioPtr certificateBio(
            BIO_new_mem_buf(certificateFile.Value().data(), static_cast<int>(certificateFile.Value().size())));
        BioPtr keyBio(BIO_new_mem_buf(keyText.Value().data(), static_cast<int>(keyText.Value().size())));
        X509Ptr root(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
        EvpPkeyPtr rootKey(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
        OPENSSL_cleanse(keyText.Value().data(), keyText.Value().size());
        if (!root || !rootKey || X509_check_private_key(root.get(), rootKey.get()) != 1) {
            error = "The root certificate in '" + folder + "' is damaged";
            return nullptr;
        }
        std::vector<std::string> permitted = PermittedNames(root.get());
        const std::unordered_set<std::string_view> lookup = SetOf(permitted);
        const bool covers = !permitted.empty() && std::all_of(domains.begin(), domains.end(),
                                                              [&](const auto& d) { return NamePermitted(lookup, d); });
        if (covers && ExcludesAllAddresses(root.get()) && X509_cmp_current_time(X509_get0_notAfter(root.get())) > 0) {
            authority->root_ = std::move(root);
            authority->rootKey_ = std::move(rootKey);
            authority->permitted_ = std::move(permitted);
            authority->permittedSet_ = SetOf(authority->permitted_);
            return authority;
        }
    } else if ((!certificateFile.Ok() && certificateFile.Errno() != ENOENT) ||
               (!keyFile.Ok() && keyFile.Errno() != ENOENT)) {
        error = !certificateFile.Ok() ? certificateFile.Error().Message : keyFile.Error().Message;
        return nullptr;
    }

    if (domains.empty()) {
        error = "A root certificate needs at least one domain to permit";
        return nullptr;
    }
    // A new root.
    EvpPkeyPtr rootKey = MakeP256Key();
    X509Ptr root(X509_new());
    if (!rootKey || !root || X509_set_version(root.get(), X509_VERSION_3) != 1 || !SetRandomSerial(root.get()) ||
        !X509_gmtime_adj(X509_getm_notBefore(root.get()), -24 * 3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(root.get()), RootValidityDays * 24L * 3600) ||
        X509_set_pubkey(root.get(), rootKey.get()) != 1 || !SetName(root.get(), "Lumora Accelerator Root", true) ||
        !AddExtension(root.get(), root.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !AddExtension(root.get(), root.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !AddExtension(root.get(), root.get(), NID_subject_key_identifier, "hash") ||
        !AddNameConstraints(root.get(), domains) || X509_sign(root.get(), rootKey.get(), EVP_sha256()) == 0) {
        error = "Cannot create the root certificate";
        return nullptr;
    }
    std::error_code created;
    if (!std::filesystem::is_directory(folder, created)) {
        std::filesystem::create_directories(folder, created);
        if (created || chmod(folder.c_str(), 0700) != 0) {
            error = "Cannot create '" + folder + "': " + (created ? created.message() : std::strerror(errno));
            return nullptr;
        }
    }
    Veyra::Common::AtomicReplaceOptions keyOptions;
    keyOptions.Mode = 0600;
    Veyra::Common::AtomicReplaceOptions certificateOptions;
    certificateOptions.Mode = 0644;
    std::string keyPem = ToPem(rootKey.get());
    auto wroteKey = Veyra::Common::ReplaceFileAtomically(keyPath, keyPem, keyOptions);
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
    if (!wroteKey.Ok()) {
        error = wroteKey.Error().Message;
        return nullptr;
    }
    auto wroteCertificate =
        Veyra::Common::ReplaceFileAtomically(certificatePath, ToPem(root.get()), certificateOptions);
    if (!wroteCertificate.Ok()) {
        error = wroteCertificate.Error().Message;
        return nullptr;
    }
    authority->root_ = std::move(root);
    authority->rootKey_ = std::move(rootKey);
    authority->permitted_ = domains;
    std::sort(authority->permitted_.begin(), authority->permitted_.end());
    authority->permittedSet_ = SetOf(authority->permitted_);
    authority->created_ = true;
    return authority;
}

bool CertificateAuthority::Permits(std::string_view host) const
{
    return NamePermitted(permittedSet_, host);
}

std::optional<IssuedCertificate> CertificateAuthority::IssueFor(const std::string& host)
{
    if (!Permits(host) || !IsConstraintName(host)) {
        return std::nullopt;
    }
    const auto held = [this](X509* certificate) {
        X509_up_ref(certificate);
        return IssuedCertificate{certificate, leafKey_.get(), std::shared_ptr<X509>(certificate, X509_free)};
    };
    const std::lock_guard lock(leavesMutex_);
    if (const auto found = leaves_.find(host); found != leaves_.end()) {
        return held(found->second.get());
    }
    if (leaves_.size() >= MaxCachedLeaves) {
        leaves_.clear();
    }
    X509Ptr leaf(X509_new());
    if (!leaf || X509_set_version(leaf.get(), X509_VERSION_3) != 1 || !SetRandomSerial(leaf.get()) ||
        !X509_gmtime_adj(X509_getm_notBefore(leaf.get()), -24 * 3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(leaf.get()), 397L * 24 * 3600) ||
        X509_set_pubkey(leaf.get(), leafKey_.get()) != 1 || !SetName(leaf.get(), host, false) ||
        X509_set_issuer_name(leaf.get(), X509_get_subject_name(root_.get())) != 1 ||
        !AddExtension(leaf.get(), root_.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !AddExtension(leaf.get(), root_.get(), NID_key_usage, "critical,digitalSignature") ||
        !AddExtension(leaf.get(), root_.get(), NID_ext_key_usage, "serverAuth") ||
        !AddExtension(leaf.get(), root_.get(), NID_subject_alt_name, "DNS:" + host) ||
        !AddExtension(leaf.get(), root_.get(), NID_authority_key_identifier, "keyid") ||
        X509_sign(leaf.get(), rootKey_.get(), EVP_sha256()) == 0) {
        return std::nullopt;
    }
    X509* issued = leaf.get();
    leaves_.emplace(host, std::move(leaf));
    return held(issued);
}

} // namespace Veyra::Zentrix::Accelerator
