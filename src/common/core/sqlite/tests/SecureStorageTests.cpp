// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the secure storage on a real "application.dbf" in a temp folder, with the real
// security service under test keys and a private key store.
#include "TestEntities.h"

#include "common/core/sqlite/RepositorySecureStorage.h"

#include "SecurityTestSupport.h"
#include "common/core/security/DeviceIdHelper.h"
#include "common/core/security/EmbeddedAesDataProtectionProvider.h"
#include "common/core/security/LinuxProtectedData.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/security/SecondaryPasswordDataProtectionProvider.h"
#include "common/core/security/SecurityService.h"

#include "common/base/serialization/Record.h"

#include "RecordingLogger.h"
#include "common/core/common/Log.h"

using namespace Veyra::Common;
using namespace LumoraTest;

namespace SecureStorageTests {

struct Session {
    std::string User;
    std::int32_t Count = 0;
    std::vector<std::string> Tags;

    static constexpr auto Fields =
        std::make_tuple(Field("User", &Session::User), Field("Count", &Session::Count), Field("Tags", &Session::Tags));
    friend bool operator==(const Session&, const Session&) = default;
};

// A security service whose protection gives nothing.
class NothingSecurityService : public ISecurityService
{
public:
    QCoro::Task<std::optional<QByteArray>> E(std::optional<QString>, EncryptionMode, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QByteArray>> EB(std::optional<QByteArray>, EncryptionMode,
                                              std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> D(std::optional<QByteArray>, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::pair<std::optional<QString>, DResultCode>> D2(std::optional<QByteArray>,
                                                                   std::optional<QString>) override
    {
        co_return std::make_pair(std::optional<QString>(), DResultCode::IncorrectValueFail);
    }
    QCoro::Task<std::optional<QByteArray>> DB(std::optional<QByteArray>, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::pair<std::optional<QByteArray>, DResultCode>> DB2(std::optional<QByteArray>,
                                                                       std::optional<QString>) override
    {
        co_return std::make_pair(std::optional<QByteArray>(), DResultCode::IncorrectValueFail);
    }
};

class SecureStorageTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        SecurityTest::WriteKeyConfiguration(m_keysPath, SecurityTest::GenerateKeys(1));
        Log::ResetForTesting();
        Log::FactorySource = [logs = m_logs] { return logs; };
    }

    void TearDown() override
    {
        Log::ResetForTesting();
        DatabaseFixture::TearDown();
    }

    // The security service as one user on one machine sees it.
    std::shared_ptr<ISecurityService> ServiceFor(const SecurityTest::Principal& who)
    {
        auto store = std::make_shared<LocalKeyStore>(who.Options());
        auto local = std::make_shared<LocalDataProtectionProvider>(std::make_shared<LinuxProtectedData>(store),
                                                                   std::make_shared<LinuxDataProtectionProvider>(store),
                                                                   std::make_shared<DeviceIdHelper>(store));
        auto embedded = std::make_shared<EmbeddedAesDataProtectionProvider>(EmbeddedAesOptions{m_keysPath});
        return std::make_shared<SecurityService>(embedded, local,
                                                 std::make_shared<SecondaryPasswordDataProtectionProvider>());
    }

    std::vector<std::vector<std::string>> Rows()
    {
        RawDatabase raw(MainFile());
        return raw.Rows("SELECT \"B1E54167\", hex(\"70E8B6F4\") FROM \"C2F5F5F5\" ORDER BY 1");
    }

    SecurityTest::Sandbox m_sandbox;
    QString m_keysPath = m_sandbox.Path(QStringLiteral("appsettings.json"));
    QString m_machine = m_sandbox.Machine(QStringLiteral("a"), "0123456789abcdef0123456789abcdef");
    QString m_otherMachine = m_sandbox.Machine(QStringLiteral("b"), "fedcba9876543210fedcba9876543210");
    SecurityTest::Principal m_alice = m_sandbox.User(QStringLiteral("alice"), m_machine, 1000);
    SecurityTest::Principal m_aliceElsewhere = m_sandbox.User(QStringLiteral("alice2"), m_otherMachine, 1000);
    std::shared_ptr<RecordingLoggerFactory> m_logs = std::make_shared<RecordingLoggerFactory>();
};

TEST_F(SecureStorageTest, KeyIsStoredAsItsDigestAndTheValueProtected)
{
    RepositorySecureStorage storage(ServiceFor(m_alice));
    Await(storage.SetAsync(QStringLiteral("a"), std::optional<QByteArray>(QByteArray("\x01\x02\x03", 3))));
    EXPECT_EQ(Await(storage.GetBytesAsync(QStringLiteral("a"))), QByteArray("\x01\x02\x03", 3));

    RawDatabase raw(MainFile());
    const auto tables = raw.Tables();
    EXPECT_NE(std::find(tables.begin(), tables.end(), "C2F5F5F5"), tables.end());
    EXPECT_EQ(raw.Scalar("PRAGMA journal_mode"), "wal");

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    // SHA-256 of the single byte 0x61.
    EXPECT_EQ(rows[0][0], "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
    EXPECT_EQ(rows[0][1].substr(0, 8), "02000000"); // EmbeddedAesWithLocal marker
    EXPECT_EQ(rows[0][1].find("010203"), std::string::npos);
    EXPECT_EQ(RepositorySecureStorage::KeyDigest(QStringLiteral("a")).size(), 64);
}

TEST_F(SecureStorageTest, WritesReplaceAndEmptyValuesRemove)
{
    RepositorySecureStorage storage(ServiceFor(m_alice));
    const QString key = QStringLiteral("session");
    Await(storage.SetAsync(key, std::optional<QString>(QStringLiteral("first"))));
    Await(storage.SetAsync(key, std::optional<QString>(QStringLiteral("second"))));
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Await(storage.GetAsync(key)), QStringLiteral("second"));

    // Upper and lower case are different entries.
    Await(storage.SetAsync(QStringLiteral("A"), std::optional<QString>(QStringLiteral("upper"))));
    Await(storage.SetAsync(QStringLiteral("a"), std::optional<QString>(QStringLiteral("lower"))));
    EXPECT_EQ(Await(storage.GetAsync(QStringLiteral("A"))), QStringLiteral("upper"));
    EXPECT_EQ(Await(storage.GetAsync(QStringLiteral("a"))), QStringLiteral("lower"));

    const std::vector<std::function<QCoro::Task<>()>> removals{
        [&] { return storage.SetAsync(key, std::optional<QByteArray>()); },
        [&] { return storage.SetAsync(key, std::optional<QByteArray>(QByteArray())); },
        [&] { return storage.SetAsync(key, std::optional<QString>(QStringLiteral(""))); },
        [&] { return storage.SetAsync(key, std::optional<QString>()); },
    };
    for (const auto& remove : removals) {
        Await(storage.SetAsync(key, std::optional<QString>(QStringLiteral("value"))));
        Await(remove());
        EXPECT_EQ(Await(storage.GetBytesAsync(key)), std::nullopt);
    }
    EXPECT_TRUE(Await(storage.RemoveAsync(QStringLiteral("A"))));
    EXPECT_FALSE(Await(storage.RemoveAsync(QStringLiteral("A"))));
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(SecureStorageTest, TextBytesAndMessagePackValuesRoundTrip)
{
    RepositorySecureStorage storage(ServiceFor(m_alice));
    Await(storage.SetAsync(QStringLiteral("e"), std::optional<QString>(QString::fromUtf8("\xc3\xa9"))));
    EXPECT_EQ(Await(storage.GetBytesAsync(QStringLiteral("e"))), QByteArray("\xc3\xa9"));
    EXPECT_EQ(Await(storage.GetAsync(QStringLiteral("e"))), QString::fromUtf8("\xc3\xa9"));
    // A leading U+FEFF is part of the text, not a byte-order mark to drop.
    const QString marked = QStringLiteral("\uFEFFmarked");
    Await(storage.SetAsync(QStringLiteral("mark"), std::optional<QString>(marked)));
    EXPECT_EQ(Await(storage.GetAsync(QStringLiteral("mark"))), marked);

    const QByteArray binary("\x00\xff\x10\x00", 4);
    Await(storage.SetAsync(QStringLiteral("bin"), std::optional<QByteArray>(binary)));
    EXPECT_EQ(Await(storage.GetBytesAsync(QStringLiteral("bin"))), binary);
    // Bytes that are not UTF-8 are no text.
    Await(storage.SetAsync(QStringLiteral("bad"), std::optional<QByteArray>(QByteArray("\xff\xfe", 2))));
    EXPECT_EQ(Await(storage.GetAsync(QStringLiteral("bad"))), std::nullopt);

    SecureStorageTests::Session session{"alice", 3, {"x", "y"}};
    Await(storage.SetAsync(QStringLiteral("KEY_SESSION"), session));
    EXPECT_EQ(Await(storage.GetAsync<SecureStorageTests::Session>(QStringLiteral("KEY_SESSION"))), session);
    Await(storage.SetAsync(QStringLiteral("count"), std::int64_t{-7}));
    EXPECT_EQ(Await(storage.GetAsync<std::int64_t>(QStringLiteral("count"))), -7);
    EXPECT_TRUE(m_logs->Entries().empty());
}

TEST_F(SecureStorageTest, MissingEntriesGiveNoneAndDefaultsWithoutLogging)
{
    RepositorySecureStorage storage(ServiceFor(m_alice));
    EXPECT_EQ(Await(storage.GetBytesAsync(QStringLiteral("never"))), std::nullopt);
    EXPECT_EQ(Await(storage.GetAsync(QStringLiteral("never"))), std::nullopt);
    EXPECT_EQ(Await(storage.GetAsync<SecureStorageTests::Session>(QStringLiteral("never"))),
              SecureStorageTests::Session{});
    EXPECT_TRUE(m_logs->Entries().empty());
}

TEST_F(SecureStorageTest, UndecodableValueIsLoggedWithThePlainKeyAndGivesTheDefault)
{
    RepositorySecureStorage storage(ServiceFor(m_alice));
    Await(storage.SetAsync(QStringLiteral("KEY_X"), std::optional<QByteArray>(QByteArray("\xc1\xc1\xc1", 3))));
    EXPECT_EQ(Await(storage.GetAsync<SecureStorageTests::Session>(QStringLiteral("KEY_X"))),
              SecureStorageTests::Session{});
    const auto entries = m_logs->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, QStringLiteral("ISecureStorage"));
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    EXPECT_EQ(entries[0].rendered, QStringLiteral("GetAsync Fail, key: KEY_X."));
    EXPECT_TRUE(entries[0].exception != nullptr);
}

TEST_F(SecureStorageTest, ValueProtectedElsewhereReadsAsNoneAndStays)
{
    {
        RepositorySecureStorage mine(ServiceFor(m_alice));
        Await(mine.SetAsync(QStringLiteral("k"), std::optional<QString>(QStringLiteral("secret"))));
    }
    RepositorySecureStorage elsewhere(ServiceFor(m_aliceElsewhere));
    EXPECT_EQ(Await(elsewhere.GetBytesAsync(QStringLiteral("k"))), std::nullopt);
    EXPECT_EQ(Await(elsewhere.GetAsync(QStringLiteral("k"))), std::nullopt);
    EXPECT_EQ(Await(elsewhere.GetAsync<SecureStorageTests::Session>(QStringLiteral("k"))),
              SecureStorageTests::Session{});
    EXPECT_EQ(Rows().size(), 1u);
    // Overwriting makes it readable again.
    Await(elsewhere.SetAsync(QStringLiteral("k"), std::optional<QString>(QStringLiteral("new"))));
    EXPECT_EQ(Await(elsewhere.GetAsync(QStringLiteral("k"))), QStringLiteral("new"));
}

TEST_F(SecureStorageTest, ProtectionGivingNothingFailsAndKeepsTheOldValue)
{
    RepositorySecureStorage storage(ServiceFor(m_alice));
    Await(storage.SetAsync(QStringLiteral("k"), std::optional<QString>(QStringLiteral("old"))));
    RepositorySecureStorage broken(std::make_shared<SecureStorageTests::NothingSecurityService>());
    try {
        Await(broken.SetAsync(QStringLiteral("k"), std::optional<QString>(QStringLiteral("new"))));
        FAIL() << "expected the protection failure";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "value2");
    }
    EXPECT_EQ(Await(storage.GetAsync(QStringLiteral("k"))), QStringLiteral("old"));
}

TEST_F(SecureStorageTest, UnsetDirectoryFailsReadsButTypedReadsLogAndGiveTheDefault)
{
    Repository<>::SetDataBaseDirectory(QString());
    RepositorySecureStorage storage(ServiceFor(m_alice));
    EXPECT_THROW(Await(storage.GetBytesAsync(QStringLiteral("k"))), ArgumentNullException);
    EXPECT_THROW(Await(storage.GetAsync(QStringLiteral("k"))), ArgumentNullException);
    EXPECT_EQ(Await(storage.GetAsync<std::int32_t>(QStringLiteral("k"))), 0);
    ASSERT_EQ(m_logs->Entries().size(), 1u);
    EXPECT_EQ(m_logs->Entries()[0].rendered, QStringLiteral("GetAsync Fail, key: k."));
}

} // namespace SecureStorageTests
