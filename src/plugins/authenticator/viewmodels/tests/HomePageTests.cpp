// SPDX-License-Identifier: GPL-3.0-or-later
// The authenticator list page over a real vault: opening and locking, search and order, the
// password rules of the protection commands, and cloud synchronisation with a scripted backup.
#include "steam-client/web/SteamWebModels.h"

#include "PageFixture.h"

#include "plugins/authenticator/viewmodels/InputActivityFilter.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>

#include <sqlite3.h>

#include <future>

namespace {

using namespace PageTest;
using Veyra::Common::Guid;

TEST(AuthenticatorHomePage, UnprotectedVaultOpensAtOnceSortedAndSearchable)
{
    PageFixture f;
    // The last argument is the index: Zeta has 1, alpha and beta share 2, and 原神 has 3. Stored out
    // of order, they show that the page sorts and does not just repeat the order of storing.
    f.Store({Totp("beta", 1, 2), Totp("Zeta", 2, 1), Totp("alpha", 3, 2), Totp("原神", 4, 3)});
    AuthenticatorHomePageViewModel page(f.Context());
    Await(page.LoadVaultAsync(true, false));
    EXPECT_TRUE(page.IsVerificationPass());
    EXPECT_FALSE(page.CanLockVault());
    EXPECT_EQ(f.prompts->passwordPrompts, 0);
    // By index, then by name.
    EXPECT_EQ(Names(page), (std::vector<std::string>{"Zeta", "alpha", "beta", "原神"}));

    // The searches cover letter case, a match inside a name ("eta" in Zeta and beta), and the
    // pinyin reading of Chinese names, whole or cut short. The empty search brings the whole list
    // back.
    const std::vector<std::pair<QString, std::vector<std::string>>> searches = {
        {QStringLiteral("ALPHA"), {"alpha"}},           {QStringLiteral("eta"), {"Zeta", "beta"}},
        {QStringLiteral("yuanshen"), {"原神"}},         {QStringLiteral("YUANSH"), {"原神"}},
        {QString(), {"Zeta", "alpha", "beta", "原神"}},
    };
    // One page runs the searches one after another, so each has to start from the full list: after
    // "ALPHA" has left one card, "eta" must still find two.
    for (const auto& [search, expected] : searches) {
        page.SetSearchText(search);
        EXPECT_EQ(Names(page), expected) << search.toStdString();
    }
    EXPECT_EQ(page.TrayEntries().size(), 4u) << "the tray lists every card, search or not";
}

TEST(AuthenticatorHomePage, PasswordVaultStaysLockedUntilUnlockAndAWrongPasswordIsNoToast)
{
    PageFixture f;
    f.Store({Totp("one", 1)}, QStringLiteral("correct horse battery"));
    AuthenticatorHomePageViewModel page(f.Context());
    // With false as the second argument the load does not ask for a password, so a protected vault
    // just stays locked. The later loads pass true and take their answer from the scripted
    // passwords.
    Await(page.LoadVaultAsync(true, false));
    EXPECT_FALSE(page.IsVerificationPass());
    EXPECT_TRUE(page.CanLockVault());
    EXPECT_EQ(f.prompts->passwordPrompts, 0);

    // Cancelled: locked, no message.
    f.prompts->passwords = {std::nullopt};
    Await(page.LoadVaultAsync(false, true));
    EXPECT_FALSE(page.IsVerificationPass());
    EXPECT_FALSE(page.VaultReadError());

    // Unlike the cancelled prompt above, a wrong password is an error that the page has to show.
    f.prompts->passwords = {QStringLiteral("wrong password!")};
    Await(page.LoadVaultAsync(false, true));
    EXPECT_FALSE(page.IsVerificationPass());
    EXPECT_EQ(page.VaultReadErrorText(),
              QStringLiteral("The token password is incorrect or the protected data is damaged."));
    EXPECT_EQ(f.prompts->Toasts(), 0u) << "a failed load shows its error on the locked panel only";

    f.prompts->passwords = {QStringLiteral("correct horse battery")};
    Await(page.LoadVaultAsync(false, true));
    EXPECT_TRUE(page.IsVerificationPass());
    EXPECT_FALSE(page.VaultReadError());
    EXPECT_EQ(Names(page), std::vector<std::string>{"one"});
    EXPECT_TRUE(page.HoldsSessionKeys());
    EXPECT_FALSE(page.HoldsSessionPassword()) << "the open session keeps the derived keys, not the text";

    // The session's keys write without asking: the new row opens with the vault's password.
    const int promptsBefore = f.prompts->passwordPrompts;
    ASSERT_TRUE(Await(f.helper->SaveAuthenticatorAsync(Totp("two", 2), page.SessionCredentials())));
    EXPECT_EQ(f.prompts->passwordPrompts, promptsBefore);
    // The rows are opened here with the password's text and not with the session's keys, which
    // proves that a later unlock by password will read the new row too.
    EXPECT_EQ(f.vault->ConvertToList(f.vault->GetAllSource(), QStringLiteral("correct horse battery"), false).size(),
              2u);
    Await(page.LoadVaultAsync(false, false));
    EXPECT_EQ(Names(page), (std::vector<std::string>{"one", "two"})) << "a reload reads with the keys";

    // Locking forgets the session and the cards.
    page.ReLock();
    // The lock has to undo all that the unlock gave: the open state, the cards with their secrets,
    // and the keys that could still write to the vault.
    EXPECT_FALSE(page.IsVerificationPass());
    EXPECT_TRUE(page.Auths().empty());
    EXPECT_FALSE(page.HoldsSessionKeys());
}

// A vault file that is damaged (cut to half, or not a database at all) is said to be so, by its
// name, with the way back from a backup; no toast, and the file stays as it was.
TEST(AuthenticatorHomePage, ADamagedVaultFileIsNamedAndLeftAsItIs)
{
    // Kept outside the inner scope, because the fixture that produced the file is gone before the
    // damaged copies are tried.
    QByteArray whole;
    {
        PageFixture source;
        std::vector<AuthenticatorDTO> entries;
        // Enough tokens to make the file grow past the size asserted below; the key bytes run from
        // 1 to 41, so no two tokens are alike.
        for (int i = 0; i < 41; ++i)
            entries.push_back(Totp("token " + std::to_string(i), static_cast<std::uint8_t>(i + 1)));
        source.Store(entries);
        QFile file(source.sandbox.Path(QStringLiteral("vault.db")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        whole = file.readAll();
    }
    // With more than 8192 bytes, the half is at least 4096 bytes long: a database that breaks off,
    // not an almost empty file.
    ASSERT_GT(whole.size(), 8192);
    // The first case still begins like a database and ends too early; the second lacks the SQLite
    // header altogether. Both have to lead to the same message.
    for (const QByteArray& damaged : {whole.left(whole.size() / 2), QByteArray(8192, 'x')}) {
        PageFixture f;
        const QString path = f.sandbox.Path(QStringLiteral("vault.db"));
        {
            // The inner scope closes the file, so the bytes are flushed before the page's first
            // load reads them.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        AuthenticatorHomePageViewModel page(f.Context());
        Await(page.LoadVaultAsync(true, false));
        EXPECT_FALSE(page.IsVerificationPass());
        // An assertion and not an expectation, since the lines below dereference the optional.
        ASSERT_TRUE(page.VaultReadError());
        EXPECT_TRUE(page.VaultReadError()->contains(QStringLiteral("is damaged")))
            << page.VaultReadError()->toStdString();
        EXPECT_TRUE(page.VaultReadError()->contains(path));
        EXPECT_TRUE(page.VaultReadError()->contains(QStringLiteral("backup")));
        EXPECT_EQ(f.prompts->Toasts(), 0U);
        // Comparing the bytes catches a repair, a rewrite or a fresh empty database put in the
        // file's place.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), damaged) << "the damaged file is left as it is";
    }
}

TEST(AuthenticatorHomePage, RenamingInAnOpenVaultUsesTheHeldKeysAndALockedVaultAsks)
{
    const QString password = QStringLiteral("correct horse battery");
    // The third argument of Store adds local protection to the password. The rename has to behave
    // alike under both kinds, so the whole sequence runs once for each, on a fresh fixture.
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "password and local protection" : "password protection");
        PageFixture f;
        f.Store({Totp("one", 1)}, password, local);
        AuthenticatorHomePageViewModel page(f.Context());
        f.prompts->passwords = {password};
        Await(page.LoadVaultAsync(false, true));
        ASSERT_TRUE(page.IsVerificationPass());
        // Makes sure that the rename below cannot fall back on a remembered password: the keys are
        // what the session has.
        ASSERT_FALSE(page.HoldsSessionPassword());
        const int promptsBefore = f.prompts->passwordPrompts;

        // The rename asks for the new name through a text prompt, which takes its answer from this
        // queue.
        f.prompts->texts = {QStringLiteral("renamed")};
        Await(page.Auths()[0]->EditAuthNameAsync());
        EXPECT_EQ(f.prompts->passwordPrompts, promptsBefore) << "the open session does not ask again";
        EXPECT_TRUE(f.prompts->warnings.empty() && f.prompts->errors.empty());
        EXPECT_EQ(Names(page), std::vector<std::string>{"renamed"});
        // Sealed under the vault's password, not stored in the clear.
        const auto rows = f.vault->GetAllSource();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_FALSE(rows[0].Name.contains("renamed"));
        // Opening the row with the password shows that the sealed name is the new one and that the
        // seal still fits the vault's password.
        EXPECT_EQ(f.vault->ConvertToList(rows, password, false)[0].Name, "renamed");
        // Locking throws the cards away, so the name seen after the next unlock comes from the
        // vault and not from the renamed card.
        page.ReLock();
        f.prompts->passwords = {password};
        Await(page.LoadVaultAsync(false, true));
        EXPECT_EQ(Names(page), std::vector<std::string>{"renamed"});

        // Locked, the rename opens the vault for itself.
        const auto entry = page.Auths()[0]->AuthData();
        // The entry had to be taken before this call, since locking empties the list of cards.
        page.ReLock();
        const int lockedBefore = f.prompts->passwordPrompts;
        f.prompts->passwords = {password};
        // After the lock the session's credentials hold no keys, so the helper has to ask for the
        // password itself. One prompt more is expected, not two.
        EXPECT_TRUE(Await(f.helper->SaveEditAuthNameAsync(entry, QStringLiteral("again"), page.SessionCredentials())));
        EXPECT_EQ(f.prompts->passwordPrompts, lockedBefore + 1);
        EXPECT_EQ(f.vault->ConvertToList(f.vault->GetAllSource(), password, false)[0].Name, "again");
    }
}

// Another program holds the vault file's write lock: every write of the vault fails (after the
// busy wait), as on a full disk.
struct HeldWriteLock {
    sqlite3* db = nullptr;
    // Opens a connection of its own beside the vault's. "begin immediate" takes the write lock at
    // once, where a plain "begin" would wait for the first write; other connections can still
    // read, so the list stays readable while writes fail.
    explicit HeldWriteLock(const QString& path)
    {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The rollback gives the lock back without having changed anything, and closing ends the
    // connection. The lock lasts exactly as long as the scope that holds this object.
    ~HeldWriteLock()
    {
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

TEST(AuthenticatorHomePage, ADeleteOrRenameThatCannotBeWrittenSaysWhatWasNotSavedAndKeepsTheToken)
{
    PageFixture f;
    f.Store({Totp("keep", 1, 1), Totp("drop", 2, 2)});
    AuthenticatorHomePageViewModel page(f.Context());
    Await(page.LoadVaultAsync(false, false));
    ASSERT_EQ(Names(page), (std::vector<std::string>{"keep", "drop"}));
    {
        // The scope bounds the lock: both the delete and the rename fall inside it, and the
        // retries further down run after its end.
        HeldWriteLock held(f.vault->Connection().DatabasePath());
        Await(page.DeleteAuthAsync(page.Auths()[1]));
        f.prompts->texts = {QStringLiteral("renamed")};
        Await(page.Auths()[0]->EditAuthNameAsync());
    }
    // The streamed front() is evaluated only when the expectation fails, that is when the list has
    // an element, so an empty list is not touched.
    EXPECT_TRUE(f.prompts->successes.empty()) << f.prompts->successes.front().toStdString();
    // One message for each failed write, in the order of the calls. The second gives the old name,
    // keep, because the new one was never stored.
    const std::vector<QString> expected{
        QStringLiteral("The token drop was not deleted: the vault could not be written; it is as it was."),
        QStringLiteral("The new name of the token keep was not saved: the vault could not be written; it is as "
                       "it was.")};
    EXPECT_EQ(f.prompts->errors, expected);
    // The cards must not run ahead of the vault: a card removed or renamed here would come back
    // with its old state at the next load.
    EXPECT_EQ(Names(page), (std::vector<std::string>{"keep", "drop"}));
    EXPECT_EQ(f.vault->GetAllSource().size(), 2u);
    // With the file free again both go through.
    Await(page.DeleteAuthAsync(page.Auths()[1]));
    f.prompts->texts = {QStringLiteral("renamed")};
    Await(page.Auths()[0]->EditAuthNameAsync());
    EXPECT_EQ(Names(page), std::vector<std::string>{"renamed"});
    EXPECT_EQ(f.vault->GetAllSource().size(), 1u);
    // Still the two errors from before, so neither retry added one.
    EXPECT_EQ(f.prompts->errors.size(), 2u);
}

// The list is read again once the import page closes; a read of the list that was already running
// then (it read the table before the import's write) does not stand for it.
TEST(AuthenticatorHomePage, AnImportWrittenWhileTheListIsReadIsListedOnceItsPageCloses)
{
    PageFixture f;
    f.Store({Totp("first", 1, 1)});
    AuthenticatorHomePageViewModel page(f.Context());
    Await(page.LoadVaultAsync(false, false));
    // The import page is opened first, because closing it is what asks for the list to be read
    // again.
    page.showAddWindow();
    ASSERT_EQ(page.SubPageKind(), QStringLiteral("import"));

    // The vault's worker is held; a refresh of the list reads first, the import writes after it.
    std::promise<void> release;
    // The gate occupies the vault's worker, so work queued from here on waits in its order of
    // arrival until release is set. This makes the race repeatable instead of leaving it to
    // timing. A shared future can be copied, and so can the lambda that holds it.
    auto held = f.vault->Connection().RunAsync(
        [gate = release.get_future().share()](Veyra::Common::SQLiteDatabase&) { gate.wait(); });
    // A QCoro task starts running when it is called, so the read is queued behind the gate before
    // anything is awaited.
    auto refresh = page.LoadVaultAsync(false, false);
    ASSERT_TRUE(page.IsLoading());
    std::vector<AuthenticatorDTO> imported{Totp("imported", 2, 2)};
    // Queued after the refresh's read, which therefore cannot see this token. Without another read
    // after the page closes, the list would end with "first" alone.
    auto write = f.vault->InsertOrUpdateAsync(std::move(imported), false, QString(), false);
    // The import is said and its page closed while the refresh still waits for its read.
    page.closeSubPage();
    // The gate has to open before the first Await, which would otherwise wait for a worker that
    // cannot go on.
    release.set_value();
    Await(std::move(held));
    Await(std::move(write));
    Await(std::move(refresh));
    EXPECT_FALSE(page.IsLoading());
    // The imported token can have come only from a read that followed the write, so the close did
    // not settle for the refresh already running.
    EXPECT_EQ(Names(page), (std::vector<std::string>{"first", "imported"}));

    // An import that writes only after its page closed (the list was read again before the
    // write) is listed once it is written.
    page.showAddWindow();
    page.closeSubPage();
    std::vector<AuthenticatorDTO> late{Totp("late", 3, 3)};
    // The save goes through the helper while no import page is open, and the test asks for no
    // reload: the page has to notice the write by itself.
    ASSERT_TRUE(Await(f.helper->SaveAuthenticatorsAsync(std::move(late), page.SessionCredentials())));
    // The reading runs on the vault's worker: wait for it by the clock, not by turns of the
    // event loop, which return at once while nothing has been posted yet.
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return Names(page).size() >= 3 && !page.IsLoading(); }));
    EXPECT_EQ(Names(page), (std::vector<std::string>{"first", "imported", "late"}));
}

// The page goes (the window closes) while a load runs and another call waits for it: the waiting
// call ends with the page, and the load's read finishes on the worker unharmed.
TEST(AuthenticatorHomePage, ACallWaitingForALoadEndsWhenThePageGoes)
{
    PageFixture f;
    f.Store({Totp("first", 1, 1)});
    // Held by pointer so that the test can destroy the page in the middle of a load.
    auto page = std::make_unique<AuthenticatorHomePageViewModel>(f.Context());
    Await(page->LoadVaultAsync(false, false));

    std::promise<void> release;
    // With the worker blocked, the load below cannot finish early, and the page is certain to go
    // while its read is still outstanding.
    auto held = f.vault->Connection().RunAsync(
        [gate = release.get_future().share()](Veyra::Common::SQLiteDatabase&) { gate.wait(); });
    // The first call starts the load; the second finds it running and waits for it.
    auto running = page->LoadVaultAsync(false, false);
    auto waiting = page->LoadVaultAsync(false, false);
    // If the second call had already finished here, the check after the reset would prove nothing.
    ASSERT_FALSE(waiting.isReady());
    page.reset();
    // Checked without a turn of the event loop in between: destroying the page itself must finish
    // the waiting call, or its caller would hang for good.
    EXPECT_TRUE(waiting.isReady());
    // Only now does the read run, with the page already gone, so a use of the page after its read
    // would show up here.
    release.set_value();
    Await(std::move(held));
    // Awaited so that the load has ended before the fixture and its vault are taken down.
    Await(std::move(running));
}

TEST(AuthenticatorHomePage, IdleTimeLocksALockableVault)
{
    PageFixture f;
    // Set before the load, because unlocking the vault is what starts the countdown.
    f.idleMinutes = 5;
    f.Store({Totp("one", 1)}, QStringLiteral("correct horse battery"));
    AuthenticatorHomePageViewModel page(f.Context());
    f.prompts->passwords = {QStringLiteral("correct horse battery")};
    Await(page.LoadVaultAsync(false, true));
    ASSERT_TRUE(page.IsVerificationPass());
    ASSERT_FALSE(f.scheduler.pending.empty());
    // The scheduler keeps pairs of delay and callback and runs nothing by itself, so the delay can
    // be checked without waiting five minutes.
    EXPECT_EQ(f.scheduler.pending.back().first, std::chrono::minutes(5));
    page.noteActivity(); // the earlier countdown no longer counts
    // Runs the outdated countdown together with the renewed one; the renewed one has to lock the
    // page.
    f.scheduler.RunAll();
    EXPECT_FALSE(page.IsVerificationPass());
    EXPECT_TRUE(page.Auths().empty());
}

TEST(AuthenticatorHomePage, NewPasswordsNeedTwelveToTwoHundredFiftySixCharacters)
{
    PageFixture f;
    f.Store({Totp("one", 1)});
    AuthenticatorHomePageViewModel page(f.Context());
    Await(page.LoadVaultAsync(false, false));
    ASSERT_TRUE(page.IsVerificationPass());
    const QString guidance = QStringLiteral("Use 12–256 characters and a password you do not use elsewhere. Keep a "
                                            "working backup; the password cannot be recovered.");

    // Eleven characters, one short of the limit. The check that follows looks at the vault's rows
    // and not at the page, so a password refused on screen but stored all the same would be found.
    f.prompts->passwords = {QString(11, QLatin1Char('a'))};
    Await(page.SetPasswordProtectionAsync());
    EXPECT_EQ(f.prompts->warnings, std::vector<QString>{guidance});
    EXPECT_FALSE(AccountPlatformAuthenticatorRepository::HasSecondaryPassword(f.vault->GetAllSource()));

    // Both entries are long enough but differ, so the refusal comes from comparing them, and the
    // vault stays without a password.
    f.prompts->passwords = {QString(12, QLatin1Char('a')), QString(12, QLatin1Char('b'))};
    Await(page.SetPasswordProtectionAsync());
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("Please enter the correct password"));
    EXPECT_FALSE(AccountPlatformAuthenticatorRepository::HasSecondaryPassword(f.vault->GetAllSource()));

    // Twelve characters is the shortest password allowed, entered the same way twice.
    f.prompts->passwords = {QString(12, QLatin1Char('a')), QString(12, QLatin1Char('a'))};
    Await(page.SetPasswordProtectionAsync());
    EXPECT_EQ(f.prompts->successes.back(), QStringLiteral("Token password protection is set successfully."));
    EXPECT_TRUE(AccountPlatformAuthenticatorRepository::HasSecondaryPassword(f.vault->GetAllSource()));
    EXPECT_TRUE(page.HasPasswordEncrypt());
    EXPECT_TRUE(page.CanLockVault());
    // Opening the rows with the new password shows that the existing token was sealed again and
    // not merely marked as protected.
    const auto opened = f.vault->ConvertToList(f.vault->GetAllSource(), QString(12, QLatin1Char('a')), false);
    EXPECT_EQ(opened.size(), 1u);

    // The session goes on under the new password with keys only.
    EXPECT_FALSE(page.HoldsSessionPassword());
    // The first write after the change has to use keys that belong to the new password. If the
    // session had kept an older state, the password would open one row here and not two.
    ASSERT_TRUE(Await(f.helper->SaveAuthenticatorAsync(Totp("two", 2), page.SessionCredentials())));
    EXPECT_EQ(f.vault->ConvertToList(f.vault->GetAllSource(), QString(12, QLatin1Char('a')), false).size(), 2u);
}

TEST(AuthenticatorHomePage, CloudDownloadAddsTheMissingTokens)
{
    PageFixture f;
    // The vault starts empty, so every token listed after the synchronisation must have come from
    // the cloud.
    AuthenticatorHomePageViewModel page(f.Context());
    Await(page.LoadVaultAsync(false, false));
    ASSERT_TRUE(page.IsVerificationPass());
    std::vector<WS::UserAuthenticatorResponse> cloud;
    for (int i = 1; i <= 3; ++i)
        cloud.push_back(
            CloudRecord(Totp("cloud " + std::to_string(i), static_cast<std::uint8_t>(i)), Guid::NewGuid(), i));
    // One scripted answer for one reading of the cloud's list. A round that only downloads needs
    // no second reading.
    f.backup->lists = {ScriptedBackup::CloudList(WS::NullableContent<decltype(cloud)>(cloud))};
    // The answer to the cloud's security question, which the page asks for before it synchronises.
    f.prompts->texts = {QStringLiteral("blue")};

    Await(page.SyncAuthenticatorsAsync());
    EXPECT_EQ(f.prompts->successes, std::vector<QString>{QStringLiteral(
                                        "Cloud synchronization successful: 3 local tokens added, 0 updated")});
    EXPECT_EQ(Names(page), (std::vector<std::string>{"cloud 1", "cloud 2", "cloud 3"}));
    const auto rows = f.vault->GetAllSource();
    ASSERT_EQ(rows.size(), 3u);
    // Each row must carry the id of one of the cloud's records. The download stores it together
    // with the token, so a row without an id would mean that the link to the cloud was lost.
    for (const auto& row : rows)
        EXPECT_TRUE(std::any_of(cloud.begin(), cloud.end(), [&](const auto& c) { return row.ServerId == c.Id; }));

    // The same again: nothing to do.
    f.backup->lists = {ScriptedBackup::CloudList(WS::NullableContent<decltype(cloud)>(cloud))};
    // No text is queued for this round and it still succeeds, so the answer given in the first
    // round serves again.
    Await(page.SyncAuthenticatorsAsync());
    EXPECT_EQ(f.prompts->successes.back(),
              QStringLiteral("Cloud synchronization successful: The local token is the latest data"));
    EXPECT_EQ(f.vault->GetAllSource().size(), 3u);
}

TEST(AuthenticatorHomePage, CloudAnswerResetNeedsTheCurrentAnswerAndBothNewTexts)
{
    PageFixture f;
    // No vault is loaded in this test; resetting the answer goes on without one.
    AuthenticatorHomePageViewModel page(f.Context());
    // The texts are used up in the order of the prompts: current answer, new question, new answer.
    // Each call replaces the whole queue, so texts left over from a case that stopped early do not
    // reach the next one.
    const auto reset = [&](std::deque<std::optional<QString>> texts) {
        f.prompts->texts = std::move(texts);
        Await(page.ResetIndependentPasswordAsync());
    };

    // Without a question there is nothing to reset, so the page has to stop before its first
    // prompt. The three texts still in the queue show that it did.
    f.answers->hasQuestion = false;
    reset({QStringLiteral("blue"), QStringLiteral("pet?"), QStringLiteral("rex")});
    EXPECT_EQ(f.prompts->warnings, std::vector<QString>{QStringLiteral("Cloud token sync password not set")});
    EXPECT_TRUE(f.answers->resets.empty());
    EXPECT_EQ(f.prompts->texts.size(), 3u) << "nothing is asked without a question";

    f.answers->hasQuestion = true;
    // The first two prompts are answered and the third is cancelled, so a request sent too early,
    // before the last answer, would be recorded here.
    reset({QStringLiteral("blue"), QStringLiteral("pet?"), std::nullopt});
    EXPECT_TRUE(f.answers->resets.empty()) << "cancelling the new answer sends nothing";
    reset({QStringLiteral("blue"), QStringLiteral("pet?"), QString()});
    EXPECT_TRUE(f.answers->resets.empty()) << "an empty new answer sends nothing";

    // The request now goes out and is turned down. It is recorded all the same, which is why two
    // resets are counted after the accepted one.
    f.answers->acceptReset = false;
    reset({QStringLiteral("blue"), QStringLiteral("pet?"), QStringLiteral("rex")});
    EXPECT_EQ(f.prompts->errors.back(), QStringLiteral("Failed to set cloud password"));

    f.answers->acceptReset = true;
    reset({QStringLiteral("blue"), QStringLiteral("pet?"), QStringLiteral("rex")});
    ASSERT_EQ(f.answers->resets.size(), 2u);
    EXPECT_EQ(f.answers->resets.back(),
              (std::array<QString, 3>{QStringLiteral("blue"), QStringLiteral("pet?"), QStringLiteral("rex")}));
    // After an accepted reset the page has an answer in hand.
    EXPECT_TRUE(page.HoldsAnswer());
    EXPECT_TRUE(f.prompts->texts.empty());
}

// The push answer carries no ids: the cloud list read again is paired with the vault by the
// values the upload sent, whatever order numbers the cloud gives back (tokens imported together
// often share one).
TEST(AuthenticatorHomePage, CloudUploadTakesTheReturnedIdsByTheValuesItSent)
{
    PageFixture f;
    // All three share index 0, so the order number cannot tell them apart and the values have to.
    f.Store({Totp("local a", 1, 0), Totp("local b", 2, 0), Totp("local c", 3, 0)});
    AuthenticatorHomePageViewModel page(f.Context());
    Await(page.LoadVaultAsync(false, false));
    const Guid onlyInCloud = Guid::NewGuid();
    // The cloud starts with one record unknown to the vault and none of the vault's own, so all
    // three local tokens are due for upload.
    std::vector<WS::UserAuthenticatorResponse> before{CloudRecord(Totp("elsewhere", 9), onlyInCloud, 4)};
    const Guid a = Guid::NewGuid(), b = Guid::NewGuid(), c = Guid::NewGuid();
    // The records come back as b, c, a with order numbers 7, 5, 6. Pairing by position would give
    // local a the id of b, and pairing by order number would give it the id of c.
    std::vector<WS::UserAuthenticatorResponse> after{CloudRecord(Totp("local b", 2), b, 7),
                                                     CloudRecord(Totp("local c", 3), c, 5),
                                                     CloudRecord(Totp("local a", 1), a, 6)};
    // The lists are handed out in turn: the first is compared with the vault before the upload,
    // the second is read after it to fetch the ids.
    f.backup->lists = {ScriptedBackup::CloudList(WS::NullableContent<decltype(before)>(before)),
                       ScriptedBackup::CloudList(WS::NullableContent<decltype(after)>(after))};
    f.prompts->texts = {QStringLiteral("blue")};

    Await(page.SyncAuthenticatorsAsync());
    ASSERT_EQ(f.backup->pushes.size(), 1u);
    const auto& pushed = *f.backup->pushes[0].Difference;
    ASSERT_EQ(pushed.size(), 3u);
    // The answer to the security question travels with the push.
    EXPECT_EQ(f.backup->pushes[0].Answer, std::optional<std::string>("blue"));
    EXPECT_EQ(f.prompts->successes.back(), QStringLiteral("Cloud has uploaded 3 tokens to the cloud"));
    // Keyed by name, so the check does not depend on the order in which the vault returns rows
    // that share an index.
    std::map<std::string, std::optional<Guid>> byName;
    for (const auto& entry : f.vault->ConvertToList(f.vault->GetAllSource(), QString(), false))
        byName[entry.Name] = entry.ServerId;
    EXPECT_EQ(byName["local a"], a);
    EXPECT_EQ(byName["local b"], b);
    EXPECT_EQ(byName["local c"], c);
}

// A cloud list that does not pair one to one with the vault gives no token another's id.
TEST(AuthenticatorHomePage, CloudUploadWritesNoIdWhenTheCloudDoesNotPairOneToOne)
{
    // Shared by all cases; it is put on a token only in the case whose first token is already in
    // the cloud.
    const Guid kept = Guid::NewGuid();
    struct Case {
        const char* what;
        std::vector<AuthenticatorDTO> local;
        std::vector<AuthenticatorDTO> reread; // the values of the records read again
        bool firstInCloud; // the first local token has the cloud id `kept` already
    };
    // Each case breaks the pairing differently. "any" matches nothing that was sent, and local b
    // finds no record. Two equal records leave open which id belongs to which of two equal tokens.
    // In the last case the values do pair, but local a comes back with a fresh id while it already
    // holds another.
    const std::vector<Case> cases{
        {"a record of no token sent",
         {Totp("local a", 1, 1), Totp("local b", 2, 2)},
         {Totp("local a", 1), Totp("any", 7)},
         false},
        {"one record of two tokens sent alike",
         {Totp("same", 1, 1), Totp("same", 1, 2)},
         {Totp("same", 1), Totp("same", 1)},
         false},
        {"a token's cloud id would change",
         {Totp("local a", 1, 1), Totp("local b", 2, 2)},
         {Totp("local a", 1), Totp("local b", 2)},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageFixture f;
        // A copy, because the cases are const and the ids are filled in for each run.
        auto local = c.local;
        if (c.firstInCloud)
            local[0].ServerId = kept;
        // Beside the tokens, one more that the cloud keeps already, so that the upload runs.
        auto third = Totp("third", 5, 3);
        const Guid thirdId = Guid::NewGuid();
        third.ServerId = thirdId;
        local.push_back(third);
        f.Store(local);
        AuthenticatorHomePageViewModel page(f.Context());
        Await(page.LoadVaultAsync(false, false));
        // What the cloud has before the upload: the third token and, in the last case, the first
        // one under the id it already holds. The remaining tokens are what the push has to send.
        std::vector<WS::UserAuthenticatorResponse> before{CloudRecord(third, thirdId, 3)};
        if (c.firstInCloud)
            before.push_back(CloudRecord(local[0], kept, 1));
        std::vector<WS::UserAuthenticatorResponse> after{CloudRecord(third, thirdId, 3)};
        // Each record read again gets a fresh id, so an id written by mistake could not pass for
        // one that was there before.
        for (const auto& entry : c.reread)
            after.push_back(CloudRecord(entry, Guid::NewGuid(), 0));
        f.backup->lists = {ScriptedBackup::CloudList(WS::NullableContent<decltype(before)>(before)),
                           ScriptedBackup::CloudList(WS::NullableContent<decltype(after)>(after))};
        f.prompts->texts = {QStringLiteral("blue")};

        Await(page.SyncAuthenticatorsAsync());
        // The push goes out in every case; it is the pairing with the list read afterwards that
        // fails.
        ASSERT_EQ(f.backup->pushes.size(), 1u);
        ASSERT_FALSE(f.prompts->errors.empty());
        EXPECT_EQ(f.prompts->errors.back(), QStringLiteral("Synchronization failed, data not unified"));
        EXPECT_TRUE(f.prompts->successes.empty());
        // All or nothing: in the first case local a would find its record, yet it must stay
        // without an id because local b has none. The ids from before the synchronisation must
        // survive, which here are those of index 3 and, in the last case, of index 1.
        for (const auto& row : f.vault->GetAllSource()) {
            const auto expected = row.Index == 3                     ? std::optional<Guid>(thirdId)
                                  : row.Index == 1 && c.firstInCloud ? std::optional<Guid>(kept)
                                                                     : std::nullopt;
            EXPECT_EQ(row.ServerId, expected) << row.Index;
        }
    }
}

TEST(AuthenticatorHomePage, DeleteNamesTheTokenAndSkipsTheCloudForLocalTokens)
{
    PageFixture f;
    f.Store({Totp("keep", 1, 1), Totp("drop", 2, 2)});
    AuthenticatorHomePageViewModel page(f.Context());
    Await(page.LoadVaultAsync(false, false));
    auto* drop = page.Auths()[1];
    // The question is answered with no, so the token has to stay in the vault.
    f.prompts->confirms = {false};
    Await(page.DeleteAuthAsync(drop));
    EXPECT_EQ(f.vault->GetAllSource().size(), 2u);
    ASSERT_EQ(f.prompts->confirmTexts.size(), 1u);
    // The question starts with the token's name, so the user can see which one is about to go.
    EXPECT_TRUE(f.prompts->confirmTexts[0].startsWith(QStringLiteral("drop")));

    // No answer is queued for this second question, and the delete goes through.
    Await(page.DeleteAuthAsync(page.Auths()[1]));
    EXPECT_EQ(Names(page), std::vector<std::string>{"keep"});
    EXPECT_EQ(f.vault->GetAllSource().size(), 1u);
    // The deleted token had no cloud id, so there was nothing to remove from the cloud.
    EXPECT_TRUE(f.backup->pushes.empty());
    EXPECT_EQ(f.prompts->texts.size(), 0u);
}

TEST(AuthenticatorHomePage, MovesReorderTheVaultAndStopAtTheEnds)
{
    PageFixture f;
    f.Store({Totp("a", 1, 1), Totp("b", 2, 2), Totp("c", 3, 3)});
    AuthenticatorHomePageViewModel page(f.Context());
    Await(page.LoadVaultAsync(false, false));
    // Moving the first card up and the last card down must change nothing: no wrap to the other
    // end and no index outside the list.
    Await(page.MoveRelativeAsync(page.Auths()[0], -1));
    EXPECT_EQ(Names(page), (std::vector<std::string>{"a", "b", "c"}));
    Await(page.MoveRelativeAsync(page.Auths()[2], 1));
    EXPECT_EQ(Names(page), (std::vector<std::string>{"a", "b", "c"}));
    // One step down swaps the card with its neighbour: a, b, c becomes b, a, c.
    Await(page.MoveRelativeAsync(page.Auths()[0], 1));
    EXPECT_EQ(Names(page), (std::vector<std::string>{"b", "a", "c"}));
    // Read again from the vault, so an order changed only in the page's own list would fall back
    // to a, b, c here.
    Await(page.LoadVaultAsync(false, false));
    EXPECT_EQ(Names(page), (std::vector<std::string>{"b", "a", "c"})) << "the order is stored";
}

} // namespace

namespace {

using namespace PageTest;

TEST(AuthenticatorHomePage, DialogPagesNeedTheOpenVaultAndGoWhenItLocks)
{
    PageFixture f;
    f.Store({Totp("one", 1)}, QStringLiteral("correct horse battery"));
    AuthenticatorHomePageViewModel page(f.Context());
    // The vault has not been loaded yet, so neither the export page nor, below, the import page
    // may open.
    page.openExportWindow();
    EXPECT_EQ(f.prompts->warnings, std::vector<QString>{QStringLiteral("The requested operation was denied")});
    page.showAddWindow();
    EXPECT_TRUE(page.SubPageKind().isEmpty());

    f.prompts->passwords = {QStringLiteral("correct horse battery")};
    Await(page.LoadVaultAsync(false, true));
    page.showAddWindow();
    EXPECT_EQ(page.SubPageKind(), QStringLiteral("import"));
    // Another dialog page takes the place of the one that is open, without closing it first.
    page.showManualImport(13);
    EXPECT_EQ(page.SubPageKind(), QStringLiteral("manual"));
    // A dialog left open could go on showing or changing tokens after the lock, so both its kind
    // and its object have to be gone.
    page.ReLock();
    EXPECT_TRUE(page.SubPageKind().isEmpty());
    EXPECT_EQ(page.SubPage(), nullptr);
}

} // namespace

namespace {

using namespace PageTest;

TEST(AuthenticatorHomePage, UnbindingNamesTheAccountAndSignsInAgainWithTheGuardCode)
{
    PageFixture f;
    AuthenticatorDTO steamEntry;
    steamEntry.Name = "(Steam)gaben";
    // Index 1 puts the Steam token before the mail token, so it is the first card below.
    steamEntry.Index = 1;
    auto steam = std::make_shared<VovOzoz::SteamAuthenticator>();
    steam->SetSecretKey(std::vector<std::uint8_t>(20, 5));
    steam->SteamData = R"({"account_name":"gaben","steamid":76561197960287930})";
    steamEntry.Value = steam;
    f.Store({steamEntry, Totp("mail", 1, 2)});
    // Filled by the scripted callbacks, which capture these lists by reference; declared before
    // the page, they outlive it.
    std::vector<std::pair<std::string, std::string>> signIns;
    std::vector<std::string> removals;
    auto context = f.Context();
    // The scripted sign-in succeeds only when a code comes with it. The first round has none and
    // ends without success, which makes the page sign in again with a code made from the token it
    // is about to unbind.
    context.SteamSignIn = [&](std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState> state) -> QCoro::Task<void> {
        signIns.emplace_back(state->Password.value_or(""), state->TwofactorCode.value_or(""));
        if (state->TwofactorCode) {
            state->Success = true;
            state->AccessToken = "token";
        }
        co_return;
    };
    context.RemoveSteamAuthenticator = [&](std::shared_ptr<VovOzoz::SteamAuthenticator>,
                                           std::string token) -> QCoro::Task<bool> {
        // Records the access token, to show that the removal runs with the one that the second
        // sign-in returned.
        removals.push_back(token);
        co_return true;
    };
    AuthenticatorHomePageViewModel page(std::move(context));
    Await(page.LoadVaultAsync(false, false));
    ASSERT_EQ(page.Auths().size(), 2u);

    // A token of another kind is refused before any sign-in; the count of two rounds below
    // includes none from this call.
    Await(page.UnbindingSteamAuthAsync(page.Auths()[1]));
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("The unbinding function currently only supports Steam Guard"));

    // One password is queued for both rounds: it must be asked for once and used again.
    f.prompts->passwords = {QStringLiteral("steam password")};
    Await(page.UnbindingSteamAuthAsync(page.Auths()[0]));
    ASSERT_FALSE(f.prompts->confirmTexts.empty());
    // The question names both the token and the Steam account, so that the wrong authenticator is
    // not removed by mistake.
    EXPECT_TRUE(f.prompts->confirmTexts.back().startsWith(QStringLiteral("(Steam) gaben (gaben)")));
    ASSERT_EQ(signIns.size(), 2u);
    EXPECT_EQ(signIns[0], (std::pair<std::string, std::string>{"steam password", ""}));
    EXPECT_EQ(signIns[1].second.size(), 5u) << "the second round carries the current guard code";
    EXPECT_EQ(removals, std::vector<std::string>{"token"});
    EXPECT_EQ(f.prompts->successes.back(), QStringLiteral("Token unbinding successful"));
    EXPECT_EQ(f.vault->GetAllSource().size(), 2u) << "the authenticator stays in the vault";
}

} // namespace

namespace {

// Builds a Steam token for a fixed account, with a key of twenty equal bytes. The index keeps its
// default, as the tests that use it find the card by its id.
AuthenticatorDTO SteamEntry(std::string name, std::uint8_t keyByte)
{
    AuthenticatorDTO entry;
    entry.Name = std::move(name);
    auto steam = std::make_shared<VovOzoz::SteamAuthenticator>();
    steam->SetSecretKey(std::vector<std::uint8_t>(20, keyByte));
    steam->SteamData = R"({"account_name":"alice","steamid":76561198000000042})";
    entry.Value = steam;
    return entry;
}

} // namespace

TEST(AuthenticatorHomePage, SteamCardsAndImportMethodsOpenTheSteamGuardPages)
{
    PageFixture f;
    f.Store({Totp("plain", 1, 1), SteamEntry("(Steam)alice", 2)});
    auto context = f.Context();
    std::vector<std::pair<QString, std::string>> asked; // (action, entry name or "")
    QObject shared; // a page of the container: outlives the dialog
    // A QPointer turns null when its object is deleted, so the test can watch the page's view
    // model without owning it.
    QPointer<QObject> made;
    bool authorized = false;
    // The scripted factory has three outcomes: no page at all for "qr", a new object for a card,
    // which the dialog takes over, and the shared object for an import, which it must leave alone.
    // Each request is recorded first, so refused ones are seen too.
    context.SteamPages =
        [&](const QString& action, const AuthenticatorDTO* entry,
            std::function<QCoro::Task<bool>()> authorize) -> std::optional<AuthenticatorPageContext::SteamPage> {
        asked.emplace_back(action, entry ? entry->Name : std::string());
        if (action == QStringLiteral("qr"))
            return std::nullopt; // no usable session: nothing opens
        AuthenticatorPageContext::SteamPage page;
        page.View = QUrl(QStringLiteral("qrc:/") + action + QStringLiteral(".qml"));
        page.Title = action;
        if (entry) {
            page.ViewModel = new QObject;
            made = page.ViewModel;
            // Asks for the unlock from within the factory, as a page would before it shows
            // secrets, and keeps the result for the check below.
            authorized = Await(authorize());
        } else {
            page.ViewModel = &shared;
            // Tells the dialog not to delete the view model when it closes.
            page.Owned = false;
        }
        return page;
    };
    AuthenticatorHomePageViewModel page(std::move(context));
    EXPECT_TRUE(page.HasSteamPages());
    Await(page.LoadVaultAsync(true, false));
    ASSERT_EQ(page.AuthCount(), 2);
    // The ids follow the order of storing: the plain token got 1 and the Steam token 2.
    AuthenticatorItemModel* steam = page.FindById(2);
    AuthenticatorItemModel* plain = page.FindById(1);
    ASSERT_TRUE(steam && steam->IsSteamAuthenticator());

    // Refused by the page itself: the factory is not even asked, which the empty record shows.
    page.openSteamPage(plain, QStringLiteral("trade"));
    EXPECT_TRUE(asked.empty()) << "only a Steam card has Steam pages";
    page.openSteamPage(steam, QStringLiteral("qr"));
    EXPECT_EQ(page.SubPageKind(), QString()) << "nothing opens without a page";

    page.openSteamPage(steam, QStringLiteral("trade"));
    EXPECT_EQ(page.SubPageKind(), QStringLiteral("steam"));
    EXPECT_EQ(page.SubPageView(), QUrl(QStringLiteral("qrc:/trade.qml")));
    EXPECT_EQ(page.SubPage(), made.data());
    EXPECT_TRUE(authorized) << "an unprotected vault needs no new unlock";
    page.closeSubPage();
    // An object released with deleteLater goes only when its event is delivered. Sending the
    // deferred deletes here makes that happen at once, without a run of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made.isNull()) << "the card's page goes with its dialog";

    page.showAddWindow();
    ASSERT_EQ(page.SubPageKind(), QStringLiteral("import"));
    // An import method opens its Steam page from the import page and passes no entry, which the
    // record below shows as an empty name.
    page.openSteamImport(QStringLiteral("SteamLoginImport"));
    EXPECT_EQ(page.SubPageKind(), QStringLiteral("steam"));
    EXPECT_EQ(page.SubPage(), &shared);
    page.closeSubPage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.SubPageKind(), QString());
    // The container's page was not deleted (a deleteLater of this stack object would have crashed).
    const std::vector<std::pair<QString, std::string>> expected = {{QStringLiteral("qr"), "(Steam)alice"},
                                                                   {QStringLiteral("trade"), "(Steam)alice"},
                                                                   {QStringLiteral("SteamLoginImport"), ""}};
    EXPECT_EQ(asked, expected);
    Await(page.LoadVaultAsync(false, false)); // the reload that closing an import started is done
    // ...and the load that setting the sub-page started: nothing of the page outlives the test.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !page.IsLoading(); }));
}

TEST(AuthenticatorHomePage, InputAnywhereKeepsTheVaultOpenAndTheLockTimeIsASetting)
{
    PageFixture f;
    f.idleMinutes = 5;
    int stored = -1;
    f.Store({Totp("one", 1)}, QStringLiteral("correct horse battery"));
    auto context = f.Context();
    // A negative value means that nothing has been stored yet, and the fixture's five minutes
    // apply until the setting is changed.
    context.IdleLockMinutes = [&] { return stored >= 0 ? stored : f.idleMinutes; };
    context.SetIdleLockMinutes = [&](int minutes) { stored = minutes; };
    AuthenticatorHomePageViewModel page(std::move(context));
    f.prompts->passwords = {QStringLiteral("correct horse battery")};
    Await(page.LoadVaultAsync(false, true));
    ASSERT_TRUE(page.IsVerificationPass());

    // Any key press or click that reaches the application object counts, whichever control takes
    // it, at most once per interval.
    QObject application;
    // With an interval of an hour, the second key press falls inside it however slowly the test
    // runs.
    InputActivityFilter filter([&page] { page.noteActivity(); }, std::chrono::hours(1));
    filter.Watch(&application);
    // Unlocking has already armed a countdown, so the checks below compare with this number and
    // not with zero.
    const auto armed = f.scheduler.pending.size();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&application, &key);
    EXPECT_EQ(f.scheduler.pending.size(), armed + 1) << "a new countdown";
    QCoreApplication::sendEvent(&application, &key);
    EXPECT_EQ(f.scheduler.pending.size(), armed + 1) << "within the interval: no second one";
    QEvent other(QEvent::FocusAboutToChange);
    QCoreApplication::sendEvent(&application, &other);
    EXPECT_EQ(f.scheduler.pending.size(), armed + 1) << "not input";

    // The earlier countdowns no longer count: only the last one locks.
    auto pending = std::move(f.scheduler.pending);
    // A moved-from container is left in an unspecified state; clearing it makes sure that later
    // countdowns start from an empty list.
    f.scheduler.pending.clear();
    // Runs all countdowns but the last. Writing i + 1 < size() keeps the bound right for an empty
    // list, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < pending.size(); ++i)
        pending[i].second();
    EXPECT_TRUE(page.IsVerificationPass()) << "input arrived after these countdowns began";

    // The page's setting: stored and the countdown restarted with it.
    page.SetIdleLockMinutes(2);
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(page.IdleLockMinutes(), 2);
    // The new setting has to arm a countdown by itself, without waiting for the next input.
    ASSERT_FALSE(f.scheduler.pending.empty());
    EXPECT_EQ(f.scheduler.pending.back().first, std::chrono::minutes(2));
    // This was the newest countdown a moment ago, and the new setting has made it stale, so it
    // must not lock the vault.
    pending.back().second(); // the countdown from before the new setting
    EXPECT_TRUE(page.IsVerificationPass());
    f.scheduler.pending.back().second();
    EXPECT_FALSE(page.IsVerificationPass()) << "no input for the lock's time";
}

namespace {

// Verification by the system (polkit here) is only offered where the system can verify the
// person (its authority answers), the check comes before any password is asked for, and every
// failure says why.
TEST(AuthenticatorHomePage, SystemVerificationIsOfferedOnlyWhereTheSystemCanVerify)
{
    using Problem = ScriptedVerification::Problem;
    PageFixture f;
    f.Store({Totp("one", 1)});
    // Set before the load, since the page takes up whether the system can verify when the vault is
    // opened.
    f.verification->available = Problem::NoAuthority;
    AuthenticatorHomePageViewModel page(f.Context());
    Await(page.LoadVaultAsync(true, false));
    ASSERT_TRUE(page.IsVerificationPass());
    EXPECT_FALSE(page.ShowWindowsHello()) << "no authority answers: not offered";
    EXPECT_EQ(page.WindowsHelloActionText(), QStringLiteral("Use system verification (polkit)"));

    // A yes and a password lie ready, so a step taken too far would use them up and be noticed:
    // the password count must stay at zero and the confirmation must stay in its queue.
    f.prompts->confirms = {true};
    f.prompts->passwords = {QStringLiteral("never asked")};
    Await(page.ToggleWindowsHelloAsync());
    EXPECT_EQ(f.prompts->passwordPrompts, 0);
    EXPECT_EQ(f.prompts->confirms.size(), 1u) << "nothing was confirmed either";
    EXPECT_EQ(f.verification->prompts, 0) << "no prompt that cannot come";
    ASSERT_EQ(f.prompts->warnings.size(), 1u);
    EXPECT_TRUE(f.prompts->warnings.front().startsWith(
        QStringLiteral("System verification is unavailable: no polkit authority answers on the system bus.")));
    EXPECT_FALSE(page.WindowsHelloEnabled());

    // The authority answers now: offered at the next opening; a refused prompt says so.
    f.verification->available = Problem::None;
    Await(page.LoadVaultAsync(false, false));
    EXPECT_TRUE(page.ShowWindowsHello());
    // The two settings differ: available says whether the system can be asked at all, answer is
    // what its prompt returns. Here the prompt does appear and is refused.
    f.verification->answer = Problem::Refused;
    f.prompts->confirms = {true};
    Await(page.ToggleWindowsHelloAsync());
    EXPECT_EQ(f.verification->prompts, 1);
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("The system's polkit check did not verify your identity. "
                                                         "System verification was not turned on."));
    // A refused check must leave the protection off. The next toggle is then a new attempt to turn
    // it on and not a request to turn it off.
    EXPECT_FALSE(page.WindowsHelloEnabled());
    f.verification->answer = Problem::None;
    f.prompts->confirms = {true};
    Await(page.ToggleWindowsHelloAsync());
    EXPECT_TRUE(page.WindowsHelloEnabled());
}

} // namespace
