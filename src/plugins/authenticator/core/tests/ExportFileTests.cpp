// SPDX-License-Identifier: GPL-3.0-or-later
// The backup file: a password export opens in another vault and refuses a wrong password, a
// bound export refuses another user, and malformed files give 400 without touching anything.
#include "VaultFixture.h"

#include "AwaitTask.h"

#include "plugins/authenticator/core/VaultExportFile.h"

#include "common/base/system/File.h"

#include <QFile>

namespace {

using LumoraTest::Await;

using namespace VaultTest;

// Takes sample entries through export and import between sandboxed vaults and checks the result
// code, the entries handed back and the raw rows. Backups are written to disk with Export, or
// built in memory with ExportCore and Serialize. Read shows the rows as they are stored, while
// ImportAsync decodes them for a given vault and password. Imported entries are put into a vault
// by a separate InsertOrUpdate call. Each test opens its own sandbox, so no vault passes from one
// to the next.
std::vector<std::byte> ReadFileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const auto data = file.readAll();
    const auto* begin = reinterpret_cast<const std::byte*>(data.constData());
    return {begin, begin + data.size()};
}

// The view borrows the bytes and copies nothing, so the array passed in must outlive it.
std::span<const std::uint8_t> Span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

TEST(ExportFile, APasswordExportImportsElsewhereAndRefusesAWrongPassword)
{
    VaultSandbox box;
    auto source = OpenVault(box.Database(QStringLiteral("source.db")), box.me);
    std::vector<AuthenticatorDTO> entries{Totp("a", 0xA1, 3), Totp("b", 0xB2, 4)};
    // Set on one entry so that the check after the import proves the id is dropped, not merely
    // that it was never there.
    entries[0].ServerId = Veyra::Common::Guid::NewGuid();
    const auto path = box.sandbox.Path(QStringLiteral("backup.mpo")).toStdString();
    VaultExportFile::Export(*source, path, false, QStringLiteral("export pw"), entries);
    const auto bytes = ReadFileBytes(QString::fromStdString(path));

    const auto rows = VaultExportFile::Read(bytes);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2U);
    EXPECT_TRUE(AuthenticatorEnvelope::SharePasswordSalt(Span((*rows)[0]->Value), Span((*rows)[1]->Value)));
    // Same vault, password and entries as the first export, so a difference in salt can only come
    // from the export itself.
    const auto second =
        VaultExportFile::Serialize(VaultExportFile::ExportCore(*source, false, QStringLiteral("export pw"), entries));
    const auto secondRows = VaultExportFile::Read(second);
    EXPECT_FALSE(AuthenticatorEnvelope::SharePasswordSalt(Span((*rows)[0]->Value), Span((*secondRows)[0]->Value)))
        << "each export draws its own salt";

    // Another user's vault on another file reads it with the export password.
    auto target = OpenVault(box.Database(QStringLiteral("target.db")), box.other);
    const auto imported = Await(VaultExportFile::ImportAsync(*target, QStringLiteral("export pw"), bytes));
    ASSERT_EQ(imported.ResultCode, 200);
    EXPECT_EQ(imported.RowCount, 2U);
    ASSERT_EQ(imported.Entries.size(), 2U);
    EXPECT_EQ(imported.Entries[1].Name, "b");
    // Totp("b", 0xB2, 4) has a secret of twenty 0xB2 bytes, which must come back whole in the
    // other user's vault.
    EXPECT_EQ(*imported.Entries[1].Value->SecretKey, std::vector<std::uint8_t>(20, 0xB2));
    for (const auto& entry : imported.Entries) {
        // An imported entry carries no id, position or server id from its source, so the target
        // vault can store it as a new one.
        EXPECT_EQ(entry.Id, 0);
        EXPECT_EQ(entry.Index, 0);
        EXPECT_FALSE(entry.ServerId);
    }
    // The result is const, so the entries are copied into a list that can be handed to
    // InsertOrUpdate.
    auto save = imported.Entries;
    target->InsertOrUpdate(save, true, QString(), false);
    EXPECT_EQ(target->ConvertToList(target->GetAllSource(), QString(), false).size(), 2U);

    // A missing password gets the same code as a wrong one, 903, and neither hands back part of
    // the entries.
    for (const QString& wrong : {QStringLiteral("nope"), QString()}) {
        const auto refused = Await(VaultExportFile::ImportAsync(*target, wrong, bytes));
        EXPECT_EQ(refused.ResultCode, 903);
        EXPECT_TRUE(refused.Entries.empty());
    }
}

TEST(ExportFile, UnprotectedAndBoundExports)
{
    VaultSandbox box;
    auto mine = OpenVault(box.Database(QStringLiteral("mine.db")), box.me);
    auto theirs = OpenVault(box.Database(QStringLiteral("theirs.db")), box.other);
    const std::vector<AuthenticatorDTO> entries{Totp("a", 1)};

    // With neither a password nor the binding, the rows are in legacy mode 1, which the other
    // user's vault opens without being given anything.
    const auto open = VaultExportFile::Serialize(VaultExportFile::ExportCore(*mine, false, QString(), entries));
    const auto openRows = VaultExportFile::Read(open);
    EXPECT_EQ(AccountPlatformAuthenticatorRepository::LegacyMode((*openRows)[0]->Value), 1);
    EXPECT_EQ(Await(VaultExportFile::ImportAsync(*theirs, QString(), open)).ResultCode, 200);

    // The second argument binds the export to the user: its owner still reads it without a
    // password, while the other user gets 902 and not the 903 of a wrong password.
    const auto bound = VaultExportFile::Serialize(VaultExportFile::ExportCore(*mine, true, QString(), entries));
    EXPECT_EQ(Await(VaultExportFile::ImportAsync(*mine, QString(), bound)).ResultCode, 200);
    EXPECT_EQ(Await(VaultExportFile::ImportAsync(*theirs, QString(), bound)).ResultCode, 902);
}

// The lock closes an import page while its backup is still decoded: the decoding ends there and
// hands back no entry, and the same file reads whole when not stopped.
TEST(ExportFile, AnImportToldToStopHandsBackNoEntry)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    const auto open =
        VaultExportFile::Serialize(VaultExportFile::ExportCore(*vault, false, QString(), {Totp("a", 1), Totp("b", 2)}));
    // Set before the import starts, so the result does not depend on how far the decoding gets
    // before the flag is seen.
    const auto stop = std::make_shared<std::atomic<bool>>(true);
    const auto stopped = Await(VaultExportFile::ImportAsync(*vault, QString(), open, stop));
    EXPECT_NE(stopped.ResultCode, 200);
    EXPECT_TRUE(stopped.Entries.empty());
    stop->store(false);
    const auto read = Await(VaultExportFile::ImportAsync(*vault, QString(), open, stop));
    EXPECT_EQ(read.ResultCode, 200);
    EXPECT_EQ(read.Entries.size(), 2U);
}

TEST(ExportFile, MalformedFilesGive400)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    const std::byte emptyArray[] = {std::byte{0x90}};
    const std::byte arrayOfNil[] = {std::byte{0x91}, std::byte{0xC0}};
    const std::byte nil[] = {std::byte{0xC0}};
    // Begins like a real backup, an array of one row holding a map, but ends where the text of the
    // first key should start.
    const std::byte truncated[] = {std::byte{0x91}, std::byte{0x87}, std::byte{0xA5}};
    const std::string text = "not a backup at all";
    const std::span<const std::byte> cases[] = {emptyArray, arrayOfNil, nil,
                                                truncated,  {},         std::as_bytes(std::span(text))};
    for (const auto& bytes : cases) {
        const auto result = Await(VaultExportFile::ImportAsync(*vault, QStringLiteral("pw"), bytes));
        EXPECT_EQ(result.ResultCode, 400);
        EXPECT_TRUE(result.Entries.empty());
    }
    // None of the refused files may leave a row behind in the vault.
    EXPECT_TRUE(vault->GetAllSource().empty());
}

// An array header that declares millions of rows over a few bytes each: the reading stops at the
// first row that cannot be imported and makes room for no more rows than the bytes could hold.
TEST(ExportFile, ADeclaredCountTakesNoMoreRoomThanTheBytesHold)
{
    VaultSandbox box;
    auto vault = OpenVault(box.Database(), box.me);
    const auto open = VaultExportFile::Serialize(VaultExportFile::ExportCore(*vault, false, QString(), {Totp("a", 1)}));
    const std::uint32_t declared = 6'000'000;
    // Writes a five-byte header, the 0xDD mark and the count with its highest byte first
    // (6,000,000 gives 00 5B 8D 80), then the given row and the filler.
    const auto hostile = [&](std::span<const std::byte> first, std::byte filler) {
        std::vector<std::byte> bytes{std::byte{0xDD}};
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::byte>((declared >> shift) & 0xFF));
        bytes.insert(bytes.end(), first.begin(), first.end());
        // One filler byte for each declared row makes the count look possible for the size of the
        // file, so comparing the two does not stop the reading by itself.
        bytes.resize(5 + declared, filler);
        return bytes;
    };
    // Skipping one byte is enough because an array of a single row has a one-byte header; a longer
    // export could need more.
    const auto oneRow = std::span(open).subspan(1); // the exported row without its array header
    const struct {
        std::vector<std::byte> bytes;
        // Rows expected from Read, counting the absent one at the end: a whole row followed by nil
        // gives 2.
        std::size_t rows;
    } cases[] = {
        {hostile({}, std::byte{0xC0}), 1}, // nil rows
        {hostile({}, std::byte{0x80}), 1}, // empty maps: rows without a value
        {hostile(oneRow, std::byte{0xC0}), 2}, // a whole row, then nil rows
    };
    for (const auto& [bytes, kept] : cases) {
        const auto rows = VaultExportFile::Read(bytes);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), kept);
        EXPECT_FALSE(rows->back()) << "the row that ends the reading is absent";
        EXPECT_EQ(kept == 2, (*rows)[0].has_value());
        // The list may not be reserved from the declared 6,000,000, though the bytes themselves
        // number that many.
        EXPECT_LE(rows->capacity(), 1000U);
        const auto result = Await(VaultExportFile::ImportAsync(*vault, QString(), bytes));
        // One unreadable row refuses the whole file: in the third case the good first row is not
        // handed back either.
        EXPECT_EQ(result.ResultCode, 400);
        EXPECT_TRUE(result.Entries.empty());
    }
    EXPECT_TRUE(vault->GetAllSource().empty());
}

} // namespace
