// SPDX-License-Identifier: GPL-3.0-or-later
// The vault's entry for the pages, over a real vault file with scripted prompts, a scripted
// verification gate, settings and a recording cloud service.
#include "VaultFixture.h"

#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include "common/base/serialization/CompactSerializer.h"

#include <deque>

#include "AwaitTask.h"

namespace {

using namespace VaultTest;
using LumoraTest::Await;

// Answers are taken from the front of each queue, one per prompt, and an empty queue answers as a
// person who cancels (nothing). A test can so set exactly the prompts it expects; one prompt too
// many is cancelled instead of hanging. Messages are kept by kind, for tests to count.
struct ScriptedPrompts final : IVaultPrompts {
    std::deque<std::optional<QString>> passwords;
    std::deque<std::optional<QString>> texts;
    bool confirm = true;
    int passwordPrompts = 0;
    int confirms = 0;
    std::vector<QString> warnings, errors, successes;

    QCoro::Task<std::optional<QString>> RequestPasswordAsync(QString, QString, bool) override
    {
        ++passwordPrompts;
        // The answer is copied before pop_front destroys the element.
        auto next = passwords.empty() ? std::nullopt : passwords.front();
        if (!passwords.empty())
            passwords.pop_front();
        co_return next;
    }
    QCoro::Task<std::optional<QString>> RequestTextAsync(QString, QString, QString) override
    {
        auto next = texts.empty() ? std::nullopt : texts.front();
        if (!texts.empty())
            texts.pop_front();
        co_return next;
    }
    QCoro::Task<bool> ConfirmAsync(QString, QString) override
    {
        ++confirms;
        co_return confirm;
    }
    void ShowSuccess(QString text) override { successes.push_back(text); }
    void ShowWarning(QString text) override { warnings.push_back(text); }
    void ShowError(QString text) override { errors.push_back(text); }
};

// CheckAsync reports no problem whatever the script, so a test that sets `answer` reaches the
// failure in the verification itself and not in the check for its availability.
struct ScriptedVerification final : IUserVerification {
    using Problem = Veyra::Zentrix::Client::UserVerificationProblem;
    Problem answer = Problem::None;
    QCoro::Task<Problem> CheckAsync() override { co_return Problem::None; }
    QCoro::Task<Problem> VerifyAsync() override { co_return answer; }
};

// The helper switches the same field that the test sets, so a test can see whether the older check
// was turned off.
struct Settings final : IAuthenticatorSettings {
    bool requireHello = false;
    bool RequireWindowsHello() const override { return requireHello; }
    void TurnOffRequireWindowsHello() override { requireHello = false; }
};

// A push is recorded before its result is chosen, so refused pushes count as well. With no
// scripted result a push succeeds; otherwise each push uses up one, in order.
struct RecordingCloud final : IAuthenticatorCloud {
    std::vector<std::vector<CloudOrderItem>> pushes;
    std::deque<bool> pushResults;
    SecurityQuestion question;
    std::vector<QString> acceptedAnswers;
    std::optional<std::pair<QString, QString>> set;

    QCoro::Task<bool> SyncOrderAsync(std::vector<CloudOrderItem> items, QString) override
    {
        pushes.push_back(std::move(items));
        const bool ok = pushResults.empty() || pushResults.front();
        if (!pushResults.empty())
            pushResults.pop_front();
        co_return ok;
    }
    QCoro::Task<SecurityQuestion> GetIndependentPasswordQuestionAsync() override
    {
        SecurityQuestion copy = question; // GCC 12 moves from a member named in co_return
        co_return copy;
    }
    QCoro::Task<bool> SetIndependentPasswordAsync(QString q, QString a) override
    {
        set = {q, a};
        co_return true;
    }
    QCoro::Task<bool> VerifyIndependentPasswordAsync(QString answer) override
    {
        co_return std::find(acceptedAnswers.begin(), acceptedAnswers.end(), answer) != acceptedAnswers.end();
    }
    QCoro::Task<bool> ResetIndependentPasswordAsync(QString, QString, QString) override { co_return false; }
};

// Members are built from top to bottom: the vault needs the sandbox's path, and the helper copies
// the pointers above it. They are destroyed in reverse, so the fixture lets go of the vault before
// its sandbox goes.
struct HelperFixture {
    explicit HelperFixture(VaultRepositoryOptions options = {}) : vault(OpenVault(box.Database(), box.me, options)) {}
    VaultSandbox box;
    std::shared_ptr<AccountPlatformAuthenticatorRepository> vault;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedVerification> verification = std::make_shared<ScriptedVerification>();
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    std::shared_ptr<RecordingCloud> cloud = std::make_shared<RecordingCloud>();
    AuthenticatorHelper helper{vault, prompts, verification, settings, cloud};
};

TEST(AuthenticatorHelper, UnlockMethodsPasswordsAndTexts)
{
    HelperFixture f;
    // With no rows to look at, the answer rests on the second argument and on the setting: false
    // gives None, true gives Password, and true with the older check required gives
    // LegacyPassword.
    EXPECT_EQ(f.helper.GetUnlockMethod({}, false), VaultUnlockMethod::None);
    EXPECT_EQ(f.helper.GetUnlockMethod({}, true), VaultUnlockMethod::Password);
    f.settings->requireHello = true;
    EXPECT_EQ(f.helper.GetUnlockMethod({}, true), VaultUnlockMethod::LegacyPassword);

    // A new password has 12 to 256 characters, both ends included: 11 and 257 are refused. Twenty
    // spaces have a valid length and are still refused, so blank text is judged apart from length.
    EXPECT_FALSE(AuthenticatorHelper::IsValidNewPassword(QString(11, QLatin1Char('x'))));
    EXPECT_FALSE(AuthenticatorHelper::IsValidNewPassword(QString(20, QLatin1Char(' '))));
    EXPECT_TRUE(AuthenticatorHelper::IsValidNewPassword(QString(12, QLatin1Char('x'))));
    EXPECT_TRUE(AuthenticatorHelper::IsValidNewPassword(QString(256, QLatin1Char('x'))));
    EXPECT_FALSE(AuthenticatorHelper::IsValidNewPassword(QString(257, QLatin1Char('x'))));

    // Only the opening words are compared, so the advice after them may change without breaking
    // the test.
    EXPECT_TRUE(AuthenticatorHelper::ReadErrorText(903).startsWith(QStringLiteral("The token password is incorrect")));
    EXPECT_TRUE(AuthenticatorHelper::ReadErrorText(902).startsWith(QStringLiteral("Could not decrypt locally")));
    EXPECT_TRUE(AuthenticatorHelper::ReadErrorText(450).startsWith(QStringLiteral("The vault is locked")));
    EXPECT_TRUE(AuthenticatorHelper::ReadErrorText(400).startsWith(QStringLiteral("Could not read all tokens")));
}

TEST(AuthenticatorHelper, OpeningAPasswordVault)
{
    HelperFixture f;
    std::vector<AuthenticatorDTO> entries{Totp("a", 1)};
    // The rows are sealed under "secret"; every password scripted below is tried against them.
    f.vault->InsertOrUpdate(entries, false, QStringLiteral("secret"), false);
    const auto rows = f.vault->GetAllSource();

    f.prompts->passwords = {QStringLiteral("   ")};
    EXPECT_FALSE(Await(f.helper.ReadAuthorizedVaultAsync(rows)).Success);
    EXPECT_TRUE(f.prompts->warnings.empty()) << "a blank answer is no attempt";

    f.prompts->passwords = {QStringLiteral("wrong")};
    EXPECT_FALSE(Await(f.helper.ReadAuthorizedVaultAsync(rows)).Success);
    // Exactly one warning after two attempts: the blank answer before added none, the wrong
    // password added this one.
    ASSERT_EQ(f.prompts->warnings.size(), 1U);
    EXPECT_EQ(f.prompts->warnings[0], AuthenticatorHelper::ReadErrorText(903));

    // The older two-step check: explained, then the password; afterwards it is switched off.
    f.settings->requireHello = true;
    f.prompts->passwords = {QStringLiteral("secret")};
    const auto opened = Await(f.helper.ReadAuthorizedVaultAsync(rows));
    ASSERT_TRUE(opened.Success);
    // The single confirmation is the explanation of the older check, shown in this opening only:
    // the two attempts before it ran with the setting off.
    EXPECT_EQ(f.prompts->confirms, 1);
    EXPECT_EQ(opened.Entries[0].Name, "a");
    EXPECT_EQ(opened.Password, QStringLiteral("secret"));
    EXPECT_FALSE(f.settings->requireHello);

    // Saving with the current password keeps the vault's mode.
    f.prompts->passwords = {QStringLiteral("secret")};
    EXPECT_TRUE(Await(f.helper.SaveAuthenticatorAsync(Totp("b", 2))));
    EXPECT_EQ(f.prompts->successes.size(), 1U);
    // Reading both rows with "secret" shows that the new one was sealed under the vault's password
    // and not left under another protection.
    EXPECT_EQ(f.vault->ConvertToList(f.vault->GetAllSource(), QStringLiteral("secret"), false).size(), 2U);

    // Renaming asks for the password and re-seals the name in the same mode.
    f.prompts->passwords = {QStringLiteral("secret")};
    EXPECT_TRUE(Await(f.helper.SaveEditAuthNameAsync(opened.Entries[0], QStringLiteral("renamed"))));
    EXPECT_EQ(f.vault->ConvertToList(f.vault->GetAllSource(), QStringLiteral("secret"), false)[0].Name, "renamed");
    // A cancelled prompt ends the rename with false, even though the same entry was renamed a
    // moment ago.
    f.prompts->passwords = {std::nullopt};
    EXPECT_FALSE(Await(f.helper.SaveEditAuthNameAsync(opened.Entries[0], QStringLiteral("again"))));
}

TEST(AuthenticatorHelper, UnprotectedAndVerifiedVaults)
{
    HelperFixture f;
    // An empty vault has no password to ask for, so this succeeds without a prompt.
    const auto current = Await(f.helper.GetCurrentPasswordAsync());
    EXPECT_TRUE(current.Success);
    EXPECT_EQ(f.prompts->passwordPrompts, 0);

    std::vector<AuthenticatorDTO> entries{Totp("a", 1)};
    f.vault->InsertOrUpdate(entries, true, QString(), false);
    f.vault->SwitchEncryptionMode(true, QString(), QString(), true, true);
    // The second argument is false here, which gave None for an empty list; the method now comes
    // from the rows, which carry the mode they were switched to.
    EXPECT_EQ(f.helper.GetUnlockMethod(f.vault->GetAllSource(), false), VaultUnlockMethod::WindowsHello);
    // Every way a verification fails keeps the vault locked and says why.
    using Problem = ScriptedVerification::Problem;
    for (const auto& [problem, reason] : std::vector<std::pair<Problem, QString>>{
             {Problem::Refused, QStringLiteral("The system's polkit check did not verify your identity.")},
             {Problem::NoAgent, QStringLiteral("System verification is unavailable: no polkit agent of the desktop "
                                               "could show its prompt.")},
             {Problem::NoAuthority, QStringLiteral("System verification is unavailable: no polkit authority answers "
                                                   "on the system bus.")}}) {
        f.verification->answer = problem;
        EXPECT_FALSE(Await(f.helper.ReadAuthorizedVaultAsync(f.vault->GetAllSource())).Success);
        // The fatal check comes first because back() on an empty vector is undefined.
        ASSERT_FALSE(f.prompts->warnings.empty());
        // Warnings pile up over the three turns, so the newest one is compared, not the first.
        EXPECT_EQ(f.prompts->warnings.back(), reason + QStringLiteral(" The vault is still locked."));
    }
    // The same rows open once the verification passes, so the failures above changed nothing in
    // the vault.
    f.verification->answer = Problem::None;
    const auto opened = Await(f.helper.ReadAuthorizedVaultAsync(f.vault->GetAllSource()));
    EXPECT_TRUE(opened.Success);
    EXPECT_TRUE(opened.HelloVerified);
}

// A write that the vault's file refuses (here a database held to its size, as a full disk holds
// it) is said as such and saves nothing: never lost in silence; so is a key file that cannot be
// made.
TEST(AuthenticatorHelper, AWriteThatTheFullDiskRefusesIsSaidAndSavesNothing)
{
    HelperFixture f;
    std::vector<AuthenticatorDTO> entries{Totp("a", 1)};
    f.vault->InsertOrUpdate(entries, false, QString(), false);
    // SQLite does not lower this limit below the pages already in use, so asking for 1 freezes the
    // file at its present size.
    f.vault->Connection().Run(
        [](Veyra::Common::SQLiteDatabase& db) { db.ExecuteScalar("PRAGMA max_page_count = 1"); }); // its size now
    // The long name is what makes the write need new pages: 20000 bytes fill nearly five pages of
    // 4096. A short name might still fit into free room of the existing pages, and the save would
    // then succeed.
    EXPECT_FALSE(Await(f.helper.SaveAuthenticatorAsync(Totp(std::string(20000, 'n'), 2))));
    EXPECT_EQ(f.prompts->errors, std::vector<QString>{QStringLiteral("Nothing was saved: the disk that holds the "
                                                                     "vault is full. Free some space and try again.")});
    EXPECT_TRUE(f.prompts->successes.empty());
    // The row stored before the limit is still the only one, so the refused write left nothing
    // half done.
    EXPECT_EQ(f.vault->GetAllSource().size(), 1U);

    // The first write of a vault without protection makes its key file: one that cannot be
    // written is said as a write that failed, not as a key that cannot be read.
    VaultRepositoryOptions nowhere;
    // The missing folder makes the first read of the key report "does not exist", so a new key is
    // tried; opening its temporary file then fails too, and that raises VaultFileWriteException
    // instead of CryptographicException.
    nowhere.VaultKeyPath = f.box.sandbox.Path(QStringLiteral("no such folder/vault.key"));
    HelperFixture g(nowhere);
    EXPECT_FALSE(Await(g.helper.SaveAuthenticatorAsync(Totp("a", 1))));
    EXPECT_EQ(g.prompts->errors, std::vector<QString>{QStringLiteral("The token could not be saved. No data was "
                                                                     "changed.")});
    // A key that could not be read would be a different failure; the text belongs among the errors
    // and no warning may go with it.
    EXPECT_TRUE(g.prompts->warnings.empty());
    EXPECT_TRUE(g.vault->GetAllSource().empty());
}

TEST(AuthenticatorHelper, OrderGoesToTheCloudFirstAndIsRestoredWhenTheLocalWriteFails)
{
    HelperFixture f;
    std::vector<AuthenticatorDTO> entries{Totp("a", 1), Totp("b", 2), Totp("c", 3)};
    f.vault->InsertOrUpdate(entries, true, QString(), false);

    // The new order is c, a, b. No entry has a cloud identifier yet, so saving it without an
    // answer must not reach the cloud.
    std::vector<AuthenticatorDTO> reordered{entries[2], entries[0], entries[1]};
    Await(f.helper.SaveOrderAsync(reordered, std::nullopt));
    EXPECT_TRUE(f.cloud->pushes.empty());
    const auto rows = f.vault->GetAllSource();
    // GetAllSource still lists the rows as a, b, c; the order lives in Index, counted from 1. So
    // rows[2], which is c, has 1 and rows[0], which is a, has 2.
    EXPECT_EQ(rows[2].Index, 1);
    EXPECT_EQ(rows[0].Index, 2);

    // Now a is known to the cloud, and its Index is set to the value just stored, which the
    // restore below must send back.
    reordered[1].ServerId = Veyra::Common::Guid::NewGuid();
    reordered[1].Index = 2;
    // With a cloud entry in the list the security answer is required; without it the save throws
    // before any push.
    EXPECT_THROW(Await(f.helper.SaveOrderAsync(reordered, std::nullopt)), Veyra::Common::InvalidOperationException);
    EXPECT_TRUE(f.cloud->pushes.empty());

    auto broken = reordered;
    // No row has this Id, so the cloud accepts the order first and the local write fails
    // afterwards, which is the case that calls for a restore.
    broken[0].Id = 999; // the local write fails
    try {
        Await(f.helper.SaveOrderAsync(broken, QStringLiteral("answer")));
        FAIL();
    } catch (const Veyra::Common::InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), "Authenticator order could not be saved.");
    }
    // One push for the new order and one to undo it.
    ASSERT_EQ(f.cloud->pushes.size(), 2U);
    // Only a goes to the cloud, so it is the first item although c leads the list. Both pushes
    // carry 2: a stands second in the new order, and its previous Index was 2 as well.
    EXPECT_EQ(f.cloud->pushes[0][0].Order, 2);
    EXPECT_EQ(f.cloud->pushes[1][0].Order, 2) << "the restore sends the previous index";

    // The first result accepts the new order, the second refuses the restore, so two failures have
    // to be reported together.
    f.cloud->pushResults = {true, false};
    try {
        Await(f.helper.SaveOrderAsync(broken, QStringLiteral("answer")));
        FAIL();
    } catch (const Veyra::Common::AggregateException& e) {
        // rfind with position 0 is a test for the beginning: the text may go on after this
        // sentence.
        EXPECT_EQ(e.Message().rfind("Local order was not saved and cloud order could not be restored.", 0), 0U);
    }

    // The entries are valid this time; the refusal of the first push alone must end the save.
    f.cloud->pushResults = {false};
    try {
        Await(f.helper.SaveOrderAsync(reordered, QStringLiteral("answer")));
        FAIL();
    } catch (const Veyra::Common::InvalidOperationException& e) {
        EXPECT_EQ(e.Message(),
                  "Cloud order synchronization failed or its outcome is unknown. Synchronize before retrying.");
    }
}

TEST(AuthenticatorHelper, CloudCopiesDecodeFromTheirToken)
{
    const auto entry = Totp("cloud", 0x77);
    auto record = Veyra::Zentrix::Models::ToExport(entry);
    // The record is made from a TOTP entry and then relabelled, so the decoder has to choose the
    // class by Platform. The counter of 4 is there to show that the fields of that class are
    // carried over too.
    record.Platform = Veyra::Zentrix::Models::AuthenticatorPlatform::HOTP;
    record.Counter = 4;
    const auto token = Veyra::Common::CompactSerializer::Serialize(record);
    const auto id = Veyra::Common::Guid::NewGuid();
    const auto back = AuthenticatorHelper::ConvertToAuthenticatorDto(token, id, 3);
    EXPECT_EQ(back.Name, "cloud");
    // The identifier and the index are not part of the token; they come from the arguments, while
    // the name and the secret come from the token.
    EXPECT_EQ(back.ServerId, id);
    EXPECT_EQ(back.Index, 3);
    // The cast to a reference throws when the class is wrong, so a mistaken type fails the test
    // and is not read as something else.
    EXPECT_EQ(dynamic_cast<VovOzoz::HOTPAuthenticator&>(*back.Value).Counter, 4);
    EXPECT_EQ(*back.Value->SecretKey, std::vector<std::uint8_t>(20, 0x77));

    EXPECT_THROW(AuthenticatorHelper::ConvertToAuthenticatorDto(std::nullopt, id, 1),
                 Veyra::Common::InvalidDataException);
    // Half a token must raise the same exception as no token at all, so callers have one kind of
    // failure to handle.
    auto damaged = token;
    damaged.resize(damaged.size() / 2);
    EXPECT_THROW(AuthenticatorHelper::ConvertToAuthenticatorDto(damaged, id, 1), Veyra::Common::InvalidDataException);
}

TEST(AuthenticatorHelper, TheStoreHoldsAtMostAThousand)
{
    HelperFixture f;
    std::vector<AuthenticatorDTO> entries;
    // The cast wraps at 256, so secrets repeat (entry 256 has the seed of entry 0), while the
    // names t0 to t998 stay distinct.
    for (int i = 0; i < 999; ++i)
        entries.push_back(Totp("t" + std::to_string(i), static_cast<std::uint8_t>(i)));
    f.vault->InsertOrUpdate(entries, true, QString(), false);
    // With 999 rows there is room for one more; the insert below brings the vault to 1000, and the
    // same call then refuses with a warning.
    EXPECT_TRUE(Await(f.helper.VerifyMaxValueAsync()));
    std::vector<AuthenticatorDTO> last{Totp("last", 1)};
    f.vault->InsertOrUpdate(last, true, QString(), false);
    EXPECT_FALSE(Await(f.helper.VerifyMaxValueAsync()));
    ASSERT_EQ(f.prompts->warnings.size(), 1U);
    EXPECT_EQ(f.prompts->warnings[0], QStringLiteral("The local token limit has been reached"));
}

TEST(AuthenticatorHelper, SecurityAnswer)
{
    HelperFixture f;
    // The cloud has no question yet, so the first text becomes the question and the second its
    // answer; both are sent to be stored, and the answer is returned.
    f.prompts->texts = {QStringLiteral("first pet?"), QStringLiteral("rex")};
    EXPECT_EQ(Await(f.helper.VerifyIndependentPasswordAsync()), QStringLiteral("rex"));
    ASSERT_TRUE(f.cloud->set);
    EXPECT_EQ(f.cloud->set->first, QStringLiteral("first pet?"));

    f.cloud->question.Question = QStringLiteral("first pet?");
    f.cloud->acceptedAnswers = {QStringLiteral("rex")};
    // With a question stored, only the answer is asked for. "fido" is refused by the cloud and the
    // empty text is no answer; each shows an error and asks again, until "rex" is accepted.
    f.prompts->texts = {QStringLiteral("fido"), QString(), QStringLiteral("rex")};
    EXPECT_EQ(Await(f.helper.VerifyIndependentPasswordAsync()), QStringLiteral("rex"));
    EXPECT_EQ(f.prompts->errors.size(), 2U);
    f.prompts->texts = {QStringLiteral("fido"), std::nullopt};
    // Cancelling after a wrong answer ends the asking with nothing, so callers can tell it from an
    // accepted answer.
    EXPECT_EQ(Await(f.helper.VerifyIndependentPasswordAsync()), std::nullopt);
}

} // namespace
