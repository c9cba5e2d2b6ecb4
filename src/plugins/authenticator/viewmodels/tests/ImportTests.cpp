// SPDX-License-Identifier: GPL-3.0-or-later
// The import page's own formats from small files in a temporary folder, into a real vault:
// a ".maFile", an otpauth list with a bad line, a version-1 ".dat", and duplicates refused.
#include "plugins/authenticator/viewmodels/AuthenticatorImportFormats.h"
#include "plugins/authenticator/viewmodels/AuthenticatorImportPageViewModel.h"

#include "authenticator-library/Hex.h"
#include "common/base/serialization/ByteCompression.h"
#include "common/base/system/Base64Extensions.h"

#include <QFile>
#include <QRegularExpression>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "GrowthCheck.h"
#include "PageFixture.h"

namespace {

using namespace PageTest;

struct PickedFiles final : IAuthenticatorFiles {
    std::vector<QString> next;
    QCoro::Task<std::vector<QString>> PickFilesAsync(QString, bool) override
    {
        // The coroutine hands out a copy, so `next` keeps its paths. The ".maFile" test depends on
        // this: it imports the same file twice and sets `next` only once.
        auto copy = next;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> PickSaveFileAsync(QString, QString, QString, QString) override
    {
        // An empty optional stands for a save dialog closed without a choice.
        co_return std::nullopt;
    }
};

// Joins the page under test to the vault, helper and prompts of the base fixture, so a test drives
// the page and then reads the result from the vault and from the recorded messages.
struct ImportFixture : PageFixture {
    // Must stay declared above `page`: members are initialised in declaration order, and the page
    // is built from this pointer. The test keeps the same object and can change `next` between two
    // imports.
    std::shared_ptr<PickedFiles> files = std::make_shared<PickedFiles>();
    AuthenticatorImportPageViewModel page{{vault, helper, prompts, files, {}}};

    // Puts the bytes in the sandbox folder and returns the path for `files->next`. The local QFile
    // closes when the function returns, which flushes the data before the page opens the file.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = sandbox.Path(name);
        QFile file(path);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
        // only in functions that return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Names come back in the order the vault lists them, and the tests compare whole vectors, so a
    // changed order fails as surely as a missing token.
    std::vector<std::string> StoredNames()
    {
        std::vector<std::string> names;
        for (auto& entry : vault->ConvertToList(vault->GetAllSource(), QString(), false))
            names.push_back(entry.Name);
        return names;
    }
};

// The outer "steamid" is 0 and the usable id stands only under "Session". That id is above 2^53
// and no multiple of 16, so a JSON reader that went through a double would turn ...287930 into
// ...287936.
const char* const MaFile =
    R"({"shared_secret":"AQIDBAUGBwgJCgsMDQ4PEBESExQ=","serial_number":"123","revocation_code":"R12345",
"server_time":"1700000000","account_name":"gaben","steamid":0,"identity_secret":"aWRlbnRpdHk=","status":1,
"device_id":"android:x","fully_enrolled":true,"Session":{"SteamID":76561197960287930}})";

TEST(AuthenticatorImport, MaFileBecomesASteamAuthenticatorAndASecondCopyIsRefused)
{
    ImportFixture f;
    f.files->next = {f.Write(QStringLiteral("gaben.maFile"), MaFile)};
    Await(f.page.ImportFromSdaFileAsync());
    // The stored name has no space after "(Steam)", while the success message on the next line has
    // one. Both spellings are pinned.
    EXPECT_EQ(f.StoredNames(), std::vector<std::string>{"(Steam)gaben"});
    EXPECT_EQ(f.prompts->successes.back(), QStringLiteral("(Steam) gaben imported successfully"));
    auto stored = f.vault->ConvertToList(f.vault->GetAllSource(), QString(), false);
    auto* steam = dynamic_cast<VovOzoz::SteamAuthenticator*>(stored[0].Value.get());
    // Fatal on purpose: the lines below dereference the pointer, which is null if the entry was
    // stored as another kind of authenticator.
    ASSERT_NE(steam, nullptr);
    EXPECT_EQ(steam->SteamId64(), std::optional<std::uint64_t>(76561197960287930ull)) << "the session's id, exactly";
    EXPECT_EQ(steam->DeviceId, std::optional<std::string>("android:x"));

    // The picker still returns the same path, so this is a true second import into a vault that
    // already holds the token.
    Await(f.page.ImportFromSdaFileAsync());
    EXPECT_EQ(f.StoredNames().size(), 1u);
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("This token is already in the vault: (Steam)gaben"));
}

// A list with refused lines imports nothing and names each refused line with its reason, read
// strictly (no value out of range is replaced by a default); a correct list is stored whole.
TEST(AuthenticatorImport, OtpAuthListWithABadLineIsRefusedWholeWithEachReason)
{
    ImportFixture f;
    f.files->next = {f.Write(QStringLiteral("list.txt"),
                             "otpauth://totp/Acme:alice?secret=JBFHX9CSUMMI2IFV\r\n"
                             "# a comment\n"
                             "\n"
                             "otpauth://totp/alice?secret=KRSXG5CTMVRXEZLU&digits=99&algorithm=MD5&period=-5\n"
                             "otpauth://hotp/x?secret=MFRGGZDFMZTWQ2LK\n")};
    Await(f.page.ImportFromOtpAuthFileAsync());
    EXPECT_TRUE(f.StoredNames().empty()) << "nothing of a refused list is stored";
    // Comparing the whole vector also proves that a refused list raises a single error, not one
    // for each line.
    EXPECT_EQ(f.prompts->errors, std::vector<QString>{QStringLiteral(
                                     "Nothing was imported. Correct these lines and import the file again: "
                                     "line 4: digits must be a number from 1 to 10; "
                                     "line 5: an HOTP link needs a counter")});

    // The fixture is reused, so the errors of the refused list must go before the check below that
    // the good list raises none.
    f.prompts->errors.clear();
    // The three links take their issuer from the label, from the issuer parameter and from the
    // label of an HOTP link. A counter of 0 is a valid value and must not be confused with a
    // missing counter, which the first list shows is refused.
    f.files->next = {f.Write(QStringLiteral("good.txt"),
                             "otpauth://totp/Acme:alice?secret=JBFHX9CSUMMI2IFV\n"
                             "otpauth://totp/alice?secret=KRSXG5CTMVRXEZLU&issuer=GitHub&digits=8&period=60"
                             "&algorithm=SHA256\n"
                             "otpauth://hotp/Google:bob?secret=MFRGGZDFMZTWQ2LK&counter=0\n")};
    Await(f.page.ImportFromOtpAuthFileAsync());
    EXPECT_TRUE(f.prompts->errors.empty());
    EXPECT_EQ(f.StoredNames(), (std::vector<std::string>{"Acme (alice)", "GitHub (alice)", "Google (bob)"}));
    EXPECT_EQ(f.prompts->successes.back(), QStringLiteral("3 tokens imported"));
    auto stored = f.vault->ConvertToList(f.vault->GetAllSource(), QString(), false);
    const auto& github = *stored[1].Value;
    EXPECT_EQ(github.CodeDigits, 8);
    EXPECT_EQ(github.Period, 60);
    EXPECT_EQ(github.HMACType, Veyra::Zentrix::Models::HMACTypes::SHA256);
    // A cast to a reference throws std::bad_cast on the wrong type, so a token stored as another
    // kind fails the test here and no null pointer is read.
    EXPECT_EQ(dynamic_cast<const VovOzoz::HOTPAuthenticator&>(*stored[2].Value).Counter, 0);
}

// A hostile list (200,000 refused lines, or bytes that are no text at all) gets one short notice
// that names its first few refused lines and how many more there are.
TEST(AuthenticatorImport, AHostileListGetsANoticeOfItsFirstFewRefusedLines)
{
    std::string many;
    for (int i = 0; i < 200000; ++i)
        many += "otpauth://hotp/x?secret=MFRGGZDFMZTWQ2LK\n";
    std::string binary(3 * 1024 * 1024, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 2^32, and the top byte is taken because the low bits of such a generator
    // repeat after short cycles.
    std::uint32_t state = 7;
    for (auto& c : binary) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    struct Case {
        const char* what;
        std::string bytes;
        QString start;
    };
    const std::vector<Case> cases = {
        {"200,000 links without a counter", many,
         QStringLiteral("Nothing was imported. Correct these lines and import the file again: line 1: an HOTP link "
                        "needs a counter; line 2: ")},
        {"3 MB of random bytes", binary,
         QStringLiteral("Nothing was imported. Correct these lines and import the file again: line 1: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImportFixture f;
        f.files->next = {f.Write(QStringLiteral("list.txt"), QByteArray::fromStdString(c.bytes))};
        Await(f.page.ImportFromOtpAuthFileAsync());
        EXPECT_TRUE(f.StoredNames().empty());
        // Fatal because front() on an empty vector is undefined.
        ASSERT_EQ(f.prompts->errors.size(), 1U);
        const QString& notice = f.prompts->errors.front();
        EXPECT_TRUE(notice.startsWith(c.start)) << notice.left(300).toStdString();
        // The bound covers the reasons as well as the number of lines named. Failure output is cut
        // to 300 characters so that an overlong notice does not flood the log.
        EXPECT_LT(notice.size(), 600) << notice.left(300).toStdString();
        // Counts the refused lines that are named. The opening words "these lines and" do not
        // match, since an "s" follows "line" there, so five matches mean five named lines.
        EXPECT_EQ(notice.count(QStringLiteral("line ")), 5) << notice.toStdString();
        // Checks the form of the ending, not its number. With five of 200,000 lines named, 199,995
        // are left over in the first case.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("; and [0-9]+ more$")).match(notice).hasMatch())
            << notice.toStdString();
    }
}

// Calls the parser directly, without page or vault, so names and kinds are checked before anything
// is stored.
TEST(AuthenticatorImport, OtpAuthEntriesAreNamedAndKindedByTheirLink)
{
    // The rules by example: an ordinary issuer is put before the account, while Google, BattleNet
    // and Steam labels of TOTP links keep only the account. An empty label falls back to the
    // issuer, then to "Imported". A "#" stays in the name and does not cut the link short, and a
    // "+" is read as a space.
    const std::vector<std::pair<const char*, std::string>> names = {
        {"otpauth://totp/Acme:alice?secret=JBSWY3DP", "Acme (alice)"},
        {"otpauth://totp/Google:bob?secret=JBSWY3DP", "bob"},
        {"otpauth://totp/?secret=JBSWY3DP", "Imported"},
        {"otpauth://totp/?secret=JBSWY3DP&issuer=Acme", "Acme"},
        {"otpauth://totp/A#B?secret=JBSWY3DP", "A#B"},
        {"otpauth://totp/john+doe?secret=JBSWY3DP", "john doe"},
        {"otpauth://totp/BattleNet:me?secret=JBSWY3DP&serial=us123412341234", "me"},
        {"otpauth://totp/Steam:gabe?secret=JBSWY3DP", "gabe"},
    };
    for (const auto& [link, name] : names) {
        const auto file = ParseOtpAuthFile(link);
        ASSERT_EQ(file.Entries.size(), 1U) << link;
        EXPECT_EQ(file.Entries[0].Name, name) << link;
    }
    // Held in a named variable because the reference below points into its entry and must not
    // outlive it. The link gives the serial in lower case and no digits, so the upper-case serial
    // and the 8 digits come from the import.
    const auto battle = ParseOtpAuthFile("otpauth://totp/BattleNet:me?secret=JBSWY3DP&serial=us123412341234");
    const auto& battleNet = dynamic_cast<VovOzoz::BattleNetAuthenticator&>(*battle.Entries[0].Value);
    EXPECT_EQ(battleNet.Serial, std::optional<std::string>("US123412341234"));
    EXPECT_EQ(battleNet.CodeDigits, 8);
    EXPECT_EQ(battle.Entries[0].Value->Platform(), Veyra::Zentrix::Models::AuthenticatorPlatform::BattleNet);
    EXPECT_EQ(ParseOtpAuthFile("otpauth://totp/x?secret=JBSWY3DP").Entries[0].Value->Platform(),
              Veyra::Zentrix::Models::AuthenticatorPlatform::Google);
}

// An import cut off in the middle of its write leaves nothing of its list in the vault.
TEST(AuthenticatorImport, AListCutOffHalfWayLeavesNothingBehind)
{
    ImportFixture f;
    // Set before the import so that it throws from inside the write, at row 1 of a list of three,
    // while rows are still to come. Emptiness afterwards therefore shows that written rows are
    // undone.
    f.afterRowWritten = [](std::size_t row) {
        if (row == 1)
            throw std::runtime_error("cut off");
    };
    f.files->next = {f.Write(QStringLiteral("three.txt"), "otpauth://totp/one?secret=JBFHX9CSUMMI2IFV\n"
                                                          "otpauth://totp/two?secret=KRSXG5CTMVRXEZLU\n"
                                                          "otpauth://totp/three?secret=MFRGGZDFMZTWQ2LK\n")};
    Await(f.page.ImportFromOtpAuthFileAsync());
    EXPECT_TRUE(f.StoredNames().empty());
    // The exception must not escape through Await: the page turns it into an error message and
    // reports no success.
    EXPECT_FALSE(f.prompts->errors.empty()) << "the failure is told";
    EXPECT_TRUE(f.prompts->successes.empty());
}

TEST(AuthenticatorImport, VersionOneBackupReadsItsOpenEntries)
{
    ImportFixture f;
    VovOzoz::GoogleAuthenticator google;
    google.SetSecretKey(std::vector<std::uint8_t>(10, 7));
    google.CodeDigits = 6;
    google.Period = 30;
    // One open entry, one unrelated element and one entry marked encrypted. The open secret is
    // written with the library's own SecretData(), so the key read back below can be compared byte
    // for byte with the ten sevens set above. The unrelated element must add neither a token nor a
    // warning.
    const std::string xml = "<Auth><VovOzozAuthenticator type=\"VovOzoz.GoogleAuthenticator\"><name>Old mail</name>"
                            "<created>1600000000000</created><authenticatordata><servertimediff>42</servertimediff>"
                            "<secretdata>" +
                            google.SecretData() +
                            "</secretdata></authenticatordata></VovOzozAuthenticator>"
                            "<Other/><VovOzozAuthenticator type=\"VovOzoz.GoogleAuthenticator\"><name>Locked</name>"
                            "<authenticatordata encrypted=\"y\">00AB</authenticatordata></VovOzozAuthenticator></Auth>";
    // The file is gzip first and Base64 over that. The span covers the string's size, so no
    // terminating zero gets into the compressed data.
    const auto block = Veyra::Common::ByteArrayExtensions::CompressByteArrayByGzip(std::as_bytes(std::span(xml)));
    const auto text = Veyra::Common::Base64Extensions::Base64Encode(std::span<const std::byte>(block));
    f.files->next = {f.Write(QStringLiteral("old.dat"), QByteArray::fromStdString(text))};
    Await(f.page.ImportFromLegacyBackupAsync());
    EXPECT_EQ(f.StoredNames(), std::vector<std::string>{"Old mail"});
    auto stored = f.vault->ConvertToList(f.vault->GetAllSource(), QString(), false);
    EXPECT_EQ(*stored[0].Value->SecretKey, std::vector<std::uint8_t>(10, 7));
    EXPECT_EQ(f.prompts->warnings.size(), 1u) << "the protected entry is reported, not stored";
}

// A secret under the older program's password, written as it wrote them: "VOVOZOZ3" in hex, a
// salt, the SHA-256 check value of salt and plain bytes, then the password layer (PBKDF2-HMAC-SHA1
// 2000 rounds, Blowfish ECB, ISO 10126 padding), all in upper-case hex.
std::string OlderProgramProtected(const std::string& plain, const std::string& password)
{
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    // Two separate salts: `salt` goes into the key derivation and `checkSalt` only into the check
    // digest. Different values make a reader that swaps them fail.
    const std::vector<std::uint8_t> salt{1, 2, 3, 4, 5, 6, 7, 8}, checkSalt{9, 8, 7, 6, 5, 4, 3, 2};
    std::vector<std::uint8_t> key(256);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), 8, 2000, EVP_sha1(), 256,
                      key.data());
    BF_KEY schedule;
    // Blowfish mixes its key into 18 subkeys of 4 bytes, so only the first 72 of the 256 derived
    // bytes affect the schedule.
    BF_set_key(&schedule, 256, key.data());
    auto padded = bytes;
    // The padding is 1 to 8 bytes and its last byte holds the length. Ten plain bytes get 6 (five
    // fillers and a 6) and become 16; a plain text of 16 bytes gets a whole extra block. ISO 10126
    // allows any filler, and a constant one keeps the output repeatable.
    const std::size_t padding = 8 - bytes.size() % 8;
    padded.insert(padded.end(), padding - 1, 0x3C);
    padded.push_back(static_cast<std::uint8_t>(padding));
    std::vector<std::uint8_t> cipher(padded.size());
    // BF_ecb_encrypt handles exactly one 8-byte block per call, so the loop depends on the padding
    // above to make the length a multiple of 8.
    for (std::size_t i = 0; i < padded.size(); i += 8)
        BF_ecb_encrypt(padded.data() + i, cipher.data() + i, &schedule, BF_ENCRYPT);
    // The digest covers the check salt followed by the unpadded plain bytes, in that order.
    auto hashed = checkSalt;
    hashed.insert(hashed.end(), bytes.begin(), bytes.end());
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(hashed.data(), hashed.size(), digest);
    // The order of the parts is the format. A ten-byte secret gives 16 digits of marker, 16 of
    // check salt, 64 of digest, 16 of salt and 32 of cipher text, 144 in all.
    return "564F564F5A4F5A33" + VovOzoz::Hex::ToUpper(checkSalt) +
           VovOzoz::Hex::ToUpper(std::span<const std::uint8_t>(digest, 32)) + VovOzoz::Hex::ToUpper(salt) +
           VovOzoz::Hex::ToUpper(cipher);
}

std::string LegacyFile(const std::string& xml)
{
    const auto block = Veyra::Common::ByteArrayExtensions::CompressByteArrayByGzip(std::as_bytes(std::span(xml)));
    return Veyra::Common::Base64Extensions::Base64Encode(std::span<const std::byte>(block));
}

// A backup of the older program with both protected forms (its data element sealed whole, and the
// newer element whose secret alone is sealed), one entry protected by Windows and one open entry.
std::string ProtectedLegacyBackup()
{
    // Must match the right answer in the password test's case table.
    const std::string password = "hunter2";
    // Different keys let the test tell which entry was opened from which sealed form.
    const std::string dataKey(10, '\x11'), newerKey(10, '\x22');
    // In this form the sealed text is itself a complete data element, with its time difference and
    // the secret as tab-separated fields. The newer form below seals the raw key bytes alone.
    const std::string sealedData = "<authenticatordata><servertimediff>7</servertimediff><secretdata>" +
                                   VovOzoz::Hex::ToUpper(std::vector<std::uint8_t>(dataKey.begin(), dataKey.end())) +
                                   "\t6\tSHA1\t30</secretdata></authenticatordata>";
    const std::string google = "type=\"VovOzoz.GoogleAuthenticator\"";
    // The order of the entries matters: the test expects the stored names in this order. The last
    // one is marked "u", not "y", and is counted as impossible to open here, whatever password is
    // given.
    return LegacyFile(
        "<Auth><VovOzozAuthenticator " + google + "><name>Open</name><authenticatordata><secretdata>" +
        std::string(20, 'A') + "</secretdata></authenticatordata></VovOzozAuthenticator>" + "<VovOzozAuthenticator " +
        google + "><name>Sealed data</name><authenticatordata encrypted=\"y\">" +
        OlderProgramProtected(sealedData, password) + "</authenticatordata></VovOzozAuthenticator>" +
        "<VovOzozAuthenticator " + google + "><name>Sealed secret</name><authenticator " + google +
        "><secretdata encrypted=\"y\">" + OlderProgramProtected(newerKey, password) +
        "</secretdata></authenticator></VovOzozAuthenticator>" + "<VovOzozAuthenticator " + google +
        "><name>Windows</name><authenticatordata encrypted=\"u\">00AB</authenticatordata></VovOzozAuthenticator>"
        "</Auth>");
}

TEST(AuthenticatorImport, VersionOneBackupOpensProtectedEntriesWithThePasswordAsked)
{
    const std::string backup = ProtectedLegacyBackup();
    const QString locked =
        QStringLiteral("2 tokens are protected by the older program's password and were not imported");
    const QString windows = QStringLiteral("1 token cannot be opened on this system (protected by Windows or a "
                                           "YubiKey, or without a secret) and was not imported");
    const QString wrong = QStringLiteral("The token password is incorrect or the protected data is damaged.");
    struct Case {
        const char* what;
        // Answers are used up from this queue, and an empty optional is a prompt dismissed without
        // a password.
        std::deque<std::optional<QString>> answers;
        std::vector<std::string> stored;
        std::vector<QString> warnings;
    };
    // A wrong password brings a warning and a second question, and the right one then opens both
    // sealed entries. Without a password the two are counted as locked, while the open entry is
    // still stored. The Windows entry is reported in both cases.
    const std::vector<Case> cases{
        {"the right password after a wrong one",
         {QStringLiteral("wrong"), QStringLiteral("hunter2")},
         {"Open", "Sealed data", "Sealed secret"},
         {wrong, windows}},
        {"no password given", {std::nullopt}, {"Open"}, {locked, windows}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImportFixture f;
        f.prompts->passwords = c.answers;
        f.files->next = {f.Write(QStringLiteral("old.dat"), QByteArray::fromStdString(backup))};
        Await(f.page.ImportFromLegacyBackupAsync());
        EXPECT_EQ(f.StoredNames(), c.stored);
        EXPECT_EQ(f.prompts->warnings, c.warnings);
        EXPECT_TRUE(f.prompts->passwords.empty()) << "asked once per answer";
        const auto stored = f.vault->ConvertToList(f.vault->GetAllSource(), QString(), false);
        // Looked up by name because the second case stores only "Open", for which neither branch
        // applies. The comparison of names above already proves that the sealed entries are there
        // in the first case.
        for (const auto& entry : stored) {
            if (entry.Name == "Sealed data") {
                EXPECT_EQ(*entry.Value->SecretKey, std::vector<std::uint8_t>(10, 0x11));
                EXPECT_EQ(entry.Value->ServerTimeDiff(), 7);
            } else if (entry.Name == "Sealed secret") {
                EXPECT_EQ(*entry.Value->SecretKey, std::vector<std::uint8_t>(10, 0x22));
            }
        }
    }
}

TEST(AuthenticatorImport, TheLimitCountsTheWholeList)
{
    ImportFixture f;
    std::vector<AuthenticatorDTO> many;
    // 999 tokens leave room for one more, so either link of the list would fit alone but the two
    // together make 1,001.
    for (int i = 0; i < 999; ++i)
        many.push_back(Totp("t" + std::to_string(i), static_cast<std::uint8_t>(i % 200), i));
    f.Store(std::move(many));
    f.files->next = {f.Write(QStringLiteral("two.txt"), "otpauth://totp/one?secret=JBFHX9CSUMMI2IFV\n"
                                                        "otpauth://totp/two?secret=KRSXG5CTMVRXEZLU\n")};
    Await(f.page.ImportFromOtpAuthFileAsync());
    EXPECT_EQ(f.vault->GetAllSource().size(), 999u) << "a list that would pass the limit is refused whole";
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("The local token limit has been reached"));
}

// A token whose 16-byte key is made from its number: as many distinct ones as asked for.
AuthenticatorDTO Numbered(std::string name, std::uint32_t number)
{
    AuthenticatorDTO entry;
    entry.Name = std::move(name);
    auto value = std::make_shared<VovOzoz::TOTPAuthenticator>();
    std::vector<std::uint8_t> key(16, 0x5A);
    for (int i = 0; i < 4; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * i));
    value->SetSecretKey(std::move(key));
    value->CodeDigits = 6;
    value->Period = 30;
    entry.Value = std::move(value);
    return entry;
}

// Goes straight to the storing step, past page and file parsing, so a test can use lists of any
// size. The result is empty when the list is refused; otherwise it holds the tokens that were
// newly stored.
std::optional<std::vector<AuthenticatorDTO>> StoreList(ImportFixture& f, std::vector<AuthenticatorDTO> entries)
{
    CurrentPassword credentials;
    credentials.Success = true;
    return Await(StoreImportedListAsync(*f.vault, *f.helper, *f.prompts, std::move(entries), std::move(credentials)));
}

// Copies of a stored token and of each other are left out; the notice counts them and names the
// first few, however many there are.
TEST(AuthenticatorImport, ManyCopiesAreCountedAndTheFirstFewNamed)
{
    ImportFixture f;
    std::vector<AuthenticatorDTO> kept;
    kept.push_back(Numbered("TOTP(Kept token)", 1));
    f.Store(std::move(kept));
    std::vector<AuthenticatorDTO> list;
    // These 2,000 copies match the token already in the vault. The four entries after them add two
    // new keys and one copy of each, so 2,002 are left out: five are named and 1,997 counted.
    for (int i = 0; i < 2'000; ++i)
        list.push_back(Numbered("TOTP(Kept token)", 1));
    list.push_back(Numbered("New", 2));
    list.push_back(Numbered("New again", 2));
    list.push_back(Numbered(std::string(300, 'n'), 3));
    list.push_back(Numbered(std::string(300, 'n'), 3));
    const auto stored = StoreList(f, std::move(list));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);
    EXPECT_EQ(f.StoredNames().size(), 3u);
    const QString kept5 = QStringLiteral("TOTP(Kept token), TOTP(Kept token), TOTP(Kept token), TOTP(Kept token), "
                                         "TOTP(Kept token)");
    EXPECT_EQ(f.prompts->warnings.back(),
              QStringLiteral("Already in the vault, not imported again: ") + kept5 + QStringLiteral(" and 1997 more"));

    // A long name is cut where it is named.
    std::vector<AuthenticatorDTO> two;
    // Both tokens are already stored, so nothing is added, yet the call still returns a value: a
    // list of copies is not a refusal. The 300-letter name is shown as 63 letters and an ellipsis,
    // 64 characters in all.
    two.push_back(Numbered(std::string(300, 'n'), 3));
    two.push_back(Numbered("TOTP(Kept token)", 1));
    ASSERT_TRUE(StoreList(f, std::move(two)));
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("Already in the vault, not imported again: ") +
                                              QString(63, QLatin1Char('n')) + QChar(0x2026) +
                                              QStringLiteral(", TOTP(Kept token)"));
}

// More distinct tokens than the vault holds are refused at once; copies within the list do not
// count towards the limit.
TEST(AuthenticatorImport, TheLimitCountsDistinctTokens)
{
    ImportFixture f;
    std::vector<AuthenticatorDTO> tooMany;
    for (std::uint32_t i = 0; i < 150'000; ++i)
        tooMany.push_back(Numbered("t" + std::to_string(i), i));
    EXPECT_FALSE(StoreList(f, std::move(tooMany)));
    EXPECT_EQ(f.prompts->warnings.back(), QStringLiteral("The local token limit has been reached"));
    // Also the starting point for the second half, which fills the vault exactly and needs it
    // empty.
    EXPECT_TRUE(f.vault->GetAllSource().empty());

    std::vector<AuthenticatorDTO> repeated;
    // Each of 1,000 keys appears three times: entries 5, 1,005 and 2,005 are all "r5". Exactly
    // 1,000 tokens are accepted, so the limit itself is still allowed.
    for (std::uint32_t i = 0; i < 3'000; ++i)
        repeated.push_back(Numbered("r" + std::to_string(i % 1'000), i % 1'000));
    const auto stored = StoreList(f, std::move(repeated));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1'000u);
    EXPECT_EQ(f.vault->GetAllSource().size(), 1'000u);
}

TEST(AuthenticatorImport, TheDuplicateCheckTakesTimeInStepWithTheList)
{
    ImportFixture f;
    // Lists of 2,000 or more distinct tokens are over the 1,000 shown above to fit, so they are
    // refused and leave the shared vault empty for the next size. The time measured is then that
    // of building and checking the list, not of writing rows.
    EXPECT_GROWS_IN_STEP(
        "tokens of one import", 2'000, [](std::size_t units) { return units; },
        [&f](std::size_t units) {
            std::vector<AuthenticatorDTO> list;
            list.reserve(units);
            for (std::uint32_t i = 0; i < units; ++i)
                list.push_back(Numbered("t", i));
            StoreList(f, std::move(list));
        });
}

} // namespace
