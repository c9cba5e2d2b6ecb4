// SPDX-License-Identifier: GPL-3.0-or-later
// The file primitives on Linux: open(2) with O_CLOEXEC everywhere, fstat checks, fsync, rename(2)
// and flock(2); a file kept aside with renameat2(2) and RENAME_NOREPLACE, else link(2) and
// unlink(2).
#include "common/base/system/File.h"
#include "common/base/system/FileAside.h"

#include "common/base/system/RandomText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::Common {

namespace {

// Opens, reads, writes, replaces, locks and cleans up files, and reports failures as values that
// carry an errno. Opens go through one helper that retries after a signal and sets close-on-exec.
// Replacement resolves links first, fills a temporary file in the destination's folder, flushes it
// and only then renames it over the old name, so readers see either the old or the new content.
// The cleanup functions depend on the same conventions: the six random characters ending a
// temporary name, and the lock that marks a folder as in use.
int OpenRetrying(int directory, const char* path, int flags, mode_t mode = 0)
{
    for (;;) {
        const int fd = ::openat(directory, path, flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR) {
            return fd;
        }
    }
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes the directory entry itself, since fsync on a file does not promise that a new or renamed
// name survives a crash. The result is dropped because the rename has already happened by the time
// callers get here.
void SyncFolder(const std::string& folder)
{
    FileDescriptor fd(OpenRetrying(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd) {
        static_cast<void>(::fsync(fd.Get()));
    }
}

// A new file under a fresh random name beginning with `prefix`; the name is returned in `path`.
FileResult<FileDescriptor> CreateTemporary(const std::string& prefix, std::string& path)
{
    // Only a name collision is worth another try; any other error would repeat with the next name.
    // After 100 collisions the caller gets EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = prefix + RandomText::GenerateRandomString(6, RandomText::Alphanumeric);
        // O_EXCL makes the creation fail if the name exists, even as a link, so nobody else's file
        // is ever opened here. Mode 0600 keeps the content private until ReplaceFileAtomically
        // sets the final mode.
        const int fd = OpenRetrying(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            return FileDescriptor(fd);
        }
        if (errno != EEXIST) {
            return ErrnoFailure("Cannot create a temporary file", path, errno);
        }
    }
    return ErrnoFailure("Cannot create a temporary file", path, EEXIST);
}

// The file under backup: a second name when the file system allows it, else a copy. Failures are
// ignored, as the caller's contract says.
void KeepBackup(const std::string& target, const std::string& backup)
{
    ::unlink(backup.c_str());
    // The link keeps the old inode reachable under the backup name after the rename takes the
    // target name away from it. The earlier unlink is needed because link(2) refuses an existing
    // name.
    if (::link(target.c_str(), backup.c_str()) == 0) {
        return;
    }
    // The copy is read without a size limit, since the old file may be larger than anything this
    // caller writes.
    FileResult<std::string> content = ReadRegularFile(target, RegularFileOptions{.MaxSize = SIZE_MAX});
    if (content) {
        static_cast<void>(ReplaceFileAtomically(
            backup, content.Value(), AtomicReplaceOptions{.Mode = 0600, .TemporaryPrefix = backup + ".tmp-"}));
    }
}

} // namespace

// Follows links by hand, because rename(2) would replace the link and not the file it points to. A
// path that is no link, or does not exist, comes back unchanged, so callers can compare the result
// with their input to learn whether a link was followed. A dangling link therefore gives the
// missing name it points to, where a new file can be created.
FileResult<std::string> FinalLinkTarget(const std::string& path)
{
    std::string current = path;
    // Up to 40 links are followed; if the name reached after the 40th is still a link, the loop
    // ends with ELOOP, which also stops cycles.
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat status = {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return current;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) {
            return ErrnoFailure("Cannot read the link", current, errno);
        }
        // readlink(2) returns a length and writes no terminator, so the text must be cut to that
        // length.
        target.resize(static_cast<std::size_t>(length));
        if (target.empty()) {
            return ErrnoFailure("Cannot read the link", current, ENOENT);
        }
        if (target.front() != '/') {
            const std::string folder = FolderOf(current);
            // A relative link counts from the folder holding the link, not from the working
            // directory: "/etc/a" pointing to "b" gives "/etc/b". The root is a special case to
            // avoid "//b".
            target = (folder == "/" ? "/" : folder + "/") + target;
        }
        current = std::move(target);
    }
    return ErrnoFailure("Cannot follow the links at", path, ELOOP);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this check a self-assignment would close the very descriptor it is about to take
    // over.
    if (this != &other) {
        static_cast<void>(Close());
        fd_ = other.Release();
    }
    return *this;
}

// The number is taken out of the object before ::close runs, so a second Close finds nothing to
// close and succeeds. The failure path of ReplaceFileAtomically relies on this.
FileResult<void> FileDescriptor::Close() noexcept
{
    const int fd = Release();
    // Linux has already freed the number when close reports EINTR. A retry could close a
    // descriptor that another thread has just been given, so EINTR counts as closed.
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR) {
        return {};
    }
    return FileError{errno, std::string("Cannot close a file: ") + std::strerror(errno)};
}

FileResult<std::string> ReadAll(int fd, std::size_t maxSize, std::string_view pathForMessages)
{
    // Read straight into the text returned, sized from the file where it has a size: no buffer of
    // ours, on the stack or the heap, keeps a copy of what the file held (a secret, maybe), and
    // storage that a longer file outgrows is cleared before it goes back.
    const std::size_t limit = maxSize < SIZE_MAX ? maxSize + 1 : SIZE_MAX; // one more shows the end
    std::size_t room = 4096;
    struct stat status = {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uint64_t>(status.st_size) < SIZE_MAX) {
        // The extra byte lets the end be seen without growing: a 10-byte file gets 11 bytes of
        // room, the first read fills 10 and the next returns 0. Files that report size 0, as many
        // in /proc do, start with 4096.
        room = static_cast<std::size_t>(status.st_size) + 1;
    }
    std::string bytes(std::min(room, limit), '\0');
    std::size_t size = 0;
    // Every failure after the buffer exists must leave through here, so that the partial content
    // is wiped before its storage is freed.
    const auto fail = [&bytes](FileError error) -> FileResult<std::string> {
        ::explicit_bzero(bytes.data(), bytes.size());
        return error;
    };
    const auto tooLarge = [&] {
        return FileError{EFBIG,
                         "'" + std::string(pathForMessages) + "' is larger than " + std::to_string(maxSize) + " bytes"};
    };
    for (;;) {
        if (size == bytes.size()) {
            if (size >= limit) {
                return fail(tooLarge());
            }
            // Doubles the room but never beyond the limit: with maxSize 10000 it goes 4096, 8192,
            // 10001. A fresh string is used because a resize could free the old storage without
            // clearing it.
            std::string grown(std::min(limit, std::max<std::size_t>(size * 2, 4096)), '\0');
            std::memcpy(grown.data(), bytes.data(), size);
            ::explicit_bzero(bytes.data(), bytes.size());
            bytes.swap(grown);
        }
        const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(ErrnoFailure("Cannot read", pathForMessages, errno));
        }
        if (got == 0) {
            bytes.resize(size);
            return bytes;
        }
        size += static_cast<std::size_t>(got);
        // The limit is checked on bytes actually read, since the file may have grown after fstat
        // or may report no size.
        if (size > maxSize) {
            return fail(tooLarge());
        }
    }
}

// Loops over short reads until the buffer is full or the file ends. A result smaller than the
// buffer thus means the end was reached, and is not an error.
FileResult<std::size_t> ReadInto(int fd, std::span<char> buffer, std::string_view pathForMessages)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrnoFailure("Cannot read", pathForMessages, errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// write(2) may take only part of the bytes, so the loop moves on by what was accepted. On failure
// some bytes may already be in the file; ReplaceFileAtomically copes by deleting its temporary
// file.
FileResult<void> WriteAll(int fd, std::string_view bytes, std::string_view pathForMessages)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrnoFailure("Cannot write", pathForMessages, errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return {};
}

// The type and size are checked on the open descriptor and not on the path, so the file checked is
// the file later read, even if the name is given to another one in between.
FileResult<FileDescriptor> OpenRegularFileForReading(const std::string& path, const RegularFileOptions& options)
{
    const int directory = options.Directory != nullptr ? options.Directory->Get() : AT_FDCWD;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both matter because the type is known only after
    // opening.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    if (options.NoFollow) {
        flags |= O_NOFOLLOW;
    }
    FileDescriptor fd(OpenRetrying(directory, path.c_str(), flags));
    if (!fd) {
        return ErrnoFailure("Cannot open", path, errno);
    }
    struct stat status = {};
    if (::fstat(fd.Get(), &status) != 0) {
        return ErrnoFailure("Cannot read", path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return FileError{EINVAL, "'" + path + "' is not a regular file"};
    }
    // An early refusal that saves reading a file already too large. ReadAll applies the limit
    // again to what it really reads.
    if (static_cast<std::uint64_t>(status.st_size) > options.MaxSize) {
        return FileError{EFBIG, "'" + path + "' is larger than " + std::to_string(options.MaxSize) + " bytes"};
    }
    // The flag was needed only for the open, so it is cleared and the caller gets an ordinary
    // blocking descriptor.
    const int current = ::fcntl(fd.Get(), F_GETFL);
    if (current < 0 || ::fcntl(fd.Get(), F_SETFL, current & ~O_NONBLOCK) != 0) {
        return ErrnoFailure("Cannot read", path, errno);
    }
    return fd;
}

FileResult<std::string> ReadRegularFile(const std::string& path, const RegularFileOptions& options)
{
    FileResult<FileDescriptor> fd = OpenRegularFileForReading(path, options);
    if (!fd) {
        return fd.Error();
    }
    return ReadAll(fd.Value().Get(), options.MaxSize, path);
}

// O_APPEND moves to the current end on each write, so several writers do not overwrite one
// another. The mode counts only when the file is created here, and the umask still reduces it.
FileResult<FileDescriptor> OpenForAppending(const std::string& path, std::uint32_t mode)
{
    const int fd = OpenRetrying(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_APPEND, static_cast<mode_t>(mode));
    if (fd < 0) {
        return ErrnoFailure("Cannot open", path, errno);
    }
    return FileDescriptor(fd);
}

FileResult<void> ReplaceFileAtomically(const std::string& target, std::string_view bytes,
                                       const AtomicReplaceOptions& options)
{
    std::string written = target;
    if (options.KeepLink) {
        FileResult<std::string> followed = FinalLinkTarget(target);
        if (!followed) {
            return followed.Error();
        }
        written = std::move(followed).Value();
    }
    // The temporary file must be on the same file system as its destination, or rename(2) fails
    // with EXDEV. That is why the folder comes from the resolved name and not from the link.
    const std::string folder = FolderOf(written);
    std::string prefix = options.TemporaryPrefix;
    if (prefix.empty()) {
        prefix = (folder == "/" ? "/" : folder + "/") + DefaultTemporaryPrefix(written);
    } else if (written != target) {
        // The caller's prefix names the link's folder: the same name in the linked file's folder,
        // so that the replacement stays one rename there.
        prefix = (folder == "/" ? "/" : folder + "/") + prefix.substr(prefix.rfind('/') + 1);
    }
    std::string temporary;
    FileResult<FileDescriptor> created = CreateTemporary(prefix, temporary);
    if (!created) {
        return created.Error();
    }
    FileDescriptor fd = std::move(created).Value();
    // Callers build the error before this runs, so the close and unlink here cannot disturb the
    // errno they report.
    const auto fail = [&](FileError error) -> FileResult<void> {
        static_cast<void>(fd.Close());
        ::unlink(temporary.c_str());
        return error;
    };

    // The mode is chosen in order: an explicit Mode, else that of the regular file being replaced,
    // else NewFileMode. The mask drops the file type bits, so a st_mode of 0100644 gives 0644.
    mode_t mode = static_cast<mode_t>(options.NewFileMode & 07777);
    struct stat existing = {};
    const bool exists = ::stat(written.c_str(), &existing) == 0;
    if (options.Mode) {
        mode = static_cast<mode_t>(*options.Mode & 07777);
    } else if (exists && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    }
    // fchmod is not subject to the umask, unlike the mode given to open. Even a read-only mode
    // does not hinder the write below, because access was decided when the descriptor was opened.
    if (::fchmod(fd.Get(), mode) != 0) {
        return fail(ErrnoFailure("Cannot set the mode of", temporary, errno));
    }
    if (FileResult<void> written = WriteAll(fd.Get(), bytes, temporary); !written) {
        return fail(written.Error());
    }
    // The data must reach the disk before the rename does; otherwise a crash could leave the
    // target name on an empty or partial file.
    if (::fsync(fd.Get()) != 0) {
        return fail(ErrnoFailure("Cannot flush", temporary, errno));
    }
    if (FileResult<void> closed = fd.Close(); !closed) {
        return fail(ErrnoFailure("Cannot close", temporary, closed.Errno()));
    }
    // The backup waits until the new content is complete, so a failed write leaves the previous
    // backup untouched. It must still precede the rename, after which the old file has lost its
    // name.
    if (options.BackupPath && exists) {
        KeepBackup(written, *options.BackupPath);
    }
    // This is the point of no return: before it the target still holds the old content, after it
    // the new.
    if (::rename(temporary.c_str(), written.c_str()) != 0) {
        return fail(ErrnoFailure("Cannot replace", written, errno));
    }
    SyncFolder(folder);
    return {};
}

void FileLock::Release() noexcept
{
    // The explicit unlock matters because a flock belongs to the open file description. A copy of
    // the descriptor inherited by a forked child would otherwise keep the lock after this close.
    if (fd_) {
        ::flock(fd_.Get(), LOCK_UN);
        static_cast<void>(fd_.Close());
    }
}

// Creates the lock file if needed and never deletes it here. With Block it waits without limit;
// otherwise it polls until Timeout has passed, because flock(2) has no timeout of its own.
FileResult<FileLock> LockFile(const std::string& path, const LockOptions& options)
{
    int flags = (options.ReadWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_NOCTTY;
    if (options.NoFollow) {
        flags |= O_NOFOLLOW;
    }
    FileDescriptor fd(OpenRetrying(AT_FDCWD, path.c_str(), flags, 0600));
    if (!fd) {
        return ErrnoFailure("Cannot open the lock file", path, errno);
    }
    if (options.Block) {
        while (::flock(fd.Get(), options.Kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                return ErrnoFailure("Cannot lock", path, errno);
            }
        }
        return FileLock(std::move(fd));
    }
    const int operation = (options.Kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    // The steady clock keeps changes of the system time from stretching or cutting the wait. With
    // a timeout of zero the lock is tried once and a busy one is reported at once.
    const auto deadline = std::chrono::steady_clock::now() + options.Timeout;
    auto pause = std::chrono::microseconds(200);
    while (::flock(fd.Get(), operation) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return ErrnoFailure("Cannot lock", path, errno);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return FileError{EWOULDBLOCK, "'" + path + "' is locked by another holder"};
        }
        // The pause doubles from 200 microseconds (400, 800, ...) up to 20 milliseconds. It is cut
        // to the time left, so that the last attempt falls close to the deadline.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    }
    return FileLock(std::move(fd));
}

// Locks the folder through its own descriptor, so no lock file is needed inside it. It does not
// wait: a held lock gives EWOULDBLOCK immediately, which RemoveLeftoverFolders takes as a sign of
// use.
FileResult<FileLock> LockFolder(const std::string& path)
{
    FileDescriptor fd(OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0));
    if (!fd) {
        return ErrnoFailure("Cannot open the folder", path, errno);
    }
    while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return errno == EWOULDBLOCK ? FileError{EWOULDBLOCK, "'" + path + "' is locked by another holder"}
                                        : ErrnoFailure("Cannot lock", path, errno);
        }
    }
    return FileLock(std::move(fd));
}

// Removes only folders that the predicate accepts, whose lock is free, and that belong to the
// effective user. If the parent cannot be listed, or listing fails midway, the count so far is
// returned and no error is given.
int RemoveLeftoverFolders(const std::string& parent, const std::function<bool(std::string_view)>& isLeftover)
{
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string path = it->path().string();
        if (!isLeftover(it->path().filename().string())) {
            continue;
        }
        // The lock object lives until the end of this iteration, so the folder stays locked while
        // its content is deleted.
        auto lock = LockFolder(path);
        struct stat info {
        };
        if (!lock || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
            continue;
        }
        std::error_code ignored;
        // A folder removed only in part is not counted, and its error does not stop the others.
        if (std::filesystem::remove_all(path, ignored) > 0 && !ignored) {
            ++removed;
        }
    }
    return removed;
}

// The error comes in as a value, so building the message cannot change it. For ENOENT the text
// reads like "Cannot open 'a': No such file or directory"; an empty path leaves out the quoted
// part.
FileError ErrnoFailure(const char* what, std::string_view path, int error)
{
    std::string message = what;
    if (!path.empty()) {
        message += " '";
        message += path;
        message += '\'';
    }
    message += ": ";
    message += std::strerror(error);
    return FileError{error, std::move(message)};
}

std::string AsideName(const std::string& path, std::string_view stem, int number)
{
    return path + std::string(stem) + (number == 1 ? std::string() : "." + std::to_string(number)) + ".bak";
}

namespace {

// Lists first and deletes afterwards, so that the directory does not change under readdir. A
// folder that cannot be opened counts as holding nothing.
int RemoveLeftoverTemporaryFilesBeside(const std::string& target)
{
    const std::string prefix = DefaultTemporaryPrefix(target);
    DIR* entries = ::opendir(FolderOf(target).c_str());
    if (entries == nullptr) {
        return 0;
    }
    const int listed = ::dirfd(entries);
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name(entry->d_name);
        // The six matches the random part made by CreateTemporary, and the two must change
        // together. The length test comes first and keeps the iterator arithmetic below within the
        // name.
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix) ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
            continue;
        }
        struct stat info = {};
        // Looks the name up relative to the open directory, without following links, so the check
        // and the later unlinkat act in the same folder even if its path is renamed meanwhile.
        if (::fstatat(listed, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            leftovers.emplace_back(name);
        }
    }
    int removed = 0;
    for (const std::string& name : leftovers) {
        removed += ::unlinkat(listed, name.c_str(), 0) == 0 ? 1 : 0;
    }
    ::closedir(entries);
    return removed;
}

} // namespace

int RemoveLeftoverTemporaryFiles(const std::string& target)
{
    int removed = RemoveLeftoverTemporaryFilesBeside(target);
    const FileResult<std::string> followed = FinalLinkTarget(target);
    // For a path that is no link FinalLinkTarget returns the same text, and a second sweep would
    // find nothing new.
    if (followed && followed.Value() != target) {
        removed += RemoveLeftoverTemporaryFilesBeside(followed.Value());
    }
    return removed;
}

FileResult<std::string> MoveAsideWithoutReplacing(const std::string& path, std::string_view stem)
{
    // Each taken name leads to the next number, and the rename itself tests whether a name is
    // free. A separate existence check would leave a gap in which another process could create it.
    for (int number = 1; number < 1000; ++number) {
        const std::string aside = AsideName(path, stem, number);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            SyncFolder(FolderOf(path));
            return aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        // Only a missing flag or system call justifies the fallback; errors such as EACCES or
        // ENOENT are final.
        if (errno != EINVAL && errno != ENOSYS) {
            return ErrnoFailure("Cannot keep aside", path, errno);
        }
        // No RENAME_NOREPLACE here: a second name, which link(2) never gives over an existing one.
        if (::link(path.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return ErrnoFailure("Cannot keep aside", path, errno);
        }
        if (::unlink(path.c_str()) != 0) {
            // Saved first, since the unlink that undoes the second name may overwrite errno. After
            // the rollback the file is again only under its old name.
            const int error = errno;
            ::unlink(aside.c_str());
            return ErrnoFailure("Cannot keep aside", path, error);
        }
        SyncFolder(FolderOf(path));
        return aside;
    }
    return ErrnoFailure("Cannot keep aside", path, EEXIST);
}

} // namespace Veyra::Common
