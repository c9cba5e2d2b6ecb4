// SPDX-License-Identifier: GPL-3.0-or-later
// Credential sessions over a fake credential store: capture, check and apply a session, sign out,
// and put the earlier session back when a step fails.
#include "plugins/game-account/CredentialSession.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>

using namespace Veyra::Zentrix::Plugins::GameAccount;
namespace fs = std::filesystem;

namespace {

class FakeStore final : public ICredentialSessionBackend
{
public:
    std::map<std::string, CredentialSessionCredential> Entries;
    bool FailWrites = false;

    std::optional<CredentialSessionCredential> TryReadCredential(const std::string& target) override
    {
        for (const auto& [name, credential] : Entries) {
            if (TargetMatches(name, target)) {
                return credential;
            }
        }
        return std::nullopt;
    }
    void WriteCredential(const CredentialSessionCredential& credential) override
    {
        if (FailWrites) {
            throw std::runtime_error("the store refused the write");
        }
        Entries[credential.TargetName] = credential;
    }
    void DeleteCredential(const std::string& target) override
    {
        std::erase_if(Entries, [&](const auto& entry) { return TargetMatches(entry.first, target); });
    }
    // A stand-in for the user-bound protection: reversible, and not the plain text.
    std::string Protect(const std::string& plain) override
    {
        return "sealed:" + std::string(plain.rbegin(), plain.rend());
    }
    std::string Unprotect(const std::string& sealed) override
    {
        if (sealed.rfind("sealed:", 0) != 0) {
            throw std::runtime_error("not sealed for this user");
        }
        return std::string(sealed.rbegin(), sealed.rend() - 7);
    }
};

CredentialSessionCredential Credential(const std::string& blob)
{
    return {"LegacyGeneric:target=Launcher", "user", std::nullopt, std::nullopt, 2, blob};
}

std::map<std::string, std::string> Files(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = GameAccountTest::Read(entry.path());
    }
    return files;
}

} // namespace

TEST(CredentialSession, SessionsAreCapturedCheckedAppliedAndRolledBack)
{
    std::string pattern = (fs::temp_directory_path() / "ga-cred-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    CredentialSessionConfig config;
    config.SessionFolder = (root / "session").string();
    config.Target = "Launcher";
    FakeStore store;

    // Alice signed in: captured.
    GameAccountTest::Write(root / "session/auth.json", R"({"account_id":"alice"})");
    GameAccountTest::Write(root / "session/token", std::string("\0\x01\x02", 3));
    store.Entries["LegacyGeneric:target=Launcher"] = Credential("alice-secret");
    std::string error;
    ASSERT_TRUE(TrySaveSession(config, (root / "alice").string(), "alice", store, error)) << error;
    const auto aliceFiles = Files(root / "session");
    EXPECT_EQ(GameAccountTest::Read(root / "alice/session.dpapi").find("alice-secret"), std::string::npos);

    // Bob signed in: captured too.
    fs::remove_all(root / "session");
    GameAccountTest::Write(root / "session/auth.json", R"({"account_id":"bob"})");
    store.Entries["LegacyGeneric:target=Launcher"] = Credential("bob-secret");
    ASSERT_TRUE(TrySaveSession(config, (root / "bob").string(), "bob", store, error)) << error;

    // Switched to alice: her files and credential exactly.
    auto alice = TryLoadValidatedSnapshot(config, (root / "alice").string(), "alice", store, error);
    ASSERT_TRUE(alice) << error;
    ASSERT_TRUE(TryApplySession(config, &*alice, store, error)) << error;
    EXPECT_EQ(Files(root / "session"), aliceFiles);
    EXPECT_EQ(store.TryReadCredential("Launcher")->Blob, "alice-secret");
    WipeSnapshot(*alice);
    EXPECT_TRUE(alice->Credential.Blob.empty() && alice->AuthFiles.empty());

    // A snapshot of another account, or damaged, is refused.
    EXPECT_FALSE(TryLoadValidatedSnapshot(config, (root / "bob").string(), "alice", store, error));
    GameAccountTest::Write(root / "broken/session.dpapi", "sealed:}{");
    EXPECT_FALSE(TryLoadValidatedSnapshot(config, (root / "broken").string(), "x", store, error));
    GameAccountTest::Write(root / "foreign/session.dpapi", "plain text");
    EXPECT_FALSE(TryLoadValidatedSnapshot(config, (root / "foreign").string(), "x", store, error));

    // A credential write that fails puts alice's session back.
    auto bob = TryLoadValidatedSnapshot(config, (root / "bob").string(), "bob", store, error);
    ASSERT_TRUE(bob) << error;
    store.FailWrites = true;
    EXPECT_FALSE(TryApplySession(config, &*bob, store, error));
    EXPECT_EQ(error, "the store refused the write");
    EXPECT_EQ(Files(root / "session"), aliceFiles);
    EXPECT_EQ(store.TryReadCredential("Launcher")->Blob, "alice-secret");
    store.FailWrites = false;

    // Signing out empties the folder and removes the credential.
    ASSERT_TRUE(TryApplySession(config, nullptr, store, error)) << error;
    EXPECT_TRUE(fs::is_empty(root / "session"));
    EXPECT_FALSE(store.TryReadCredential("Launcher"));

    // Nothing to capture without a credential; a sub-folder in the session folder is refused.
    EXPECT_FALSE(TrySaveSession(config, (root / "carol").string(), "carol", store, error));
    store.Entries["Launcher"] = Credential("c");
    fs::create_directories(root / "session/nested");
    EXPECT_FALSE(TrySaveSession(config, (root / "carol").string(), "carol", store, error));
    fs::remove_all(root);
}

TEST(CredentialSession, NamesIdsAndTargetsAreChecked)
{
    for (const char* bad : {"", " ", ".", "..", "a/b", "a\\b", "name.", "name ", "a:b", "a*b", "a\x01"}) {
        EXPECT_FALSE(IsValidSessionFileName(bad)) << bad;
    }
    EXPECT_TRUE(IsValidSessionFileName("epic-new-launcher-session.dpapi"));
    EXPECT_FALSE(IsValidAccountId(""));
    EXPECT_FALSE(IsValidAccountId("a b"));
    EXPECT_FALSE(IsValidAccountId(std::string(129, 'a')));
    EXPECT_TRUE(IsValidAccountId("0123abcd"));
    EXPECT_TRUE(TargetMatches(" LegacyGeneric:target=Epic Games ", "epic games"));
    EXPECT_FALSE(TargetMatches("", ""));
    EXPECT_THROW(ParseSnapshot(R"({"Version":2})"), std::runtime_error);
    EXPECT_THROW(ParseSnapshot(R"({"AuthFiles":{"a":"!!"}})"), std::runtime_error);
}
