// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in window's view model (channels, screens, the SMS countdown, submitting) and the
// external sign-in's completion, with recorded toasts and a real session key.
#include "shell/account/ExternalLoginChannelViewModel.h"
#include "shell/account/LoginOrRegisterWindowViewModel.h"
#include "shell/account/SignInWindow.h"
#include "shell/account/ThirdPartyLoginHelper.h"

#include "AwaitTask.h"
#include "RecordingToast.h"

#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/system/Exceptions.h"
#include "host/startup/Startup.h"
#include "ui-kit/texts/Strings.h"
#include "web-service/models/ApiMessagePack.h"

#include <QCoreApplication>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client::Account;
using namespace Veyra::Zentrix::WebService;
using Veyra::Common::ToastIcon;

namespace {

// Checks the sign-in window's view model and the external sign-in helper through callbacks that
// append to vectors, so a test can see what was called and in which order. The base fixture fixes
// the language, the window fixture builds a view model over scripted answers, and the helper
// fixture adds a helper that shares its toast and event list, so steps of both land in one
// sequence. The scripted answers are read when a callback runs, so a test sets them before it
// awaits the call. Actions on the window or helper come first, then the checks on the recorded
// lists.
std::string S(const QString& text)
{
    return text.toStdString();
}

class AccountTest : public ::testing::Test
{
protected:
    // Runs once before the first test of each suite that inherits it. Titles, button labels and
    // toasts are compared with literal English texts below, so they would fail under another
    // culture.
    static void SetUpTestSuite()
    {
        Veyra::Zentrix::Client::Resources::Strings::SetCulture(QLocale(QStringLiteral("en")));
    }
};

using ChannelTest = AccountTest;

// The match is case-sensitive: "steam" misses the table, so it keeps its own spelling in the title
// and gets neither icon nor colour. A blank id gives an empty title.
TEST_F(ChannelTest, TheTableGivesTitleIconAndColourByExactId)
{
    struct Case {
        const char* id;
        const char* title;
        ResIcon icon;
        // An empty string here means that no valid colour is expected.
        const char* color;
    };
    const Case cases[] = {
        {"PhoneNumber", "Sign in with your mobile phone number", ResIcon::Phone, "#2196f3"},
        {"Steam", "Log in with Steam", ResIcon::Steam, "#145c8f"},
        {"Xbox", "Log in with Xbox Live", ResIcon::Xbox, "#027d00"},
        {"Microsoft", "Log in with Xbox Live", ResIcon::Xbox, "#027d00"},
        {"QQ", "Log in with QQ", ResIcon::QQ, "#12b7f5"},
        {"Apple", "Log in with Apple", ResIcon::Apple, "#000000"},
        {"steam", "Log in with steam", ResIcon::None, ""},
        {"  ", "", ResIcon::None, ""},
    };
    for (const Case& c : cases) {
        const ExternalLoginChannelViewModel item(QString::fromLatin1(c.id));
        EXPECT_EQ(S(item.Title()), c.title) << c.id;
        EXPECT_EQ(item.Icon(), c.icon) << c.id;
        // Validity is tested first because an invalid QColor also names itself "#000000", which is
        // the real colour expected for Apple. Without the test a missing colour would pass for
        // black.
        EXPECT_EQ(item.IconBgColor().isValid() ? S(item.IconBgColor().name()) : std::string(), c.color) << c.id;
    }
}

TEST_F(ChannelTest, HexColoursTakeThreeFourSixOrEightDigits)
{
    // Each short digit is doubled: F, 0, A become FF, 00, AA.
    EXPECT_EQ(ExternalLoginChannelViewModel::ParseHexColor(QStringLiteral("#F0A")), QColor(0xFF, 0x00, 0xAA));
    // With four or eight digits the alpha comes first, and the leading # may be left out. 8F0A is
    // alpha 88 then FF, 00, AA, while QColor's constructor takes the alpha last.
    EXPECT_EQ(ExternalLoginChannelViewModel::ParseHexColor(QStringLiteral("8F0A")), QColor(0xFF, 0x00, 0xAA, 0x88));
    EXPECT_EQ(ExternalLoginChannelViewModel::ParseHexColor(QStringLiteral("80FF00AA")), QColor(0xFF, 0x00, 0xAA, 0x80));
    // One wrong length, one empty text, and one right length with digits that are not hexadecimal.
    for (const char* bad : {"#12345", "", "#GGGGGG"}) {
        EXPECT_THROW(ExternalLoginChannelViewModel::ParseHexColor(QString::fromLatin1(bad)),
                     Veyra::Common::ArgumentException)
            << bad;
    }
}

// The window's view model with its outside effects replaced. By default a code is sent
// successfully and nobody is signed in; a test changes those members to script another course.
class WindowTest : public AccountTest
{
protected:
    WindowTest()
    {
        LoginOrRegisterWindowViewModel::Options options;
        // The request is taken by value so that the coroutine's frame owns it. The captured
        // pointer lives in the lambda object instead, which therefore has to outlive the running
        // coroutine.
        options.SendSms = [this](SendSmsRequest request) -> QCoro::Task<ApiRsp<>> {
            sentSms.push_back(request);
            co_return ApiRsp<>(smsAnswer, smsMessage);
        };
        options.LoginOrRegister =
            [this](LoginOrRegisterRequest request) -> QCoro::Task<ApiRsp<LoginOrRegisterResponse>> {
            logins.push_back(request);
            // Returns a copy of the member, so the same answer serves every submit until a test
            // replaces it.
            co_return loginAnswer;
        };
        // Only the channel is noted, so these tests see that an external sign-in was asked for
        // without running one. The helper's own start is exercised with HelperTest.
        options.StartExternal = [this](LoginOrRegisterWindowViewModel&,
                                       ExternalLoginChannel channel) -> QCoro::Task<void> {
            started.push_back(channel);
            co_return;
        };
        options.Completion.ReloadUser = [this]() -> QCoro::Task<void> {
            events.push_back("reload");
            co_return;
        };
        options.Completion.RefreshShopToken = [this] { events.push_back("shop token"); };
        // The completion and the window write to one recorder, so a count of shown toasts covers
        // both.
        options.Completion.Toast = toast;
        options.Toast = toast;
        options.OpenBrowser = [this](const QUrl& url) { opened.push_back(S(url.toString())); };
        options.OfficialSite = QUrl(QStringLiteral("https://www.example.test/"));
        // Read at each call, so a test can sign a user in after the window was built.
        options.IsSignedIn = [this] { return signedIn; };
        window = std::make_unique<LoginOrRegisterWindowViewModel>(std::move(options));
        // These three hooks are fields of the view model, not options, so they can be set only
        // once it exists.
        window->Close = [this](bool) { events.push_back("close"); };
        window->TbPhoneNumberFocus = [this] { events.push_back("focus phone"); };
        window->TbSmsCodeFocus = [this] { events.push_back("focus code"); };
    }

    // Member initialisers run before the constructor's body, so the recorder exists when the
    // options copy the pointer.
    std::shared_ptr<LumoraTest::RecordingToast> toast = std::make_shared<LumoraTest::RecordingToast>();
    std::unique_ptr<LoginOrRegisterWindowViewModel> window;
    std::vector<SendSmsRequest> sentSms;
    std::vector<LoginOrRegisterRequest> logins;
    std::vector<ExternalLoginChannel> started;
    std::vector<std::string> events;
    std::vector<std::string> opened;
    ApiRspCode smsAnswer = ApiRspCode::OK;
    // In a throttled answer this carries the seconds left, as text.
    std::optional<std::string> smsMessage;
    ApiRsp<LoginOrRegisterResponse> loginAnswer;
    bool signedIn = false;
};

TEST_F(WindowTest, ANewWindowOffersQQSteamAndXboxAndChoosesChannelsByExactName)
{
    std::vector<std::string> titles;
    for (const ExternalLoginChannelViewModel& channel : window->ExternalLoginChannels()) {
        titles.push_back(S(channel.Title()));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Log in with QQ", "Log in with Steam", "Log in with Xbox Live"}));
    EXPECT_EQ(S(window->Title()), "Log in / Sign up");

    // Lower-case "steam" names no channel: nothing starts and the first screen stays.
    LumoraTest::Await(window->ChooseChannelAsync(QStringLiteral("steam")));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(window->LoginState(), 0);
    // The phone number has its own screen, 1, and starts nothing external.
    LumoraTest::Await(window->ChooseChannelAsync(QStringLiteral("PhoneNumber")));
    EXPECT_EQ(window->LoginState(), 1);
    EXPECT_TRUE(started.empty());
    // Apple is not among the three channels offered, yet choosing it by name starts it.
    LumoraTest::Await(window->ChooseChannelAsync(QStringLiteral("Apple")));
    // A number is accepted too: "1" starts Microsoft, while the selected channel keeps the text as
    // it was given.
    LumoraTest::Await(window->ChooseChannelAsync(QStringLiteral("1")));
    EXPECT_EQ(started,
              (std::vector<ExternalLoginChannel>{ExternalLoginChannel::Apple, ExternalLoginChannel::Microsoft}));
    EXPECT_EQ(window->LoginState(), 2);
    EXPECT_EQ(S(window->CurrentSelectChannel()), "1");

    // Each load shows the fast-login screen; with a user signed in it closes again.
    window->OnLoaded();
    EXPECT_EQ(window->LoginState(), 0);
    EXPECT_TRUE(events.empty());
    signedIn = true;
    window->OnLoaded();
    EXPECT_EQ(events, std::vector<std::string>{"close"});
    // An ASSERT ends the test here, so the index below is never used on an empty list.
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(S(toast->shown[0].second), "Already signed in");
}

TEST_F(WindowTest, TheCountdownStartsBeforeTheSendAndRunsSixtySeconds)
{
    window->SetPhoneNumber(QStringLiteral("13812345678"));
    LumoraTest::Await(window->SendSmsAsync());
    ASSERT_EQ(sentSms.size(), 1u);
    EXPECT_EQ(sentSms[0].PhoneNumber, "13812345678");
    EXPECT_EQ(sentSms[0].Type, SmsCodeType::LoginOrRegister);
    EXPECT_EQ(events, std::vector<std::string>{"focus code"});
    // No tick has run yet, so the label shows 59 as soon as the send is done.
    EXPECT_EQ(S(window->BtnSendSmsCodeText()), "Get (59)");
    // Go by the value, not the name: it is true while the countdown runs and false after a refused
    // number that started none.
    EXPECT_TRUE(window->IsUnTimeLimit());

    // A second press during the countdown does nothing.
    LumoraTest::Await(window->SendSmsAsync());
    EXPECT_EQ(sentSms.size(), 1u);

    // Ticks are given by hand, so the test does not wait a minute. 58 of them take the label from
    // 59 to 1.
    for (int second = 58; second >= 1; --second) {
        window->TickSendSmsTimerForTesting();
    }
    EXPECT_EQ(S(window->BtnSendSmsCodeText()), "Get (1)");
    // The tick after 1 ends the countdown: the label returns to its first text and never shows
    // "Get (0)".
    window->TickSendSmsTimerForTesting();
    EXPECT_EQ(S(window->BtnSendSmsCodeText()), "Send SMS code");
    EXPECT_EQ(window->TimeLimit(), LoginOrRegisterWindowViewModel::NoCountdown);
    EXPECT_FALSE(window->IsCountdownRunningForTesting());
}

TEST_F(WindowTest, AThrottledSendCountsDownTheSecondsTheThrottleGives)
{
    window->SetPhoneNumber(QStringLiteral("13812345678"));
    smsAnswer = ApiRspCode::SmsCodeAlreadySent;
    smsMessage = "20";
    LumoraTest::Await(window->SendSmsAsync());
    // The answer's "20" replaces the running count, and the countdown goes on, unlike after other
    // failures.
    EXPECT_EQ(S(window->BtnSendSmsCodeText()), "Get (20)");
    EXPECT_TRUE(window->IsCountdownRunningForTesting());
    // Longer than the countdown holds: 59 now, the rest at the next press.
    for (int second = 20; second >= 1; --second) {
        // Twenty ticks run the count from 20 to its end. A press during the countdown is ignored,
        // so the second send below needs this.
        window->TickSendSmsTimerForTesting();
    }
    smsMessage = "75";
    LumoraTest::Await(window->SendSmsAsync());
    EXPECT_EQ(S(window->BtnSendSmsCodeText()), "Get (59)");
}

TEST_F(WindowTest, AFailedOrRefusedSendStopsTheCountdownAndFocusesTheNumber)
{
    window->SetPhoneNumber(QStringLiteral("13812345678"));
    smsAnswer = ApiRspCode::BadRequest;
    LumoraTest::Await(window->SendSmsAsync());
    EXPECT_EQ(S(window->BtnSendSmsCodeText()), "Send SMS code");
    EXPECT_FALSE(window->IsCountdownRunningForTesting());
    EXPECT_EQ(events.back(), "focus phone");

    // A number that fails the phone rule: no countdown and no request.
    events.clear();
    // Ten digits beginning with 2, where the number accepted above has eleven and begins with 1.
    window->SetPhoneNumber(QStringLiteral("2381234567"));
    const ApiRsp<> refused = LumoraTest::Await(window->SendSmsAsync());
    // This code comes from the view model's own check: the scripted answer is still BadRequest,
    // and the request count stays at the one sent before.
    EXPECT_EQ(refused.Code, ApiRspCode::RequestModelValidateFail);
    EXPECT_EQ(sentSms.size(), 1u);
    EXPECT_FALSE(window->IsUnTimeLimit());
    EXPECT_EQ(events, std::vector<std::string>{"focus phone"});
}

TEST_F(WindowTest, ASignInReloadsClosesSaysSoAndRefreshesTheShopToken)
{
    LoginOrRegisterResponse response;
    response.AuthToken = Veyra::Common::JWTEntity();
    // False selects the "Sign up success" text below; the helper's test sets true and gets "Log in
    // success".
    response.IsLoginOrRegister = false;
    loginAnswer = ApiRsp<LoginOrRegisterResponse>(response);
    window->SetPhoneNumber(QStringLiteral("13812345678"));
    window->SetSmsCode(QStringLiteral("123456"));

    LumoraTest::Await(window->SubmitAsync());

    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].SmsCode, "123456");
    EXPECT_EQ(logins[0].Channel, LoginChannel::Client);
    // The order matters here: the user is reloaded before the window closes, and the shop token is
    // refreshed last.
    EXPECT_EQ(events, (std::vector<std::string>{"reload", "close", "shop token"}));
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].first, ToastIcon::Success);
    EXPECT_EQ(S(toast->shown[0].second), "Sign up success");
    EXPECT_FALSE(window->IsLoading());

    // A failed answer keeps the window open; a bad code is refused before any request.
    events.clear();
    loginAnswer = ApiRsp<LoginOrRegisterResponse>(ApiRspCode::Unauthorized);
    LumoraTest::Await(window->SubmitAsync());
    EXPECT_TRUE(events.empty());
    window->SetSmsCode(QStringLiteral("12a456"));
    LumoraTest::Await(window->SubmitAsync());
    // The first submit and the unauthorized one reached the callback; the code with a letter in it
    // did not.
    EXPECT_EQ(logins.size(), 2u);
}

TEST_F(WindowTest, HyperlinksOpenTheAgreementThePolicyOrWebAddressesOnly)
{
    // Two names that map to pages of the site, a blank, a scheme that is not a web address, and a
    // web address. Only the names and the web address are opened.
    for (const char* text : {"Agreement", "Privacy", " ", "javascript:alert(1)", "https://example.org/x"}) {
        window->OpenHyperlink_(QString::fromLatin1(text));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.example.test/AgreementBox",
                                                "https://www.example.test/PrivacyBox", "https://example.org/x"}));
}

TEST_F(WindowTest, WithoutASiteTheAgreementAndThePolicySayWhyTheyDoNotOpen)
{
    // No official site is set, so the two names have no address to be joined to. The recorders are
    // still the fixture's.
    LoginOrRegisterWindowViewModel::Options options;
    options.Toast = toast;
    options.OpenBrowser = [this](const QUrl& url) { opened.push_back(S(url.toString())); };
    options.SiteSettingsFile = QStringLiteral("/p/WebServiceSettings.json");
    LoginOrRegisterWindowViewModel noSite(std::move(options));
    // The recorder is shared with the fixture's own window, so the checks count from here rather
    // than from zero.
    const std::size_t before = toast->shown.size();
    noSite.OpenHyperlink_(QStringLiteral("Agreement"));
    noSite.OpenHyperlink_(QStringLiteral("Privacy"));
    EXPECT_TRUE(opened.empty()) << "nothing relative is handed to the browser";
    ASSERT_EQ(toast->shown.size(), before + 2);
    EXPECT_TRUE(toast->shown[before].second.contains(Veyra::Zentrix::Client::Resources::Strings::User_Agreement()));
    EXPECT_TRUE(toast->shown[before + 1].second.contains(Veyra::Zentrix::Client::Resources::Strings::User_Privacy()));
    for (std::size_t i = before; i < before + 2; ++i) {
        // Both messages name the setting and the file it belongs in, so the reader knows what to
        // fill in.
        EXPECT_TRUE(toast->shown[i].second.contains(QStringLiteral("OfficialSiteUrl")));
        EXPECT_TRUE(toast->shown[i].second.contains(QStringLiteral("/p/WebServiceSettings.json")));
    }
}

// The service's key pair for the page's wrapped session key.
class TestRsaKey
{
public:
    // EVP_RSA_gen returns a key the caller owns; the smart pointer releases it with EVP_PKEY_free.
    TestRsaKey() : key_(EVP_RSA_gen(2048), &EVP_PKEY_free) {}
    RsaPublicKey Public() const { return {Number(OSSL_PKEY_PARAM_RSA_N), Number(OSSL_PKEY_PARAM_RSA_E)}; }

private:
    // Gives one public number of the key as big-endian bytes without leading zeros, so a 2048-bit
    // modulus takes 256 bytes.
    QByteArray Number(const char* name) const
    {
        // Starting from null makes OpenSSL allocate the number, which is why it is freed here
        // after the copy.
        BIGNUM* value = nullptr;
        EVP_PKEY_get_bn_param(key_.get(), name, &value);
        // BN_bn2bin writes exactly BN_num_bytes bytes, so the buffer is sized from that and need
        // not be cleared first.
        QByteArray bytes(BN_num_bytes(value), Qt::Uninitialized);
        BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
        BN_free(value);
        return bytes;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// Adds the external sign-in to the window fixture. Its steps and the window's "close" go into the
// same event list, which lets the tests check their order across both objects.
class HelperTest : public WindowTest
{
protected:
    HelperTest()
    {
        ThirdPartyLoginHelper::Options options;
        options.Callback.ServiceBase = QUrl(QStringLiteral("https://api.example.test/"));
        options.Callback.Rsa = [] {
            // Static, so the slow key generation happens once, at the first call, and later tests
            // reuse the key.
            static const TestRsaKey key;
            return key.Public();
        };
        options.OpenBrowser = [this](const QUrl& url) { browsed.push_back(url); };
        options.RecordSignIn = [this](LoginOrRegisterResponse) -> QCoro::Task<void> {
            events.push_back("record");
            co_return;
        };
        // This completion sets no shop token callback, so the sequences expected below end with
        // "close".
        options.Completion.ReloadUser = [this]() -> QCoro::Task<void> {
            events.push_back("reload");
            co_return;
        };
        options.Completion.Toast = toast;
        options.ShowResponseError = [this](const ApiRsp<>& rsp) { errors.push_back(rsp.Code); };
        // An empty optional stands for a cancelled dialog, a blank text for one confirmed without
        // input.
        options.PromptManualText = [this]() -> QCoro::Task<std::optional<QString>> { co_return manualText; };
        options.Toast = toast;
        helper = std::make_unique<ThirdPartyLoginHelper>(std::move(options));
    }

    // Builds what the page would send: the answer packed as MessagePack, encrypted with the
    // session cipher and written as Base64. It uses this helper's own cipher, so the text is meant
    // for this helper only; the tests call it after a start.
    QString Payload(const ApiRsp<LoginOrRegisterResponse>& rsp) const
    {
        const std::vector<std::byte> packed =
            Veyra::Common::MessagePackSerializer::Serialize(std::optional(rsp), ApiMessagePack::Options());
        const QByteArray bytes(reinterpret_cast<const char*>(packed.data()), static_cast<qsizetype>(packed.size()));
        return QString::fromLatin1(helper->Callback().SessionCipherForTesting()->Encrypt(bytes).toBase64());
    }

    std::unique_ptr<ThirdPartyLoginHelper> helper;
    std::vector<QUrl> browsed;
    std::vector<ApiRspCode> errors;
    std::optional<QString> manualText;
};

TEST_F(HelperTest, APayloadCompletesTheSignInOfTheCurrentWindow)
{
    LumoraTest::Await(helper->StartAsync(window.get(), ExternalLoginChannel::Steam));
    ASSERT_EQ(browsed.size(), 1u);
    EXPECT_EQ(S(browsed[0].path()), "/identity/v1/externallogin/0");

    LoginOrRegisterResponse response;
    response.AuthToken = Veyra::Common::JWTEntity();
    response.IsLoginOrRegister = true;
    helper->LoginForStr(Payload(ApiRsp<LoginOrRegisterResponse>(response)));

    // Recording comes first, then the reload, and the window closes last.
    EXPECT_EQ(events, (std::vector<std::string>{"record", "reload", "close"}));
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(S(toast->shown[0].second), "Log in success");
    // A completed sign-in ends the waiting, so a later payload finds nobody to serve.
    EXPECT_FALSE(helper->Callback().IsPending());
}

TEST_F(HelperTest, FailuresCloseAndShowOrJustSayWhy)
{
    LumoraTest::Await(helper->StartAsync(window.get(), ExternalLoginChannel::QQ));
    // Not a whole number of blocks, so it never decrypts (random blocks pass the padding check
    // about once in 256 keys).
    helper->LoginForStr(QString::fromLatin1(QByteArray(33, 'A').toBase64()));
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(S(toast->shown[0].second), "Data decryption failed, make sure the data is retryed correctly.");
    // Unreadable data leaves the window open and the sign-in waiting: the next payload is still
    // taken and closes it.
    EXPECT_TRUE(events.empty());

    // A readable payload with a failure code closes the window and passes the code to the error
    // display, with nothing recorded or reloaded.
    helper->LoginForStr(Payload(ApiRsp<LoginOrRegisterResponse>(ApiRspCode::Unauthorized)));
    EXPECT_EQ(events, std::vector<std::string>{"close"});
    EXPECT_EQ(errors, std::vector<ApiRspCode>{ApiRspCode::Unauthorized});

    // "Log in manually": a blank text warns, a cancelled dialog says nothing.
    manualText = QStringLiteral(" ");
    LumoraTest::Await(helper->ManualLoginAsync());
    EXPECT_EQ(toast->shown.back().first, ToastIcon::Warning);
    EXPECT_EQ(S(toast->shown.back().second), "The input cannot be empty.");
    // The count is kept because the warning is already in the list; the cancelled dialog must add
    // nothing to it.
    const std::size_t shown = toast->shown.size();
    manualText.reset();
    LumoraTest::Await(helper->ManualLoginAsync());
    EXPECT_EQ(toast->shown.size(), shown);
}

// A second start hands "lmr://login/<payload>" to the running instance: the host lets it through
// only while the callback waits for a sign-in, and the payload then completes that sign-in like
// one posted by the page.
TEST_F(HelperTest, ThePipesPayloadPassesOnlyWhileASignInIsPending)
{
    // The least a Startup needs to be constructed, so the hooks can be tested without running an
    // application.
    class Host final : public Veyra::Zentrix::Client::Startup
    {
    public:
        Host() : Startup(QStringList()) {}
        int StartUIApplication() override { return 0; }
    } host;
    // The current helper is a static pointer that outlasts the test, hence the reset to null at
    // the end, before the fixture destroys the helper.
    ThirdPartyLoginHelper::SetCurrent(helper.get());
    SignInWindow::ConnectToHost(host, *helper);
    // Checked before the hook is called further down; connecting is what fills it.
    ASSERT_TRUE(host.SignInWithPayloadAsync);
    EXPECT_FALSE(host.IsSignInPending());

    LumoraTest::Await(helper->StartAsync(window.get(), ExternalLoginChannel::Steam));
    EXPECT_TRUE(host.IsSignInPending());
    LoginOrRegisterResponse response;
    response.AuthToken = Veyra::Common::JWTEntity();
    response.IsLoginOrRegister = true;
    // As a browser may hand it over: percent-encoded.
    const QString payload =
        QString::fromLatin1(QUrl::toPercentEncoding(Payload(ApiRsp<LoginOrRegisterResponse>(response))));
    // Percent-encoding turns Base64's +, / and = into %2B, %2F and %3D, so the text has to be
    // decoded before it is read as Base64.
    LumoraTest::Await(host.SignInWithPayloadAsync(payload));
    // Lets work queued on the event loop run before the results are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"record", "reload", "close"}));
    EXPECT_FALSE(host.IsSignInPending());

    // The same payload again: nobody waits for it.
    LumoraTest::Await(host.SignInWithPayloadAsync(payload));
    QCoreApplication::processEvents();
    // Still the three steps of the first delivery. The events were processed first, so a late
    // second completion would show here.
    EXPECT_EQ(events.size(), 3u);
    ThirdPartyLoginHelper::SetCurrent(nullptr);
}

} // namespace
