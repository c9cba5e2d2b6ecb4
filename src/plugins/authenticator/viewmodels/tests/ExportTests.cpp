// SPDX-License-Identifier: GPL-3.0-or-later
// The export page and the ".maFile" export over a real vault: the password rules, the warning
// before an unprotected file, and files that only their owner can read.
#include "plugins/authenticator/viewmodels/AuthenticatorExportViewModel.h"

#include "plugins/authenticator/core/VaultExportFile.h"

#include <QFile>

#include <sys/stat.h>

#include "PageFixture.h"

namespace {

using namespace PageTest;

// Scripted file dialogs. The path is the answer to a save request, or no path at all, and
// suggested keeps the name offered at each request, so an empty list proves that the export
// stopped before it asked for a place.
struct SaveTo final : IAuthenticatorFiles {
    std::optional<QString> path;
    std::vector<QString> suggested;
    QCoro::Task<std::vector<QString>> PickFilesAsync(QString, bool) override { co_return std::vector<QString>{}; }
    QCoro::Task<std::optional<QString>> PickSaveFileAsync(QString, QString name, QString, QString) override
    {
        suggested.push_back(name);
        // The answer is copied, so path stays set for a second export in the same test and for
        // comparing with the messages afterwards.
        auto copy = path;
        co_return copy;
    }
};

// Services() hands out the same shared objects that the test holds, so what the page does shows up
// in f. The clock captures this and reads now at each call, so the fixture has to outlive the
// page.
struct ExportFixture : PageFixture {
    std::shared_ptr<SaveTo> files = std::make_shared<SaveTo>();
    ExportServices Services()
    {
        return {vault, helper, prompts, files, [this] { return now; }};
    }
};

// Keeps the nine permission bits: a regular file with st_mode 0100600 gives 0600. If stat fails,
// the expectation reports it and the zeroed struct gives 0.
unsigned ModeOf(const QString& path)
{
    struct stat info {
    };
    EXPECT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
    return info.st_mode & 0777;
}

TEST(AuthenticatorExport, PasswordRulesAndTheUnprotectedWarning)
{
    ExportFixture f;
    f.Store({Totp("one", 1)});
    AuthenticatorExportViewModel page(f.Services());
    page.SetHasPasswordProtection(true);
    // Eleven characters are one below the limit, and both fields agree, so the length is the one
    // thing left to refuse.
    page.SetPassword(QString(11, QLatin1Char('p')));
    page.SetVerifyPassword(QString(11, QLatin1Char('p')));
    Await(page.ExportAsync());
    EXPECT_EQ(f.prompts->warnings.back().left(18), QStringLiteral("Use 12–256 charact"));
    // Now the password has twelve characters while the repeat still has eleven: the length passes
    // and the mismatch is what stops the export.
    page.SetPassword(QString(12, QLatin1Char('p')));
    Await(page.ExportAsync());
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("Please enter the correct password"));
    EXPECT_FALSE(page.IsExporting());
    EXPECT_TRUE(f.files->suggested.empty());

    // Without protection the two unequal fields no longer matter. The question about an
    // unprotected file comes instead, and it is answered with no.
    page.SetHasPasswordProtection(false);
    f.prompts->confirms = {false};
    Await(page.ExportAsync());
    EXPECT_EQ(f.prompts->confirmTexts.size(), 1u);
    EXPECT_EQ(page.Password(), QString(12, QLatin1Char('p'))) << "a cancelled warning keeps the fields";
    EXPECT_TRUE(f.files->suggested.empty());
}

TEST(AuthenticatorExport, PasswordBackupIsWrittenForTheOwnerOnlyAndReadsBack)
{
    ExportFixture f;
    f.Store({Totp("one", 1), Totp("two", 2)});
    f.files->path = f.sandbox.Path(QStringLiteral("backup.mpo"));
    AuthenticatorExportViewModel page(f.Services());
    page.SetHasPasswordProtection(true);
    page.SetPassword(QStringLiteral("a long export password"));
    page.SetVerifyPassword(QStringLiteral("a long export password"));
    Await(page.ExportAsync());
    EXPECT_EQ(f.prompts->successes.back(), QStringLiteral("Exported to Path: ") + *f.files->path);
    // A finished export empties the password field, unlike the cancelled one in the test above.
    EXPECT_TRUE(page.Password().isEmpty());
    ASSERT_EQ(f.files->suggested.size(), 1u);
    // The compared text stops inside the day of the month, so a name dated 2023-11-14 matches as
    // well as one dated 2023-11-15.
    EXPECT_TRUE(f.files->suggested[0].startsWith(QStringLiteral("ZentraVoridev Authenticators 2023-11-1")));
    EXPECT_EQ(ModeOf(*f.files->path), 0600u);
    QFile file(*f.files->path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto bytes = file.readAll();
    // Reading the file back with the password shows that it holds both tokens and not merely that
    // something was written. The span points into bytes, which has to live until the import is
    // done.
    const auto read = Await(VaultExportFile::ImportAsync(*f.vault, QStringLiteral("a long export password"),
                                                         std::as_bytes(std::span(bytes.constData(), bytes.size()))));
    EXPECT_EQ(read.ResultCode, 200);
    EXPECT_EQ(read.Entries.size(), 2u);
}

// A backup that cannot be written says so, and why, where a failure to read the tokens was said.
TEST(AuthenticatorExport, AFileThatCannotBeWrittenIsSaidAsSuchWithItsReason)
{
    ExportFixture f;
    f.Store({Totp("one", 1)});
    // A missing folder makes the write fail whatever rights the user has; a folder made read-only
    // would not stop root.
    f.files->path = f.sandbox.Path(QStringLiteral("no such folder/backup.mpo"));
    const QString said = QStringLiteral("The file ") + *f.files->path +
                         QStringLiteral(" could not be written: the folder does not exist");
    AuthenticatorExportViewModel page(f.Services());
    page.SetHasLocalProtection(true); // no question before the file
    Await(page.ExportAsync());
    EXPECT_EQ(f.prompts->errors, std::vector<QString>{said});
    EXPECT_TRUE(f.prompts->successes.empty());
    EXPECT_FALSE(page.IsExporting());

    // The export of a single token gets its unlock granted at once, so it reaches the same failing
    // write and has to give the same sentence.
    Await(ExportSingleAsync(f.Services(), Totp("one", 1), []() -> QCoro::Task<bool> { co_return true; }));
    EXPECT_EQ(f.prompts->errors.back(), said);
    EXPECT_TRUE(f.prompts->successes.empty());
}

TEST(AuthenticatorExport, MaFileNeedsAFreshUnlockAndIsForTheOwnerOnly)
{
    ExportFixture f;
    AuthenticatorDTO entry;
    entry.Name = "(Steam)gaben";
    auto steam = std::make_shared<VovOzoz::SteamAuthenticator>();
    steam->SetSecretKey(std::vector<std::uint8_t>(20, 9));
    steam->DeviceId = "android:x";
    // The account id is a number here, and the exported text is searched for its exact digits
    // further down.
    steam->SteamData = R"({"account_name":"gaben","steamid":76561197960287930})";
    entry.Value = steam;
    f.files->path = f.sandbox.Path(QStringLiteral("gaben.maFile"));

    // The path is already set, so the refused unlock is the one reason for the file to be missing.
    Await(ExportMaFileAsync(f.Services(), entry, []() -> QCoro::Task<bool> { co_return false; }));
    EXPECT_FALSE(QFile::exists(*f.files->path)) << "no fresh unlock, no file";

    Await(ExportMaFileAsync(f.Services(), entry, []() -> QCoro::Task<bool> { co_return true; }));
    ASSERT_TRUE(QFile::exists(*f.files->path));
    EXPECT_EQ(f.files->suggested.back(), QStringLiteral("gaben.maFile"));
    EXPECT_EQ(ModeOf(*f.files->path), 0600u);
    QFile file(*f.files->path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto text = file.readAll();
    EXPECT_TRUE(text.contains("\"shared_secret\""));
    // The id is above 2^53 and would not survive a double: 76561197960287930 would come out as
    // 76561197960287936.
    EXPECT_TRUE(text.contains("76561197960287930"));

    // Cleared so that the comparison of the whole list sees the warnings of the next call alone.
    f.prompts->warnings.clear();
    // The unlock is granted and the path still set, which leaves the kind of token as the ground
    // for refusing.
    Await(ExportMaFileAsync(f.Services(), Totp("not steam", 1), []() -> QCoro::Task<bool> { co_return true; }));
    EXPECT_EQ(f.prompts->warnings, std::vector<QString>{QStringLiteral("Steam tokens only support Mafile format.")});
}

} // namespace
