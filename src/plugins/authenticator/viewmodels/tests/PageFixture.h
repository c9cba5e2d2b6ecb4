// SPDX-License-Identifier: GPL-3.0-or-later
// The pages over a real vault file in a temporary folder (cheap key derivation, a simulated user
// for the local binding) with scripted prompts, a scripted verification gate, a hand-stepped clock
// and scheduler, and a scripted cloud backup.
#pragma once

#include "plugins/authenticator/viewmodels/AuthenticatorCloudBackup.h"
#include "plugins/authenticator/viewmodels/AuthenticatorHomePageViewModel.h"

#include "plugins/authenticator/core/CurrentUserProtection.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/core/security/LinuxProtectedData.h"
#include "common/core/security/LocalKeyStore.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <map>

#include "AwaitTask.h"
#include "SecurityTestSupport.h"

namespace PageTest {

using namespace Veyra::Zentrix::Plugins::Authenticator;
using Veyra::Zentrix::Models::AuthenticatorDTO;
namespace WS = Veyra::Zentrix::WebService;
using LumoraTest::Await;

// Answers are queued before the call that needs them and used from the front, one per prompt. When
// a queue runs out the defaults differ: passwords and texts count as cancelled, a confirmation as
// "yes". A test that wants a refusal must therefore queue false.
struct ScriptedPrompts final : IVaultPrompts {
    // A nullopt in the queue is a cancelled prompt, which lets a test cancel first and answer
    // later.
    std::deque<std::optional<QString>> passwords;
    std::deque<std::optional<QString>> texts;
    std::deque<bool> confirms;
    int passwordPrompts = 0;
    std::vector<QString> confirmTexts;
    std::vector<QString> warnings, errors, successes;

    QCoro::Task<std::optional<QString>> RequestPasswordAsync(QString, QString, bool) override
    {
        ++passwordPrompts;
        // Copied out before the pop, since front() only refers to the element that pop_front
        // destroys.
        auto next = passwords.empty() ? std::nullopt : passwords.front();
        if (!passwords.empty())
            passwords.pop_front();
        co_return next;
    }
    // What each text prompt offered as its starting text, recorded even when the answer is a
    // cancellation.
    std::vector<QString> initialTexts;
    QCoro::Task<std::optional<QString>> RequestTextAsync(QString, QString, QString initialText) override
    {
        initialTexts.push_back(initialText);
        auto next = texts.empty() ? std::nullopt : texts.front();
        if (!texts.empty())
            texts.pop_front();
        co_return next;
    }
    QCoro::Task<bool> ConfirmAsync(QString, QString content) override
    {
        confirmTexts.push_back(content);
        // The empty check comes first because front() on an empty deque is undefined; it also
        // makes "yes" the default.
        const bool answer = confirms.empty() || confirms.front();
        if (!confirms.empty())
            confirms.pop_front();
        co_return answer;
    }
    void ShowSuccess(QString text) override { successes.push_back(text); }
    void ShowWarning(QString text) override { warnings.push_back(text); }
    void ShowError(QString text) override { errors.push_back(text); }
    // Counts messages of all three kinds, so a test can check that an action showed exactly one,
    // or none, whichever kind it was.
    std::size_t Toasts() const { return warnings.size() + errors.size() + successes.size(); }
};

struct ScriptedVerification final : IUserVerification {
    using Problem = Veyra::Zentrix::Client::UserVerificationProblem;
    // What the system says when asked whether it can verify, and what the prompt gives.
    Problem available = Problem::None;
    // Takes effect only while available is None.
    Problem answer = Problem::None;
    int checks = 0, prompts = 0;
    QCoro::Task<Problem> CheckAsync() override
    {
        ++checks;
        co_return available;
    }
    QCoro::Task<Problem> VerifyAsync() override
    {
        ++prompts;
        // A system that cannot verify wins over the scripted answer, and the prompt is counted in
        // either case. With both left at None, verification succeeds.
        co_return available != Problem::None ? available : answer;
    }
};

// Verification is never required by these settings, and turning it off leaves nothing behind to
// check.
struct NoSettings final : IAuthenticatorSettings {
    bool RequireWindowsHello() const override { return false; }
    void TurnOffRequireWindowsHello() override {}
};

// The security answer "blue" to the question "colour?" (or no question at all); the resets it
// received, accepted while `acceptReset` holds.
struct AnswerCloud final : IAuthenticatorCloud {
    bool hasQuestion = true;
    bool acceptReset = true;
    std::vector<std::array<QString, 3>> resets;

    QCoro::Task<bool> SyncOrderAsync(std::vector<CloudOrderItem>, QString) override { co_return true; }
    QCoro::Task<SecurityQuestion> GetIndependentPasswordQuestionAsync() override
    {
        SecurityQuestion question;
        // Without a question the default SecurityQuestion goes back, which is how "none set" looks
        // to the caller.
        if (hasQuestion)
            question.Question = QStringLiteral("colour?");
        co_return question;
    }
    QCoro::Task<bool> ResetIndependentPasswordAsync(QString answer, QString question, QString newAnswer) override
    {
        // Noted before the answer, so a test can also look at a reset that was refused. The order
        // is old answer, its question, new answer.
        resets.push_back({answer, question, newAnswer});
        co_return acceptReset;
    }
    QCoro::Task<bool> SetIndependentPasswordAsync(QString, QString) override { co_return true; }
    QCoro::Task<bool> VerifyIndependentPasswordAsync(QString answer) override
    {
        // An exact comparison: "Blue" or "blue " is refused.
        co_return answer == QStringLiteral("blue");
    }
};

// The cloud backup: the lists it answers in turn and the pushes it received.
struct ScriptedBackup final : IAuthenticatorCloudBackup {
    // Each fetch uses up one list; once they run out, a fetch answers with status OK and no
    // scripted records.
    std::deque<CloudList> lists;
    std::vector<WS::UserAuthenticatorPushRequest> pushes;
    PushResult pushAnswer{WS::NullableContent<WS::UserAuthenticatorPushResponse>(
        WS::UserAuthenticatorPushResponse(true, std::string("Cloud")))};

    QCoro::Task<CloudList> GetAuthenticators() override
    {
        CloudList next = lists.empty() ? CloudList(WS::ApiRspCode::OK) : lists.front();
        if (!lists.empty())
            lists.pop_front();
        co_return next;
    }
    QCoro::Task<PushResult> SyncAuthenticatorsToCloud(WS::UserAuthenticatorPushRequest request) override
    {
        pushes.push_back(std::move(request));
        // Each push gets its own copy, so pushAnswer stays as the test set it for the pushes that
        // follow.
        PushResult copy = pushAnswer;
        co_return copy;
    }
    QCoro::Task<DeletedList> GetAuthenticatorDeleteBackups() override { co_return DeletedList(WS::ApiRspCode::OK); }
    QCoro::Task<WS::ApiRsp<>>
    RecoverAuthenticatorsFromDeleteBackups(WS::UserAuthenticatorDeleteBackupRecoverRequest) override
    {
        co_return WS::ApiRsp<>(WS::ApiRspCode::OK);
    }
};

struct RecordingClipboard final : ISecretClipboard {
    std::vector<QString> copies;
    void CopySecret(const QString& text) override { copies.push_back(text); }
};

// Timers that run when the test says so.
struct ManualScheduler {
    // The delay is kept beside its action for tests to inspect; RunAll does not wait for it.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
    SingleShotScheduler Get()
    {
        // The function points back to this scheduler, which must outlive whoever holds it. The
        // QObject is not kept, so an action runs even if that object has gone: what it uses must
        // still be alive at RunAll.
        return [this](std::chrono::milliseconds delay, QObject*, std::function<void()> action) {
            pending.emplace_back(delay, std::move(action));
        };
    }
    void RunAll()
    {
        // Taken out before running, because an action may schedule again and growing the vector
        // would break the loop over it. Such new timers wait for the next RunAll.
        auto now = std::move(pending);
        pending.clear();
        for (auto& [delay, action] : now)
            action();
    }
};

// The secret is 20 times the same byte: different bytes give different authenticators, the same
// byte gives two with an equal secret.
inline std::shared_ptr<VovOzoz::TOTPAuthenticator> TotpValue(std::uint8_t keyByte)
{
    auto value = std::make_shared<VovOzoz::TOTPAuthenticator>();
    value->SetSecretKey(std::vector<std::uint8_t>(20, keyByte));
    value->CodeDigits = 6;
    value->Period = 30;
    return value;
}

inline AuthenticatorDTO Totp(std::string name, std::uint8_t keyByte, std::int32_t index = 0)
{
    AuthenticatorDTO entry;
    entry.Name = std::move(name);
    entry.Index = index;
    entry.Value = TotpValue(keyByte);
    return entry;
}

inline std::vector<std::uint8_t> TokenOf(const AuthenticatorDTO& entry)
{
    // The token is the serialized export form of the entry. Its elements are std::byte, which does
    // not convert to an integer by itself, hence the loop.
    const auto bytes = Veyra::Common::CompactSerializer::Serialize(Veyra::Zentrix::Models::ToExport(entry, false));
    std::vector<std::uint8_t> out;
    for (const auto b : bytes)
        out.push_back(std::to_integer<std::uint8_t>(b));
    return out;
}

inline WS::UserAuthenticatorResponse CloudRecord(const AuthenticatorDTO& entry, Veyra::Common::Guid id,
                                                 std::int64_t order)
{
    WS::UserAuthenticatorResponse record;
    record.Id = id;
    record.Name = entry.Name;
    record.Order = order;
    record.Token = TokenOf(entry);
    // Fixed whatever the entry holds, so this helper fits time-based entries only. The order
    // likewise comes from the argument, not from entry.Index.
    record.TokenType = WS::UserAuthenticatorTokenType::TOTP;
    return record;
}

// The legacy embedded-key form as a plain 4-byte marker and the bytes (the pages only need its
// framing: an unprotected vault writes it).
struct PlainLegacyForm final : ILegacyFieldProtection {
    // The length 4 is needed: without it QByteArray would stop at the first zero byte and keep a
    // marker of one byte. A 20-byte key becomes 24 bytes, and Read drops the first 4 again.
    QByteArray ProtectEmbedded(const QByteArray& plain) override { return QByteArray("\x01\x00\x00\x00", 4) + plain; }
    std::pair<std::optional<QByteArray>, int> Read(const QByteArray& blob, const QString&) override
    {
        if (AccountPlatformAuthenticatorRepository::LegacyMode(blob) != 1)
            return {std::nullopt, 904};
        return {blob.mid(4), 200};
    }
};

// Member order matters: machine needs sandbox, and me needs both. The clock, scheduler, idle time
// and row hook point back into the fixture, so a page made from Context must be destroyed before
// it, and the fixture must not be moved.
struct PageFixture {
    SecurityTest::Sandbox sandbox;
    QString machine = sandbox.Machine(QStringLiteral("a"), "0123456789abcdef0123456789abcdef");
    SecurityTest::Principal me = sandbox.User(QStringLiteral("me"), machine, 1000);
    std::shared_ptr<AccountPlatformAuthenticatorRepository> vault;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<ScriptedVerification> verification = std::make_shared<ScriptedVerification>();
    std::shared_ptr<ScriptedBackup> backup = std::make_shared<ScriptedBackup>();
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<AnswerCloud> answers = std::make_shared<AnswerCloud>();
    std::shared_ptr<AuthenticatorHelper> helper;
    ManualScheduler scheduler;
    std::int64_t now = 1'700'000'000'000;
    int idleMinutes = 0;
    // Called after each row a vault write has written, inside its transaction.
    std::function<void(std::size_t)> afterRowWritten;

    PageFixture()
    {
        VaultRepositoryOptions options;
        options.Pbkdf2IterationsForTesting = 1000;
        options.AfterRowWrittenForTesting = [this](std::size_t row) {
            // Looked up at each row, so a test can set or clear the hook after the vault was
            // built. Calling an empty std::function would throw, hence the check.
            if (afterRowWritten)
                afterRowWritten(row);
        };
        auto store = std::make_shared<Veyra::Common::LocalKeyStore>(me.Options());
        vault = std::make_shared<AccountPlatformAuthenticatorRepository>(
            Veyra::Common::SQLiteConnection::Open(sandbox.Path(QStringLiteral("vault.db"))),
            std::make_shared<AuthenticatorCurrentUserProtection>(
                std::make_shared<Veyra::Common::LinuxProtectedData>(std::move(store))),
            std::make_shared<PlainLegacyForm>(), options);
        helper = std::make_shared<AuthenticatorHelper>(vault, prompts, verification, std::make_shared<NoSettings>(),
                                                       answers);
    }

    // Each call gives a new context over the same vault and the same scripted parts, so two pages
    // made from it work on one store. Tests fill in further fields, such as SteamPages, before
    // moving it into the page.
    AuthenticatorPageContext Context()
    {
        AuthenticatorPageContext context;
        context.Repository = vault;
        context.Helper = helper;
        context.Prompts = prompts;
        context.Cloud = backup;
        context.Clipboard = clipboard;
        context.Clock = [this] { return now; };
        context.Scheduler = scheduler.Get();
        // Read anew at each call, so a change to idleMinutes also reaches a context already handed
        // out.
        context.IdleLockMinutes = [this] { return idleMinutes; };
        return context;
    }

    void Store(std::vector<AuthenticatorDTO> entries, const QString& password = {}, bool local = false)
    {
        // Writes straight to the vault, past any page and its prompts. Note the swapped order: the
        // repository takes local before the password.
        vault->InsertOrUpdate(entries, local, password, false);
    }
};

// Keeps the page's own order, so comparing the result checks the sorting as well as the names.
inline std::vector<std::string> Names(const AuthenticatorHomePageViewModel& page)
{
    std::vector<std::string> names;
    for (auto* item : page.Auths())
        names.push_back(item->AuthName().toStdString());
    return names;
}

} // namespace PageTest
