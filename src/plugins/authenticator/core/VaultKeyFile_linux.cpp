// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/VaultKeyFile.h"

#include "plugins/authenticator/core/VaultFileWriteException.h"

#include "common/base/system/File.h"
#include "common/core/security/CryptoPrimitives.h"
#include "common/core/security/CryptographicException.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Common::CryptographicException;
using Veyra::Common::FileDescriptor;

namespace {

// Must stay equal to the length of VaultKeyFile::Key: ReadKey fills the array, and LoadOrCreate
// copies into it, by this count.
constexpr std::size_t KeySize = 32;

[[noreturn]] void Fail(const std::string& what)
{
    throw CryptographicException("The vault key is unavailable: " + what + ".");
}

// A new key file that cannot be written (a full disk, a folder not ours): the system's error.
[[noreturn]] void FailWrite(const std::string& path, int error)
{
    throw VaultFileWriteException(error, "Cannot write the vault key file '" + path + "': " + std::strerror(error));
}

// False when the file does not exist.
bool ReadKey(const std::string& path, VaultKeyFile::Key& key)
{
    Veyra::Common::RegularFileOptions options;
    options.NoFollow = true;
    options.MaxSize = SIZE_MAX; // the size is checked after ownership
    auto opened = Veyra::Common::OpenRegularFileForReading(path, options);
    if (!opened) {
        // Only a missing file returns false and so lets LoadOrCreate make a new key. Any other
        // error throws: replacing a key that exists but cannot be opened would make the fields
        // sealed under it unreadable.
        if (opened.Errno() == ENOENT)
            return false;
        Fail(opened.Errno() == EINVAL ? "the key file is not a regular file" : "the key file cannot be opened");
    }
    // The checks below use the open descriptor, not the path, so they describe the very file that
    // is read even if the name is replaced meanwhile.
    const FileDescriptor& file = opened.Value();
    struct stat st = {};
    if (::fstat(file.Get(), &st) != 0)
        Fail("the key file cannot be examined");
    if (st.st_uid != ::geteuid())
        Fail("the key file belongs to another user");
    // 0644 & 077 is 044, so that file is tightened; 0600 & 077 is 0 and is left alone.
    if ((st.st_mode & 077) != 0 && ::fchmod(file.Get(), 0600) != 0)
        Fail("the key file's permissions cannot be tightened");
    if (st.st_size != static_cast<off_t>(KeySize))
        Fail("the key file is damaged");
    const auto read =
        Veyra::Common::ReadInto(file.Get(), std::span<char>(reinterpret_cast<char*>(key.data()), KeySize));
    if (!read || read.Value() != KeySize)
        Fail("the key file cannot be read");
    return true;
}

} // namespace

QString VaultKeyFile::PathFor(const QString& databasePath)
{
    return databasePath + QStringLiteral(".key");
}

VaultKeyFile::Key VaultKeyFile::LoadOrCreate(const QString& path)
{
    const std::string native = QFile::encodeName(path).toStdString();
    Key key{};
    if (ReadKey(native, key))
        return key;

    // A private temporary file linked into place: the key file appears whole or not at all.
    QByteArray fresh = Veyra::Common::CryptoPrimitives::RandomBytes(static_cast<int>(KeySize));
    // The temporary name lies in the key's own folder because a hard link cannot cross file
    // systems; the random part keeps racing processes off each other's file.
    const std::string temp = native + ".tmp-" + Veyra::Common::CryptoPrimitives::RandomBytes(8).toHex().toStdString();
    {
        FileDescriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) {
            // Saved first, since the calls that follow may change errno.
            const int error = errno;
            OPENSSL_cleanse(fresh.data(), KeySize);
            FailWrite(native, error);
        }
        const auto written = Veyra::Common::WriteAll(out.Get(), std::string_view(fresh.constData(), KeySize));
        // Zero only when both the write and the flush succeeded. The contents are flushed before
        // the link, so the final name does not appear ahead of its bytes on disk.
        const int error = !written ? written.Error().Errno : ::fsync(out.Get()) != 0 ? errno : 0;
        if (error != 0) {
            ::unlink(temp.c_str());
            OPENSSL_cleanse(fresh.data(), KeySize);
            FailWrite(native, error);
        }
    }
    // link fails with EEXIST when the name is taken, where rename would replace the key another
    // process may already have used.
    const int linked = ::link(temp.c_str(), native.c_str());
    const int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        OPENSSL_cleanse(fresh.data(), KeySize);
        if (linkErrno != EEXIST)
            FailWrite(native, linkErrno);
        // Another process won: our bytes are dropped and its key is read, with all the checks.
        // False here means that the file vanished in between.
        if (!ReadKey(native, key))
            Fail("the key file cannot be created");
        return key;
    }
    std::memcpy(key.data(), fresh.constData(), KeySize);
    OPENSSL_cleanse(fresh.data(), KeySize);
    // Flushing the folder makes the new name itself survive a crash; a failure is ignored, as the
    // key is already in place.
    const std::string folder = QFile::encodeName(QFileInfo(path).absolutePath()).toStdString();
    if (FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        ::fsync(dir.Get());
    return key;
}

void VaultKeyFile::MakePrivate(const QString& databasePath)
{
    // SQLite keeps recent pages in these side files, so they need the same mode as the database.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string native = QFile::encodeName(databasePath).toStdString() + suffix;
        // O_NONBLOCK keeps the open from hanging on a FIFO of that name; S_ISREG then rules it
        // out.
        FileDescriptor file(::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file)
            continue;
        struct stat st = {};
        if (::fstat(file.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::fchmod(file.Get(), 0600);
    }
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
