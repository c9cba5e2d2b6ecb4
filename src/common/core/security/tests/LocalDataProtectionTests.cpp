// SPDX-License-Identifier: GPL-3.0-or-later
// Local protection: the per-user key file, sealing bound to the user and the machine, and the
// local layer over it.
#include "SecurityTestSupport.h"

#include "common/core/security/CryptographicException.h"
#include "common/core/security/DeviceIdHelper.h"
#include "common/core/security/LinuxProtectedData.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/security/LocalKeyStore.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Veyra::Common;
using namespace SecurityTest;

// Runs the key store and the local layer above it against real files in a sandbox. A Principal,
// made of a directory, a machine identity file and a uid, plays a user on a machine: one seals a
// value, then the same or another one tries to open it. The later tests stack the local layer on
// such a store, or hand it a fixed key and IV, and wait for its results through Await. The store
// reports a value it cannot open by throwing, while DB of the local layer gives nullopt.
mode_t ModeOf(const QString& path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100600 becomes 0600, while a stray setgid bit would still show up as 02700 against 0700.
    return st.st_mode & 07777;
}

class LocalKeyStoreTest : public ::testing::Test
{
protected:
    Sandbox sandbox;
    QString machineA = sandbox.Machine(QStringLiteral("a"), "0123456789abcdef0123456789abcdef");
    QString machineB = sandbox.Machine(QStringLiteral("b"), "fedcba9876543210fedcba9876543210");
    Principal alice = sandbox.User(QStringLiteral("alice"), machineA, 1000);
};

TEST_F(LocalKeyStoreTest, CreatesAPrivateKeyFileOnceAndKeepsIt)
{
    LocalKeyStore store(alice.Options());
    const QByteArray sealed = store.Seal("secret");
    EXPECT_EQ(ModeOf(alice.directory), 0700u);
    EXPECT_EQ(ModeOf(store.KeyFilePath()), 0600u);
    EXPECT_EQ(QFileInfo(store.KeyFilePath()).size(), 32);
    EXPECT_EQ(QDir(alice.directory).entryList(QDir::Files).size(), 1); // no temporary left

    // Another run of the same user: same key file, same secret pair, the value opens.
    LocalKeyStore again(alice.Options());
    EXPECT_EQ(again.Open(sealed), QByteArray("secret"));
    EXPECT_EQ(again.DeviceSecretKey(), store.DeviceSecretKey());
    EXPECT_EQ(again.DeviceSecretIV(), store.DeviceSecretIV());
    EXPECT_EQ(store.DeviceSecretKey().size(), 32);
    EXPECT_EQ(store.DeviceSecretIV().size(), 16);

    // Sealing is randomised.
    EXPECT_NE(store.Seal("secret"), sealed);
}

TEST_F(LocalKeyStoreTest, DoesNotOpenForAnotherUserOrMachine)
{
    LocalKeyStore store(alice.Options());
    const QByteArray sealed = store.Seal("bound to alice on machine a");
    const QByteArray pairKey = store.DeviceSecretKey();

    // The key file copied along with the value: another uid, or the same folder on another machine.
    Principal bob = sandbox.User(QStringLiteral("bob"), machineA, 1001);
    // QFile::copy neither creates the folder nor overwrites a file, so bob's folder is made first
    // and his store seals nothing before the copy. The temporary store below just supplies the
    // path.
    ASSERT_TRUE(QDir().mkpath(bob.directory));
    ASSERT_TRUE(QFile::copy(store.KeyFilePath(), LocalKeyStore(bob.Options()).KeyFilePath()));
    Principal aliceOnB{alice.directory, machineB, alice.uid};
    // Another user with a key file of their own.
    Principal carol = sandbox.User(QStringLiteral("carol"), machineA, 1002);

    // Bob differs from alice by uid alone, aliceOnB by machine alone, so each part of the binding
    // must be enough by itself to stop the value from opening.
    for (const Principal& other : {bob, aliceOnB, carol}) {
        LocalKeyStore elsewhere(other.Options());
        EXPECT_THROW(elsewhere.Open(sealed), CryptographicException) << other.directory.toStdString();
        // Bob holds identical key file bytes, yet his secret key must differ: it depends on the
        // uid and the machine as well, not on the file alone.
        EXPECT_NE(elsewhere.DeviceSecretKey(), pairKey);
    }
}

TEST_F(LocalKeyStoreTest, RejectsDamagedValues)
{
    LocalKeyStore store(alice.Options());
    const QByteArray sealed = store.Seal("abc");
    // The text takes up its own three bytes without padding, and the other 29 are overhead, 32 in
    // all.
    EXPECT_EQ(sealed.size(), 1 + 12 + 3 + 16);
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray damaged = sealed;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
        EXPECT_THROW(store.Open(damaged), CryptographicException) << i;
        EXPECT_THROW(store.Open(sealed.left(i)), CryptographicException) << i;
    }
    EXPECT_EQ(store.Open(store.Seal(QByteArray())), QByteArray());
}

TEST_F(LocalKeyStoreTest, FailsWithoutAMachineIdentityOrAUsableKeyFile)
{
    LocalKeyStore noMachine({alice.directory, sandbox.Path(QStringLiteral("missing")), alice.uid});
    EXPECT_THROW(noMachine.Seal("x"), CryptographicException);
    const QString emptyMachine = sandbox.Machine(QStringLiteral("empty"), "  ");
    EXPECT_THROW(LocalKeyStore({alice.directory, emptyMachine, alice.uid}).Seal("x"), CryptographicException);

    LocalKeyStore store(alice.Options());
    (void)store.Seal("x");
    WriteFile(store.KeyFilePath(), QByteArray(31, 'k')); // truncated key file
    // A new store has to read the file itself, whatever the first one still holds. It must throw
    // and not quietly make a new key, which would leave older values unopenable.
    EXPECT_THROW(LocalKeyStore(alice.Options()).Seal("x"), CryptographicException);
}

TEST_F(LocalKeyStoreTest, AFifoInPlaceOfTheKeyFileOrTheMachineIdentityIsRefusedAtOnce)
{
    // Opening a FIFO for reading normally blocks until a writer appears, and none comes here, so a
    // store that opened it plainly would hang the test instead of failing it.
    const QString fifo = sandbox.Path(QStringLiteral("machine-fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(LocalKeyStore({alice.directory, fifo, alice.uid}).Seal("x"), CryptographicException);

    LocalKeyStore store(alice.Options());
    ASSERT_TRUE(QDir().mkpath(alice.directory));
    ASSERT_EQ(::mkfifo(QFile::encodeName(store.KeyFilePath()).constData(), 0600), 0);
    EXPECT_THROW(store.Seal("x"), CryptographicException);
    EXPECT_FALSE(QFileInfo(store.KeyFilePath()).isFile()); // left as it is, not replaced
}

TEST_F(LocalKeyStoreTest, TightensLoosePermissionsAndRefusesForeignFiles)
{
    LocalKeyStore store(alice.Options());
    const QByteArray sealed = store.Seal("x");
    ASSERT_EQ(::chmod(QFile::encodeName(store.KeyFilePath()).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(alice.directory).constData(), 0755), 0);
    // Opening through a new store both succeeds and repairs the modes, which is why the two checks
    // come after it.
    EXPECT_EQ(LocalKeyStore(alice.Options()).Open(sealed), QByteArray("x"));
    EXPECT_EQ(ModeOf(store.KeyFilePath()), 0600u);
    EXPECT_EQ(ModeOf(alice.directory), 0700u);

    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    ASSERT_EQ(::chown(QFile::encodeName(store.KeyFilePath()).constData(), 4242, 4242), 0);
    // Root can read a file whoever owns it, so the exception has to come from the store's own look
    // at the owner.
    EXPECT_THROW(LocalKeyStore(alice.Options()).Open(sealed), CryptographicException);
}

// ---- the local layer ----

class FixedPairProvider : public LocalDataProtectionProviderBase
{
public:
    FixedPairProvider(std::shared_ptr<IProtectedData> protectedData, std::shared_ptr<IDataProtectionProvider> provider,
                      LocalDataProtectionType type, LocalSecretPair pair)
        : LocalDataProtectionProviderBase(std::move(protectedData), std::move(provider), type), pair_(std::move(pair))
    {
    }

protected:
    // The base class asks here for the pair of its AES-CFB step, so the override decides what both
    // EB and DB work with.
    LocalSecretPair SecretPair() override { return pair_; }

private:
    LocalSecretPair pair_;
};

class LocalLayerTest : public LocalKeyStoreTest
{
protected:
    std::shared_ptr<LocalDataProtectionProvider> ProviderFor(const Principal& who, LocalDataProtectionType type)
    {
        // One store feeds all three parts, so sealing and the secret pair rest on the same key
        // file. Each call makes a new store, so a second provider can open a value only by what is
        // on disk.
        auto store = std::make_shared<LocalKeyStore>(who.Options());
        return std::make_shared<LocalDataProtectionProvider>(std::make_shared<LinuxProtectedData>(store),
                                                             std::make_shared<LinuxDataProtectionProvider>(store),
                                                             std::make_shared<DeviceIdHelper>(store), type);
    }
};

TEST_F(LocalLayerTest, RoundTripsEachTypeBehindItsMarker)
{
    const QByteArray plain("local secret");
    for (const auto type : {LocalDataProtectionType::AesCFB, LocalDataProtectionType::ProtectedDataWithAesCFB,
                            LocalDataProtectionType::Win10WithAesCFB}) {
        auto provider = ProviderFor(alice, type);
        const std::optional<QByteArray> value = Await(provider->EB(plain));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->left(4), LittleEndianOf(type));
        EXPECT_EQ(Await(provider->DB(value)), plain);
        // The stored type decides, not the reader's default.
        auto otherDefault = ProviderFor(alice, LocalDataProtectionType::ProtectedDataWithAesCFB);
        EXPECT_EQ(Await(otherDefault->DB(value)), plain);
    }
    auto provider = ProviderFor(alice, LocalDataProtectionProviderBase::DefaultType());
    EXPECT_EQ(provider->DefaultLocalDataProtectionType(), LocalDataProtectionType::ProtectedDataWithAesCFB);
    EXPECT_EQ(Await(provider->EB(std::nullopt)), std::nullopt);
    EXPECT_EQ(Await(provider->EB(QByteArray())), QByteArray());
    EXPECT_EQ(Await(provider->DB(std::nullopt)), std::nullopt);
    EXPECT_EQ(Await(provider->DB(QByteArray())), QByteArray());
}

TEST_F(LocalLayerTest, NeverWritesTypeNone)
{
    // The writable types are 1 to 3. None is 0 and is refused for writing just like 4 and -1,
    // which are no types at all.
    for (const auto type : {LocalDataProtectionType::None, static_cast<LocalDataProtectionType>(4),
                            static_cast<LocalDataProtectionType>(-1)}) {
        auto provider = ProviderFor(alice, type);
        try {
            (void)Await(provider->EB(QByteArray("x")));
            FAIL() << "written with type " << static_cast<int>(type);
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), "defaultELocalDataProtectionType");
        }
    }
}

TEST_F(LocalLayerTest, ReadsWhatItCanAndOtherwiseGivesNothing)
{
    auto provider = ProviderFor(alice, LocalDataProtectionType::ProtectedDataWithAesCFB);
    const QByteArray good = *Await(provider->EB(QByteArray("payload")));
    // Type None: the whole input, marker included.
    EXPECT_EQ(Await(provider->DB(Hex("00000000ab"))), Hex("00000000ab"));
    // In turn: a marker with no payload, an unknown type, a marker whose high byte is set (02 00
    // 00 01 reads as 0x01000002, so all four bytes count), a value one byte short, and type 3 over
    // ten bytes of payload.
    const QByteArray bad[] = {Hex("02000000"), Hex("04000000abcdef"), Hex("0200000100") + good.mid(4),
                              good.left(good.size() - 1), Hex("03000000") + good.mid(4).left(10)};
    for (const QByteArray& value : bad)
        EXPECT_EQ(Await(provider->DB(value)), std::nullopt) << value.toHex().constData();

    // Copied to another user or machine.
    Principal bob = sandbox.User(QStringLiteral("bob"), machineA, 1001);
    Principal aliceOnB{alice.directory, machineB, alice.uid};
    // The reader's default differs from the type in good, but the stored type decides, so it is
    // the user or the machine that stops the value.
    for (const Principal& other : {bob, aliceOnB})
        EXPECT_EQ(Await(ProviderFor(other, LocalDataProtectionType::Win10WithAesCFB)->DB(good)), std::nullopt);
}

TEST_F(LocalLayerTest, MissingSecretPairNamesTheMissingHalf)
{
    auto empty = std::make_shared<LocalDataProtectionProviderBase::EmptyProtectedData>();
    auto emptyAsync = std::make_shared<LocalDataProtectionProviderBase::EmptyDataProtectionProvider>();
    // With both halves missing the IV is named, so the IV has to be looked at before the key.
    const std::pair<LocalSecretPair, const char*> cases[] = {
        {LocalSecretPair{QByteArray(32, 'k'), std::nullopt}, "IVByteArray"},
        {LocalSecretPair{std::nullopt, QByteArray(16, 'i')}, "KeyByteArray"},
        {LocalSecretPair{std::nullopt, std::nullopt}, "IVByteArray"},
    };
    for (const auto& [pair, name] : cases) {
        FixedPairProvider provider(empty, emptyAsync, LocalDataProtectionType::AesCFB, pair);
        try {
            (void)Await(provider.EB(QByteArray("x")));
            FAIL() << name;
        } catch (const NullReferenceException& e) {
            EXPECT_EQ(e.Message(), name);
        }
        // A missing pair raises on writing, but on reading it is one more value that cannot be
        // opened.
        EXPECT_EQ(Await(provider.DB(Hex("01000000abcd"))), std::nullopt);
    }

    // With the pass-through fallbacks, the AES-CFB step still applies.
    FixedPairProvider provider(empty, emptyAsync, LocalDataProtectionType::ProtectedDataWithAesCFB,
                               LocalSecretPair{QByteArray(32, 'k'), QByteArray(16, 'i')});
    // The fallbacks add no bytes of their own, whereas a seal by the key store would add 29, so
    // the size below shows that AES-CFB alone ran.
    const QByteArray value = *Await(provider.EB(QByteArray("abc")));
    EXPECT_EQ(value.size(), 4 + 3 + 1); // CFB-8 with its one byte of padding
    EXPECT_EQ(Await(provider.DB(value)), QByteArray("abc"));
}

} // namespace
