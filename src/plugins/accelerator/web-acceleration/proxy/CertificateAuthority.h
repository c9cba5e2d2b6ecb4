// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator's own root certificate authority and the server certificates it issues for
// the names the proxy answers itself.
//
// The root is an EC P-256 key with a self-signed certificate whose name constraints permit only
// the intercepted domains and exclude every IP address, so that even a stolen key cannot vouch
// for any other site. Handshakes carry the leaf alone (a client that trusts the root has it in
// its store), so the root may list many thousands of sites; what it may hold is bounded by what
// browsers and TLS libraries take into their stores (MaxConstraintBytes, MaxPermittedDomains),
// and a list beyond that is refused in words, never narrowed. It is valid for two years and is
// created once into a folder of the accelerator's data: the certificate "Lumora.Accelerator.Root.pem"
// (0644, what trust stores import) and the key "Lumora.Accelerator.Root.key" (0600, never handed
// out), both written atomically. A root whose constraints do not cover the domains asked for is
// replaced by a new one (its trust must then be renewed). Leaf certificates share one key made
// at start and are kept in memory per name.
//
// Threads: IssueFor may be called from several threads (the proxy's loops); loading and
// creating is done before they run.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

struct X509Deleter {
    void operator()(X509* certificate) const;
};
struct EvpPkeyDeleter {
    void operator()(EVP_PKEY* key) const;
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;

struct IssuedCertificate {
    X509* Certificate = nullptr; // valid while Hold (or the authority) lives
    EVP_PKEY* Key = nullptr; // the authority's, valid while it lives
    std::shared_ptr<X509> Hold; // a reference of the caller's own: the cache may drop it
};

class CertificateAuthority
{
public:
    static constexpr const char* CertificateFileName = "Lumora.Accelerator.Root.pem";
    static constexpr const char* KeyFileName = "Lumora.Accelerator.Root.key";
    static constexpr std::size_t MaxCachedLeaves = 1024;
    // How long a new root is valid; an expired one is replaced (and trusted anew).
    static constexpr long RootValidityDays = 730;
    // The most a root's permitted names may take (DER, about each name's length and 6 bytes): a
    // root of some MiB is taken by NSS, Chromium and OpenSSL alike.
    static constexpr std::size_t MaxConstraintBytes = 8 * 1024 * 1024;
    // The most permitted names: OpenSSL gives up past 2^20 name-by-constraint comparisons for one
    // certificate, and a leaf holds three names.
    static constexpr std::size_t MaxPermittedDomains = 200'000;
    // The most a root's PEM file may hold when it is read back.
    static constexpr std::size_t MaxRootFileBytes = 16 * 1024 * 1024;

    // Loads the root from `folder`, or creates it there (creating the folder 0700, and its
    // parents) when it is missing or does not permit every domain of `domains`. The error text
    // when neither works: unreadable or malformed files, a key file that others can read, a
    // failed write, or more domains than a root may permit (the text says how many fit).
    static std::unique_ptr<CertificateAuthority>
    LoadOrCreate(const std::string& folder, const std::vector<std::string>& domains, std::string& error);

    // How many of `domains` (distinct names) one root may permit at once: all of them when they
    // fit, else as many of the shortest as fit.
    static std::size_t PermittedAtOnce(const std::vector<std::string>& domains);

    // A server certificate for `host` signed by the root, or none when the root's constraints
    // do not permit the name (a client would refuse it anyway).
    std::optional<IssuedCertificate> IssueFor(const std::string& host);

    // True when `host` lies inside the permitted domains.
    bool Permits(std::string_view host) const;

    X509* Root() const { return root_.get(); }
    const std::vector<std::string>& PermittedDomains() const { return permitted_; }
    std::string CertificatePath() const { return folder_ + '/' + CertificateFileName; }
    // True when LoadOrCreate made a new root (trust stores must learn it).
    bool IsNew() const { return created_; }

private:
    CertificateAuthority() = default;

    std::string folder_;
    X509Ptr root_;
    EvpPkeyPtr rootKey_;
    EvpPkeyPtr leafKey_;
    std::vector<std::string> permitted_; // sorted
    std::unordered_set<std::string_view> permittedSet_; // views into permitted_
    std::mutex leavesMutex_;
    std::map<std::string, X509Ptr, std::less<>> leaves_;
    bool created_ = false;
};

} // namespace Veyra::Zentrix::Accelerator
