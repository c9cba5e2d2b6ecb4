// SPDX-License-Identifier: GPL-3.0-or-later
// The user store over a real secure storage and user table in a temporary application database,
// protected by a real security service of one simulated user.
#include "client/UserManager.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "RecordingLogger.h"
#include "SecurityTestSupport.h"
#include "TestEntities.h"

#include "security/DeviceIdHelper.h"
#include "security/EmbeddedAesDataProtectionProvider.h"
#include "security/LinuxProtectedData.h"
#include "security/LocalDataProtectionProvider.h"
#include "security/SecondaryPasswordDataProtectionProvider.h"
#include "security/SecurityService.h"
#include "sqlite/RepositorySecureStorage.h"

#include <gtest/gtest.h>

#include <coroutine>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

namespace {

Veyra::Common::JWTEntity UserToken(const char* access, const char* refresh)
{
    Veyra::Common::JWTEntity token;
    token.AccessToken = access;
    if (refresh != nullptr) {
        token.RefreshToken = refresh;
    }
    return token;
}

// The secure storage with reads that can be held after they have read, to let a write overtake.
class HeldStorage final : public ISecureStorage
{
public:
    explicit HeldStorage(std::shared_ptr<ISecureStorage> inner) : inner_(std::move(inner)) {}

    // Keeps the suspended read where the test finds it (the awaiter itself may be a copy).
    struct Gate {
        std::coroutine_handle<>* waiting;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { *waiting = handle; }
        void await_resume() const noexcept {}
    };

    QCoro::Task<std::optional<QByteArray>> GetBytesAsync(QString key) override
    {
        std::optional<QByteArray> value = co_await inner_->GetBytesAsync(std::move(key));
        if (hold) {
            hold = false;
            co_await Gate{&waiting};
        }
        co_return value;
    }
    QCoro::Task<> SetAsync(QString key, std::optional<QByteArray> value) override
    {
        co_await inner_->SetAsync(std::move(key), std::move(value));
    }
    QCoro::Task<bool> RemoveAsync(QString key) override { co_return co_await inner_->RemoveAsync(std::move(key)); }

    bool hold = false;
    std::coroutine_handle<> waiting;

private:
    std::shared_ptr<ISecureStorage> inner_;
};

class UserManagerTest : public LumoraTest::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        SecurityTest::WriteKeyConfiguration(keysPath, SecurityTest::GenerateKeys(1));
        auto store = std::make_shared<LocalKeyStore>(alice.Options());
        auto local = std::make_shared<LocalDataProtectionProvider>(std::make_shared<LinuxProtectedData>(store),
                                                                   std::make_shared<LinuxDataProtectionProvider>(store),
                                                                   std::make_shared<DeviceIdHelper>(store));
        security = std::make_shared<SecurityService>(
            std::make_shared<EmbeddedAesDataProtectionProvider>(EmbeddedAesOptions{keysPath}), local,
            std::make_shared<SecondaryPasswordDataProtectionProvider>());
        storage = std::make_shared<RepositorySecureStorage>(security);
    }

    // A new store as a new run of the program makes it.
    std::shared_ptr<UserManager> Start(std::shared_ptr<ISecureStorage> over = nullptr)
    {
        return std::make_shared<UserManager>(logs, over ? over : storage, std::make_shared<UserRepository>(), security);
    }

    SecurityTest::Sandbox sandbox;
    QString keysPath = sandbox.Path(QStringLiteral("appsettings.json"));
    QString machine = sandbox.Machine(QStringLiteral("a"), "0123456789abcdef0123456789abcdef");
    SecurityTest::Principal alice = sandbox.User(QStringLiteral("alice"), machine, 1000);
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs = std::make_shared<LumoraTest::RecordingLoggerFactory>();
    std::shared_ptr<ISecurityService> security;
    std::shared_ptr<RepositorySecureStorage> storage;
};

TEST_F(UserManagerTest, SignedInUserSurvivesARestartAndSignOutLeavesANilValue)
{
    CurrentUser user;
    user.UserId = Guid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    user.AuthToken = UserToken("access", "refresh");
    user.PhoneNumber = "13800000000";
    LumoraTest::Await(Start()->SetCurrentUserAsync(user));

    const std::shared_ptr<UserManager> second = Start();
    const std::optional<CurrentUser> read = LumoraTest::Await(second->GetCurrentUserAsync(true));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->UserId, user.UserId);
    EXPECT_EQ(read->PhoneNumber, user.PhoneNumber);
    EXPECT_EQ(LumoraTest::Await(second->GetAuthTokenAsync())->AccessToken, "access");

    int signOuts = 0;
    second->AddOnSignOut([&] { ++signOuts; });
    LumoraTest::Await(second->SignOutAsync());
    EXPECT_EQ(signOuts, 1);
    EXPECT_FALSE(LumoraTest::Await(second->GetCurrentUserAsync(false)));
    EXPECT_EQ(LumoraTest::Await(storage->GetBytesAsync(QString::fromLatin1(UserManager::CurrentUserKey))),
              QByteArray("\xC0", 1));
    EXPECT_FALSE(LumoraTest::Await(Start()->GetCurrentUserAsync(false)));
}

TEST_F(UserManagerTest, AUserWithoutAUsablePairIsKeptButNeverHandedOutAsACopy)
{
    CurrentUser user;
    user.AuthToken = UserToken("access", nullptr);
    LumoraTest::Await(Start()->SetCurrentUserAsync(user));
    const std::shared_ptr<UserManager> manager = Start();
    EXPECT_TRUE(LumoraTest::Await(manager->GetCurrentUserAsync(false)));
    EXPECT_FALSE(LumoraTest::Await(manager->GetCurrentUserAsync(true)));
}

TEST_F(UserManagerTest, AReadOvertakenByASignOutDoesNotBringTheOldUserBack)
{
    CurrentUser user;
    user.AuthToken = UserToken("stale-access", "stale-refresh");
    LumoraTest::Await(Start()->SetCurrentUserAsync(user));

    auto held = std::make_shared<HeldStorage>(storage);
    const std::shared_ptr<UserManager> manager = Start(held);
    held->hold = true;
    QCoro::Task<std::optional<CurrentUser>> reading = manager->GetCurrentUserAsync(false);
    const bool reached = LumoraTest::WaitUntil([&] { return static_cast<bool>(held->waiting); });
    ASSERT_TRUE(reached);
    LumoraTest::Await(manager->SignOutAsync());
    held->waiting.resume();
    LumoraTest::Await(std::move(reading));
    EXPECT_FALSE(LumoraTest::Await(manager->GetAuthTokenAsync()));
}

TEST_F(UserManagerTest, ProfileComesFromTheTableAndFallsBackToItsColumnsWhenItDoesNotMatch)
{
    IdentityUserInfoDTO info;
    info.Id = Guid(5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5);
    info.NickName = "Ayla";
    info.Avatar = Guid(6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6);
    info.Experience = 42;
    CurrentUser user;
    user.UserId = info.Id;
    user.AuthToken = UserToken("access", "refresh");
    {
        const std::shared_ptr<UserManager> manager = Start();
        LumoraTest::Await(manager->SetCurrentUserAsync(user));
        LumoraTest::Await(manager->SetCurrentUserInfoAsync(info, true));
    }
    std::optional<IdentityUserInfoDTO> read = LumoraTest::Await(Start()->GetCurrentUserInfoAsync());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->NickName, info.NickName);
    EXPECT_EQ(read->Experience, 42u);

    // The nickname column was changed behind the profile's back: only the columns are trusted.
    UserRepository table;
    std::optional<UserEntity> row = LumoraTest::Await(table.FindAsync(info.Id));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->NickName.contains("Ayla"));
    row->NickName = *LumoraTest::Await(security->E(QStringLiteral("Mallory"), EncryptionMode::EmbeddedAesWithLocal));
    LumoraTest::Await(table.InsertOrUpdateAsync(*row));
    read = LumoraTest::Await(Start()->GetUserInfoByIdAsync(info.Id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->NickName, std::optional<std::string>("Mallory"));
    EXPECT_EQ(read->Avatar, info.Avatar);
    EXPECT_EQ(read->Experience, 0u);

    // A row without an avatar never verifies.
    row->NickName = *LumoraTest::Await(security->E(QStringLiteral("Ayla"), EncryptionMode::EmbeddedAesWithLocal));
    row->Avatar.reset();
    LumoraTest::Await(table.InsertOrUpdateAsync(*row));
    read = LumoraTest::Await(Start()->GetUserInfoByIdAsync(info.Id));
    EXPECT_EQ(read->Experience, 0u);
    EXPECT_EQ(read->Avatar, Guid());
}

} // namespace
