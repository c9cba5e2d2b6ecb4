// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Storage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sqlite3.h>

namespace {

using namespace Veyra::Telemetry;
namespace fs = std::filesystem;

template <class T>
T Get(QFuture<T> future)
{
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

class TelemetryStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogSerializer::AddLogType<EventLog>();
        std::string pattern = (fs::temp_directory_path() / "lumora-telemetry-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        path_ = (root_ / "Microsoft" / "AppCenter" / "id" / "Veyra_Logs.db").string();
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    static std::shared_ptr<EventLog> Event(const std::string& name, std::size_t padding = 0)
    {
        auto event = std::make_shared<EventLog>();
        event->Name = name;
        event->Id = Veyra::Common::Guid::NewGuid();
        if (padding)
            event->Properties = std::map<std::string, std::string>{{"pad", std::string(padding, 'x')}};
        return event;
    }
    static std::set<std::string> Names(const Storage::Batch& batch)
    {
        std::set<std::string> names;
        for (const auto& log : batch.Logs)
            names.insert(static_cast<const EventLog&>(*log).Name);
        return names;
    }
    // Runs one statement on the file from outside the store.
    void Sql(const std::string& statement)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    fs::path root_;
    std::string path_;
};

TEST_F(TelemetryStorageTest, FirstPutCreatesTheFileAndBatchesNeverOverlap)
{
    Storage storage(path_);
    for (int i = 0; i < 5; ++i)
        Get(storage.PutLog("analytics", Event("e" + std::to_string(i))));
    Get(storage.PutLog("core", Event("c")));
    EXPECT_TRUE(fs::is_regular_file(path_));
    EXPECT_EQ(Get(storage.CountLogsAsync("analytics")), 5);

    auto first = Get(storage.GetLogsAsync("analytics", 3));
    auto second = Get(storage.GetLogsAsync("analytics", 3));
    ASSERT_TRUE(first.Id && second.Id);
    EXPECT_EQ(first.Logs.size(), 3u);
    EXPECT_EQ(second.Logs.size(), 2u);
    std::set<std::string> all = Names(first);
    for (const auto& name : Names(second))
        EXPECT_TRUE(all.insert(name).second) << name << " handed out twice";
    EXPECT_FALSE(Get(storage.GetLogsAsync("analytics", 3)).Id);

    // Cleared state hands the same rows out again; a settled batch is gone for good and
    // cannot be settled twice.
    Get(storage.ClearPendingLogState("analytics"));
    auto again = Get(storage.GetLogsAsync("analytics", 10));
    ASSERT_TRUE(again.Id);
    EXPECT_EQ(again.Logs.size(), 5u);
    Get(storage.DeleteLogs("analytics", *again.Id));
    EXPECT_THROW(Get(storage.DeleteLogs("analytics", *again.Id)), StorageException);
    EXPECT_EQ(Get(storage.CountLogsAsync("analytics")), 0);
    EXPECT_EQ(Get(storage.CountLogsAsync("core")), 1);

    Get(storage.DeleteLogs("core"));
    EXPECT_EQ(Get(storage.CountLogsAsync("core")), 0);
}

TEST_F(TelemetryStorageTest, PendingLogsSurviveARestart)
{
    {
        Storage storage(path_);
        Get(storage.PutLog("analytics", Event("kept")));
        // Handed out but never settled: the batch dies with the process, the row does not.
        ASSERT_TRUE(Get(storage.GetLogsAsync("analytics", 10)).Id);
    }
    Storage storage(path_);
    auto batch = Get(storage.GetLogsAsync("analytics", 10));
    EXPECT_EQ(Names(batch), std::set<std::string>{"kept"});
}

TEST_F(TelemetryStorageTest, UnreadableRowIsDroppedAndTheRestReturned)
{
    {
        Storage storage(path_);
        Get(storage.PutLog("analytics", Event("good")));
    }
    Sql("INSERT INTO Veyra_LogEntry(Channel,Log) VALUES ('analytics','{not json');");
    Sql("INSERT INTO Veyra_LogEntry(Channel,Log) VALUES ('analytics','{\"type\":\"mystery\"}');");
    Storage storage(path_);
    auto batch = Get(storage.GetLogsAsync("analytics", 10));
    EXPECT_EQ(Names(batch), std::set<std::string>{"good"});
    EXPECT_EQ(Get(storage.CountLogsAsync("analytics")), 1);
}

TEST_F(TelemetryStorageTest, CorruptFileIsRecreatedAndTheNextOperationSucceeds)
{
    fs::create_directories(fs::path(path_).parent_path());
    {
        std::ofstream junk(path_, std::ios::binary);
        junk << std::string(8192, '\x5a');
    }
    Storage storage(path_);
    EXPECT_THROW(Get(storage.PutLog("analytics", Event("lost"))), StorageCorruptedException);
    Get(storage.PutLog("analytics", Event("saved")));
    EXPECT_EQ(Get(storage.CountLogsAsync("analytics")), 1);
}

TEST_F(TelemetryStorageTest, FullStoreDropsOnlyTheFullChannelsOldestLogs)
{
    Storage storage(path_);
    Get(storage.PutLog("core", Event("core-log")));
    ASSERT_TRUE(Get(storage.SetMaxStorageSizeAsync(64 * 1024)));
    int stored = 0;
    for (; stored < 200; ++stored)
        Get(storage.PutLog("analytics", Event("a" + std::to_string(stored), 1500)));
    // The cap held: the oldest analytics logs made room, the core log stayed.
    EXPECT_EQ(Get(storage.CountLogsAsync("core")), 1);
    int analytics = Get(storage.CountLogsAsync("analytics"));
    EXPECT_GT(analytics, 0);
    EXPECT_LT(analytics, stored);
    auto batch = Get(storage.GetLogsAsync("analytics", 500));
    EXPECT_TRUE(Names(batch).count("a199"));
    EXPECT_FALSE(Names(batch).count("a0"));
    EXPECT_LE(fs::file_size(path_), 64u * 1024u);

    // A channel with nothing to purge cannot make room; a log as large as the cap is refused.
    EXPECT_THROW(Get(storage.PutLog("other", Event("o", 20000))), StorageException);
    EXPECT_THROW(Get(storage.PutLog("analytics", Event("huge", 64 * 1024))), StorageException);
    // A cap below the present data would lose logs and is refused.
    EXPECT_FALSE(Get(storage.SetMaxStorageSizeAsync(4096)));
}

TEST_F(TelemetryStorageTest, OperationsAfterDisposeFail)
{
    Storage storage(path_);
    Get(storage.PutLog("analytics", Event("x")));
    EXPECT_TRUE(storage.WaitOperations(std::chrono::seconds(5)));
    storage.Dispose();
    EXPECT_THROW(Get(storage.CountLogsAsync("analytics")), StorageException);
}

} // namespace
