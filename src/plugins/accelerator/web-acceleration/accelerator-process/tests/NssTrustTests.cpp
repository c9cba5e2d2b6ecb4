// SPDX-License-Identifier: GPL-3.0-or-later
// Trust in real NSS databases made by certutil in a temporary home: Chromium's and two Firefox
// profiles', one of them holding a certificate of its own. Adding and removing our root leaves
// each database listing what it listed before.
#include "plugins/accelerator/web-acceleration/accelerator-process/AcceleratorService.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/NssTrust.h"

#include "TestResolver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;

// certutil's exit code and output, -1 when it could not be started.
std::pair<int, std::string> Certutil(std::vector<std::string> arguments)
{
    const NssToolRun run = RunCertutil(std::move(arguments));
    return {run.Started ? run.ExitCode : -1, run.Output};
}

class NssTrustTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Certutil({"-H"}).first < 0) {
            GTEST_SKIP() << "certutil (libnss3-tools) is not installed";
        }
        char pattern[] = "/tmp/lumora-nss-XXXXXX";
        home_ = mkdtemp(pattern);
        // Chromium's, two Firefox profiles, and the Snap and Flatpak packages' own.
        for (const char* folder :
             {"/.pki/nssdb", "/.mozilla/firefox/a1.default", "/.mozilla/firefox/b2.work",
              "/snap/firefox/common/.mozilla/firefox/c3.snap", "/.var/app/org.chromium.Chromium/.pki/nssdb",
              "/.var/app/org.mozilla.firefox/.mozilla/firefox/d4.flat"}) {
            const std::string path = home_ + folder;
            std::filesystem::create_directories(path);
            ASSERT_EQ(Certutil({"-N", "-d", "sql:" + path, "--empty-password"}).first, 0);
            databases_.push_back(path);
        }
        std::filesystem::create_directories(home_ + "/.mozilla/firefox/no-database");
        // One database already trusts another authority of its own.
        const std::string other = home_ + "/other.pem";
        ASSERT_TRUE(std::filesystem::exists("/etc/ssl/certs/ca-certificates.crt"));
        ASSERT_EQ(Certutil({"-A", "-d", "sql:" + databases_[1], "-n", "Other Root", "-t", "C,,", "-i",
                            "/etc/ssl/certs/ca-certificates.crt"})
                      .first,
                  0);
    }
    void TearDown() override
    {
        if (!home_.empty()) {
            std::filesystem::remove_all(home_);
        }
    }

    std::string Listing(const std::string& database) { return Certutil({"-L", "-d", "sql:" + database}).second; }

    std::string home_;
    std::vector<std::string> databases_;
};

TEST_F(NssTrustTest, TheRootIsTrustedInEveryDatabaseAndRemovalRestoresEachOne)
{
    std::sort(databases_.begin(), databases_.end());
    EXPECT_EQ(FindNssDatabases(home_), databases_);
    std::vector<std::string> before;
    for (const std::string& database : databases_) {
        before.push_back(Listing(database));
    }

    AcceleratorTest::NoResolver resolver;
    AcceleratorServiceOptions options;
    options.DataDir = home_ + "/data";
    options.Resolver = &resolver;
    options.NssHome = home_;
    AcceleratorService service(options);
    std::string error;
    EXPECT_FALSE(service.TrustRootCertificate(error)); // no root yet
    AcceleratorStartSettings settings;
    settings.ProxyMode = StartProxyMode::System;
    AcceleratorProject project;
    project.MatchDomainNames = "example.test";
    settings.ProxyDomains.push_back(project);
    ASSERT_EQ(service.StartProxy(settings).Code, ProxyStartCode::Ok);
    // Twice: trusting again replaces our entry instead of adding a second one.
    ASSERT_TRUE(service.TrustRootCertificate(error)) << error;
    ASSERT_TRUE(service.TrustRootCertificate(error)) << error;
    for (const std::string& database : databases_) {
        EXPECT_TRUE(HasNssTrust(database)) << database;
        const std::string listing = Listing(database);
        const std::size_t line = listing.find(NssNickname);
        ASSERT_NE(line, std::string::npos) << listing;
        EXPECT_NE(listing.find("C,,", line), std::string::npos) << listing;
        EXPECT_EQ(listing.find(NssNickname, line + 1), std::string::npos) << listing;
    }

    // The next run knows the root is trusted before it starts anything: nobody is asked again.
    {
        AcceleratorService nextRun(options);
        EXPECT_TRUE(nextRun.RootCertificateTrusted());
        // Asked again once its trust went from one browser's database, or the root changed.
        ASSERT_EQ(Certutil({"-M", "-d", "sql:" + databases_[2], "-n", NssNickname, "-t", ",,"}).first, 0);
        EXPECT_FALSE(nextRun.RootCertificateTrusted());
        ASSERT_EQ(Certutil({"-D", "-d", "sql:" + databases_[2], "-n", NssNickname}).first, 0);
        EXPECT_FALSE(nextRun.RootCertificateTrusted());
        ASSERT_TRUE(nextRun.StartProxy(settings).Code == ProxyStartCode::Ok);
        ASSERT_TRUE(nextRun.TrustRootCertificate(error)) << error;
        EXPECT_TRUE(nextRun.RootCertificateTrusted());
        project.MatchDomainNames = "other.test"; // not covered: the root is made anew
        settings.ProxyDomains = {project};
        ASSERT_TRUE(nextRun.StartProxy(settings).Code == ProxyStartCode::Ok);
        EXPECT_FALSE(nextRun.RootCertificateTrusted());
        ASSERT_TRUE(nextRun.TrustRootCertificate(error)) << error;
        EXPECT_TRUE(nextRun.RootCertificateTrusted());
    }

    ASSERT_TRUE(service.DeleteRootCertificate(error)) << error;
    for (std::size_t i = 0; i < databases_.size(); ++i) {
        EXPECT_FALSE(HasNssTrust(databases_[i]));
        EXPECT_EQ(Listing(databases_[i]), before[i]) << databases_[i];
    }
}

} // namespace
