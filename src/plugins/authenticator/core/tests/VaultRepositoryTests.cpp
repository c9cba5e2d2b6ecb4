// SPDX-License-Identifier: GPL-3.0-or-later
// The vault on a real SQLite file: every protection mode, the refusals that protect stored data
// (wrong password before any write, mode mismatch, stale snapshot, ambiguous ids, a value without
// its secret), the binding to the user, and the all-or-nothing password change, proven with a
// child process that dies in the middle of it.
#include "VaultFixture.h"

#include "authenticator-library/AuthenticatorEnvelope.h"

#include "authenticator-library/AuthenticatorFormatters.h"

#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <cstdlib>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace VaultTest;
using Row = AccountPlatformAuthenticator;

// A view without ownership: the bytes must outlive it. Passing a temporary works inside a single
// call expression, because the temporary lives until that expression ends.
std::span<const std::uint8_t> Span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// One protection mode to try: `local` binds to the current user, an empty password means none, and
// `hello` asks for verification on top of the binding.
struct Mode {
    const char* what;
    bool local;
    QString password;
    bool hello;
};

TEST(Vault, EveryModeStoresAndOpensItsEntries)
{
    const Mode modes[] = {
        {"none", false, QString(), false},
        {"password", false, QStringLiteral("pa55"), false},
        {"current user", true, QString(), false},
        {"password and current user", true, QStringLiteral("pa55"), false},
        {"current user with verification", true, QString(), true},
    };
    for (const auto& mode : modes) {
        // Each mode gets its own vault, because a vault that already holds rows refuses a write in
        // another mode.
        VaultSandbox box;
        auto vault = OpenVault(box.Database(), box.me);
        std::vector<AuthenticatorDTO> entries{Totp("first", 0x11), Totp("zweite ü", 0x22, 5)};
        if (mode.hello) {
            // Verification is stored as a mode of its own: switch an existing local vault to it.
            vault->InsertOrUpdate(entries, true, QString(), false);
            // The arguments are the new binding, the old password, the new password, whether
            // verification is required and whether the user has just been verified.
            vault->SwitchEncryptionMode(true, QString(), QString(), true, true);
        } else {
            vault->InsertOrUpdate(entries, mode.local, mode.password, false);
        }
        // InsertOrUpdate writes the new row ids back into the caller's entries; later tests rely
        // on that to address their rows.
        EXPECT_NE(entries[0].Id, 0) << mode.what;
        const auto rows = vault->GetAllSource();
        ASSERT_EQ(rows.size(), 2U) << mode.what;
        EXPECT_EQ(rows[0].IsNotLocal, !mode.local) << mode.what;
        EXPECT_EQ(rows[0].IsNeedSecondaryPassword, !mode.password.isEmpty()) << mode.what;
        EXPECT_EQ(AccountPlatformAuthenticatorRepository::RequiresWindowsHello(rows[0]), mode.hello) << mode.what;
        if (!mode.password.isEmpty()) {
            // The rows of a password vault share one salt, so one key derivation can serve them
            // together.
            EXPECT_TRUE(AuthenticatorEnvelope::SharePasswordSalt(Span(rows[0].Value), Span(rows[1].Value)));
        }

        const auto back = vault->ConvertToList(rows, mode.password, mode.hello);
        ASSERT_EQ(back.size(), 2U);
        EXPECT_EQ(back[0].Name, "first") << mode.what;
        EXPECT_EQ(back[1].Name, "zweite ü") << mode.what;
        // The first entry was stored with index 0, which reading replaces by the row id. The
        // second keeps its explicit 5.
        EXPECT_EQ(back[0].Index, back[0].Id) << "no position: the order of the id";
        EXPECT_EQ(back[1].Index, 5);
        EXPECT_EQ(*back[1].Value->SecretKey, std::vector<std::uint8_t>(20, 0x22)) << mode.what;
        EXPECT_EQ(back[1].Platform(), Veyra::Zentrix::Models::AuthenticatorPlatform::TOTP);

        if (!mode.password.isEmpty()) {
            // A wrong password and a missing one give the same code, 903.
            EXPECT_EQ(ReadCodeOf([&] { vault->ConvertToList(rows, QStringLiteral("wrong"), false); }), 903);
            EXPECT_EQ(ReadCodeOf([&] { vault->ConvertToList(rows, QString(), false); }), 903);
        }
        if (mode.hello) {
            // The same rows opened above with the verification flag set. Without it they are
            // refused with 450, even for the right user.
            EXPECT_EQ(ReadCodeOf([&] { vault->ConvertToList(rows, QString(), false); }), 450);
        }
    }
}

TEST(Vault, WritesThatWouldDamageTheVaultAreRefusedAndWriteNothing)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    std::vector<AuthenticatorDTO> entries{Totp("a", 1), Totp("b", 2)};
    vault->InsertOrUpdate(entries, false, QStringLiteral("right"), false);
    const auto before = vault->GetAllSource();

    std::vector<AuthenticatorDTO> more{Totp("c", 3)};
    // The password is checked against the existing rows, so a vault cannot end up with entries
    // under two different passwords.
    EXPECT_EQ(ReadCodeOf([&] { vault->InsertOrUpdate(more, false, QStringLiteral("wrong"), false); }), 903);
    // The password is right here, but the binding differs from that of the vault. Leaving the
    // password out, as the next call does, counts as a change of mode in the same way.
    EXPECT_EQ(InvalidOperationOf([&] { vault->InsertOrUpdate(more, true, QStringLiteral("right"), false); }),
              "Use the vault protection switch to change the configured mode.");
    EXPECT_EQ(InvalidOperationOf([&] { vault->InsertOrUpdate(more, false, QString(), false); }),
              "Use the vault protection switch to change the configured mode.");

    std::vector<AuthenticatorDTO> unknown{Totp("x", 4)};
    // An Id other than zero asks for an update, and no row has 999. The entry is refused instead
    // of being inserted as new.
    unknown[0].Id = 999;
    EXPECT_EQ(InvalidOperationOf([&] { vault->InsertOrUpdate(unknown, false, QStringLiteral("right"), false); }),
              "The authenticator update does not identify a unique existing row.");
    std::vector<AuthenticatorDTO> twice{Totp("x", 4), Totp("y", 5)};
    // The row exists, but two entries claim it, so which of them should win is undecided and the
    // whole write is refused.
    twice[0].Id = twice[1].Id = entries[0].Id;
    EXPECT_EQ(InvalidOperationOf([&] { vault->InsertOrUpdate(twice, false, QStringLiteral("right"), false); }),
              "The authenticator update does not identify a unique existing row.");

    // A value of no kind would be stored without its secret.
    std::vector<AuthenticatorDTO> empty{Totp("z", 6)};
    empty[0].Value = std::make_shared<Veyra::Zentrix::Models::AuthenticatorValueDTO>();
    EXPECT_THROW(vault->InsertOrUpdate(empty, false, QStringLiteral("right"), false), Veyra::Common::ArgumentException);

    const auto after = vault->GetAllSource();
    ASSERT_EQ(after.size(), before.size());
    // The stored state is compared row by row, since an equal row count would not reveal an update
    // that slipped through.
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(after[i].SameStoredState(before[i]));

    // A table changed by another writer after it was read.
    const auto stale = vault->GetAllSource();
    // This changes the first row, while the rewrite below carries the second. The refusal shows
    // that WriteRows compares the whole snapshot with the table and not just the rows it is about
    // to write.
    vault->UpdateOrder({{entries[0].Id, 7}});
    std::vector<Row> rewrite{stale[1]};
    EXPECT_EQ(InvalidOperationOf([&] { vault->WriteRows(stale, rewrite); }),
              "The authenticator vault changed while preparing the write.");
}

TEST(Vault, AnEntryMovedAndSavedAgainKeepsItsSecret)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    std::vector<AuthenticatorDTO> entries{Totp("a", 0x41), Totp("b", 0x42)};
    vault->InsertOrUpdate(entries, true, QString(), false);

    auto loaded = vault->ConvertToList(vault->GetAllSource(), QString(), false);
    std::swap(loaded[0].Index, loaded[1].Index);
    // Both positions are given explicitly, so the save covers a new order and a new name at once
    // while the secrets go through unchanged.
    loaded[0].Index = 2;
    loaded[1].Index = 1;
    loaded[0].Name = "renamed";
    vault->InsertOrUpdate(loaded, true, QString(), false);

    // Entries whose secrets were wiped after use are refused, not stored without them.
    auto wiped = vault->ConvertToList(vault->GetAllSource(), QString(), false);
    AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(wiped);
    wiped[1].Index = 9;
    // The missing secret makes the whole call fail. The read below still finds both keys, so the
    // rows on disk were not overwritten with emptied values.
    EXPECT_THROW(vault->InsertOrUpdate(wiped, true, QString(), false), Veyra::Common::ArgumentException);

    const auto back = vault->ConvertToList(vault->GetAllSource(), QString(), false);
    ASSERT_EQ(back.size(), 2U);
    // The list follows the rows it was given and is not sorted by Index: the renamed entry has
    // position 2 and still comes first.
    EXPECT_EQ(back[0].Name, "renamed");
    EXPECT_EQ(back[0].Index, 2);
    EXPECT_EQ(*back[0].Value->SecretKey, std::vector<std::uint8_t>(20, 0x41));
    EXPECT_EQ(*back[1].Value->SecretKey, std::vector<std::uint8_t>(20, 0x42));
}

TEST(Vault, RenameDeleteAndOrder)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    std::vector<AuthenticatorDTO> entries{Totp("a", 1), Totp("b", 2), Totp("c", 3)};
    const auto cloud = Veyra::Common::Guid::NewGuid();
    // Two rows share one server id, so the deletion by that id further down must report 2.
    entries[1].ServerId = cloud;
    entries[2].ServerId = cloud;
    vault->InsertOrUpdate(entries, false, QStringLiteral("pw"), false);

    // The name is sealed like the value, so a rename needs the password too. The next call names
    // an id without a row and passes without an exception or a change.
    vault->Rename(entries[0].Id, QStringLiteral("new name"), QStringLiteral("pw"), false);
    vault->Rename(4242, QStringLiteral("nobody"), QStringLiteral("pw"), false);
    EXPECT_EQ(vault->ConvertToList(vault->GetAllSource(), QStringLiteral("pw"), false)[0].Name, "new name");

    EXPECT_EQ(InvalidOperationOf([&] {
                  // The first pair is valid and would set position 3, the second has no row. One
                  // bad id fails the batch, so the index stays 0.
                  vault->UpdateOrder({{entries[0].Id, 3}, {777, 1}});
              }),
              "Authenticator order could not be saved.");
    EXPECT_EQ(vault->GetAllSource()[0].Index, 0); // the whole order write was rolled back
    EXPECT_EQ(vault->DeleteByServerId(cloud), 2);
    // One row was left after the two deleted by server id, which empties the table.
    EXPECT_EQ(vault->Delete(entries[0].Id), 1);
    EXPECT_TRUE(vault->GetAllSource().empty());
}

TEST(Vault, ABoundVaultDoesNotOpenForAnotherUser)
{
    // The inner block closes the first user's vault before the others open the same file.
    VaultSandbox box;
    {
        auto vault = OpenVault(box.Database(), box.me);
        std::vector<AuthenticatorDTO> entries{Totp("mine", 9)};
        vault->InsertOrUpdate(entries, true, QStringLiteral("pw"), false);
    }
    auto theirs = OpenVault(box.Database(), box.other);
    // The password given is the right one, so 902 comes from the user binding alone and not from a
    // password check.
    EXPECT_EQ(ReadCodeOf([&] { theirs->ConvertToList(theirs->GetAllSource(), QStringLiteral("pw"), false); }), 902);
    // The same key folder read under another uid does not open either.
    SecurityTest::Principal sameFolderOtherUid = box.me;
    // Everything but the uid is copied, which shows that access to the key folder is not enough to
    // open the rows.
    sameFolderOtherUid.uid = 1001;
    auto borrowed = OpenVault(box.Database(), sameFolderOtherUid);
    EXPECT_EQ(ReadCodeOf([&] { borrowed->ConvertToList(borrowed->GetAllSource(), QStringLiteral("pw"), false); }), 902);
    // A changed byte of the bound body is refused by the binding too.
    auto mine = OpenVault(box.Database(), box.me);
    auto rows = mine->GetAllSource();
    // The flip is made in the copy in memory, so the file stays intact. With both protections in
    // place, the damage is reported as 902 by the binding and not as 903 by the password.
    rows[0].Value[rows[0].Value.size() - 1] = static_cast<char>(rows[0].Value[rows[0].Value.size() - 1] ^ 1);
    EXPECT_EQ(ReadCodeOf([&] { mine->ConvertToList(rows, QStringLiteral("pw"), false); }), 902);
}

TEST(Vault, APasswordChangeResealsEveryRowUnderOneNewSalt)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    std::vector<AuthenticatorDTO> entries{Totp("a", 1), Totp("b", 2), Totp("c", 3)};
    vault->InsertOrUpdate(entries, false, QStringLiteral("old"), false);
    const auto oldSalt = AuthenticatorEnvelope::ReadSalt(Span(vault->GetAllSource()[0].Value));

    // The old password is checked first. The next call still succeeds with "old", so the refused
    // attempt changed nothing.
    EXPECT_EQ(ReadCodeOf([&] {
                  vault->SwitchEncryptionMode(false, QStringLiteral("bad"), QStringLiteral("new"), false, false);
              }),
              903);
    // Password and user binding change in one step: the vault was unbound and comes out bound
    // under the new password.
    vault->SwitchEncryptionMode(true, QStringLiteral("old"), QStringLiteral("new"), false, false);
    const auto rows = vault->GetAllSource();
    const auto newSalt = AuthenticatorEnvelope::ReadSalt(Span(rows[0].Value));
    ASSERT_TRUE(newSalt);
    EXPECT_NE(*newSalt, *oldSalt);
    for (const auto& row : rows) {
        EXPECT_FALSE(row.IsNotLocal);
        // Name and value are sealed as separate fields, so each has its own copy of the salt. One
        // field left behind would still need the old key.
        EXPECT_EQ(AuthenticatorEnvelope::ReadSalt(Span(row.Value)), newSalt);
        EXPECT_EQ(AuthenticatorEnvelope::ReadSalt(Span(row.Name)), newSalt);
    }
    EXPECT_EQ(ReadCodeOf([&] { vault->ConvertToList(rows, QStringLiteral("old"), false); }), 903);
    EXPECT_EQ(vault->ConvertToList(rows, QStringLiteral("new"), false).size(), 3U);

    // Removing the password leaves the current-user binding alone.
    vault->SwitchEncryptionMode(true, QStringLiteral("new"), QString(), false, false);
    // An empty password now opens the rows, while the binding to the user stays in force.
    EXPECT_EQ(vault->ConvertToList(vault->GetAllSource(), QString(), false)[2].Name, "c");
    // Verification is refused together with a password, even for a verified user. The call after
    // it has no password but is not verified, and is refused with the same message.
    EXPECT_EQ(
        InvalidOperationOf([&] { vault->SwitchEncryptionMode(true, QString(), QStringLiteral("x"), true, true); }),
        "Windows Hello requires verified current-user protection without a password.");
    EXPECT_EQ(InvalidOperationOf([&] { vault->SwitchEncryptionMode(true, QString(), QString(), true, false); }),
              "Windows Hello requires verified current-user protection without a password.");
}

// Runs only as the child of the next test: changes the password of the vault it is given and dies
// after the second of three rows has been rewritten, without any clean-up.
TEST(VaultCrashChild, ChangesThePasswordAndDiesHalfway)
{
    const QByteArray database = qgetenv("LUMORA_VAULT_CRASH_DATABASE");
    // In a normal run the variable is not set and the test skips. The parent sets it for the child
    // process alone.
    if (database.isEmpty())
        GTEST_SKIP() << "run by Vault.ACrashDuringAPasswordChangeLeavesTheOldPassword";
    // The folder and machine file come from the parent, and 1000 is the uid of VaultSandbox::me,
    // so the child acts as the same user.
    SecurityTest::Principal me{QString::fromUtf8(qgetenv("LUMORA_VAULT_CRASH_KEYS")),
                               QString::fromUtf8(qgetenv("LUMORA_VAULT_CRASH_MACHINE")), 1000};
    VaultRepositoryOptions options;
    // Rows are counted from 0, so 1 is the second. `_exit` ends the process at once without
    // running destructors, which leaves the open transaction to be undone by whoever opens the
    // database next.
    options.AfterRowWrittenForTesting = [](std::size_t row) {
        if (row == 1)
            _exit(37);
    };
    auto vault = OpenVault(QString::fromUtf8(database), me, options);
    vault->SwitchEncryptionMode(false, QStringLiteral("old"), QStringLiteral("new"), false, false);
    // If the hook did not fire, this code differs from 37 and the parent's check fails.
    _exit(1); // not reached
}

TEST(Vault, ACrashDuringAPasswordChangeLeavesTheOldPassword)
{
    VaultSandbox box;
    {
        // The vault lives in its own block, so the parent has closed the file before the child
        // starts writing to it.
        auto vault = OpenVault(box.Database(), box.me);
        std::vector<AuthenticatorDTO> entries{Totp("a", 1), Totp("b", 2), Totp("c", 3)};
        vault->InsertOrUpdate(entries, false, QStringLiteral("old"), false);
    }
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUMORA_VAULT_CRASH_DATABASE"), box.Database());
    environment.insert(QStringLiteral("LUMORA_VAULT_CRASH_KEYS"), box.me.directory);
    environment.insert(QStringLiteral("LUMORA_VAULT_CRASH_MACHINE"), box.me.machineIdPath);
    child.setProcessEnvironment(environment);
    // The child's output goes straight to the output of this run, where a failure inside it can be
    // read.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The test program starts itself again, with a filter that selects just the child test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=VaultCrashChild.ChangesThePasswordAndDiesHalfway")});
    ASSERT_TRUE(child.waitForFinished(120000));
    // A skipped child would end with 0 and one that finished the change with 1, so 37 proves that
    // it died after the second row was written.
    ASSERT_EQ(child.exitCode(), 37) << "the child must die inside the password change";

    auto vault = OpenVault(box.Database(), box.me);
    const auto rows = vault->GetAllSource();
    ASSERT_EQ(rows.size(), 3U);
    // The child had already rewritten two of the three rows under "new". All of them opening with
    // "old" shows that the unfinished transaction was dropped as a whole.
    const auto entries = vault->ConvertToList(rows, QStringLiteral("old"), false);
    EXPECT_EQ(entries[1].Name, "b");
    EXPECT_EQ(ReadCodeOf([&] { vault->ConvertToList(rows, QStringLiteral("new"), false); }), 903);
    // The vault still takes the change after the crash.
    vault->SwitchEncryptionMode(false, QStringLiteral("old"), QStringLiteral("new"), false, false);
    EXPECT_EQ(vault->ConvertToList(vault->GetAllSource(), QStringLiteral("new"), false).size(), 3U);
}

TEST(Vault, DamagedRowsReadAs400And905)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    std::vector<AuthenticatorDTO> entries{Totp("a", 1)};
    vault->InsertOrUpdate(entries, true, QString(), false);
    auto rows = vault->GetAllSource();

    auto plain = rows[0];
    // The row is still marked as bound to the user, but its fields have no envelope, so it is
    // refused before any key is used.
    plain.Value = QByteArray("plain bytes");
    plain.Name = QByteArray("plain");
    EXPECT_EQ(ReadCodeOf([&] { vault->ConvertToList({plain}, QString(), false); }), 400)
        << "plain bytes in a bound row";
    // Now marked as unprotected, where plain bytes can be an older form of storage. The row gets
    // past the envelope check and fails because the bytes do not decode to a value.
    plain.IsNotLocal = true;
    EXPECT_EQ(ReadCodeOf([&] { vault->ConvertToList({plain}, QString(), false); }), 400) << "plain bytes are no value";

    auto mismatched = rows[0];
    // The flag claims a password, but the sealed bytes were made without one. That disagreement is
    // damage, 400, and not a wrong password, 903.
    mismatched.IsNeedSecondaryPassword = true;
    EXPECT_EQ(ReadCodeOf([&] { vault->ConvertToList({mismatched}, QStringLiteral("pw"), false); }), 400);

    // A name that is not UTF-8, sealed properly.
    auto keys = vault->MakeKeys(QString(), false);
    auto badName = rows[0];
    // 0xC3 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF after it; 0x28 is
    // outside that range.
    const std::uint8_t invalid[] = {0xC3, 0x28};
    const auto sealed = AuthenticatorEnvelope::Seal(invalid, AuthenticatorEnvelope::KindName, true, std::nullopt, keys,
                                                    false, BindingFor(box.me).get());
    badName.Name = QByteArray(reinterpret_cast<const char*>(sealed.data()), static_cast<qsizetype>(sealed.size()));
    // The value of this row is untouched and the name opens with the right keys, so 905 stands for
    // the text of the name alone.
    EXPECT_EQ(ReadCodeOf([&] { vault->ConvertToList({badName}, QString(), false); }), 905);
}

} // namespace

namespace {

QByteArray FileBytes(const QString& path)
{
    // A file that is missing or cannot be opened gives no bytes, so an absent journal adds nothing
    // to the search.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything the database wrote: the file and its journals.
QByteArray StoredBytes(const QString& database)
{
    // In WAL mode new pages can sit in the side file until a checkpoint, and a rollback journal
    // holds old page contents. A search of the database file alone could miss a secret in either.
    return FileBytes(database) + FileBytes(database + QStringLiteral("-wal")) +
           FileBytes(database + QStringLiteral("-journal"));
}

// Gives the permission bits without the file type, or -1 when the file cannot be examined, which
// equals no real mode.
int ModeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// A secret easy to find: 20 bytes of one value, and its Base32 text.
QByteArray SecretOf(std::uint8_t byte)
{
    // The same bytes that Totp uses as its key: SecretOf(0x5C) is the pattern to look for after
    // storing Totp(name, 0x5C).
    return QByteArray(20, static_cast<char>(byte));
}

} // namespace

TEST(Vault, AVaultWithoutProtectionKeepsNoSecretInTheClear)
{
    VaultSandbox box;
    // With this mask a file created as 0666 would become 0644, so the 0600 found below is set by
    // the vault itself. The mask belongs to the whole process and is put back right after the
    // write.
    const mode_t previous = ::umask(022);
    auto vault = OpenVault(box.Database(), box.me);
    std::vector<AuthenticatorDTO> entries{Totp("Visible Name", 0x5C)};
    vault->InsertOrUpdate(entries, false, QString(), false);
    ::umask(previous);

    const auto rows = vault->GetAllSource();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_TRUE(rows[0].IsNotLocal) << "still the mode without protection";
    EXPECT_FALSE(rows[0].IsNeedSecondaryPassword);
    // No user protection does not mean plain storage: the fields are sealed under a key kept in a
    // file beside the database.
    EXPECT_TRUE(AuthenticatorEnvelope::IsVaultKeyForm(Span(rows[0].Value)));
    EXPECT_EQ(AuthenticatorEnvelope::VersionOf(Span(rows[0].Value)), 2) << "bound to its row";

    const QByteArray stored = StoredBytes(box.Database());
    // Guards the two searches below, which would pass on empty input without proving anything.
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(SecretOf(0x5C)));
    EXPECT_FALSE(stored.contains("Visible Name"));
    EXPECT_EQ(ModeOf(box.Database()), 0600);
    const QString keyFile = box.Database() + QStringLiteral(".key");
    EXPECT_EQ(ModeOf(keyFile), 0600);
    EXPECT_EQ(FileBytes(keyFile).size(), 32);

    // Another process (a new repository on the same files) opens it with the key beside it; a
    // database copied without its key file does not open (the data is damaged for this key).
    auto again = OpenVault(box.Database(), box.me);
    EXPECT_EQ(*again->ConvertToList(again->GetAllSource(), QString(), false)[0].Value->SecretKey,
              std::vector<std::uint8_t>(20, 0x5C));
    // The key is moved away, and a new repository is opened so that the read does not lean on a
    // key that an earlier one may hold in memory.
    ASSERT_TRUE(QFile::rename(keyFile, keyFile + QStringLiteral(".away")));
    auto withoutKey = OpenVault(box.Database(), box.me);
    EXPECT_EQ(ReadCodeOf([&] { withoutKey->ConvertToList(withoutKey->GetAllSource(), QString(), false); }), 400);
}

TEST(Vault, AfterAPasswordIsAddedNoPageOfTheEarlierFormSurvives)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    // An older unprotected row, stored as plain bytes: the case that left secrets in the file.
    auto older = Totp("older", 0x6D);
    // The value is packed by the formatter and stored without sealing, to build a row that
    // InsertOrUpdate would not write itself.
    const auto packed = VovOzoz::AuthenticatorFormatters::SerializeValue(*older.Value);
    Row row;
    row.IsNotLocal = true;
    row.Name = QByteArray("older");
    row.Value = QByteArray(reinterpret_cast<const char*>(packed.data()), static_cast<qsizetype>(packed.size()));
    (void)vault->GetAllSource();
    // The insert goes straight to the database connection, past the sealing done by the vault's
    // own writes.
    vault->Connection().Run([&](Veyra::Common::SQLiteDatabase& db) { db.Insert(row); });
    // Shows that the search finds the secret while it is there, so its absence after the switch
    // has meaning.
    ASSERT_TRUE(StoredBytes(box.Database()).contains(SecretOf(0x6D))) << "the fixture stores it in the clear";

    vault->SwitchEncryptionMode(false, QString(), QStringLiteral("a long new password"), false, false);
    // SQLite may leave the old bytes of a changed row in free space or in a journal. That is why
    // the raw files are searched and not just the rows.
    EXPECT_FALSE(StoredBytes(box.Database()).contains(SecretOf(0x6D)));
    const auto back = vault->ConvertToList(vault->GetAllSource(), QStringLiteral("a long new password"), false);
    EXPECT_EQ(*back[0].Value->SecretKey, std::vector<std::uint8_t>(20, 0x6D));

    // The same for an older plain row when the next write re-seals it under the vault key.
    VaultSandbox second;
    auto plain = OpenVault(second.Database(), second.me);
    (void)plain->GetAllSource();
    plain->Connection().Run([&](Veyra::Common::SQLiteDatabase& db) {
        Row copy = row;
        db.Insert(copy);
    });
    std::vector<AuthenticatorDTO> entries{Totp("new", 0x6E)};
    // The entry being written is a different one. Adding it must also seal the plain row that was
    // there before and remove its old bytes.
    plain->InsertOrUpdate(entries, false, QString(), false);
    EXPECT_FALSE(StoredBytes(second.Database()).contains(SecretOf(0x6D)));
    EXPECT_EQ(plain->ConvertToList(plain->GetAllSource(), QString(), false).size(), 2U);
}

TEST(Vault, ASealedFieldMovedIntoAnotherRowDoesNotOpen)
{
    const Mode modes[] = {
        {"none", false, QString(), false},
        {"password", false, QStringLiteral("pa55"), false},
        {"current user", true, QString(), false},
    };
    for (const auto& mode : modes) {
        VaultSandbox box;
        auto vault = OpenVault(box.Database(), box.me);
        std::vector<AuthenticatorDTO> entries{Totp("mine", 0x11), Totp("theirs", 0x22)};
        vault->InsertOrUpdate(entries, mode.local, mode.password, false);
        const auto rows = vault->GetAllSource();
        // The rows open before anything is moved, so the refusal below is due to the move.
        EXPECT_EQ(vault->ConvertToList(rows, mode.password, false).size(), 2U) << mode.what;
        // Both fields of the first row copied over the second's.
        vault->Connection().Run([&](Veyra::Common::SQLiteDatabase& db) {
            // The moved row keeps its own id and takes over two intact fields sealed under the
            // same vault keys. The difference is the row they were sealed for, and that must be
            // enough to refuse them.
            Row moved = rows[1];
            moved.Name = rows[0].Name;
            moved.Value = rows[0].Value;
            db.Update(moved);
        });
        const int code = ReadCodeOf([&] { vault->ConvertToList(vault->GetAllSource(), mode.password, false); });
        // The code depends on the mode: 400 reports damage and 903 a password that does not open
        // the field. Either one means that the foreign value was not handed out.
        EXPECT_TRUE(code == 400 || code == 903) << mode.what << ": " << code;
    }
}

namespace {

// Whether the thread `tid` of this process is asleep (blocked), by its state in /proc.
bool ThreadSleeps(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    // A thread that has ended has no such file and does not count as asleep.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The thread name stands in parentheses and may itself contain spaces or a closing one, so the
    // last one is searched for. In "12 (a b) S 1" the state is two characters after it: S.
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.mid(end + 2, 1) == "S";
}

} // namespace

// The vault is let go (the program ends) while a list it started is still queued on the file's
// worker: the read, which uses the vault's members, runs before the vault is gone.
TEST(Vault, AVaultLetGoWhileItsListIsStillReadWaitsForTheRead)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    std::vector<AuthenticatorDTO> entries{Totp("one", 1), Totp("two", 2)};
    vault->InsertOrUpdate(entries, true, QStringLiteral("pw"), false);
    const auto rows = vault->GetAllSource();

    // The worker is held by another user of the file; the list is queued behind it.
    std::promise<void> release;
    // Holds the file's worker until the promise is set, so the list queued next cannot begin. The
    // shared future can be copied, and so can the lambda that keeps it.
    auto held = vault->Connection().RunAsync(
        [gate = release.get_future().share()](Veyra::Common::SQLiteDatabase&) { gate.wait(); });
    auto listed = vault->ConvertToListAsync(rows, QStringLiteral("pw"), false);

    // Released once letting go has returned or is waiting.
    std::atomic<bool> letGo{false};
    // Taken on this thread before the helper starts, because it is this thread's sleep that the
    // helper must watch for.
    const pid_t self = gettid();
    // Letting go of the vault may block this thread until the list has been read, and the list
    // waits for the gate. Another thread has to open it, or the two would wait for each other for
    // good.
    std::thread releaser([&] {
        // Two ways out: `letGo` if the reset returned without waiting, or this thread found asleep
        // because it is waiting inside the reset.
        while (!letGo && !ThreadSleeps(self))
            std::this_thread::yield();
        release.set_value();
    });
    vault.reset();
    letGo = true;
    // Joined before the promise goes out of scope, since the helper uses it by reference.
    releaser.join();
    LumoraTest::RunTask(std::move(held));
    // The result is collected after the vault is gone and must still be complete: both entries,
    // opened with the password and the binding.
    const auto opened = LumoraTest::RunTask(std::move(listed));
    ASSERT_EQ(opened.size(), 2U);
    EXPECT_EQ(opened[1].Name, "two");
}
