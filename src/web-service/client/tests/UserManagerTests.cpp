// SPDX-License-Identifier: GPL-3.0-or-later
// The user store over a real secure storage and user table in a temporary application database,
// protected by a real security service of one simulated user.
#include "web-service/client/DisplayText.h"
#include "web-service/client/UserManager.h"
#include "web-service/client/UserService.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "RecordingLogger.h"
#include "SecurityTestSupport.h"
#include "StandInService.h"
#include "TestEntities.h"

#include "common/core/security/DeviceIdHelper.h"
#include "common/core/security/EmbeddedAesDataProtectionProvider.h"
#include "common/core/security/LinuxProtectedData.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/security/SecondaryPasswordDataProtectionProvider.h"
#include "common/core/security/SecurityService.h"
#include "common/core/sqlite/RepositorySecureStorage.h"

#include <gtest/gtest.h>

#include <coroutine>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

namespace {

// A null refresh token leaves that field unset, which gives the incomplete pair that one of the
// tests below needs.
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
        // Points at the waiting member of the storage, so the handle ends up there even if the
        // awaiter is copied. The storage must outlive the suspended read.
        std::coroutine_handle<>* waiting;
        // Answering false makes the coroutine suspend each time it reaches the gate.
        bool await_ready() const noexcept { return false; }
        // Returning nothing hands control back to whoever started or resumed the read, and the
        // read stays suspended until the test resumes the stored handle.
        void await_suspend(std::coroutine_handle<> handle) noexcept { *waiting = handle; }
        void await_resume() const noexcept {}
    };

    // The value is read before the gate and handed out after it. A write that happens in between
    // is therefore missing from the result, and this is the stale read that the test needs.
    QCoro::Task<std::optional<QByteArray>> GetBytesAsync(QString key) override
    {
        std::optional<QByteArray> value = co_await inner_->GetBytesAsync(std::move(key));
        if (hold) {
            // Cleared before suspending, so one read is held and the later ones pass straight
            // through.
            hold = false;
            co_await Gate{&waiting};
        }
        co_return value;
    }
    // Writes and removals are not held, which lets them finish while a read waits.
    QCoro::Task<> SetAsync(QString key, std::optional<QByteArray> value) override
    {
        co_await inner_->SetAsync(std::move(key), std::move(value));
    }
    QCoro::Task<bool> RemoveAsync(QString key) override { co_return co_await inner_->RemoveAsync(std::move(key)); }

    bool hold = false;
    // Empty until a read has reached the gate, so a test can poll it as a condition. It is not
    // emptied on resuming, so each held read may be resumed just once.
    std::coroutine_handle<> waiting;

private:
    std::shared_ptr<ISecureStorage> inner_;
};

class UserManagerTest : public LumoraTest::DatabaseFixture
{
protected:
    // The base fixture comes first because the storage and the user table work on its database.
    // The key configuration is written before the provider that is given its path. All three local
    // parts share one key store, that of the simulated user.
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
        // The security service and the storage live as long as the test, so a manager created
        // later can decrypt what an earlier one wrote.
        storage = std::make_shared<RepositorySecureStorage>(security);
    }

    // A new store as a new run of the program makes it.
    std::shared_ptr<UserManager> Start(std::shared_ptr<ISecureStorage> over = nullptr)
    {
        return std::make_shared<UserManager>(logs, over ? over : storage, std::make_shared<UserRepository>(), security);
    }

    // Signs the profile's user in with a run of the program that then ends.
    void StoreSignedIn(const IdentityUserInfoDTO& info)
    {
        CurrentUser user;
        user.UserId = info.Id;
        user.AuthToken = UserToken("access", "refresh");
        const std::shared_ptr<UserManager> manager = Start();
        LumoraTest::Await(manager->SetCurrentUserAsync(user));
        LumoraTest::Await(manager->SetCurrentUserInfoAsync(info, true));
    }

    // The order matters: the paths and the user below are initialised from the sandbox, and alice
    // also from machine.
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
    // The manager that writes is a temporary and is gone after this statement, so the next one
    // cannot answer from its memory.
    LumoraTest::Await(Start()->SetCurrentUserAsync(user));

    const std::shared_ptr<UserManager> second = Start();
    // Passing true asks for a copy of the user, which is given out only when the token pair is
    // usable; this one has both tokens.
    const std::optional<CurrentUser> read = LumoraTest::Await(second->GetCurrentUserAsync(true));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->UserId, user.UserId);
    EXPECT_EQ(read->PhoneNumber, user.PhoneNumber);
    // Reading hands out copies: the cache keeps its values however often it is read.
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(LumoraTest::Await(second->GetAuthTokenAsync())->AccessToken, "access");
        EXPECT_EQ(LumoraTest::Await(second->GetCurrentUserAsync(false))->PhoneNumber, user.PhoneNumber);
    }

    int signOuts = 0;
    second->AddOnSignOut([&] { ++signOuts; });
    LumoraTest::Await(second->SignOutAsync());
    EXPECT_EQ(signOuts, 1);
    EXPECT_FALSE(LumoraTest::Await(second->GetCurrentUserAsync(false)));
    // Signing out does not remove the key. It leaves one byte that stands for nil, and the next
    // start reads that as no user.
    EXPECT_EQ(LumoraTest::Await(storage->GetBytesAsync(QString::fromLatin1(UserManager::CurrentUserKey))),
              QByteArray("\xC0", 1));
    EXPECT_FALSE(LumoraTest::Await(Start()->GetCurrentUserAsync(false)));
}

TEST_F(UserManagerTest, AUserWithoutAUsablePairIsKeptButNeverHandedOutAsACopy)
{
    CurrentUser user;
    // An access token without a refresh token. The user is stored and can be read with false, but
    // a request for a copy gets nothing.
    user.AuthToken = UserToken("access", nullptr);
    LumoraTest::Await(Start()->SetCurrentUserAsync(user));
    const std::shared_ptr<UserManager> manager = Start();
    EXPECT_TRUE(LumoraTest::Await(manager->GetCurrentUserAsync(false)));
    EXPECT_FALSE(LumoraTest::Await(manager->GetCurrentUserAsync(true)));
}

// A read fetches the old bytes and is held, a sign-out runs to its end, and then the read goes on
// with its stale value. If the manager put that value into its cache, the user would be signed in
// again.
TEST_F(UserManagerTest, AReadOvertakenByASignOutDoesNotBringTheOldUserBack)
{
    CurrentUser user;
    user.AuthToken = UserToken("stale-access", "stale-refresh");
    LumoraTest::Await(Start()->SetCurrentUserAsync(user));

    auto held = std::make_shared<HeldStorage>(storage);
    const std::shared_ptr<UserManager> manager = Start(held);
    // Set before the read starts, because the task begins running as soon as it is called.
    held->hold = true;
    QCoro::Task<std::optional<CurrentUser>> reading = manager->GetCurrentUserAsync(false);
    // Waits until the read is really suspended behind its storage access. Signing out earlier
    // would let the read see the new value and test nothing.
    const bool reached = LumoraTest::WaitUntil([&] { return static_cast<bool>(held->waiting); });
    ASSERT_TRUE(reached);
    LumoraTest::Await(manager->SignOutAsync());
    // The rest of the read runs from here with the value from before the sign-out.
    held->waiting.resume();
    // The read must have ended before the cache is checked, since a late write to the cache would
    // otherwise be missed. Its own result is not examined.
    LumoraTest::Await(std::move(reading));
    EXPECT_FALSE(LumoraTest::Await(manager->GetAuthTokenAsync()));
}

// The row holds a whole profile and also some of its fields as columns, and the two are compared
// on reading. When they agree the profile is used; when they differ, the result is built from the
// columns, and fields without a usable column take their defaults.
TEST_F(UserManagerTest, ProfileComesFromTheTableAndFallsBackToItsColumnsWhenItDoesNotMatch)
{
    IdentityUserInfoDTO info;
    info.Id = Guid(5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5);
    info.NickName = "Ayla";
    info.Avatar = Guid(6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6);
    info.Experience = 42;
    StoreSignedIn(info);
    // Read by a new manager, so the answer comes from the table and not from a cache. The
    // experience of 42 shows that the full profile was used.
    std::optional<IdentityUserInfoDTO> read = LumoraTest::Await(Start()->GetCurrentUserInfoAsync());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->NickName, info.NickName);
    EXPECT_EQ(read->Experience, 42u);

    // The nickname column was changed behind the profile's back: only the columns are trusted.
    UserRepository table;
    std::optional<UserEntity> row = LumoraTest::Await(table.FindAsync(info.Id));
    ASSERT_TRUE(row);
    // The column holds encrypted text, so the name must not appear in it in plain form.
    EXPECT_FALSE(row->NickName.contains("Ayla"));
    // Encrypted in the same mode as the store uses, so the column decrypts normally and only its
    // disagreement with the profile is left to notice.
    row->NickName = *LumoraTest::Await(security->E(QStringLiteral("Mallory"), EncryptionMode::EmbeddedAesWithLocal));
    LumoraTest::Await(table.InsertOrUpdateAsync(*row));
    read = LumoraTest::Await(Start()->GetUserInfoByIdAsync(info.Id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->NickName, std::optional<std::string>("Mallory"));
    EXPECT_EQ(read->Avatar, info.Avatar);
    // The experience drops from 42 to 0 because the profile was set aside. That tells the fallback
    // apart from a profile with just the name replaced.
    EXPECT_EQ(read->Experience, 0u);

    // A row without an avatar never verifies.
    row->NickName = *LumoraTest::Await(security->E(QStringLiteral("Ayla"), EncryptionMode::EmbeddedAesWithLocal));
    row->Avatar.reset();
    LumoraTest::Await(table.InsertOrUpdateAsync(*row));
    read = LumoraTest::Await(Start()->GetUserInfoByIdAsync(info.Id));
    EXPECT_EQ(read->Experience, 0u);
    // The missing avatar is read as the zero id and not as an absent value.
    EXPECT_EQ(read->Avatar, Guid());
}

// A profile stored by an earlier version, whose answers were not bounded, is read bounded: from
// the profile, and from the columns when it does not verify.
TEST_F(UserManagerTest, AProfileStoredWithOversizedTextsIsReadBounded)
{
    // Four times the limit and ASCII throughout, so each byte position is a valid place to cut.
    const std::string huge(4 * MaxDisplayTextBytes, 'n');
    IdentityUserInfoDTO info;
    info.Id = Guid(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
    info.NickName = huge;
    info.PersonalizedSignature = huge;
    info.Avatar = Guid(6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6);
    // An identifier ten bytes over the limit for display texts. It must come back whole, since a
    // shortened id would be a different id.
    info.ZentraOpenId = std::string(MaxDisplayTextBytes + 10, 'o');
    StoreSignedIn(info);
    // A text passes when it is present, within the limit and, without its last three bytes, a
    // prefix of what was stored. Those three bytes are the mark that a cut leaves in UTF-8.
    const auto bounded = [&](const std::optional<std::string>& text) {
        return text && text->size() <= MaxDisplayTextBytes && huge.starts_with(text->substr(0, text->size() - 3));
    };
    std::optional<IdentityUserInfoDTO> read = LumoraTest::Await(Start()->GetCurrentUserInfoAsync());
    ASSERT_TRUE(read);
    EXPECT_TRUE(bounded(read->NickName));
    EXPECT_TRUE(bounded(read->PersonalizedSignature));
    EXPECT_EQ(read->ZentraOpenId, info.ZentraOpenId);

    UserRepository table;
    std::optional<UserEntity> row = LumoraTest::Await(table.FindAsync(info.Id));
    ASSERT_TRUE(row);
    // Taking away the avatar forces the fallback to the columns, so the second half of the test
    // checks the other path to the same limit.
    row->Avatar.reset();
    LumoraTest::Await(table.InsertOrUpdateAsync(*row));
    read = LumoraTest::Await(Start()->GetUserInfoByIdAsync(info.Id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Avatar, Guid());
    EXPECT_TRUE(bounded(read->NickName));
}

// The user service over the real store, with the client pointed at a stand-in service.
class UserServiceTest : public UserManagerTest
{
protected:
    // The order follows the dependencies: the base supplies storage and security, Start needs
    // both, the client is given the user manager, and the service is handed references to client
    // and manager.
    void SetUp() override
    {
        UserManagerTest::SetUp();
        users = Start();
        client = MakeClient(QString::fromLatin1(server.Base()));
        UserService::Options options;
        options.OfficialSite = QUrl(QStringLiteral("https://example.test/"));
        options.ShopSite = QUrl(QStringLiteral("https://shop.example.test"));
        // Reads the member at each call, so a test can let a token expire by moving now forward.
        options.Now = [this] { return now; };
        options.OpenBrowser = [this](const QUrl& url) { opened.push_back(url); };
        options.ShowSignInWindow = [this]() -> QCoro::Task<void> {
            ++windowsShown;
            co_return;
        };
        options.ConfirmSignOut = [this]() -> QCoro::Task<bool> {
            ++confirmations;
            co_return confirmAnswer;
        };
        // Needs no network: it records the address and answers with that address as the image's
        // bytes.
        options.LoadImage = [this](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
            loadedImages.push_back(url.toString().toStdString());
            co_return url.toString().toUtf8();
        };
        // The address is built from the account number, so an expected avatar can be written down
        // directly from the id.
        options.GetSteamAvatar = [](std::int64_t id) -> QCoro::Task<std::optional<QUrl>> {
            co_return QUrl(QStringLiteral("https://steam.example/full/%1.jpg").arg(id));
        };
        service = std::make_unique<UserService>(*client, *users, std::move(options));
    }
    // Releases in the opposite order of SetUp: the service first, as it refers to the other two,
    // and the database last.
    void TearDown() override
    {
        service.reset();
        client.reset();
        users.reset();
        UserManagerTest::TearDown();
    }

    // Takes the base address as an argument so that one test can build a client for a server that
    // no longer listens. The client works with the users manager of the moment, which must already
    // exist.
    std::unique_ptr<MicroServiceClient> MakeClient(QString base)
    {
        MicroServiceClientOptions options;
        options.ApiBaseUrl = std::move(base);
        auto made = std::make_unique<MicroServiceClient>(logs, std::make_shared<LumoraTest::DirectClientFactory>(),
                                                         std::make_shared<LumoraTest::FakeHttpPlatform>(), users,
                                                         nullptr, nullptr, std::move(options));
        // Replaces the connection's waiting with a delay that ends at once, so a failing
        // connection does not hold up the test.
        made->Connection().SetDelay([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
        return made;
    }

    // Signs in on both levels: the manager stores the user and its token, and then the service
    // takes over a profile with the same id. Reversing the two would refresh the service before
    // there is a signed-in user.
    void SignIn(const char* phone)
    {
        CurrentUser user;
        user.UserId = Guid(3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3);
        // The access token contains a space, a plus, a slash and an equals sign, so the test of
        // the links can see whether it is encoded.
        Veyra::Common::JWTEntity token = UserToken("access token+/=", "refresh");
        // Valid for one hour from the test clock.
        token.ExpiresIn = now.AddMilliseconds(3'600'000);
        user.AuthToken = token;
        user.PhoneNumber = phone;
        LumoraTest::Await(users->SetCurrentUserAsync(user));
        IdentityUserInfoDTO info;
        info.Id = user.UserId;
        info.NickName = "Ayla";
        LumoraTest::Await(service->RefreshUserAsync(info, true));
    }

    LumoraTest::LocalHttpServer server;
    DateTimeOffset now = DateTimeOffset::FromUtcTicks(639'000'000'000'000'000, 0);
    std::shared_ptr<UserManager> users;
    std::unique_ptr<MicroServiceClient> client;
    std::unique_ptr<UserService> service;
    std::vector<QUrl> opened;
    int windowsShown = 0;
    int confirmations = 0;
    // The answer to the sign-out question. It starts as false, which is the user cancelling.
    bool confirmAnswer = false;
    std::vector<std::string> loadedImages;
};

TEST_F(UserServiceTest, TheSignInWindowOpensOnlyWithoutAUsableSignIn)
{
    // Nobody is signed in, so the window opens. After SignIn the same call must leave the counter
    // at 1.
    LumoraTest::Await(service->ShowWindowAsync());
    EXPECT_EQ(windowsShown, 1);
    SignIn("13812345678");
    LumoraTest::Await(service->ShowWindowAsync());
    EXPECT_EQ(windowsShown, 1);
}

TEST_F(UserServiceTest, SignOutAsksFirstAndCancelKeepsTheUser)
{
    // Without a signed-in user there is nothing to confirm, and the question is not asked.
    LumoraTest::Await(service->SignOutConfirmedAsync());
    EXPECT_EQ(confirmations, 0);
    SignIn("13812345678");
    LumoraTest::Await(service->SignOutConfirmedAsync());
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(service->IsAuthenticated());
    confirmAnswer = true;
    LumoraTest::Await(service->SignOutConfirmedAsync());
    EXPECT_FALSE(service->IsAuthenticated());
    // The tokens must be gone from the manager too, not only from what the service shows.
    EXPECT_FALSE(LumoraTest::Await(users->GetAuthTokenAsync()));
}

TEST_F(UserServiceTest, TheAvatarFollowsTheChannelsInTheirOrderAndTheSteamAccount)
{
    SignIn("13812345678");
    IdentityUserInfoDTO info = *service->User();
    // Sets both inputs of the avatar on the same profile and refreshes the service with it. The
    // calls build on each other, since the shown avatar stays from one to the next; their order is
    // part of the test.
    const auto show = [&](std::optional<AvatarUrlMap> urls, std::optional<std::int64_t> steam) {
        info.AvatarUrl = std::move(urls);
        info.SteamAccountId = steam;
        LumoraTest::Await(service->RefreshUserAsync(info, false));
        return service->AvatarPath().toStdString();
    };
    EXPECT_EQ(show(AvatarUrlMap{{ExternalLoginChannel::Microsoft, "https://ms.example/a.png"}}, std::nullopt),
              "https://ms.example/a.png");
    EXPECT_FALSE(service->CurrentSteamUser());
    // QQ comes before Microsoft.
    EXPECT_EQ(show(AvatarUrlMap{{ExternalLoginChannel::Microsoft, "https://ms.example/a.png"},
                                {ExternalLoginChannel::QQ, "https://qq.example/q.png"}},
                   std::nullopt),
              "https://qq.example/q.png");
    // A Steam entry without an address keeps what was shown.
    EXPECT_EQ(show(AvatarUrlMap{{ExternalLoginChannel::Steam, "  "}}, std::nullopt), "https://qq.example/q.png");
    // No addresses at all: the linked Steam account's full-size avatar.
    EXPECT_EQ(show(std::nullopt, 76561198000000001), "https://steam.example/full/76561198000000001.jpg");
    EXPECT_EQ(service->CurrentSteamUser(), 76561198000000001);
    EXPECT_EQ(show(std::nullopt, std::nullopt), "");
    // Signs out at the manager and not at the service, so the empty avatar shows that the service
    // hears about it and clears itself.
    LumoraTest::Await(users->SignOutAsync());
    EXPECT_TRUE(service->AvatarPath().isEmpty());
    EXPECT_FALSE(service->CurrentSteamUser());
}

TEST_F(UserServiceTest, ALinkedAccountIsMergedIntoTheStoredProfile)
{
    SignIn("13812345678");
    IdentityUserInfoDTO stored = *service->User();
    // The nickname is emptied so that the merge has a gap to fill: the nickname of the linked
    // account goes there as well as into its own field.
    stored.NickName = "";
    // The change goes to the manager because the merge starts from the stored profile.
    LumoraTest::Await(users->SetCurrentUserInfoAsync(stored, true));

    LoginOrRegisterResponse response;
    IdentityUserInfoDTO linked;
    linked.QQNickName = "penguin";
    linked.Gender = Gender::Female;
    // The answer carries two addresses but only QQ is being linked. Just that entry may be taken
    // over, which is why the merged map has one.
    linked.AvatarUrl = AvatarUrlMap{{ExternalLoginChannel::QQ, "https://qq.example/p.png"},
                                    {ExternalLoginChannel::Steam, "https://steam.example/not-linked-now.png"}};
    response.User = linked;
    LumoraTest::Await(service->BindAccountAfterUpdateAsync(ExternalLoginChannel::QQ, response));

    const std::optional<IdentityUserInfoDTO> merged = LumoraTest::Await(users->GetCurrentUserInfoAsync());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->QQNickName, "penguin");
    EXPECT_EQ(merged->NickName, "penguin");
    EXPECT_EQ(merged->Gender, Gender::Female);
    ASSERT_TRUE(merged->AvatarUrl);
    EXPECT_EQ(merged->AvatarUrl->size(), 1u);
    EXPECT_EQ(service->AvatarPath().toStdString(), "https://qq.example/p.png");
    // An unknown channel changes nothing.
    LumoraTest::Await(service->BindAccountAfterUpdateAsync(ExternalLoginChannel::Alipay, response));
    EXPECT_EQ(LumoraTest::Await(users->GetCurrentUserInfoAsync())->AvatarUrl->size(), 1u);
}

TEST_F(UserServiceTest, SignOutForgetsTheLocalUserEvenWhenTheServiceIsUnreachable)
{
    SignIn("13812345678");
    EXPECT_TRUE(service->IsAuthenticated());
    // The first three and last four digits of the eleven stay visible, and four stars stand for
    // the rest.
    EXPECT_EQ(service->PhoneNumber(), QStringLiteral("138****5678"));
    EXPECT_TRUE(service->HasPhoneNumber());

    // A service that is gone: the address of a server that no longer listens.
    QString gone;
    {
        // The server closes at the end of this block. Its address stays well formed, but nobody
        // listens there any more.
        LumoraTest::LocalHttpServer closed;
        gone = QString::fromLatin1(closed.Base());
    }
    // The service goes before the client is replaced, because it holds a reference to the old one.
    service.reset();
    client = MakeClient(gone);
    service = std::make_unique<UserService>(*client, *users, UserService::Options());
    // The new service has seen no sign-in, so it first takes over the user that the manager still
    // has.
    LumoraTest::Await(service->RefreshUserAsync(true));
    // The request to the service cannot succeed here. The local sign-out must happen regardless,
    // or a user without a connection could not sign out.
    LumoraTest::Await(service->SignOutAsync(true));
    EXPECT_FALSE(service->IsAuthenticated());
    EXPECT_FALSE(service->HasPhoneNumber());
    EXPECT_EQ(service->PhoneNumber(), QStringLiteral("Not linked"));
    EXPECT_FALSE(LumoraTest::Await(users->GetAuthTokenAsync()));
    // A new run finds no user either, so the sign-out reached the storage and not just the memory.
    EXPECT_FALSE(LumoraTest::Await(Start()->GetCurrentUserAsync(false)));
}

TEST_F(UserServiceTest, StoreSignOutClearsTheShownUser)
{
    SignIn("13812345678");
    // Only the manager is told; the service must follow through its subscription.
    LumoraTest::Await(users->SignOutAsync());
    EXPECT_FALSE(service->IsAuthenticated());
}

TEST_F(UserServiceTest, SignedInLinksCarryAnEncodedUnexpiredTokenToTheSiteItselfOnly)
{
    SignIn("13812345678");
    // The ampersand would start a new query parameter if it were put into the link unencoded.
    Veyra::Common::JWTEntity shop = UserToken("shop&token", "RefreshToken");
    shop.ExpiresIn = now.AddMilliseconds(7'200'000);
    // Starts from a copy of the stored user, so adding the shop token keeps the site token that
    // SignIn stored.
    std::optional<CurrentUser> user = LumoraTest::Await(users->GetCurrentUserAsync(true));
    user->ShopAuthToken = shop;

    LumoraTest::Await(users->SetCurrentUserAsync(user));

    const QString page = QStringLiteral("https://www.example.test/page?a=1");
    const QUrl signedIn = LumoraTest::Await(service->OpenAuthUrl(page));
    // The page is on a subdomain, but the sign-in link goes to the official site itself and
    // carries the page as its redirect target.
    EXPECT_EQ(signedIn.host(), QStringLiteral("example.test"));
    EXPECT_EQ(signedIn.path(), QStringLiteral("/account/login"));
    // The fully encoded form is needed because a decoded query would hide whether the token was
    // escaped.
    const QString query = signedIn.query(QUrl::FullyEncoded);
    EXPECT_TRUE(query.startsWith(QStringLiteral("tk=access%20token%2B%2F%3D&t=")));
    EXPECT_TRUE(query.contains(QStringLiteral("GMT")));
    EXPECT_TRUE(query.endsWith(QStringLiteral("&redirectUrl=") + QString::fromLatin1(QUrl::toPercentEncoding(page))));

    // Written in mixed case to show that the host is matched without regard to case.
    const QUrl shopLink = LumoraTest::Await(service->OpenAuthUrl(QStringLiteral("https://SHOP.Example.test/cart")));
    EXPECT_EQ(shopLink.host(), QStringLiteral("shop.example.test"));
    EXPECT_EQ(shopLink.path(), QStringLiteral("/oauth/verifier"));

    // For the shop, t is the remaining lifetime in seconds: 7,200,000 milliseconds give 7200. The
    // link to the site carries a date there instead.
    EXPECT_TRUE(shopLink.query(QUrl::FullyEncoded).startsWith(QStringLiteral("tk=shop%26token&t=7200&to=")));

    // The first host only ends with the same letters, without a dot before them, and the second
    // only begins with the official name. Plain prefix or suffix matching would accept them. Such
    // addresses, like the other schemes, come back unchanged and without a token.
    for (const QString& foreign :
         {QStringLiteral("https://evilexample.test/x"), QStringLiteral("https://example.test.evil.org/x"),
          QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd")}) {
        SCOPED_TRACE(foreign.toStdString());
        EXPECT_EQ(LumoraTest::Await(service->OpenAuthUrl(foreign)), QUrl(foreign, QUrl::StrictMode));
    }

    // An expired token is not handed out.
    now = now.AddMilliseconds(3'600'001);
    EXPECT_EQ(LumoraTest::Await(service->OpenAuthUrl(page)), QUrl(page));
    // One page, one shop link, four foreign addresses and the page again make seven, so each call
    // opened the browser, with or without a token.
    EXPECT_EQ(opened.size(), 7u);
}

TEST_F(UserServiceTest, ShopTokenIsFetchedOnlyWhenAskedAndKeptOnSuccess)
{
    SignIn("13812345678");
    server.On("/identity/loginshop/token", [](const LumoraTest::HttpTestRequest&) {
        return LumoraTest::Reply(200, "application/json",
                                 R"({"Status":true,"Msg":"","Data":{"token":"fresh-shop","expires_in":7200}})");
    });
    // The handler is already in place, so zero hits mean that no request was sent and not that one
    // went unanswered.
    LumoraTest::Await(service->RefreshShopTokenAsync(false));
    EXPECT_EQ(server.Hits("/identity/loginshop/token"), 0);
    LumoraTest::Await(service->RefreshShopTokenAsync(true));
    EXPECT_EQ(server.Hits("/identity/loginshop/token"), 1);
    // Asked of a new manager, so the token must have been written to the storage and not just kept
    // in memory.
    const std::optional<Veyra::Common::JWTEntity> shop = LumoraTest::Await(Start()->GetShopAuthTokenAsync());
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->AccessToken, "fresh-shop");
}

} // namespace
