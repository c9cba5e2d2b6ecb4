// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/shader-cache/ShaderCacheFileStore.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

namespace Veyra::Zentrix::Services {

namespace {

// Deeper trees than this are skipped below that depth: each level holds one open descriptor.
constexpr std::size_t MaxDepth = 200;

// Shared by the chain opening, the path check and the walk, so a refused link reads the same in a
// report whichever step met it.
const char* const LinkSkipped = "Symbolic links and reparse points are skipped.";

// Takes the error number as a value, so the caller's `errno` is fixed before the text is built.
// The number travels in the exception too: FindDirectories tells a missing folder from a real
// problem by comparing it with ENOENT.
ShaderCacheFileError SystemError(const QString& path, int error)
{
    return ShaderCacheFileError("'" + path.toStdString() + "': " + std::strerror(error), error);
}

// Sole owner of a file descriptor: movable but not copyable, so each number is closed once. This
// lets exceptions leave the walk at any depth without leaking open folders.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The source is left at -1, which its destructor takes as nothing to close.
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // Without this test a self-move would close the descriptor and then keep its stale number.
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int Get() const { return fd_; }

private:
    // -1 means no folder is held; 0 is a valid descriptor, hence the `>= 0` tests.
    int fd_ = -1;
};

// O_NOFOLLOW guards just the last name of a path, which is why folders are opened one name at a
// time with these flags. O_DIRECTORY makes anything but a folder fail, and O_CLOEXEC keeps the
// descriptors out of programs started meanwhile.
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens a canonical folder from "/" one name at a time, never following a link.
Descriptor OpenFolderChain(const QString& canonical)
{
    Descriptor current(::open("/", DirectoryFlags));
    if (current.Get() < 0)
        throw SystemError(QStringLiteral("/"), errno);
    for (const QString& name : canonical.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray bytes = QFile::encodeName(name);
        Descriptor next(::openat(current.Get(), bytes.constData(), DirectoryFlags));
        if (next.Get() < 0) {
            // Saved at once, because the fstatat below and the closing of descriptors may
            // overwrite `errno`.
            const int error = errno;
            // A link met with these flags may fail with either number, so the entry itself is
            // looked at to tell a link from a plain file. If that look fails too, the first error
            // is the one thrown.
            if (error == ELOOP || error == ENOTDIR) {
                struct stat info = {};
                if (::fstatat(current.Get(), bytes.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (S_ISLNK(info.st_mode))
                        throw ShaderCacheFileError(LinkSkipped);
                    throw ShaderCacheFileError("An ancestor of the cache is not a directory.");
                }
            }
            throw SystemError(canonical, error);
        }
        // Closes the parent after the child is open. However long the path, no more than two
        // descriptors are held here.
        current = std::move(next);
    }
    return current;
}

// Whole milliseconds since the epoch in UTC: 5 s and 250000000 ns give 5 * 1000 + 250 = 5250.
QDateTime ModifiedOf(const struct stat& info)
{
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

// Expects a canonical path. "/a/b" gives "/a", while "/a" has its slash at 0 and gives "/". "/"
// gives itself, so a loop climbing with this must stop there on its own.
QString ParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString NameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The names in an open folder (without "." and "..").
std::vector<QByteArray> NamesIn(int folder)
{
    std::vector<QByteArray> names;
    // closedir also closes the descriptor behind the stream, so a duplicate is handed over and the
    // caller's folder stays open for later openat and unlinkat calls. The duplicate shares its
    // read position with the original, hence the rewind before reading.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        throw ShaderCacheFileError(std::string("Cannot read a folder: ") + std::strerror(errno), errno);
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        ::close(copy);
        throw ShaderCacheFileError(std::string("Cannot read a folder: ") + std::strerror(error), error);
    }
    ::rewinddir(dir);
    // readdir returns null both at the end and on failure; only `errno` tells them apart, so it is
    // cleared first and read before closedir can change it. A listing that broke off halfway is
    // thrown away rather than returned as complete.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        throw ShaderCacheFileError(std::string("Cannot read a folder: ") + std::strerror(error), error);
    return names;
}

} // namespace

ShaderCacheFileStore::ShaderCacheFileStore(ErrorReporter reporter) : reporter_(std::move(reporter)) {}

// Works on the text alone and never asks the file system: "/a/./b/../c/" becomes "/a/c". Links are
// therefore not resolved here; CheckPath looks for them afterwards.
QString ShaderCacheFileStore::CanonicalPath(const QString& path)
{
    if (path.trimmed().isEmpty() || !path.startsWith(QLatin1Char('/')))
        throw ShaderCacheFileError("Expected an absolute filesystem path.");
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/") || clean.isEmpty())
        throw ShaderCacheFileError("Expected a non-root directory or file path.");
    return clean;
}

// Both paths must be canonical, with no trailing slash on `folder`. The test for "/" right after
// the folder's length keeps siblings out: for "/a/b", the path "/a/bc" has "c" at index 4 and
// fails, while "/a/b/c" has "/" there and passes.
bool ShaderCacheFileStore::IsWithin(const QString& path, const QString& folder)
{
    return path.size() > folder.size() && path.at(folder.size()) == QLatin1Char('/') && path.startsWith(folder);
}

std::optional<std::uint32_t> ShaderCacheFileStore::ParseAppIdFolder(const QString& name)
{
    if (name.isEmpty() || name.size() > 32)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c.unicode() - u'0');
        // Tested after each digit, so the value going into the next round is at most 4294967295
        // and times ten plus nine still fits 64 bits. "4294967295" is accepted and "4294967296" is
        // not; leading zeros are allowed, so "007" gives 7.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// The text checks come first and the disk is touched last, in CheckPath. A driver or temporary
// Steam cache may equal its root or lie below it; the other kinds are held to stricter rules.
QString ShaderCacheFileStore::GetCacheDirectoryPath(const ShaderCacheLocation& location)
{
    const QString root = CanonicalPath(location.Root);
    const QString path = CanonicalPath(location.Path);
    if (path != root && !IsWithin(path, root))
        throw ShaderCacheFileError("The cache is outside its declared root.");
    if ((location.Kind == ShaderCacheKind::GameClient || location.Kind == ShaderCacheKind::Game) && path != root)
        throw ShaderCacheFileError("Expected the exact declared game cache directory.");
    if (location.Kind == ShaderCacheKind::SteamGame) {
        const std::optional<std::uint32_t> id = ParseAppIdFolder(NameOf(path));
        // The id is read from the folder name again and must equal the one stored in the location.
        // For "/games/steamapps/shadercache/570" the parent must be the root, the root must be
        // named "shadercache" and AppId must be 570. A name that is no id gives an empty `id`,
        // which differs from the set AppId and is refused as well.
        if (ParentOf(path) != root || NameOf(root) != QLatin1String("shadercache") || !location.AppId ||
            *location.AppId == 0 || id != location.AppId)
            throw ShaderCacheFileError("Expected a Steam app ID directly under steamapps/shadercache.");
    }
    CheckPath(path, true);
    return path;
}

// lstat refuses to follow just the last name, so the path is climbed one parent at a time and each
// level is looked at as the last name once. The result holds for that moment; Inspect and
// FindDirectories open the chain again by descriptor before they read anything.
void ShaderCacheFileStore::CheckPath(const QString& path, bool isDirectory)
{
    QString current = isDirectory ? path : ParentOf(path);
    while (true) {
        struct stat info = {};
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0)
            throw SystemError(current, errno);
        if (S_ISLNK(info.st_mode))
            throw ShaderCacheFileError(LinkSkipped);
        if (!S_ISDIR(info.st_mode))
            throw ShaderCacheFileError("An ancestor of the cache is not a directory.");
        // Tested before climbing, because the parent of "/" is "/" and the loop would not end.
        if (current == QLatin1String("/"))
            break;
        current = ParentOf(current);
    }
    if (!isDirectory) {
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            throw SystemError(path, errno);
        if (S_ISLNK(info.st_mode))
            throw ShaderCacheFileError(LinkSkipped);
        if (S_ISDIR(info.st_mode))
            throw ShaderCacheFileError("The cache file has become a directory.");
    }
}

QStringList ShaderCacheFileStore::FindDirectories(const QString& folder, const QString& pattern,
                                                  const Veyra::Common::CancellationToken& cancel) const
{
    QStringList found;
    // Starts as the caller's text, so a path that CanonicalPath refuses can still be named in the
    // report.
    QString where = folder;
    try {
        where = CanonicalPath(folder);
        CheckPath(where, true);
        const Descriptor dir = OpenFolderChain(where);
        const QByteArray wildcard = QFile::encodeName(pattern);
        for (const QByteArray& name : NamesIn(dir.Get())) {
            struct stat info = {};
            if (::fstatat(dir.Get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
                continue; // links to folders are never followed
            // Without flags, "*" also matches names starting with a dot. The match is made on the
            // encoded bytes, as the file system stores them.
            if (::fnmatch(wildcard.constData(), name.constData(), 0) != 0)
                continue;
            cancel.ThrowIfCancellationRequested();
            found.append(where + QLatin1Char('/') + QFile::decodeName(name));
        }
        // readdir gives no particular order; sorting makes the result repeatable.
        found.sort();
    } catch (const ShaderCacheFileError& error) {
        // A missing folder just means there is no such cache. Refusals by a guard carry 0 and are
        // reported.
        if (error.Errno() != ENOENT && reporter_)
            reporter_(where, QString::fromStdString(error.what()));
    }
    return found;
}

// Walks the cache depth first with an explicit stack. A folder is pushed when met, its entries are
// handled one by one, and it is finished when its names run out, so contents go before the folder
// holding them. Measuring takes the same path as deleting, except for the owner check and the
// unlink calls.
ShaderCacheStatistics ShaderCacheFileStore::Inspect(const ShaderCacheLocation& location, bool remove,
                                                    const std::function<void(const QString&)>& entry,
                                                    const Veyra::Common::CancellationToken& cancel) const
{
    cancel.ThrowIfCancellationRequested();
    ShaderCacheStatistics statistics;
    QString root;
    Descriptor rootFolder;
    struct stat rootInfo = {};
    try {
        root = GetCacheDirectoryPath(location);
        rootFolder = OpenFolderChain(root);
        // Taken from the open descriptor, so the device number that entries are compared with
        // belongs to the folder really being walked.
        if (::fstat(rootFolder.Get(), &rootInfo) != 0)
            throw SystemError(root, errno);
    } catch (const ShaderCacheFileError& error) {
        if (reporter_)
            reporter_(location.Path, QString::fromStdString(error.what()));
        // One skipped folder and no write time: the result cannot pass for a known empty cache.
        statistics.SkippedDirectories = 1;
        return statistics;
    }
    statistics.LastWriteUtc = ModifiedOf(rootInfo);
    const uid_t self = ::getuid();
    // Moves the time forward only; an older entry leaves it as it is.
    const auto later = [&statistics](const struct stat& info) {
        const QDateTime when = ModifiedOf(info);
        if (!statistics.LastWriteUtc || when > *statistics.LastWriteUtc)
            statistics.LastWriteUtc = when;
    };
    const auto report = [this](const QString& path, const std::exception& error) {
        if (reporter_)
            reporter_(path, QString::fromUtf8(error.what()));
    };

    // One open folder of the walk: its entries are handled one by one; `complete` turns false
    // when something inside it stayed.
    struct Frame {
        Descriptor Folder;
        QString Path;
        // Names read once when the folder is opened, so deleting entries cannot disturb a listing
        // still in progress. What appears later is not visited.
        std::vector<QByteArray> Names;
        std::size_t Next = 0;
        // Also kept while measuring, so that `entry` does not get a folder which a deletion would
        // have to leave because something in it was skipped.
        bool Complete = true;
    };
    std::vector<Frame> stack;
    try {
        std::vector<QByteArray> names = NamesIn(rootFolder.Get());
        stack.push_back({std::move(rootFolder), root, std::move(names)});
    } catch (const ShaderCacheFileError& error) {
        statistics.SkippedDirectories = 1;
        report(root, error);
        return statistics;
    }

    while (!stack.empty()) {
        cancel.ThrowIfCancellationRequested();
        // Valid only until the next push_back, which may move the frames. The name, path and
        // descriptor number are therefore copied out below, and the catch block asks for
        // `stack.back()` again.
        Frame& frame = stack.back();
        if (frame.Next == frame.Names.size()) {
            // Second visit: everything inside was handled.
            Frame done = std::move(frame);
            stack.pop_back();
            // The mark climbs one level per finished folder, so one skipped file keeps each folder
            // above it.
            if (!done.Complete) {
                if (!stack.empty())
                    stack.back().Complete = false;
                continue;
            }
            const bool isRoot = stack.empty();
            if (isRoot && location.Kind != ShaderCacheKind::SteamGame)
                continue; // the cache folder itself stays
            if (remove) {
                try {
                    // The app-id folder is removed through its parent, opened afresh the same way.
                    Descriptor parent = isRoot ? OpenFolderChain(ParentOf(done.Path)) : Descriptor();
                    // The finished frame is already popped, so the top of the stack is its parent
                    // and its open folder can serve directly.
                    const int parentFd = isRoot ? parent.Get() : stack.back().Folder.Get();
                    const QByteArray name = QFile::encodeName(NameOf(done.Path));
                    struct stat now = {};
                    if (::fstatat(parentFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
                        throw SystemError(done.Path, errno);
                    struct stat was = {};
                    ::fstat(done.Folder.Get(), &was);
                    // Device and inode number together identify a folder. If the name now leads to
                    // another one, that one was not walked and must not be removed.
                    if (now.st_dev != was.st_dev || now.st_ino != was.st_ino)
                        throw ShaderCacheFileError("The folder was replaced during the cleaning.");
                    done.Folder = Descriptor();
                    // The system refuses to remove a folder that is not empty, so files a game
                    // wrote after the listing keep their folder; it is then counted as skipped.
                    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0)
                        throw SystemError(done.Path, errno);
                } catch (const ShaderCacheFileError& error) {
                    ++statistics.SkippedDirectories;
                    if (!stack.empty())
                        stack.back().Complete = false;
                    report(done.Path, error);
                    continue;
                }
            }
            if (entry)
                entry(done.Path + QLatin1Char('/'));
            continue;
        }

        const QByteArray name = frame.Names[frame.Next++];
        const QString path = frame.Path + QLatin1Char('/') + QFile::decodeName(name);
        const int folder = frame.Folder.Get();
        // Decides which counter the catch block raises, so it has to be set before the checks that
        // may throw.
        bool asFolder = false;
        try {
            struct stat info = {};
            if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                throw SystemError(path, errno);
            if (S_ISLNK(info.st_mode)) {
                struct stat target = {};
                // Follows the link just to learn whether it counts as a folder or a file; the
                // target is not opened. A link leading nowhere counts as a file.
                asFolder = ::fstatat(folder, name.constData(), &target, 0) == 0 && S_ISDIR(target.st_mode);
                throw ShaderCacheFileError(LinkSkipped);
            }
            asFolder = S_ISDIR(info.st_mode);
            // Catches mount points inside the cache, including a single file mounted over another.
            if (info.st_dev != rootInfo.st_dev)
                throw ShaderCacheFileError("The entry is on another file system.");
            if (remove && info.st_uid != self)
                throw ShaderCacheFileError("The entry belongs to another user.");
            if (asFolder) {
                // The root takes the first of the 200 places, so folders down to 199 levels below
                // it are opened and those at level 200 are skipped.
                if (stack.size() >= MaxDepth)
                    throw ShaderCacheFileError("The cache is nested too deeply.");
                Descriptor child(::openat(folder, name.constData(), DirectoryFlags));
                if (child.Get() < 0)
                    throw SystemError(path, errno);
                struct stat opened = {};
                // The name could change hands between the look and the opening, so the checks
                // above count only if the opened folder is the very one they saw.
                if (::fstat(child.Get(), &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
                    throw ShaderCacheFileError("The folder was replaced during the cleaning.");
                later(info);
                std::vector<QByteArray> names = NamesIn(child.Get());
                stack.push_back({std::move(child), path, std::move(names)});
                continue;
            }
            later(info);
            // Counting comes after the unlink, so with `remove` the totals hold what was really
            // deleted. The size is the file's length, not the disk blocks it takes.
            if (remove && ::unlinkat(folder, name.constData(), 0) != 0)
                throw SystemError(path, errno);
            if (entry)
                entry(path);
            statistics.Bytes += static_cast<std::int64_t>(info.st_size);
            ++statistics.Files;
        } catch (const ShaderCacheFileError& error) {
            if (asFolder)
                ++statistics.SkippedDirectories;
            else
                ++statistics.SkippedFiles;
            // Nothing was pushed for the failed entry, so the top frame is still the folder
            // containing it.
            stack.back().Complete = false;
            report(path, error);
        }
    }
    return statistics;
}

} // namespace Veyra::Zentrix::Services
