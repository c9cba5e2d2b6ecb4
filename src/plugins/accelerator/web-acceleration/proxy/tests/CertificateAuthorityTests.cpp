// SPDX-License-Identifier: GPL-3.0-or-later
// The root authority in a temporary folder: created once with private key permissions, loaded
// again, renewed when it does not cover the names, refused when its key is exposed, and its
// server certificates verify under its name constraints.
#include "plugins/accelerator/web-acceleration/proxy/CertificateAuthority.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;

class CertificateAuthorityTest : public ::testing::Test
{
protected:
    CertificateAuthorityTest()
    {
        char pattern[] = "/tmp/lumora-ca-XXXXXX";
        base_ = mkdtemp(pattern);
        folder_ = base_ + "/data/ca";
    }
    ~CertificateAuthorityTest() override { std::filesystem::remove_all(base_); }

    std::unique_ptr<CertificateAuthority> Load(const std::vector<std::string>& domains)
    {
        error_.clear();
        return CertificateAuthority::LoadOrCreate(folder_, domains, error_);
    }

    static mode_t Mode(const std::string& path)
    {
        struct stat status {
        };
        stat(path.c_str(), &status);
        return status.st_mode & 0777;
    }

    // Verifies `leaf` for `host` against `root` alone.
    static int Verify(X509* root, X509* leaf, const std::string& host)
    {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_add_cert(store, root);
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        X509_STORE_CTX_init(context, store, leaf, nullptr);
        X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(context), host.c_str(), 0);
        const int result = X509_verify_cert(context) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(context);
        X509_STORE_CTX_free(context);
        X509_STORE_free(store);
        return result;
    }

    std::string base_;
    std::string folder_;
    std::string error_;
};

TEST_F(CertificateAuthorityTest, IsCreatedOnceWithAPrivateKeyAndLoadedAgain)
{
    auto first = Load({"example.test", "steam.test"});
    ASSERT_TRUE(first) << error_;
    EXPECT_TRUE(first->IsNew());
    EXPECT_EQ(Mode(folder_), 0700u);
    EXPECT_EQ(Mode(folder_ + "/" + CertificateAuthority::KeyFileName), 0600u);
    EXPECT_EQ(Mode(first->CertificatePath()), 0644u);

    auto again = Load({"store.steam.test"}); // covered by steam.test
    ASSERT_TRUE(again) << error_;
    EXPECT_FALSE(again->IsNew());
    EXPECT_EQ(X509_cmp(first->Root(), again->Root()), 0);
    EXPECT_EQ(again->PermittedDomains(), (std::vector<std::string>{"example.test", "steam.test"}));

    auto renewed = Load({"example.test", "other.test"});
    ASSERT_TRUE(renewed) << error_;
    EXPECT_TRUE(renewed->IsNew());
    EXPECT_NE(X509_cmp(first->Root(), renewed->Root()), 0);
}

TEST_F(CertificateAuthorityTest, AKeyOthersCanReadOrADamagedFileIsRefused)
{
    ASSERT_TRUE(Load({"example.test"}));
    const std::string key = folder_ + "/" + CertificateAuthority::KeyFileName;
    chmod(key.c_str(), 0644);
    EXPECT_FALSE(Load({"example.test"}));
    EXPECT_NE(error_.find("readable by others"), std::string::npos) << error_;
    chmod(key.c_str(), 0600);
    std::filesystem::resize_file(key, 20);
    EXPECT_FALSE(Load({"example.test"}));
    EXPECT_NE(error_.find("damaged"), std::string::npos) << error_;
}

TEST_F(CertificateAuthorityTest, ServerCertificatesVerifyOnlyInsideThePermittedNames)
{
    auto authority = Load({"example.test"});
    ASSERT_TRUE(authority) << error_;
    const auto leaf = authority->IssueFor("www.example.test");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(Verify(authority->Root(), leaf->Certificate, "www.example.test"), X509_V_OK);
    EXPECT_EQ(Verify(authority->Root(), leaf->Certificate, "other.test"), X509_V_ERR_HOSTNAME_MISMATCH);
    // The same name again is the cached certificate.
    EXPECT_EQ(authority->IssueFor("www.example.test")->Certificate, leaf->Certificate);
    for (const char* outside : {"other.test", "badexample.test", "example.test.evil"}) {
        EXPECT_FALSE(authority->IssueFor(outside)) << outside;
    }
    // Even a certificate that the root's key signs for another name fails the constraints.
    FILE* keyFile = std::fopen((folder_ + "/" + CertificateAuthority::KeyFileName).c_str(), "r");
    ASSERT_NE(keyFile, nullptr);
    EVP_PKEY* rootKey = PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr);
    std::fclose(keyFile);
    ASSERT_NE(rootKey, nullptr);
    X509* forged = X509_dup(leaf->Certificate);
    X509_EXTENSION_free(X509_delete_ext(forged, X509_get_ext_by_NID(forged, NID_subject_alt_name, -1)));
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "DNS:other.test");
    X509_add_ext(forged, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(forged, rootKey, EVP_sha256());
    EXPECT_EQ(Verify(authority->Root(), forged, "other.test"), X509_V_ERR_PERMITTED_VIOLATION);
    X509_free(forged);
    EVP_PKEY_free(rootKey);
}

TEST_F(CertificateAuthorityTest, TheRootVouchesForNoAddressAndLastsTwoYears)
{
    auto authority = Load({"example.test"});
    ASSERT_TRUE(authority) << error_;
    FILE* keyFile = std::fopen((folder_ + "/" + CertificateAuthority::KeyFileName).c_str(), "r");
    ASSERT_NE(keyFile, nullptr);
    EVP_PKEY* rootKey = PEM_read_PrivateKey(keyFile, nullptr, nullptr, nullptr);
    std::fclose(keyFile);
    ASSERT_NE(rootKey, nullptr);
    const auto leaf = authority->IssueFor("www.example.test");
    ASSERT_TRUE(leaf);
    // A certificate that the root's own key signs for an address, of either family.
    for (const char* address : {"192.0.2.1", "127.0.0.1", "2001:db8::1", "::1"}) {
        X509* forged = X509_dup(leaf->Certificate);
        X509_EXTENSION_free(X509_delete_ext(forged, X509_get_ext_by_NID(forged, NID_subject_alt_name, -1)));
        X509_EXTENSION* san =
            X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, (std::string("IP:") + address).c_str());
        ASSERT_NE(san, nullptr) << address;
        X509_add_ext(forged, san, -1);
        X509_EXTENSION_free(san);
        X509_sign(forged, rootKey, EVP_sha256());
        X509_STORE* store = X509_STORE_new();
        X509_STORE_add_cert(store, authority->Root());
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        X509_STORE_CTX_init(context, store, forged, nullptr);
        X509_VERIFY_PARAM_set1_ip_asc(X509_STORE_CTX_get0_param(context), address);
        EXPECT_NE(X509_verify_cert(context), 1) << address;
        EXPECT_EQ(X509_STORE_CTX_get_error(context), X509_V_ERR_EXCLUDED_VIOLATION) << address;
        X509_STORE_CTX_free(context);
        X509_STORE_free(store);
        X509_free(forged);
    }
    EVP_PKEY_free(rootKey);
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(
        ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(authority->Root()), X509_get0_notAfter(authority->Root())),
        1);
    EXPECT_LE(days, 731);
    EXPECT_GE(days, 365);
}

TEST_F(CertificateAuthorityTest, ANewRootNeedsADomainToPermit)
{
    EXPECT_FALSE(Load({}));
    EXPECT_FALSE(std::filesystem::exists(folder_));
}

// 50,000 long names: one root permits each exactly (no parent of theirs), is read back from its
// file, and a leaf for any of them verifies, a host name past the 64 characters of a common
// name included; a list past what a root may hold is refused in words, before anything is made.
TEST_F(CertificateAuthorityTest, TensOfThousandsOfLongNamesArePermittedOneByOne)
{
    std::vector<std::string> domains;
    for (int i = 0; i < 50'000; ++i) {
        domains.push_back("cdn-" + std::to_string(i) + "-assets-and-downloads-of-a-long-game-service.example-" +
                          std::to_string(i % 1000) + ".test");
    }
    const std::string longest = std::string(63, 'a') + '.' + std::string(63, 'b') + ".example.test";
    domains.push_back(longest);
    {
        auto authority = Load(domains);
        ASSERT_TRUE(authority) << error_;
        EXPECT_EQ(authority->PermittedDomains().size(), domains.size());
    }
    auto authority = Load(domains);
    ASSERT_TRUE(authority) << error_;
    EXPECT_FALSE(authority->IsNew());
    for (const std::string& host : {domains.front(), domains[31'337], "www." + domains.back(), longest}) {
        const auto leaf = authority->IssueFor(host);
        ASSERT_TRUE(leaf) << host;
        EXPECT_EQ(Verify(authority->Root(), leaf->Certificate, host), X509_V_OK) << host;
    }
    // Only the names themselves: a sibling under the same parent is not permitted.
    EXPECT_FALSE(authority->Permits("other.example-7.test"));
    EXPECT_FALSE(authority->IssueFor("other.example-7.test"));

    std::vector<std::string> tooMany;
    for (std::size_t i = 0; i <= CertificateAuthority::MaxPermittedDomains; ++i) {
        tooMany.push_back("s" + std::to_string(i) + ".test");
    }
    std::filesystem::remove_all(folder_);
    EXPECT_FALSE(Load(tooMany));
    EXPECT_NE(error_.find("more than one root certificate may permit"), std::string::npos) << error_;
    EXPECT_FALSE(std::filesystem::exists(folder_));
}

// How many names of a list one root may permit at once: by count, by their bytes (a long name
// takes more), the shortest first.
TEST(CertificateAuthorityBound, PermittedAtOnceCountsTheShortestThatFit)
{
    const auto names = [](std::size_t count, std::size_t length, char fill) {
        std::vector<std::string> list;
        for (std::size_t i = 0; i < count; ++i) {
            std::string labels(length - std::to_string(i).size() - 6, fill);
            for (std::size_t dot = 60; dot + 1 < labels.size(); dot += 61) {
                labels[dot] = '.';
            }
            list.push_back(std::to_string(i) + '.' + labels + ".test");
        }
        return list;
    };
    const std::size_t max = CertificateAuthority::MaxPermittedDomains;
    const std::size_t bytes = CertificateAuthority::MaxConstraintBytes;
    std::vector<std::string> mixed = names(50'000, 200, 'l'); // 208 bytes each
    for (std::string& name : names(1'000, 20, 's')) { // 24 bytes each
        mixed.push_back(std::move(name));
    }
    struct Case {
        const char* Name;
        std::vector<std::string> Domains;
        std::size_t Expected;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"a list that fits", names(40'000, 200, 'a'), 40'000},
        {"one past the count", names(max + 1, 20, 'a'), max},
        {"past the bytes", names(45'000, 200, 'a'), bytes / 208},
        {"the short ones first", mixed, 1'000 + (bytes - 24'000) / 208},
        {"names of 127 characters take 4 bytes besides", names(70'000, 127, 'a'), bytes / 131},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CertificateAuthority::PermittedAtOnce(c.Domains), c.Expected) << c.Name;
    }
}

} // namespace
