// SPDX-License-Identifier: GPL-3.0-or-later
// Putting Steam authenticators into the vault against the Steam stand-in: created after a
// password sign-in, added with the phone and SMS steps and stored before it is finalised, moved
// by an SMS challenge, and imported from the Steam mobile app's files; a refused save keeps the
// page on its step, and every unknown or failed answer ends as a failure. Also the account check
// and the details dialog.
#include "plugins/authenticator/steam-guard/SteamAuthenticatorIdentity.h"
#include "plugins/authenticator/steam-guard/SteamEnrolmentPages.h"

#include "authenticator-library/SecretMemory.h"

#include "AwaitTask.h"
#include "NestingCases.h"
#include "ProcessMemory.h"
#include "QtTestSupport.h"
#include "SteamGuardFixture.h"

#include "web/SteamAuthentication.pb.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

using namespace SteamGuardTest;
using LumoraTest::Answer;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using Veyra::Common::ToastIcon;
using Veyra::SteamClient::Models::SteamLoginState;

namespace {

// The same secret serves in two forms: as Base64 text in the JSON answers and the pasted guard
// data, and decoded to raw bytes in the protobuf replacement token.
constexpr const char* SharedSecret = "9sJB2FDKpws8kgRQSK+jnOBRJmo=";

// Builds Steam's answer to an add request. Only the status varies: the secrets and the revocation
// code are there even for a refused status, so a page that looked at the fields instead of the
// status would wrongly go on. The steamid in it is "1", unlike the signed-in account's, which
// shows where a page takes the id from.
QByteArray AddAnswer(int status)
{
    return QByteArray::fromStdString(R"({"response":{"status":)" + std::to_string(status) + R"(,"shared_secret":")" +
                                     SharedSecret +
                                     R"(","serial_number":"5521","revocation_code":"R12345","steamid":"1",)"
                                     R"("account_name":"alice","server_time":"1800000000",)"
                                     R"("identity_secret":"AAECAwQFBgcICQoLDA0ODxAREhM="}})");
}

struct ScriptedSignIn final : Veyra::SteamClient::SteamAccountService {
    using SteamAccountService::SteamAccountService;
    int calls = 0;
    QCoro::Task<> DoLoginV2Async(std::shared_ptr<SteamLoginState> state,
                                 std::optional<lumora::steam::EAuthTokenPlatformType>,
                                 Veyra::Common::CancellationToken) override
    {
        ++calls;
        state->Success = true;
        state->SteamId = SteamId;
        // The state is filled just as SignedIn() below does, except for the user name, which stays
        // as the page set it.
        state->AccessToken = Token({"web", "mobile"});
        state->RefreshToken = Token({"mobile", "derive"});
        co_return;
    }
};

// The fixture of the enrolment tests: a fixed clock, an account that has a verified phone, and the
// scripted sign-in. A test that needs another answer registers the same path again, and the later
// registration replaces the earlier one.
struct Enrol : GuardFixture {
    Enrol()
    {
        // This clock counts in milliseconds, while UnixNow below counts in seconds; both come from
        // the same Now. With time standing still, a Steam Guard code stays the same between the
        // moment a test reads it and the moment the page checks it.
        Veyra::Zentrix::Models::AuthenticatorClock::SetForTesting([] { return Now * 1000; });
        steam.server.On("/ITwoFactorService/QueryTime/v0001", Answer(R"({"response":{"server_time":"1800000000"}})"));
        steam.server.On("/IPhoneService/AccountPhoneStatus/v1", Answer(R"({"response":{"verified_phone":true}})"));
        Veyra::SteamClient::SteamAccountService::Options options;
        options.Hosts = steam.Hosts();
        options.UnixNow = [] { return Now; };
        signIn = std::make_shared<ScriptedSignIn>(services->Sessions, options);
        // Must happen before a test constructs its page, because the pages are handed these
        // services.
        services->Accounts = signIn;
    }
    // The clock is set through a static function and so outlives the fixture. The empty function
    // takes the fixed time away again; otherwise tests that run later in this process would still
    // see it.
    ~Enrol() { Veyra::Zentrix::Models::AuthenticatorClock::SetForTesting({}); }

    // A finished sign-in to pass straight to OnLoginSucceededAsync, for the tests that begin after
    // the sign-in form. Each call makes a new state, so two pages in one test do not share one.
    std::shared_ptr<SteamLoginState> SignedIn() const
    {
        auto state = std::make_shared<SteamLoginState>();
        state->Success = true;
        state->SteamId = SteamId;
        state->Username = "alice";
        state->AccessToken = Token({"web", "mobile"});
        state->RefreshToken = Token({"mobile", "derive"});
        return state;
    }
    std::shared_ptr<ScriptedSignIn> signIn;
};

// The body of a protobuf answer. The challenge calls that move an authenticator are answered in
// this binary form, the other calls in JSON.
QByteArray Message(const google::protobuf::MessageLite& message)
{
    return QByteArray::fromStdString(message.SerializeAsString());
}

} // namespace

// Walks the page through its steps: 0 signs in and adds the authenticator, 1 shows the revocation
// code and checks a typed code, 2 saves. After the save the page is back at 0 with its input
// cleared.
TEST(JoinSteamAuthenticator, CreatedSavedOnlyAfterTheCodeAndKeptUntilSaved)
{
    Enrol f;
    f.steam.server.On("/ITwoFactorService/AddAuthenticator/v1/", Answer(AddAnswer(1)));
    JoinSteamAuthenticatorPageViewModel page(f.services);
    // Both fields are still empty: the page reports that and goes no further.
    Await(page.LoginAsync());
    EXPECT_EQ(f.Toasts(ToastIcon::Error),
              std::vector<QString>{QStringLiteral("Please enter your username and password.")});
    page.SetUserNameText(QStringLiteral("alice"));
    // A password of nothing but spaces counts as entered. If the page trimmed it before the check,
    // this sign-in would end with the error above instead of reaching step 1.
    page.SetPasswordText(QStringLiteral("  "));
    Await(page.LoginAsync());
    ASSERT_EQ(page.SelectIndex(), 1);
    EXPECT_EQ(page.RevocationCodeText(), QStringLiteral("R12345"));
    // The authenticator exists on Steam's side from here on, but nothing is saved until the user
    // has proved with a code that it works.
    EXPECT_EQ(f.vault->saves, 0);
    const auto add = f.steam.To("/ITwoFactorService/AddAuthenticator/v1/").at(0);
    EXPECT_EQ(LumoraTest::Field(add.body, "steamid"), "76561198000000042");
    // The core's add call sends Unix milliseconds (corrected by the server clock).
    EXPECT_EQ(LumoraTest::Field(add.body, "authenticator_time").size(), 13U);

    // A wrong code keeps the page on its step, and the warning shows the typed code first.
    page.SetCode(QStringLiteral("wrong"));
    Await(page.VerifyCodeAsync());
    EXPECT_EQ(page.SelectIndex(), 1);
    EXPECT_TRUE(f.Toasts(ToastIcon::Warning).back().startsWith(QStringLiteral("Verification token error: wrong != ")));
    // The right code is typed in lower case to show that the comparison ignores case. It is taken
    // from the page's own new authenticator, so no code has to be written into the test.
    page.SetCode(QString::fromStdString(page.NewAuthenticator()->CurrentCode()).toLower());
    Await(page.VerifyCodeAsync());
    ASSERT_EQ(page.SelectIndex(), 2);

    // A refused save keeps everything; the page can neither be reset nor closed meanwhile.
    f.vault->saveResults = {false};
    // The single false in saveResults is used up by this save, so the second SaveAsync below goes
    // through.
    Await(page.SaveAsync());
    EXPECT_EQ(f.Toasts(ToastIcon::Error).back(), QStringLiteral("Failed to save token"));
    EXPECT_EQ(page.SelectIndex(), 2);
    EXPECT_TRUE(page.HasUnsavedAuthenticator());
    // Steam has already added the authenticator and the page holds the one copy of its secrets.
    // Reset therefore returns false and OnClosing sets cancel until a save succeeds.
    EXPECT_FALSE(page.Reset());
    bool cancel = false;
    page.OnClosing(cancel);
    EXPECT_TRUE(cancel);

    Await(page.SaveAsync());
    ASSERT_EQ(f.vault->entries.size(), 1U);
    EXPECT_EQ(f.vault->entries[0].Name, "Steam(alice)");
    // Once the entry is in the vault the page gives up its copy, which also lifts the block on
    // resetting and closing.
    EXPECT_FALSE(page.HasUnsavedAuthenticator());
    EXPECT_EQ(page.SelectIndex(), 0);
    EXPECT_TRUE(page.UserNameText().isEmpty());
}

// For each of these statuses the page must stay on the sign-in step and hold no authenticator,
// although the answer carries a complete set of secrets.
TEST(JoinSteamAuthenticator, UnknownAddStatusesCreateNothing)
{
    for (const int status : {2, 29, 84, 7}) {
        // A new fixture for each status, so that the count of error notices starts at zero every
        // time.
        Enrol f;
        f.steam.server.On("/ITwoFactorService/AddAuthenticator/v1/", Answer(AddAnswer(status)));
        JoinSteamAuthenticatorPageViewModel page(f.services);
        page.SetUserNameText(QStringLiteral("alice"));
        page.SetPasswordText(QStringLiteral("secret"));
        Await(page.LoginAsync());
        EXPECT_EQ(page.SelectIndex(), 0) << status;
        EXPECT_FALSE(page.HasUnsavedAuthenticator()) << status;
        // Exactly one notice: the failure is reported, and not a second time by an outer step.
        EXPECT_EQ(f.Toasts(ToastIcon::Error).size(), 1U) << status;
    }
}

// The phone page on its own. Its steps are 0 for the number, 1 for the confirmation email and 2
// for the SMS code. The test moves it on by changing two answers, whether the email is still
// awaited and whether the phone is verified.
TEST(SteamPhoneBinding, EmailThenSmsAndOnlyAVerifiedPhoneConfirms)
{
    Enrol f;
    f.steam.server.On("/IUserAccountService/GetUserCountry/v1", Answer(R"({"response":{"country":"FR"}})"));
    f.steam.server.On(
        "/IPhoneService/SetAccountPhoneNumber/v1",
        Answer(R"({"response":{"confirmation_email_address":"a@example.org","phone_number_formatted":"+33 6"}})"));
    f.steam.server.On("/IPhoneService/IsAccountWaitingForEmailConfirmation/v1",
                      Answer(R"({"response":{"awaiting_email_confirmation":true}})"));
    f.steam.server.On("/IPhoneService/SendPhoneVerificationCode/v1", Answer("{}"));
    f.steam.server.On("/IPhoneService/VerifyAccountPhoneWithCode/v1", Answer("{}"));
    // Replaces the fixture's verified phone, since this account has to start without one.
    f.steam.server.On("/IPhoneService/AccountPhoneStatus/v1", Answer(R"({"response":{"verified_phone":false}})"));
    // The phone page has no sign-in of its own: the account and its access token come in with this
    // state.
    auto state = std::make_shared<SetupState>();
    state->SteamId = SteamId;
    state->AccessToken = "access";
    AddSteamAccountPhoneNumberPageViewModel phone(f.services, state, std::make_shared<SteamAuthenticator>());
    bool closed = false;
    // Close passes on whether the phone was confirmed, so closed turns true only when the page
    // ends with success.
    phone.Close = [&](bool confirmed) { closed = confirmed; };

    Await(phone.StartBindingAsync());
    EXPECT_EQ(f.Toasts(ToastIcon::Warning).back(), QStringLiteral("Please enter your phone number correctly."));
    phone.SetPhoneNumberText(QStringLiteral("+33612"));
    Await(phone.StartBindingAsync());
    EXPECT_EQ(phone.SelectIndex(), 1);
    // The email has not been confirmed yet, so the page stays on step 1 and no SMS is requested.
    // The count of one SMS request below covers both presses and proves it.
    Await(phone.ConfirmBindingEmailAsync());
    EXPECT_EQ(phone.SelectIndex(), 1);
    f.steam.server.On("/IPhoneService/IsAccountWaitingForEmailConfirmation/v1",
                      Answer(R"({"response":{"awaiting_email_confirmation":false}})"));
    Await(phone.ConfirmBindingEmailAsync());
    EXPECT_EQ(phone.SelectIndex(), 2);
    EXPECT_EQ(f.steam.To("/IPhoneService/SendPhoneVerificationCode/v1").size(), 1U);

    // The verification call answers "{}" both times and so tells nothing. What decides is the
    // phone status the page asks for afterwards: not verified keeps the page open with an error,
    // verified closes it.
    phone.SetCodeText(QStringLiteral("12345"));
    Await(phone.VerifyAccountPhoneWithCodeAsync());
    EXPECT_FALSE(closed);
    EXPECT_EQ(f.Toasts(ToastIcon::Error).back(),
              QStringLiteral("Steam did not confirm the phone number. Check the SMS code and try again."));
    f.steam.server.On("/IPhoneService/AccountPhoneStatus/v1", Answer(R"({"response":{"verified_phone":true}})"));
    // The same code is sent again with the same "{}" answer. Just the phone status differs from
    // the attempt above.
    Await(phone.VerifyAccountPhoneWithCodeAsync());
    EXPECT_TRUE(closed);
}

// Adds an authenticator to an account that has none and needs a phone first. The first add is
// refused with status 2, the page links the phone, adds again, stores the entry, and then asks
// Steam to finalise it with the SMS code.
TEST(SteamLoginImport, AddingWithThePhoneStepStoresBeforeFinalising)
{
    Enrol f;
    f.steam.server.On("/ITwoFactorService/QueryStatus/v1/", Answer(R"({"response":{"state":0}})"));
    int addCalls = 0;
    // Status 2 on the first call sends the page to its phone step; the second call, made after the
    // phone was linked, gets status 1 and with it the authenticator.
    f.steam.server.On("/ITwoFactorService/AddAuthenticator/v1/", [&](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.body = AddAnswer(++addCalls == 1 ? 2 : 1);
        return reply;
    });
    f.steam.server.On("/IUserAccountService/GetUserCountry/v1", Answer(R"({"response":{"country":"FR"}})"));
    f.steam.server.On(
        "/IPhoneService/SetAccountPhoneNumber/v1",
        Answer(R"({"response":{"confirmation_email_address":"a@example.org","phone_number_formatted":"+33 6"}})"));
    // The first query says that the email is still awaited, the later ones that it is not.
    int waits = 0;
    f.steam.server.On("/IPhoneService/IsAccountWaitingForEmailConfirmation/v1", [&](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.body = ++waits == 1 ? R"({"response":{"awaiting_email_confirmation":true}})"
                                  : R"({"response":{"awaiting_email_confirmation":false}})";
        return reply;
    });
    f.steam.server.On("/IPhoneService/SendPhoneVerificationCode/v1", Answer("{}"));
    // Starts at -1 so that a finalise request that never came can be told from one that came
    // before any save, which would give 0. The handler notes the number of saves at the moment the
    // request arrives; 1 is the right order.
    int savesBeforeFinalise = -1;
    f.steam.server.On("/ITwoFactorService/FinalizeAddAuthenticator/v1/", [&](const HttpTestRequest&) {
        savesBeforeFinalise = f.vault->saves;
        HttpTestReply reply;
        reply.body = R"({"response":{"success":true,"want_more":false,"status":2}})";
        return reply;
    });

    SteamLoginImportPageViewModel page(f.services);
    // The flags false and true choose adding a new authenticator; the tests below pass true and
    // false to move an existing one.
    Await(page.OnLoginSucceededAsync(f.SignedIn(), false, true));
    // Steam is asked first whether the account already has an authenticator. State 0 means that it
    // has none, so the add may go on.
    EXPECT_EQ(f.steam.To("/ITwoFactorService/QueryStatus/v1/").size(), 1U);
    EXPECT_EQ(page.SelectIndex(), 1);
    EXPECT_TRUE(page.RequiresPhoneNumber());
    // LoginSteamImport is the one button of all the steps, and what it does depends on the current
    // step. Here it needs a phone number and warns that there is none.
    Await(page.LoginSteamImport());
    EXPECT_EQ(f.Toasts(ToastIcon::Warning).back(), QStringLiteral("Please enter your phone number correctly."));

    page.SetPhoneNumberText(QStringLiteral("+33612"));
    // This one press does a lot: it sets the phone number, tells the user about the email in a
    // prompt, has the SMS sent, adds the authenticator again and stores it.
    Await(page.LoginSteamImport());
    ASSERT_EQ(f.prompts->asked.size(), 1U);
    EXPECT_TRUE(f.prompts->asked[0].second.contains(QStringLiteral("a@example.org")));
    ASSERT_EQ(page.SelectIndex(), 2);
    EXPECT_EQ(page.RevocationCodeText(), QStringLiteral("R12345"));
    // Stored before Steam is asked to finalise it.
    ASSERT_EQ(f.vault->entries.size(), 1U);
    EXPECT_EQ(f.vault->entries[0].Name, "Steam(alice)");
    // Already false before finalising, because the vault has the entry: closing the page at this
    // point loses no secret.
    EXPECT_FALSE(page.HasUnsavedAuthenticator());

    Await(page.LoginSteamImport());
    EXPECT_EQ(f.Toasts(ToastIcon::Error).back(), QStringLiteral("Please enter the verification code."));
    // The setter trims the text and turns it into upper case, " k7q2m " into "K7Q2M". The request
    // checked at the end must carry this form too.
    page.SetPhoneCodeText(QStringLiteral(" k7q2m "));
    EXPECT_EQ(page.PhoneCodeText(), QStringLiteral("K7Q2M")) << "typed as Steam writes it";
    Await(page.LoginSteamImport());
    EXPECT_EQ(savesBeforeFinalise, 1);
    EXPECT_EQ(page.SelectIndex(), 3);
    // Still one entry after finalising, so the finished authenticator did not become a second one
    // beside the entry stored earlier.
    ASSERT_EQ(f.vault->entries.size(), 1U);
    auto stored = std::dynamic_pointer_cast<SteamAuthenticator>(f.vault->entries[0].Value);
    // Stops the test here if the entry is no Steam authenticator or has no session, since the next
    // line dereferences both.
    ASSERT_TRUE(stored && stored->SessionData);
    // The kept session names the account that signed in, not the steamid "1" of the add answer.
    EXPECT_EQ(Veyra::Zentrix::Models::SteamSession::FromJson(*stored->SessionData).SteamID, SteamId);
    const auto finalize = f.steam.To("/ITwoFactorService/FinalizeAddAuthenticator/v1/").at(0);
    EXPECT_EQ(LumoraTest::Field(finalize.body, "activation_code"), "K7Q2M");
}

// Moves an existing authenticator here: Steam sends an SMS when the challenge starts and answers
// the continue call with replacement secrets. From then on the page holds the one copy of them, so
// a refused save must not let them go.
TEST(SteamLoginImport, MovingByChallengeStaysOnItsStepUntilSaved)
{
    Enrol f;
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeStart_Response started;
    started.set_success(true);
    f.steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1", Answer(Message(started)));
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeContinue_Response moved;
    moved.set_success(true);
    // The pointer belongs to moved, which creates the nested message here; it must not be deleted,
    // and it is valid as long as moved is.
    auto* token = moved.mutable_replacement_token();
    // The protobuf field takes the raw bytes of the secret, whereas the JSON answers carry it as
    // Base64 text. Without the decoding the entry would be built on another secret.
    const QByteArray shared = QByteArray::fromBase64(SharedSecret);
    token->set_shared_secret(shared.toStdString());
    // A number here, but text in the stored authenticator, which is checked as "77" below.
    token->set_serial_number(77);
    token->set_revocation_code("R99999");
    token->set_account_name("alice");
    token->set_steamid(SteamId);
    token->set_server_time(1'800'000'000);
    f.steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeContinue/v1", Answer(Message(moved)));

    SteamLoginImportPageViewModel page(f.services);
    Await(page.OnLoginSucceededAsync(f.SignedIn(), true, false));
    // Moving does not ask for the authenticator status. The fixture's phone is verified, so the
    // page goes straight to the SMS step.
    EXPECT_EQ(f.steam.To("/ITwoFactorService/QueryStatus/v1/").size(), 0U);
    ASSERT_EQ(page.SelectIndex(), 2);
    EXPECT_TRUE(page.IsVerifyAccountPhone());

    // One refused save. The press below still completes the challenge with Steam, and what fails
    // is only the storing.
    f.vault->saveResults = {false};
    page.SetPhoneCodeText(QStringLiteral("12345"));
    Await(page.LoginSteamImport());
    EXPECT_EQ(page.SelectIndex(), 2);
    EXPECT_TRUE(page.HasUnsavedAuthenticator());
    // The new revocation code is shown although the save failed.
    EXPECT_EQ(page.RevocationCodeText(), QStringLiteral("R99999"));
    EXPECT_FALSE(page.Reset());
    bool cancel = false;
    page.OnClosing(cancel);
    EXPECT_TRUE(cancel);

    // The next press stores it without asking Steam again.
    Await(page.LoginSteamImport());
    EXPECT_EQ(f.steam.To("/ITwoFactorService/RemoveAuthenticatorViaChallengeContinue/v1").size(), 1U);
    EXPECT_EQ(page.SelectIndex(), 3);
    ASSERT_EQ(f.vault->entries.size(), 1U);
    EXPECT_EQ(std::dynamic_pointer_cast<SteamAuthenticator>(f.vault->entries[0].Value)->Serial, "77");
    // With the entry stored there is nothing left to lose, so the same Reset that was refused
    // above now succeeds and returns to step 0.
    EXPECT_TRUE(page.Reset());
    EXPECT_EQ(page.SelectIndex(), 0);
}

// Shows both ways out of the embedded phone page: confirmed starts the challenge a second time,
// cancelled takes the import back to its first step.
TEST(SteamLoginImport, AccountWithoutPhoneLinksOneOnThePageThenRestartsTheChallenge)
{
    Enrol f;
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeStart_Response started;
    started.set_success(true);
    f.steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1", Answer(Message(started)));
    f.steam.server.On("/IPhoneService/AccountPhoneStatus/v1", Answer(R"({"response":{"verified_phone":false}})"));

    SteamLoginImportPageViewModel page(f.services);
    // Started without awaiting it: the operation stays suspended until the phone page closes, and
    // the test itself has to close it further down. An Await here would wait for something that
    // cannot happen.
    StartGuardTask(page.OnLoginSucceededAsync(f.SignedIn(), true, false));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return page.PhonePage() != nullptr; }));
    EXPECT_EQ(f.Toasts(ToastIcon::Warning).back(),
              QStringLiteral("The authenticator cannot be replaced directly when only an email address is linked"));
    // The phone page closes confirmed after its SMS step; the account now has a verified phone.
    f.steam.server.On("/IPhoneService/AccountPhoneStatus/v1", Answer(R"({"response":{"verified_phone":true}})"));
    // The phone status has to be changed before this call. Closing as confirmed resumes the
    // import, which starts the challenge again and asks for the status again; with the old answer
    // it would find no verified phone once more.
    static_cast<AddSteamAccountPhoneNumberPageViewModel*>(page.PhonePage())->Close(true);
    // The page counts as loading for as long as the suspended operation lasts, so this waits for
    // its real end.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !page.IsLoading(); }));
    EXPECT_EQ(page.PhonePage(), nullptr);
    // One start before the phone page opened and one after it closed.
    EXPECT_EQ(f.steam.To("/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1").size(), 2U);
    EXPECT_EQ(page.SelectIndex(), 2);

    // Cancelled: the page starts again.
    f.steam.server.On("/IPhoneService/AccountPhoneStatus/v1", Answer(R"({"response":{"verified_phone":false}})"));
    SteamLoginImportPageViewModel second(f.services);
    StartGuardTask(second.OnLoginSucceededAsync(f.SignedIn(), true, false));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return second.PhonePage() != nullptr; }));
    // Ends the suspended operation as not confirmed.
    second.cancelPhoneBinding();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !second.IsLoading(); }));
    EXPECT_EQ(second.SelectIndex(), 0);
    // The counter goes on from the first page: its two starts plus a single one for this page make
    // 3. Cancelling does not start the challenge again.
    EXPECT_EQ(f.steam.To("/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1").size(), 3U);
}

TEST(SteamLoginImport, FailedAnswersEndAsFailures)
{
    Enrol f;
    // An x-eresult other than 1 makes the status query invalid.
    f.steam.server.On("/ITwoFactorService/QueryStatus/v1/", [](const HttpTestRequest&) {
        HttpTestReply reply;
        // The body alone would be a valid answer saying that there is no authenticator, as the
        // first row of the table below shows. It is the header that must turn it into a failure.
        reply.headers.push_back({"x-eresult", "15"});
        reply.body = R"({"response":{"state":0}})";
        return reply;
    });
    SteamLoginImportPageViewModel page(f.services);
    Await(page.OnLoginSucceededAsync(f.SignedIn(), false, true));
    EXPECT_EQ(f.Toasts(ToastIcon::Error).back(),
              QStringLiteral("Failed to add Steam Guard Authenticator to your account. Please try again later."));
    // A failed status query is not read as "no authenticator": no add request follows.
    EXPECT_EQ(f.steam.To("/ITwoFactorService/AddAuthenticator/v1/").size(), 0U);

    // A refused challenge start, and a phone query without an answer, stop the move.
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeStart_Response refused;
    refused.set_success(false);
    f.steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1", Answer(Message(refused)));
    SteamLoginImportPageViewModel moving(f.services);
    Await(moving.OnLoginSucceededAsync(f.SignedIn(), true, false));
    // The refused start leaves the page on step 1, from where the button can try again; the press
    // below does so.
    EXPECT_EQ(moving.SelectIndex(), 1);
    lumora::steam::CTwoFactor_RemoveAuthenticatorViaChallengeStart_Response started;
    started.set_success(true);
    f.steam.server.On("/ITwoFactorService/RemoveAuthenticatorViaChallengeStart/v1", Answer(Message(started)));
    f.steam.server.On("/IPhoneService/AccountPhoneStatus/v1", Answer("", 500, "Internal Server Error"));
    int dialogs = 0;
    // Counts how often the user is asked to link a phone. A phone status that could not be read
    // must not be taken for an account without a phone, so the count has to stay 0.
    f.services->ShowPhoneDialog = [&](auto) -> QCoro::Task<bool> {
        ++dialogs;
        co_return false;
    };
    Await(moving.LoginSteamImport());
    EXPECT_EQ(moving.SelectIndex(), 1);
    EXPECT_EQ(dialogs, 0);

    // Each row holds an answer, whether it is valid, and whether the account has an authenticator.
    // State 1 without an authenticator type is invalid, and so is a state given as text.
    // 4294967297 is 2^32 + 1 and would become 1 if it were cut to 32 bits. Text that is no JSON
    // object gives an invalid result too, not an exception.
    const struct {
        const char* json;
        bool valid;
        bool has;
    } statuses[] = {{R"({"response":{"state":0}})", true, false},
                    {R"({"response":{"state":0,"authenticator_type":0,"steamguard_scheme":1}})", true, false},
                    {R"({"response":{"state":1,"authenticator_type":1,"steamguard_scheme":2}})", true, true},
                    {R"({"response":{"state":1,"steamguard_scheme":1}})", false, false},
                    {R"({"response":{"state":"1"}})", false, false},
                    {R"({"response":{"state":4294967297}})", false, false},
                    {R"({"response":{}})", false, false},
                    {R"([1])", false, false},
                    {"not json", false, false}};
    for (const auto& c : statuses)
        EXPECT_EQ(SteamLoginImportPageViewModel::ParseAuthenticatorStatus(c.json), std::pair(c.valid, c.has)) << c.json;
}

// Imports the guard data and the device id copied from the mobile app. Setting the fields already
// brings them into form, and Import checks and stores them.
TEST(SteamGuardImport, MobileAppFilesBecomeAVaultEntry)
{
    GuardFixture f;
    SteamGuardImportPageViewModel page(f.services);
    // The prefix is written in lower case, and an id typed without it gets it, as "cd-34" does
    // below.
    page.SetPhoneImportUuid(QStringLiteral("ANDROID:ab-12"));
    EXPECT_EQ(page.PhoneImportUuid(), QStringLiteral("android:ab-12"));
    page.SetPhoneImportUuid(QStringLiteral("cd-34"));
    EXPECT_EQ(page.PhoneImportUuid(), QStringLiteral("android:cd-34"));
    // 40 characters are cut to the 32 that a name may have.
    page.SetImportAuthNewName(QString(40, QLatin1Char('n')));
    EXPECT_EQ(page.ImportAuthNewName()->size(), 32);

    // Without a shared_secret no codes can be made, so the import is refused with an error. The
    // single entry counted after the next import shows that nothing was stored here.
    page.SetPhoneImportSteamGuard(QStringLiteral(R"({"serial_number":"1"})"));
    Await(page.Import());
    EXPECT_TRUE(f.Toasts(ToastIcon::Error).back().contains(QStringLiteral("no shared_secret")));
    const QString guard = QStringLiteral(R"({"shared_secret":"%1","serial_number":"5521","revocation_code":"R1",)"
                                         R"("account_name":"alice","identity_secret":"AAAA"})")
                              .arg(QString::fromLatin1(SharedSecret));
    page.SetPhoneImportSteamGuard(guard);
    // The whole preferences file may be pasted.
    page.SetPhoneImportUuid(QStringLiteral(
        R"(<?xml version='1.0' encoding='utf-8' standalone='yes' ?><map><string name="uuidKey">android:ee-99</string></map>)"));
    Await(page.Import());
    ASSERT_EQ(f.vault->entries.size(), 1U);
    // The "(Steam)" prefix comes on top of the 32 characters. Entries made by a sign-in are named
    // differently, as in "Steam(alice)".
    EXPECT_EQ(f.vault->entries[0].Name, "(Steam)" + std::string(32, 'n'));
    auto stored = std::dynamic_pointer_cast<SteamAuthenticator>(f.vault->entries[0].Value);
    // Just the value of uuidKey is taken out of the pasted XML.
    EXPECT_EQ(stored->DeviceId, "android:ee-99");
    // The pasted guard data is kept exactly as it came, not written anew from the parsed fields.
    EXPECT_EQ(stored->SteamData, guard.toStdString());
    EXPECT_EQ(stored->RecoveryCode(), "R1");

    // A device id without hexadecimal digits after the prefix imports nothing and says nothing.
    page.SetPhoneImportUuid(QString());
    const auto toasts = f.toast->shown.size();
    Await(page.Import());
    EXPECT_EQ(f.vault->entries.size(), 1U);
    EXPECT_EQ(f.toast->shown.size(), toasts);
}

// The Steam Guard data pasted into the import page holds every secret of the authenticator. Once
// the vault has it in its own form and the page is wiped (closed, or the vault locked), this
// process's memory holds none of its secrets, and the process may be dumped again.
TEST(SteamGuardImport, APastedImportLeavesNoSecretBehindOnceThePageIsWiped)
{
    // The secrets are made at run time in one buffer each (no literal, no temporary holds them),
    // and the test's own copies are wiped.
    const auto make = [](char prefix, char first, int size, char suffix) {
        std::string text;
        // Room for the whole text is reserved before the first character. The longest one has 28
        // characters, so the string never grows into a new buffer and leaves no part of the secret
        // behind in freed memory.
        text.reserve(64);
        text.push_back(prefix);
        // Steps through 23 letters, so from 'A' the text runs A, H, O, V, F and so on, and stays
        // within the letters.
        for (int i = 0; i < size; ++i)
            text.push_back(static_cast<char>(first + (i * 7) % 23));
        text.push_back(suffix);
        return text;
    };
    // 1 + 26 + 1 gives 28 characters, a multiple of four with one '=' at the end, which keeps the
    // identity secret well-formed Base64.
    std::string identity = make('Q', 'A', 26, '=');
    std::string revocation = make('R', 'a', 18, 'z');
    // The vault keeps what it saves in its own form (encrypted): the objects it is given go.
    struct SealingVault final : ISteamGuardVault {
        int saved = 0;
        QCoro::Task<std::vector<AccountPlatformAuthenticator>> GetAllSourceAsync() override { co_return {}; }
        QCoro::Task<OpenedEntries> ReadAuthorizedVaultAsync(std::vector<AccountPlatformAuthenticator>) override
        {
            co_return OpenedEntries{};
        }
        QCoro::Task<std::optional<std::uint16_t>> SaveAuthenticatorAsync(Entry entry) override
        {
            ++saved;
            // Without this the authenticator handed over could still hold its secrets in memory,
            // and the search below would find them there.
            entry.Value->WipeSecrets();
            co_return std::uint16_t{1};
        }
    };
    GuardFixture f;
    auto vault = std::make_shared<SealingVault>();
    // Has to be replaced before the page is made from these services.
    f.services->Vault = vault;
    {
        // The page lives in this inner block, so it is destroyed before memory is searched.
        SteamGuardImportPageViewModel page(f.services);
        page.SetPhoneImportUuid(QStringLiteral("android:ee-99"));
        page.SetImportAuthNewName(QStringLiteral("alice"));
        {
            QString guard = QStringLiteral(R"({"shared_secret":"%1","serial_number":"5521","revocation_code":"%2",)"
                                           R"("account_name":"alice","identity_secret":"%3"})")
                                .arg(QString::fromLatin1(SharedSecret), QString::fromStdString(revocation),
                                     QString::fromStdString(identity));
            page.SetPhoneImportSteamGuard(guard);
            std::fill(guard.begin(), guard.end(), QChar()); // detaches: the page keeps its own
        }
        // Linux keeps this flag for the whole process, not for a page. While it is 0, the kernel
        // writes no core dump of the process.
        EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0) << "not dumpable while the page holds pasted secrets";
        Await(page.Import());
        ASSERT_EQ(vault->saved, 1);

        // Wiping the input clears the pasted text and makes the process dumpable again. It comes
        // after the import, which still needs that text.
        page.WipeInput();
        EXPECT_EQ(page.PhoneImportSteamGuardText(), QString());
        EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1) << "dumpable again once nothing pasted is left";
    }
    // As UTF-8, the form the import and the vault work in.
    for (const auto& [what, needle] :
         {std::pair{"the identity secret", &identity}, std::pair{"the revocation code", &revocation}}) {
        // The last two arguments bound the test's own copy of the secret. That copy has to stay
        // readable as the pattern to look for, so its range is left out of the search.
        const auto hits = LumoraTest::FindInProcessMemory(needle->data(), needle->size(), needle->data(),
                                                          needle->data() + needle->size());
        // A failure names the address and the mapping of each hit, but does not print the secret.
        std::string places;
        for (const auto& hit : hits)
            places += " " + std::to_string(hit.Address) + " (" + hit.Mapping + ")";
        EXPECT_TRUE(hits.empty()) << what << " is still in memory at" << places;
    }
    // Wiped last, because the search above still needs them.
    VovOzoz::WipeString(identity);
    VovOzoz::WipeString(revocation);
}

// Checks that a sign-in belongs to the authenticator's account. A recorded SteamID decides;
// without one the account name is compared, and the id is recorded only if the caller allows it
// through the last argument.
TEST(SteamAuthenticatorIdentity, AccountChecksAndTheRecordedSteamId)
{
    GuardFixture english;
    SteamLoginState state;
    state.Success = true;
    state.SteamId = SteamId;
    state.Username = "Alice";
    auto withId = SteamEntryValue();
    EXPECT_NO_THROW(SteamAuthenticatorIdentity::ConfirmAuthenticatedAccount(*withId, state, false));
    // An id that is off by one is refused although the user name is still the same: the name
    // cannot make up for a different id.
    state.SteamId = SteamId + 1;
    EXPECT_THROW(SteamAuthenticatorIdentity::ValidateCredentialAccount(*withId, state),
                 Veyra::Common::InvalidOperationException);

    // No SteamID, and a name with a space at its end. The sign-in uses "Alice", so the match below
    // has to ignore both case and outer spaces.
    auto noId = SteamEntryValue(0, "alice ");
    state.SteamId = SteamId;
    // With false a matching name is not enough and the call must throw. The exception is caught by
    // hand because its text is checked as well; ADD_FAILURE reports the case in which nothing is
    // thrown.
    try {
        SteamAuthenticatorIdentity::ConfirmAuthenticatedAccount(*noId, state, false);
        ADD_FAILURE();
    } catch (const Veyra::Common::InvalidOperationException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "This authenticator has no SteamID. Sign in with your account and password "
                  "and automatically verify the current authenticator, then try again.");
    }
    SteamAuthenticatorIdentity::ConfirmAuthenticatedAccount(*noId, state, true);
    // With true the id is written into the Steam data. The stored name keeps its space, so it is
    // trimmed for the comparison alone, and the JSON stays on one line.
    EXPECT_EQ(noId->SteamId64(), SteamId);
    EXPECT_EQ(noId->AccountName(), "alice ");
    EXPECT_EQ(noId->SteamData->find('\n'), std::string::npos);

    // Valid JSON, but an array has no members to put the SteamID in, so even an allowed recording
    // must throw.
    auto array = std::make_shared<SteamAuthenticator>();
    array->SteamData = "[1]";
    EXPECT_THROW(SteamAuthenticatorIdentity::ConfirmAuthenticatedAccount(*array, state, true),
                 Veyra::Common::InvalidOperationException);
}

// Steam data nested deeper than its readers take (stored before they were bounded): the sign-in
// says that it cannot save the SteamID, and the details page shows it as it is stored, or says
// that it is too large; nothing recurses on it.
TEST(SteamAuthenticatorIdentity, DeeplyNestedDataIsRefusedAtSignInAndShownAsStored)
{
    GuardFixture english;
    SteamLoginState state;
    state.Success = true;
    state.SteamId = SteamId;
    state.Username = "alice";
    struct Case {
        int depth;
        bool saved;
    };
    // 64 nested lists are the most that is accepted and 65 the first that is refused. 300'000
    // would exhaust the stack of a reader that called itself for each level.
    for (const auto& [depth, saved] : {Case{2, true}, Case{64, true}, Case{65, false}, Case{300'000, false}}) {
        SCOPED_TRACE(depth);
        const std::string data = R"({"account_name":"alice","x":)" + LumoraTest::NestedLists(depth) + "}";
        auto value = std::make_shared<SteamAuthenticator>();
        value->SteamData = data;
        if (saved) {
            SteamAuthenticatorIdentity::ConfirmAuthenticatedAccount(*value, state, true);
            EXPECT_EQ(value->SteamId64(), SteamId);
        } else {
            try {
                SteamAuthenticatorIdentity::ConfirmAuthenticatedAccount(*value, state, true);
                ADD_FAILURE() << "saved";
            } catch (const Veyra::Common::InvalidOperationException& error) {
                EXPECT_EQ(std::string(error.what()),
                          "The authenticator data format is invalid. The SteamID cannot be saved.");
            }
            // A refused sign-in must not leave half-changed data in the entry.
            EXPECT_EQ(value->SteamData, data) << "left as it was";
        }
        Entry entry;
        entry.Value = value;
        // No unlock function is given here, so the details are revealed without asking.
        SteamDetailPageViewModel details(entry);
        Await(details.ToggleRevealAsync());
        // Three outcomes: up to 64 levels the data is parsed and shown indented; at 65 it is small
        // but too deep, so the stored text is shown unchanged; at 300'000 the brackets alone
        // exceed 64 KiB and a message takes its place.
        if (depth <= 64)
            EXPECT_TRUE(details.SteamData().startsWith(QStringLiteral("{\n  \"account_name\"")));
        else if (data.size() <= 64 * 1024)
            EXPECT_EQ(details.SteamData(), QString::fromStdString(data));
        else
            EXPECT_EQ(details.SteamData(),
                      QStringLiteral("The Steam data is too large to be shown here (more than 64 KiB)."));
    }
}

// The details page reads the secrets only once showing them was allowed, and forgets them when
// they are hidden again or the page closes.
TEST(SteamDetailPage, ReadsTheSecretsOnlyAfterTheUnlock)
{
    Entry entry;
    entry.Value = SteamEntryValue();
    // The unlock function captures this by reference, so the test can change the answer between
    // two calls.
    bool allow = false;
    int asked = 0;
    SteamDetailPageViewModel details(entry, [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return allow;
    });
    const auto nothing = [&details] {
        return details.DeviceId().isEmpty() && details.RecoverCode().isEmpty() && details.SteamData().isEmpty();
    };
    EXPECT_TRUE(nothing()) << "nothing is read before the unlock";
    // The page can say which secrets exist before the unlock, without giving out their content.
    EXPECT_TRUE(details.HasDeviceId() && details.HasRecoverCode() && details.HasSteamData());
    Await(details.ToggleRevealAsync());
    EXPECT_FALSE(details.Revealed());
    EXPECT_TRUE(nothing()) << "a refused unlock reads nothing";

    allow = true;
    Await(details.ToggleRevealAsync());
    ASSERT_TRUE(details.Revealed());
    EXPECT_EQ(details.RecoverCode(), QStringLiteral("R12345"));
    EXPECT_EQ(details.DeviceId(), QStringLiteral("android:0000"));
    EXPECT_TRUE(details.SteamData().startsWith(QStringLiteral("{\n  \"account_name\"")))
        << details.SteamData().toStdString();
    // The same call hides the secrets again.
    Await(details.ToggleRevealAsync());
    EXPECT_FALSE(details.Revealed());
    EXPECT_TRUE(nothing()) << "hidden again, forgotten again";
    // One refused and one allowed unlock. Hiding did not ask, and showing the secrets again later
    // needs a new unlock.
    EXPECT_EQ(asked, 2);

    // Closing the page (or the lock) hides and forgets them, and an unlock answered only after
    // the close shows nothing.
    Await(details.ToggleRevealAsync());
    ASSERT_TRUE(details.Revealed());
    // Connected after the reveal, so the count covers what WipeShown signals and nothing before
    // it.
    int changes = 0;
    QObject::connect(&details, &SteamDetailPageViewModel::RevealedChanged, [&] { ++changes; });
    details.WipeShown();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(details.Revealed());
    EXPECT_TRUE(nothing());
    // The page is wiped while its own unlock is still running, and then the unlock is granted. The
    // page has to notice the wipe when it resumes; going by the answer alone would show the
    // secrets on a closed page. The function may name late in its own initialiser because it runs
    // only after the construction.
    SteamDetailPageViewModel late(entry, [&]() -> QCoro::Task<bool> {
        late.WipeShown();
        co_return true;
    });
    Await(late.ToggleRevealAsync());
    EXPECT_FALSE(late.Revealed());
    EXPECT_TRUE(late.SteamData().isEmpty());

    // An authenticator without Steam data can still be revealed, and the text is then simply
    // empty.
    Entry empty;
    empty.Value = std::make_shared<SteamAuthenticator>();
    SteamDetailPageViewModel none(empty);
    EXPECT_FALSE(none.HasSteamData());
    Await(none.ToggleRevealAsync());
    EXPECT_TRUE(none.Revealed() && none.SteamData().isEmpty());
}
