// SPDX-License-Identifier: GPL-3.0-or-later
// The saved-account store on a real temporary folder: folder naming, ids.json and deletion.
#include "plugins/game-account/AccountStore.h"

#include "common/base/system/File.h"

#include "GrowthCheck.h"
#include "NestingCases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Veyra::Zentrix::Plugins::GameAccount;
namespace fs = std::filesystem;

namespace {

class AccountStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("ga-store-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

void Touch(const fs::path& path, const std::string& text = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

TEST_F(AccountStoreTest, AccountsGetTheirOwnFolderInsideTheStore)
{
    PlatformAccount row(ThirdpartyPlatform::Discord);
    row.FullName = "../Disc:ord";
    const AccountStore store(root_.string(), row);
    EXPECT_EQ(store.PlatformLoginCache(), (root_ / "LoginData" / "Discord").string());

    std::string first;
    ASSERT_TRUE(store.ReserveFolder("id1", "../alice", first));
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(store.PlatformLoginCache()));
    ASSERT_TRUE(store.Record("id1", "../alice"));

    // The same name for another id is refused; the same id may save again under its name.
    std::string other;
    const auto refused = store.ReserveFolder("id2", "alice", other);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.Error.find("alice"), std::string::npos);
    EXPECT_TRUE(store.ReserveFolder("id1", "alice", other));
    for (const char* bad : {".", "..", "", "ids.json"}) {
        EXPECT_FALSE(store.ReserveFolder("id3", bad, other)) << bad;
    }

    ASSERT_TRUE(store.ReserveFolder("id2", "bob", other));
    ASSERT_TRUE(store.Record("id2", "bob"));
    // A new name for a saved id repoints its entry.
    ASSERT_TRUE(store.Record("id1", "alice2"));
    EXPECT_EQ(store.ReadIds(), (OrderedTextMap{{"id1", "alice2"}, {"id2", "bob"}}));
    const auto bytes = Veyra::Common::ReadRegularFile(store.IdsJsonPath());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.Value(), R"({"id1":"alice2","id2":"bob"})");
}

TEST_F(AccountStoreTest, RemovingDeletesOnlyThatAccountsFolder)
{
    PlatformAccount row(ThirdpartyPlatform::Rockstar);
    const AccountStore store(root_.string(), row);
    std::string alice;
    std::string bob;
    ASSERT_TRUE(store.ReserveFolder("a", "alice", alice));
    ASSERT_TRUE(store.Record("a", "alice"));
    ASSERT_TRUE(store.ReserveFolder("b", "bob", bob));
    ASSERT_TRUE(store.Record("b", "bob"));
    Touch(fs::path(alice) / "sub" / "f");
    Touch(fs::path(bob) / "g");
    const auto outside = root_ / "outside";
    Touch(outside / "keep");
    fs::create_directory_symlink(outside, fs::path(alice) / "link");

    ASSERT_TRUE(store.Remove("a"));
    EXPECT_FALSE(fs::exists(alice));
    EXPECT_TRUE(fs::exists(fs::path(bob) / "g"));
    EXPECT_TRUE(fs::exists(outside / "keep"));
    EXPECT_EQ(store.ReadIds(), (OrderedTextMap{{"b", "bob"}}));
    EXPECT_FALSE(store.Remove("a"));
}

TEST_F(AccountStoreTest, UnreadableIdsFileIsReportedAndKept)
{
    PlatformAccount row(ThirdpartyPlatform::GOG);
    const AccountStore store(root_.string(), row);
    fs::create_directories(store.PlatformLoginCache());
    for (const char* text : {"[1]", "{\"a\": 1}", "{"}) {
        Touch(store.IdsJsonPath(), text);
        EXPECT_THROW(store.ReadIds(), std::runtime_error) << text;
        std::string folder;
        EXPECT_THROW((void)store.Record("x", "y"), std::runtime_error);
        const auto bytes = Veyra::Common::ReadRegularFile(store.IdsJsonPath());
        EXPECT_EQ(bytes.Value(), text);
    }
}

TEST_F(AccountStoreTest, NestingIsReadToItsLimitAndRefusedPastIt)
{
    // What is read within the limit is then refused as not text.
    const std::string path = (root_ / "ids.json").string();
    for (const auto& c : LumoraTest::NestingCases) {
        Touch(path, "{\"a\":\"x\",\"b\":" + LumoraTest::NestedLists(c.levels) + "}");
        const std::string expected = c.read ? "holds a value that is not text" : "is not a JSON object";
        try {
            ReadTextMap(path);
            ADD_FAILURE() << c.levels << " levels were read as text";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << c.levels << ": " << e.what();
        }
    }
}

TEST_F(AccountStoreTest, ManyAccountsReadInStep)
{
    const std::string path = (root_ / "ids.json").string();
    EXPECT_GROWS_IN_STEP(
        "members of ids.json", 2'000,
        [&](std::size_t units) {
            std::string text = "{";
            for (std::size_t i = 0; i < units; ++i)
                text += (i ? ",\"" : "\"") + std::to_string(i) + "\":\"account\"";
            return text + "}";
        },
        [&](const std::string& text) {
            // Written once per size (the best of three reads the same file).
            const auto bytes = Veyra::Common::ReadRegularFile(path);
            if (!bytes || bytes.Value() != text)
                Touch(path, text);
            ReadTextMap(path);
        });
}
