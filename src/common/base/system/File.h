// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX file primitives shared by every module that touches files directly: an owned descriptor,
// whole reads and writes, a bounded open of a regular file, atomic replacement and lock files.
//
// Failures are returned, not thrown: each operation gives a FileResult that holds the value or a
// FileError with the errno of the failing call and a message naming the operation and the path
// (for example "Cannot open '/x/y': No such file or directory"). ThrowFileError turns one into
// the exception hierarchy of Exceptions.h for callers that report failures that way.
// Paths are native byte strings (what the file system stores; UTF-8 on this platform).
// Every descriptor made here is close-on-exec. No state is shared between calls; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace Veyra::Common {

struct FileError {
    // errno of the failing call. Failures found without a failing call carry a fitting one:
    // EFBIG for a file above a size cap, EINVAL for an object that is not a regular file,
    // EWOULDBLOCK for a lock not obtained in time.
    int Errno = 0;
    std::string Message{};
};

// The failure of a call that set `error`: "<what> '<path>': <strerror(error)>" (no quoted path
// when `path` is empty).
FileError ErrnoFailure(const char* what, std::string_view path, int error);

template <class T>
class [[nodiscard]] FileResult
{
public:
    FileResult(T value) : state_(std::move(value)) {}
    FileResult(FileError error) : state_(std::move(error)) {}
    bool Ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return Ok(); }
    // Value() and Error() require Ok() and !Ok() respectively.
    T& Value() & { return std::get<0>(state_); }
    const T& Value() const& { return std::get<0>(state_); }
    T&& Value() && { return std::get<0>(std::move(state_)); }
    const FileError& Error() const { return std::get<1>(state_); }
    int Errno() const noexcept { return Ok() ? 0 : std::get<1>(state_).Errno; }

private:
    std::variant<T, FileError> state_;
};

template <>
class [[nodiscard]] FileResult<void>
{
public:
    FileResult() = default;
    FileResult(FileError error) : error_(std::move(error)) {}
    bool Ok() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return Ok(); }
    const FileError& Error() const { return *error_; }
    int Errno() const noexcept { return error_ ? error_->Errno : 0; }

private:
    std::optional<FileError> error_;
};

// FileNotFoundException (with `path` as its file name) for ENOENT and ENOTDIR, IOException with
// the error's message otherwise.
[[noreturn]] void ThrowFileError(const FileError& error, std::string_view path);

// An open file descriptor that is closed when the object goes. Move-only.
class FileDescriptor
{
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { static_cast<void>(Close()); }

    int Get() const noexcept { return fd_; }
    bool IsOpen() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return IsOpen(); }
    // Gives up ownership without closing; the object is then closed (-1).
    int Release() noexcept { return std::exchange(fd_, -1); }
    // Closes now and reports close()'s failure, which for a file just written can be the first
    // sign that the data did not reach it. The descriptor is gone afterwards in every case (an
    // EINTR from close is not retried: Linux has already released the descriptor then, and it
    // counts as success). Closing a closed object succeeds.
    FileResult<void> Close() noexcept;

private:
    int fd_ = -1;
};

// Reads until end of file, retrying EINTR. More than maxSize bytes fail with EFBIG.
FileResult<std::string> ReadAll(int fd, std::size_t maxSize, std::string_view pathForMessages = {});

// Reads until `buffer` is full or the file ends, retrying EINTR; the number of bytes read. Reads
// straight into the caller's memory (no copy stays behind), which is what secrets need.
FileResult<std::size_t> ReadInto(int fd, std::span<char> buffer, std::string_view pathForMessages = {});

// Writes every byte, continuing after short writes and EINTR.
FileResult<void> WriteAll(int fd, std::string_view bytes, std::string_view pathForMessages = {});

struct RegularFileOptions {
    // Refuse a symbolic link as the last component (ELOOP) instead of following it.
    bool NoFollow = false;
    // Files larger than this are refused with EFBIG (checked on open and while reading).
    std::size_t MaxSize = 64 * 1024 * 1024;
    // Resolve a relative path against this open folder instead of the working directory.
    const FileDescriptor* Directory = nullptr;
};

// Opens an existing regular file for reading without ever waiting: the open is non-blocking
// (O_RDONLY|O_NONBLOCK|O_NOCTTY, O_NOFOLLOW when asked), so a FIFO or a device where a file was
// expected can neither hang the program nor become its terminal; the opened object must then be a
// regular file (EINVAL "is not a regular file" otherwise) no larger than options.MaxSize. The
// descriptor is switched back to blocking reads before it is returned.
FileResult<FileDescriptor> OpenRegularFileForReading(const std::string& path, const RegularFileOptions& options = {});

// OpenRegularFileForReading, then ReadAll within options.MaxSize.
FileResult<std::string> ReadRegularFile(const std::string& path, const RegularFileOptions& options = {});

// Opens (creating it with `mode` when missing) a file for appending.
FileResult<FileDescriptor> OpenForAppending(const std::string& path, std::uint32_t mode = 0644);

// The file a chain of symbolic links at `path` ends in (the path itself when it is no link, or
// when nothing exists there): a relative link is read from its own folder. Links in the folders
// above are left to the kernel. A chain longer than the kernel follows (40) or a link that cannot
// be read gives ELOOP or the error of readlink(2). Writers that replace a file themselves write
// beside and over this one, so that a link stays and its file changes.
FileResult<std::string> FinalLinkTarget(const std::string& path);

struct AtomicReplaceOptions {
    // The permission bits of the new file. When absent, those of the file being replaced, or
    // NewFileMode when there is none.
    std::optional<std::uint32_t> Mode{};
    std::uint32_t NewFileMode = 0600;
    // When set and a file exists at the target, that file is kept under this path (replacing an
    // older one) just before the new file takes its place: as a second name of the same file
    // where the file system allows it, else as a copy written the same atomic way. A failure to
    // keep the backup does not stop the replacement.
    std::optional<std::string> BackupPath{};
    // The temporary file is "<prefix><6 random letters and digits>"; empty means the target's
    // folder followed by DefaultTemporaryPrefix(target). A prefix given here must lie in the
    // target's folder, or the replacement is no longer a single rename on one file system.
    std::string TemporaryPrefix{};
    // A symbolic link at the target (or a chain of them) stays: the file it ends in is replaced,
    // in that file's own folder (a TemporaryPrefix is then taken to that folder by its name), and
    // a dangling link gets its file made. When false, the link itself is replaced by the file:
    // for a writer with more rights than the owner of the target's folder, where a planted link
    // would send the write elsewhere.
    bool KeepLink = true;
};

// ".<file name>.tmp-": hidden, so that listings of the folder do not show a temporary file.
std::string DefaultTemporaryPrefix(const std::string& target);

// Replaces the file at `target` by `bytes` so that it is always either the old or the new file.
//
// How: a temporary file is created in the target's folder under a fresh random name with
// O_CREAT|O_EXCL|O_NOFOLLOW (so nothing that already exists there, a planted link included, is
// opened), given its mode, written in full, flushed with fsync and closed; then renamed over the
// target in one step, and finally the folder is flushed with fsync (best effort).
//
// Guaranteed: a crash or kill at any moment leaves the target as the complete old file or the
// complete new one, never a mix or a partial file; at worst a temporary file of the naming above
// stays behind (callers may remove those on start). On failure the target is untouched and the
// temporary file removed.
// Not guaranteed: that the new file survives a power loss unless the folder's fsync succeeded
// (its failure is not reported); protection against other writers of the same target (use
// LockFile around read-modify-write); keeping the old file's owner, ACLs or
// extended attributes; replacing a target that is itself a mount point or a bind-mounted file
// (rename fails then, EBUSY or EXDEV, and the target stays as it was).
FileResult<void> ReplaceFileAtomically(const std::string& target, std::string_view bytes,
                                       const AtomicReplaceOptions& options = {});

enum class LockKind { Shared, Exclusive };

struct LockOptions {
    LockKind Kind = LockKind::Exclusive;
    // How long to wait for other holders to let go; zero tries once.
    std::chrono::milliseconds Timeout{0};
    // Wait in the kernel until the lock is free, however long that takes (Timeout is ignored).
    bool Block = false;
    // Refuse a symbolic link as the lock file.
    bool NoFollow = false;
    // The lock file is opened O_RDWR when true, O_WRONLY otherwise; created 0600 when missing.
    bool ReadWrite = true;
};

// A held flock(2) lock on a lock file, released when the object goes (and by the kernel when the
// process dies). Locks are per open file description: two LockFile calls in one process contend
// like two processes do.
class FileLock
{
public:
    FileLock() noexcept = default;
    explicit FileLock(FileDescriptor fd) noexcept : fd_(std::move(fd)) {}
    bool IsHeld() const noexcept { return fd_.IsOpen(); }
    void Release() noexcept;

private:
    FileDescriptor fd_;
};

// Opens (creating) the lock file and takes the lock, waiting at most options.Timeout while
// another holder has it; then fails with EWOULDBLOCK and the message "'<path>' is locked by
// another holder". Other failures carry their errno.
FileResult<FileLock> LockFile(const std::string& path, const LockOptions& options = {});

// Takes an exclusive lock on a folder of ours (no symbolic link followed) without waiting: held
// while the folder is being filled, so that RemoveLeftoverFolders leaves it alone.
FileResult<FileLock> LockFolder(const std::string& path);

// Removes each folder directly in `parent` whose name `isLeftover` accepts, that the user owns
// (a symbolic link is never followed) and that nobody holds locked (LockFolder): what a run killed
// while filling it left behind. Anything else is left as it is. Gives how many were removed.
int RemoveLeftoverFolders(const std::string& parent, const std::function<bool(std::string_view)>& isLeftover);

} // namespace Veyra::Common
