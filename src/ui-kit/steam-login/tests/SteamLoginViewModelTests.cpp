// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in screen's logic over a scripted sign-in service and a real session store: input
// checks, code rounds (typed and provided), error texts, completion and remembering, cookie and
// saved-session sign-ins, the QR loop and cancellation.
#include "ui-kit/steam-login/SteamLoginViewModel.h"

#include "AwaitTask.h"
#include "MemorySecureStorage.h"
#include "ui-kit/texts/Strings.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <map>

using namespace Veyra::Zentrix::UI::ViewModels;
using LumoraTest::Await;
using Veyra::SteamClient::Models::SteamLoginState;
namespace P = lumora::steam;

namespace {

// A suspension the test resumes by hand.
struct Gate {
    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const { gate->waiting = h; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> waiting;
    Awaiter Wait() { return Awaiter{this}; }
    void Open()
    {
        auto h = std::exchange(waiting, nullptr);
        if (h)
            h.resume();
    }
};

using MemoryStorage = LumoraTest::MemorySecureStorage;

class ScriptedAccounts : public Veyra::SteamClient::SteamAccountService
{
public:
    explicit ScriptedAccounts(std::shared_ptr<Veyra::SteamClient::ISteamSessionService> sessions, Options options = {})
        : SteamAccountService(std::move(sessions), std::move(options))
    {
    }

    using Pass = std::function<QCoro::Task<>(std::shared_ptr<SteamLoginState>, Veyra::Common::CancellationToken)>;
    std::vector<Pass> passes;
    std::vector<SteamLoginState> seen;
    std::vector<std::optional<P::EAuthTokenPlatformType>> platforms;
    std::function<QCoro::Task<>(std::shared_ptr<SteamLoginState>, QrDisplay, Veyra::Common::CancellationToken)> qr;
    int qrCalls = 0;

    QCoro::Task<> DoLoginV2Async(std::shared_ptr<SteamLoginState> state,
                                 std::optional<P::EAuthTokenPlatformType> platform,
                                 Veyra::Common::CancellationToken token) override
    {
        seen.push_back(*state);
        platforms.push_back(platform);
        if (passes.empty())
            throw std::runtime_error("no scripted pass left");
        const Pass pass = passes.front();
        passes.erase(passes.begin());
        co_await pass(state, token);
    }

    QCoro::Task<> DoLoginWithQRCodeAsync(std::shared_ptr<SteamLoginState> state, QrDisplay display,
                                         P::EAuthTokenPlatformType, std::optional<std::string>, std::uint32_t,
                                         std::int32_t, Veyra::Common::CancellationToken token) override
    {
        ++qrCalls;
        co_await qr(state, display, token);
    }
};

// A pass that ends signed in as account 7 and leaves its session in the store.
ScriptedAccounts::Pass SignedIn(std::shared_ptr<Veyra::SteamClient::SteamSessionServiceImpl> store)
{
    return [store](std::shared_ptr<SteamLoginState> state, Veyra::Common::CancellationToken) -> QCoro::Task<> {
        state->Success = true;
        state->Requires2FA = state->RequiresEmailAuth = false;
        state->SteamId = 7;
        state->AccessToken = "access";
        state->RefreshToken = "refresh";
        auto session = std::make_shared<SteamSession>();
        session->SteamId = "7";
        session->AccessToken = "access";
        session->RefreshToken = "refresh";
        store->AddOrSetSeesion(session);
        co_return;
    };
}

ScriptedAccounts::Pass Needs2FA()
{
    return [](std::shared_ptr<SteamLoginState> state, Veyra::Common::CancellationToken) -> QCoro::Task<> {
        state->ClientId = 11;
        state->SteamId = 7;
        state->Requires2FA = true;
        state->Message = "A two-factor authentication code is required.";
        co_return;
    };
}

struct Screen {
    explicit Screen(bool remember = false, bool cookies = false, std::string qrHost = "s.team")
    {
        Veyra::Zentrix::Client::Resources::Strings::SetCulture(QLocale(QStringLiteral("en")));
        storage = std::make_shared<MemoryStorage>();
        store = std::make_shared<Veyra::SteamClient::SteamSessionServiceImpl>(
            storage, Veyra::SteamClient::SteamSessionServiceImpl::Options{});
        Veyra::SteamClient::SteamAccountService::Options accountOptions;
        accountOptions.Hosts.QrShortLinkHost = std::move(qrHost);
        accounts = std::make_shared<ScriptedAccounts>(store, std::move(accountOptions));
        SteamLoginViewModel::Options options;
        options.AccountService = accounts;
        options.SessionService = store;
        options.RememberLogin = remember;
        options.AllowCookieLogin = cookies;
        options.SteamLanguage = [] { return QStringLiteral("english"); };
        options.Wait = [this](std::chrono::milliseconds delay, Veyra::Common::CancellationToken) -> QCoro::Task<> {
            waits.push_back(delay);
            co_return;
        };
        vm = std::make_unique<SteamLoginViewModel>(options);
    }

    std::shared_ptr<MemoryStorage> storage;
    std::shared_ptr<Veyra::SteamClient::SteamSessionServiceImpl> store;
    std::shared_ptr<ScriptedAccounts> accounts;
    std::unique_ptr<SteamLoginViewModel> vm;
    std::vector<std::chrono::milliseconds> waits;
};

} // namespace

TEST(SteamLoginScreen, InputChecksSendNothing)
{
    Screen screen;
    screen.vm->SetUserName(QStringLiteral("  "));
    screen.vm->SetPassword(QStringLiteral("pw"));
    Await(screen.vm->LoginAsync());
    EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("Please enter your username and password."));
    screen.vm->SetUserName(QStringLiteral("alice"));
    screen.vm->SetPassword(QString());
    Await(screen.vm->LoginAsync());
    EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("Please enter your username and password."));
    EXPECT_TRUE(screen.accounts->seen.empty());
}

TEST(SteamLoginScreen, TypedCodeRoundThenRememberedCompletion)
{
    Screen screen(true);
    int succeeded = 0;
    screen.vm->LoginSucceeded = [&](std::shared_ptr<SteamLoginState>) -> QCoro::Task<> {
        ++succeeded;
        co_return;
    };
    screen.accounts->passes = {Needs2FA(), SignedIn(screen.store)};
    screen.vm->SetUserName(QStringLiteral(" alice "));
    screen.vm->SetPassword(QStringLiteral(" pw "));
    Await(screen.vm->LoginAsync());
    EXPECT_EQ(screen.accounts->seen[0].Username, "alice");
    EXPECT_EQ(screen.accounts->seen[0].Password, " pw "); // as typed
    EXPECT_EQ(screen.accounts->seen[0].Language, "english");
    EXPECT_FALSE(screen.accounts->platforms[0]);
    EXPECT_TRUE(screen.vm->RequiresManualGuardCode());
    EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("A two-factor authentication code is required."));
    EXPECT_TRUE(screen.vm->Password().isEmpty());

    Await(screen.vm->LoginAsync());
    EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("Please enter the verification code."));
    screen.vm->SetGuardCode(QStringLiteral(" abcde "));
    Await(screen.vm->LoginAsync());
    ASSERT_EQ(screen.accounts->seen.size(), 2U);
    EXPECT_EQ(screen.accounts->seen[1].TwofactorCode, "ABCDE");
    EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("Successfully signed in to Steam."));
    EXPECT_TRUE(screen.vm->State()->Success);
    EXPECT_EQ(screen.vm->State()->SteamIdText, "7");
    EXPECT_FALSE(screen.vm->State()->Password);
    EXPECT_EQ(succeeded, 1);
    EXPECT_TRUE(screen.storage->values.count(QStringLiteral("CurrentSteamUser")));
    EXPECT_TRUE(screen.vm->TwoFactorRequired());
}

TEST(SteamLoginScreen, ProvidedCodeIsSentAtOnce)
{
    Screen screen;
    screen.accounts->passes = {Needs2FA(), SignedIn(screen.store)};
    screen.vm->AutomaticGuardCodeProvider =
        [](std::shared_ptr<SteamLoginState>, Veyra::Common::CancellationToken) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral(" xy12z ");
    };
    screen.vm->SetUserName(QStringLiteral("alice"));
    screen.vm->SetPassword(QStringLiteral("pw"));
    Await(screen.vm->LoginAsync());
    ASSERT_EQ(screen.accounts->seen.size(), 2U);
    EXPECT_EQ(screen.accounts->seen[1].TwofactorCode, "XY12Z");
    EXPECT_TRUE(screen.vm->UsedAutomaticTwoFactor);
    EXPECT_TRUE(screen.vm->State()->Success);

    Screen blank;
    blank.accounts->passes = {Needs2FA()};
    blank.vm->AutomaticGuardCodeProvider = [](std::shared_ptr<SteamLoginState>,
                                              Veyra::Common::CancellationToken) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("  ");
    };
    blank.vm->SetUserName(QStringLiteral("alice"));
    blank.vm->SetPassword(QStringLiteral("pw"));
    Await(blank.vm->LoginAsync());
    EXPECT_EQ(blank.vm->StatusMessage(),
              QStringLiteral("Unable to get the current authenticator code. Check your authenticator and try again."));
    EXPECT_FALSE(blank.vm->Requires2FA()); // started afresh
}

TEST(SteamLoginScreen, ErrorsBecomeTexts)
{
    Screen screen;
    screen.vm->TwoFactorCodeMismatchMessage = QStringLiteral("mismatch");
    const auto throwing = [](auto error) {
        return [error](std::shared_ptr<SteamLoginState>, Veyra::Common::CancellationToken) -> QCoro::Task<> {
            throw error;
            co_return;
        };
    };
    screen.accounts->passes = {throwing(Veyra::SteamClient::SteamAuthenticationException(88)),
                               throwing(Veyra::SteamClient::SteamAuthenticationException(87)),
                               throwing(Veyra::Common::HttpRequestException("down"))};
    screen.vm->SetUserName(QStringLiteral("alice"));
    for (const QString expected :
         {QStringLiteral("mismatch"), QStringLiteral("Steam authentication request was rejected (EResult 87)."),
          QStringLiteral("Unable to complete Steam sign-in. Check your network and try again.")}) {
        screen.vm->SetPassword(QStringLiteral("pw"));
        Await(screen.vm->LoginAsync());
        EXPECT_EQ(screen.vm->StatusMessage(), expected);
        EXPECT_FALSE(screen.vm->IsBusy());
    }
}

TEST(SteamLoginScreen, ResetWhileRunningIsQuiet)
{
    Screen screen;
    Gate gate;
    screen.accounts->passes = {
        [&gate](std::shared_ptr<SteamLoginState>, Veyra::Common::CancellationToken token) -> QCoro::Task<> {
            co_await gate.Wait();
            token.ThrowIfCancellationRequested();
        }};
    screen.vm->SetUserName(QStringLiteral("alice"));
    screen.vm->SetPassword(QStringLiteral("pw"));
    auto running = screen.vm->LoginAsync();
    bool finished = false;
    auto watcher = [](QCoro::Task<> t, bool& done) -> QCoro::Task<> {
        co_await std::move(t);
        done = true;
    }(std::move(running), finished);
    EXPECT_TRUE(screen.vm->IsBusy());
    Await(screen.vm->LoginAsync()); // a second start while busy does nothing
    EXPECT_EQ(screen.accounts->seen.size(), 1U);
    screen.vm->ResetLogin();
    gate.Open();
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return finished; }));
    EXPECT_EQ(screen.vm->StatusMessage(),
              QStringLiteral("Steam sign-in canceled. You can choose a sign-in method again."));
    EXPECT_FALSE(screen.vm->IsBusy());
}

TEST(SteamLoginScreen, CookieSignIn)
{
    Screen off;
    off.vm->SetSessionId(QStringLiteral("sid"));
    off.vm->SetSteamLoginSecure(QStringLiteral("7||token"));
    Await(off.vm->CookieLoginAsync());
    EXPECT_TRUE(off.vm->StatusMessage().isNull());

    Screen screen(false, true);
    Await(screen.vm->CookieLoginAsync());
    EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("Enter sessionid and steamLoginSecure."));
    screen.vm->SetSessionId(QStringLiteral("  sid  "));
    for (const char* bad : {"7||a||b", "||token", "0||token", "abc||token", "7||  "}) {
        screen.vm->SetSteamLoginSecure(QString::fromLatin1(bad));
        Await(screen.vm->CookieLoginAsync());
        EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("Invalid steamLoginSecure format.")) << bad;
    }
    screen.vm->SetSteamLoginSecure(QStringLiteral("76561198000000042%7C%7Ctoken"));
    Await(screen.vm->CookieLoginAsync());
    EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("Successfully signed in to Steam."));
    EXPECT_EQ(screen.vm->State()->SessionId, "sid");
    EXPECT_EQ(screen.vm->State()->AccessToken, "token");
    const auto session = screen.store->RentSession("76561198000000042");
    ASSERT_TRUE(session);
    const auto cookies = session->CookieContainer->Snapshot().GetAllCookies();
    ASSERT_EQ(cookies.Count(), 4U);
    EXPECT_EQ(cookies[0].Value(), "76561198000000042%7C%7Ctoken"); // as typed
    EXPECT_TRUE(cookies[0].Secure());
    EXPECT_EQ(cookies[1].Value(), "sid");
}

TEST(SteamLoginScreen, SavedSessions)
{
    Screen screen;
    screen.vm->SavedAccountsLoader =
        [](Veyra::Common::CancellationToken) -> QCoro::Task<std::vector<SteamSavedLoginAccount>> {
        co_return std::vector<SteamSavedLoginAccount>{};
    };
    Await(screen.vm->LoadSavedAccountsAsync());
    EXPECT_TRUE(screen.vm->StatusMessage().startsWith(QStringLiteral("No trade confirmation sign-in session")));

    SteamSavedLoginAccount alice;
    alice.AccountName = QStringLiteral("alice");
    alice.SteamId = 7;
    EXPECT_EQ(alice.DisplayName(), QStringLiteral("alice (7)"));
    std::string idText = "007";
    alice.SessionProvider = [&idText](Veyra::Common::CancellationToken) -> QCoro::Task<std::shared_ptr<SteamSession>> {
        auto session = std::make_shared<SteamSession>();
        session->SteamId = idText;
        session->AccessToken = "access";
        co_return session;
    };
    screen.vm->SavedAccountsLoader =
        [alice](Veyra::Common::CancellationToken) -> QCoro::Task<std::vector<SteamSavedLoginAccount>> {
        co_return std::vector<SteamSavedLoginAccount>{alice};
    };
    Await(screen.vm->LoadSavedAccountsAsync());
    EXPECT_TRUE(screen.vm->StatusMessage().isNull());
    EXPECT_EQ(screen.vm->SavedAccountNames(), QStringList{QStringLiteral("alice (7)")});
    screen.vm->SelectSavedAccount(0);
    Await(screen.vm->SavedAccountLoginAsync());
    EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("The returned Steam sign-in session does not match the "
                                                         "selected account. Please reload the authenticators."));
    idText = "7";
    Await(screen.vm->SavedAccountLoginAsync());
    EXPECT_EQ(screen.vm->StatusMessage(), QStringLiteral("Successfully signed in to Steam."));
    EXPECT_EQ(screen.vm->State()->Username, "alice");
}

TEST(SteamLoginScreen, QrLoopShowsCodesRenewsExpiredOnesAndRefusesForeignAddresses)
{
    Screen screen;
    int attempt = 0;
    screen.accounts->qr = [&](std::shared_ptr<SteamLoginState> state, ScriptedAccounts::QrDisplay display,
                              Veyra::Common::CancellationToken) -> QCoro::Task<> {
        P::CAuthentication_BeginAuthSessionViaQR_Response reply;
        reply.set_challenge_url("https://s.team/q/1/77");
        EXPECT_TRUE(co_await display(reply));
        if (++attempt == 1)
            co_return; // timed out after showing a code
        state->Success = true;
        state->SteamId = 7;
        state->AccessToken = "access";
    };
    Await(screen.vm->LoginWithQrCodeAsync());
    EXPECT_EQ(screen.accounts->qrCalls, 2);
    EXPECT_EQ(screen.waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)}));
    EXPECT_TRUE(screen.vm->SignedInWithQrCode());
    EXPECT_TRUE(screen.vm->State()->Success);
    EXPECT_FALSE(screen.vm->IsQrBusy());
    EXPECT_TRUE(screen.vm->QrCodeImage().isEmpty()); // taken away on completion

    Screen foreign;
    QByteArray image;
    foreign.accounts->qr = [&](std::shared_ptr<SteamLoginState>, ScriptedAccounts::QrDisplay display,
                               Veyra::Common::CancellationToken) -> QCoro::Task<> {
        P::CAuthentication_BeginAuthSessionViaQR_Response reply;
        reply.set_challenge_url("https://s.team/q/1/77");
        co_await display(reply);
        image = foreign.vm->QrCodeImage();
        reply.set_challenge_url("https://evil.example/q/1/77");
        co_await display(reply);
    };
    Await(foreign.vm->LoginWithQrCodeAsync());
    EXPECT_TRUE(image.startsWith("\x89PNG"));
    EXPECT_TRUE(foreign.vm->HasQrError());
    EXPECT_EQ(foreign.vm->QrStatusMessage(), QStringLiteral("Steam returned an invalid sign-in QR code."));
}

TEST(SteamLoginScreen, QrAddressesMustBeHttpsOnTheShortLinkHostUnderQ)
{
    struct Case {
        const char* address;
        const char* host;
        bool valid;
    };
    const Case cases[] = {
        {"https://s.team/q/1/77", "s.team", true},
        {"https://S.TEAM/q/1/77", "s.team", true},
        {"https://qr.example/q/1/77", "qr.example", true}, // the host is a setting
        {"http://s.team/q/1/77", "s.team", false},
        {"https://evil.example/q/1/77", "s.team", false},
        {"https://s.team.evil.example/q/1/77", "s.team", false},
        {"https://s.team/q", "s.team", false},
        {"https://s.team/x/q/1", "s.team", false},
        {"/q/1/77", "s.team", false},
        {"", "s.team", false},
        {"https://s.team/q/1/77", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(SteamLoginViewModel::IsValidQrChallengeUrl(QString::fromUtf8(c.address), QString::fromUtf8(c.host)),
                  c.valid);
    }
}

TEST(SteamLoginScreen, ASecondQrChallengeReplacesTheFirstImageOnTheConfiguredHost)
{
    Screen screen(false, false, "qr.example");
    std::vector<QByteArray> shown;
    int changes = 0;
    QObject::connect(screen.vm.get(), &SteamLoginViewModel::QrCodeImageChanged, [&] { ++changes; });
    screen.accounts->qr = [&](std::shared_ptr<SteamLoginState>, ScriptedAccounts::QrDisplay display,
                              Veyra::Common::CancellationToken) -> QCoro::Task<> {
        P::CAuthentication_BeginAuthSessionViaQR_Response reply;
        for (const char* address : {"https://qr.example/q/1/1", "https://qr.example/q/1/2"}) {
            reply.set_challenge_url(address);
            EXPECT_TRUE(co_await display(reply));
            shown.push_back(screen.vm->QrCodeImage());
            EXPECT_EQ(screen.vm->QrStatusMessage(),
                      QStringLiteral("Scan with the Steam mobile app and confirm sign-in on your phone."));
        }
        reply.set_challenge_url("https://s.team/q/1/3"); // the default host is not this screen's
        co_await display(reply);
    };
    Await(screen.vm->LoginWithQrCodeAsync());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].startsWith("\x89PNG"));
    EXPECT_TRUE(shown[1].startsWith("\x89PNG"));
    EXPECT_NE(shown[0], shown[1]) << "the second code is the one shown";
    EXPECT_EQ(changes, 3) << "each image in turn, then taken away at the end";
    EXPECT_EQ(screen.vm->QrStatusMessage(), QStringLiteral("Steam returned an invalid sign-in QR code."));
}
