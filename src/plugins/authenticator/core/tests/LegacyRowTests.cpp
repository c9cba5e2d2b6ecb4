// SPDX-License-Identifier: GPL-3.0-or-later
// Unprotected vaults and rows of older versions in the legacy form, through the real security
// service (generated embedded keys, the simulated user's local protection).
#include "VaultFixture.h"

#include "plugins/authenticator/core/SecurityServiceLegacyProtection.h"

#include "authenticator-library/AuthenticatorFormatters.h"

#include "common/core/security/DeviceIdHelper.h"
#include "common/core/security/EmbeddedAesDataProtectionProvider.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/security/SecondaryPasswordDataProtectionProvider.h"
#include "common/core/security/SecurityService.h"

#include "AwaitTask.h"

namespace {

using namespace VaultTest;
using namespace Veyra::Common;

// Plants rows in the older legacy forms in a vault's table, then checks that the vault reads them
// and moves them to its own forms. The fixture builds a real security service on generated keys
// and gives it to the vault through SecurityServiceLegacyProtection, so rows a test encrypts with
// that service can be opened by the vault. Each test first calls GetAllSource to have the table,
// inserts its row directly through the connection, and then works only through the repository.
struct LegacyFixture {
    // Declared first because keysPath is initialised from it, and so destroyed last, after the
    // vault whose database lies in it.
    VaultSandbox box;
    QString keysPath = box.sandbox.Path(QStringLiteral("appsettings.json"));
    std::shared_ptr<SecurityService> security;
    std::unique_ptr<AccountPlatformAuthenticatorRepository> vault;

    LegacyFixture()
    {
        // The key file has to exist before the embedded provider below is given its path.
        SecurityTest::WriteKeyConfiguration(keysPath, SecurityTest::GenerateKeys(2));
        // One store serves all three local parts, so they work from the same keys of the simulated
        // user.
        auto store = std::make_shared<LocalKeyStore>(box.me.Options());
        auto local = std::make_shared<LocalDataProtectionProvider>(std::make_shared<LinuxProtectedData>(store),
                                                                   std::make_shared<LinuxDataProtectionProvider>(store),
                                                                   std::make_shared<DeviceIdHelper>(store));
        security = std::make_shared<SecurityService>(
            std::make_shared<EmbeddedAesDataProtectionProvider>(EmbeddedAesOptions{keysPath}), local,
            std::make_shared<SecondaryPasswordDataProtectionProvider>());
        VaultRepositoryOptions options;
        // Fewer rounds of key derivation keep the password tests quick.
        options.Pbkdf2IterationsForTesting = TestIterations;
        vault = std::make_unique<AccountPlatformAuthenticatorRepository>(
            SQLiteConnection::Open(box.Database()), BindingFor(box.me),
            std::make_shared<SecurityServiceLegacyProtection>(security), options);
    }
};

TEST(LegacyRows, AnUnprotectedVaultReadsTheEmbeddedFormAndResealsItOnTheNextWrite)
{
    LegacyFixture f;
    // A row as an older version wrote it without protection: both fields in the embedded form.
    auto older = Totp("plain vault", 0x31);
    const auto payload = VovOzoz::AuthenticatorFormatters::SerializeValue(*older.Value);
    AccountPlatformAuthenticator row;
    row.IsNotLocal = true;
    row.Name = *LumoraTest::Await(f.security->EB(QByteArray("plain vault"), EncryptionMode::EmbeddedAes));
    row.Value = *LumoraTest::Await(f.security->EB(
        QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size())),
        EncryptionMode::EmbeddedAes));
    (void)f.vault->GetAllSource();
    // Inserted past the repository, since its own write would seal the row in the current form and
    // leave nothing old to read.
    f.vault->Connection().Run([&](SQLiteDatabase& db) { db.Insert(row); });

    auto rows = f.vault->GetAllSource();
    EXPECT_EQ(AccountPlatformAuthenticatorRepository::LegacyMode(rows[0].Value), 1);
    EXPECT_FALSE(AccountPlatformAuthenticatorRepository::NeedsProtectionUpgrade(rows[0])) << "nothing to protect";
    EXPECT_EQ(f.vault->ConvertToList(rows, QString(), false)[0].Name, "plain vault");

    std::vector<AuthenticatorDTO> entries{Totp("new one", 0x32)};
    // Only the new entry is passed in, yet this write must also reseal the older row beside it.
    f.vault->InsertOrUpdate(entries, false, QString(), false);
    rows = f.vault->GetAllSource();
    ASSERT_EQ(rows.size(), 2U);
    for (const auto& stored : rows) {
        const std::span<const std::uint8_t> value(reinterpret_cast<const std::uint8_t*>(stored.Value.constData()),
                                                  static_cast<std::size_t>(stored.Value.size()));
        // Checked on both rows: the one planted in the embedded form has to have changed as well
        // as the one just written.
        EXPECT_TRUE(AuthenticatorEnvelope::IsVaultKeyForm(value)) << "every row in the vault form now";
        EXPECT_TRUE(stored.IsNotLocal);
        EXPECT_FALSE(stored.IsNeedSecondaryPassword);
    }
    const auto back = f.vault->ConvertToList(rows, QString(), false);
    // The resealed row keeps its place and its content: the name is unchanged and the secret is
    // still twenty 0x31 bytes.
    EXPECT_EQ(back[0].Name, "plain vault");
    EXPECT_EQ(*back[0].Value->SecretKey, std::vector<std::uint8_t>(20, 0x31));
    EXPECT_EQ(*back[1].Value->SecretKey, std::vector<std::uint8_t>(20, 0x32));
}

TEST(LegacyRows, OlderPasswordRowsOpenAndAreUpgradedByAPasswordChange)
{
    LegacyFixture f;
    // A row as an older version wrote it: both fields in mode 3 under the secondary password.
    auto entry = Totp("older", 0x42);
    const auto payload = VovOzoz::AuthenticatorFormatters::SerializeValue(*entry.Value);
    AccountPlatformAuthenticator row;
    row.IsNotLocal = true;
    row.IsNeedSecondaryPassword = true;
    // Name and value are encrypted under the same password, since the vault is given just one to
    // open the row with.
    row.Name = *LumoraTest::Await(f.security->EB(QByteArray("older"), EncryptionMode::EmbeddedAesWithSecondaryPassword,
                                                 QStringLiteral("old secret")));
    row.Value = *LumoraTest::Await(f.security->EB(
        QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size())),
        EncryptionMode::EmbeddedAesWithSecondaryPassword, QStringLiteral("old secret")));
    (void)f.vault->GetAllSource(); // creates the table
    f.vault->Connection().Run([&](SQLiteDatabase& db) { db.Insert(row); });

    const auto rows = f.vault->GetAllSource();
    // Unlike the unprotected row in the test above, this one has a password, so the older form
    // counts as needing an upgrade.
    EXPECT_TRUE(AccountPlatformAuthenticatorRepository::NeedsProtectionUpgrade(rows[0]));
    EXPECT_EQ(f.vault->ConvertToList(rows, QStringLiteral("old secret"), false)[0].Name, "older");
    // A wrong password ends the read with code 903 instead of returning a list with the row left
    // out.
    EXPECT_EQ(ReadCodeOf([&] { f.vault->ConvertToList(rows, QStringLiteral("wrong"), false); }), 903);

    // The old password opens the rows and the new one seals them again, so the change of password
    // is also what carries them out of the older form.
    f.vault->SwitchEncryptionMode(true, QStringLiteral("old secret"), QStringLiteral("new secret"), false, false);
    const auto upgraded = f.vault->GetAllSource();
    EXPECT_TRUE(AuthenticatorEnvelope::IsEnvelope(
        std::span(reinterpret_cast<const std::uint8_t*>(upgraded[0].Value.constData()),
                  static_cast<std::size_t>(upgraded[0].Value.size()))));
    EXPECT_FALSE(AccountPlatformAuthenticatorRepository::NeedsProtectionUpgrade(upgraded[0]));
    // Opening under the new password shows that the content was encrypted again and not just
    // marked as upgraded.
    EXPECT_EQ(f.vault->ConvertToList(upgraded, QStringLiteral("new secret"), false)[0].Name, "older");
}

} // namespace
