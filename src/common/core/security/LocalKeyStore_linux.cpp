// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user key file on Linux: a 0700 folder under the XDG state home, a 0600 key file
// created atomically, keys bound to the effective uid and /etc/machine-id. Both files are opened
// without waiting and must be regular files.
#include "common/core/security/LocalKeyStore.h"

#include "common/base/system/File.h"
#include "common/core/common/Log.h"
#include "common/core/security/CryptoPrimitives.h"
#include "common/core/security/CryptographicException.h"

#include <QDir>

#include <openssl/crypto.h>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Veyra::Common {

namespace {

// Keeps a random per-user key in a private file and derives from it the key that seals local
// values and the device secret pair. The key file is left alone until the first call that needs
// keys; LoadedKeys then reads the machine identity, opens or creates the folder, reads or creates
// the key file and caches the derived keys under a mutex. Seal and Open work with the sealing key,
// and the two device getters return parts of a separate derivation. Ownership and permissions are
// checked on open descriptors, not on paths, so the object checked is the object used.
constexpr int kKeySize = 32;
constexpr unsigned char kSealVersion = 1;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
// Machine identity content beyond this many bytes is not read and has no part in the keys.
constexpr qsizetype kMaxMachineIdSize = 256;
const char kKeyFileName[] = "local-protection.key";

[[noreturn]] void Fail(const std::string& what)
{
    throw CryptographicException("Local data protection is unavailable: " + what + ".");
}

// Reads errno itself, so it must be called straight after the failing call, before anything else
// can overwrite it.
std::string ErrnoText(const char* operation, const QString& path)
{
    return std::string(operation) + " '" + path.toStdString() + "' failed (errno " + std::to_string(errno) + ")";
}

QString HomeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    // Without HOME, the account entry of the effective user decides, the same user the ownership
    // checks compare against.
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_dir);
    return QDir::homePath();
}

// Creates every missing folder of `path` with mode 0700, then opens the last one without
// following a symbolic link and checks that it is ours and private.
FileDescriptor OpenPrivateDirectory(const QString& path)
{
    // Cleaning also drops a trailing slash, with which O_NOFOLLOW below would no longer refuse a
    // symbolic link as the last part.
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    // Starts at 1 to pass over the root slash. For "/a/b" the prefixes tested are "/a" and then
    // "/a/b".
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i == native.size() || native[i] == '/') {
            const QByteArray prefix = native.left(i);
            struct stat st = {};
            // Errors other than a missing folder are left for the open below to report.
            if (::stat(prefix.constData(), &st) == 0 || errno != ENOENT)
                continue;
            // EEXIST means another process made the folder after the stat, which serves as well.
            if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
                Fail(ErrnoText("mkdir", QFile::decodeName(prefix)));
        }
    }
    FileDescriptor dir(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir)
        Fail(ErrnoText("open", path));
    struct stat st = {};
    if (::fstat(dir.Get(), &st) != 0)
        Fail(ErrnoText("stat", path));
    // Ownership comes before the mode, so permissions are changed only on a folder that is ours.
    if (st.st_uid != ::geteuid())
        Fail("the key folder belongs to another user");
    // 077 selects the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and
    // passes.
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(dir.Get(), 0700) != 0)
            Fail(ErrnoText("chmod", path));
        Log::Warn(QStringLiteral("LocalKeyStore"),
                  QStringLiteral("The key folder was open to other users; made private: ") + path);
    }
    return dir;
}

// Reads the key of an existing key file; false when the file does not exist. The open never
// waits, so a FIFO or device planted under the key file's name is refused instead of hanging.
bool ReadKeyFile(const FileDescriptor& dir, QByteArray& key)
{
    RegularFileOptions options;
    options.NoFollow = true;
    options.MaxSize = SIZE_MAX; // the size is checked below, after ownership and permissions
    options.Directory = &dir;
    FileResult<FileDescriptor> opened = OpenRegularFileForReading(kKeyFileName, options);
    if (!opened) {
        // Only a missing file returns false and leads to a new key. Other failures raise, because
        // a replacement key would make every value sealed under the old one unreadable.
        if (opened.Errno() == ENOENT)
            return false;
        if (opened.Errno() == EINVAL)
            Fail("the key file is not a regular file");
        Fail("the key file cannot be opened");
    }
    const FileDescriptor& file = opened.Value();
    struct stat st = {};
    if (::fstat(file.Get(), &st) != 0)
        Fail("the key file is not a regular file");
    if (st.st_uid != ::geteuid())
        Fail("the key file belongs to another user");
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(file.Get(), 0600) != 0)
            Fail("the key file's permissions cannot be tightened");
        Log::Warn(QStringLiteral("LocalKeyStore"),
                  QStringLiteral("The key file was open to other users; made private."));
    }
    // A file of another length is refused, not padded, cut or regenerated.
    if (st.st_size != kKeySize)
        Fail("the key file is damaged");
    key.resize(kKeySize);
    const FileResult<std::size_t> read = ReadInto(file.Get(), std::span<char>(key.data(), kKeySize));
    // The count is checked as well, since the file could shrink between the fstat and the read.
    if (!read || read.Value() != static_cast<std::size_t>(kKeySize))
        Fail("the key file cannot be read");
    return true;
}

// Writes a fresh key to a private temporary file and links it into place; when another process
// linked its key first, that key is used.
QByteArray CreateKeyFile(const FileDescriptor& dir)
{
    const int dirFd = dir.Get();
    QByteArray key = CryptoPrimitives::RandomBytes(kKeySize);
    // Eight random bytes, 16 hex digits, keep racing processes from sharing a temporary name;
    // O_EXCL refuses one that already exists.
    const std::string tempName =
        std::string(kKeyFileName) + ".tmp-" + CryptoPrimitives::RandomBytes(8).toHex().toStdString();
    {
        FileDescriptor temp(
            ::openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!temp)
            Fail("the key file cannot be created");
        if (!WriteAll(temp.Get(), std::string_view(key.constData(), kKeySize))) {
            ::unlinkat(dirFd, tempName.c_str(), 0);
            Fail("the key file cannot be written");
        }
        // The bytes must reach the disk before the final name appears, or a crash could leave a
        // key file with incomplete content.
        if (::fsync(temp.Get()) != 0) {
            ::unlinkat(dirFd, tempName.c_str(), 0);
            Fail("the key file cannot be written");
        }
    }
    // A hard link fails with EEXIST when the name is taken, where a rename would replace the other
    // process's key.
    const int linked = ::linkat(dirFd, tempName.c_str(), dirFd, kKeyFileName, 0);
    // Saved now because the unlinkat that follows may change errno.
    const int linkErrno = errno;
    ::unlinkat(dirFd, tempName.c_str(), 0);
    if (linked != 0) {
        OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
        // If A and B both find no file and A links first, B gets EEXIST here and returns A's key.
        // Should that file be gone again, ReadKeyFile returns false and the call fails.
        if (linkErrno != EEXIST || !ReadKeyFile(dir, key))
            Fail("the key file cannot be created");
        return key;
    }
    ::fsync(dirFd);
    return key;
}

QByteArray ReadMachineId(const QString& path)
{
    RegularFileOptions options;
    options.MaxSize = SIZE_MAX; // only the beginning is read
    const FileResult<FileDescriptor> file = OpenRegularFileForReading(QFile::encodeName(path).toStdString(), options);
    if (!file)
        Fail("the machine identity cannot be read");
    QByteArray content(kMaxMachineIdSize, Qt::Uninitialized);
    const FileResult<std::size_t> n =
        ReadInto(file.Value().Get(), std::span<char>(content.data(), static_cast<std::size_t>(content.size())));
    if (!n)
        Fail("the machine identity cannot be read");
    content.resize(static_cast<qsizetype>(n.Value()));
    // The trimmed bytes become the HKDF salt, so a trailing newline makes no difference to the
    // keys.
    content = content.trimmed();
    // An empty salt would no longer tie the keys to this machine.
    if (content.isEmpty())
        Fail("the machine identity is empty");
    return content;
}

// Builds the label, a zero byte, then the user id as 4 little-endian bytes; uid 1000 (0x3E8)
// appends E8 03 00 00. The zero byte marks where the label ends.
QByteArray Info(const char* label, std::uint32_t uid)
{
    QByteArray info(label);
    info.append('\0');
    for (int i = 0; i < 4; ++i)
        info.append(static_cast<char>((uid >> (8 * i)) & 0xFF));
    return info;
}

} // namespace

QString LocalKeyStoreOptions::DefaultDirectory()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base =
        !state.isEmpty() && QDir::isAbsolutePath(state) ? state : HomeDirectory() + QStringLiteral("/.local/state");
    return QDir(base).filePath(QStringLiteral("lumora"));
}

LocalKeyStore::LocalKeyStore(LocalKeyStoreOptions options) : options_(std::move(options))
{
    if (options_.Directory.isEmpty())
        options_.Directory = LocalKeyStoreOptions::DefaultDirectory();
    if (options_.MachineIdPath.isEmpty())
        options_.MachineIdPath = QStringLiteral("/etc/machine-id");
}

QString LocalKeyStore::KeyFilePath() const
{
    return QDir(options_.Directory).filePath(QString::fromLatin1(kKeyFileName));
}

// The reference outlives the lock because keys_ is assigned once and never reset. Any failure
// below leaves keys_ empty.
const LocalKeyStore::Keys& LocalKeyStore::LoadedKeys()
{
    std::lock_guard lock(mutex_);
    if (keys_)
        return *keys_;

    // Read first, so a machine without an identity fails before a folder or key file is created.
    const QByteArray machineId = ReadMachineId(options_.MachineIdPath);
    const FileDescriptor dir = OpenPrivateDirectory(options_.Directory);
    QByteArray fileKey;
    if (!ReadKeyFile(dir, fileKey))
        fileKey = CreateKeyFile(dir);

    // The override affects only the derivation; the ownership checks still use the effective user.
    const std::uint32_t uid = options_.UidForTesting.value_or(::geteuid());
    Keys keys;
    // The two labels keep the sealing key and the device pair independent. Changing a label, the
    // salt or the layout of Info changes the keys, and existing values stop opening.
    keys.sealKey = CryptoPrimitives::HkdfSha256(fileKey, machineId, Info("lumora local data protection v1", uid), 32);
    const QByteArray device =
        CryptoPrimitives::HkdfSha256(fileKey, machineId, Info("lumora device secret pair v1", uid), 48);
    // Of the 48 bytes, 0 to 31 are the key and 32 to 47 the IV.
    keys.deviceKey = device.left(32);
    keys.deviceIv = device.mid(32, 16);
    // Only the derived keys are needed from here on, so the file's key is wiped from memory.
    OPENSSL_cleanse(fileKey.data(), static_cast<size_t>(fileKey.size()));
    keys_ = std::move(keys);
    return *keys_;
}

QByteArray LocalKeyStore::Seal(QByteArrayView plain)
{
    const Keys& keys = LoadedKeys();
    // The sealing key stays the same across runs, and GCM breaks down when a nonce repeats under
    // one key, so each call draws a new one. Sealing the same data twice therefore gives different
    // output.
    const QByteArray nonce = CryptoPrimitives::RandomBytes(kNonceSize);
    const QByteArray header(1, static_cast<char>(kSealVersion));
    QByteArray out = header;
    out.append(nonce);
    // The version byte goes in here too, and Open hands back the one stored in the value, so both
    // sides must treat it alike. 100 plain bytes become 1 + 12 + 100 + 16 = 129.
    out.append(CryptoPrimitives::GcmSeal(keys.sealKey, nonce, header, plain));
    return out;
}

QByteArray LocalKeyStore::Open(QByteArrayView sealed)
{
    // The minimum is 1 + 12 + 16 = 29 bytes, an empty value sealed; it also keeps the slices below
    // in range.
    if (sealed.size() < 1 + kNonceSize + kTagSize)
        throw CryptographicException("The protected data is too short.");
    if (static_cast<unsigned char>(sealed[0]) != kSealVersion)
        throw CryptographicException("The protected data has an unknown format.");
    // Loaded only after the format checks, so a malformed value never causes a key file to be
    // created.
    const Keys& keys = LoadedKeys();
    return CryptoPrimitives::GcmOpen(keys.sealKey, sealed.sliced(1, kNonceSize), sealed.first(1),
                                     sealed.sliced(1 + kNonceSize));
}

QByteArray LocalKeyStore::DeviceSecretKey()
{
    return LoadedKeys().deviceKey;
}

QByteArray LocalKeyStore::DeviceSecretIV()
{
    return LoadedKeys().deviceIv;
}

} // namespace Veyra::Common
