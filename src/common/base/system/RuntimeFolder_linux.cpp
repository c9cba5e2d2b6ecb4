// SPDX-License-Identifier: GPL-3.0-or-later
// The private runtime folder on Linux: lstat(2) ownership and mode checks, realpath(3) for the
// identity of a locked file.
#include "common/base/system/RuntimeFolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Veyra::Common {

namespace {

// A folder, not a link, of the effective user, that nobody else may enter.
bool IsPrivateFolder(const std::string& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 077) == 0;
}

// "/a//b/./c/../" -> "/a/b"; the path must be absolute.
std::string CleanAbsolutePath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string clean;
    for (const std::string& part : parts) {
        clean += '/';
        clean += part;
    }
    return clean.empty() ? "/" : clean;
}

std::string AbsoluteEnvironmentFolder(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return CleanAbsolutePath(value);
}

std::uint64_t Fnv1a64(std::string_view bytes) noexcept
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// realpath(3) of `path`, or of its folder followed by its name when the file does not exist.
FileResult<std::string> CanonicalPath(const std::string& path)
{
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string canonical(resolved);
        std::free(resolved);
        return canonical;
    }
    if (errno != ENOENT) {
        return ErrnoFailure("Cannot resolve", path, errno);
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
        return ErrnoFailure("Cannot resolve", folder, errno);
    }
    std::string canonical(resolved);
    std::free(resolved);
    if (canonical != "/") {
        canonical += '/';
    }
    return canonical + name;
}

} // namespace

namespace {

// "<temporary>/lumora-runtime-<effective uid>".
std::string OurFolderIn(const std::string& temporary)
{
    return (temporary == "/" ? std::string() : temporary) + "/lumora-runtime-" + std::to_string(::geteuid());
}

// `folder`, made 0700 when missing, its group and other bits cleared when set, and then held to
// IsPrivateFolder.
FileResult<std::string> OurPrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return ErrnoFailure("Cannot create the runtime folder", folder, errno);
    }
    struct stat status = {};
    if (::lstat(folder.c_str(), &status) != 0) {
        return ErrnoFailure("Cannot read the runtime folder", folder, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return FileError{EACCES, "The runtime folder '" + folder + "' is not a folder"};
    }
    if (status.st_uid != ::geteuid()) {
        return FileError{EACCES, "The runtime folder '" + folder + "' belongs to another user (uid " +
                                     std::to_string(status.st_uid) + ")"};
    }
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return ErrnoFailure("Cannot make the runtime folder private", folder, errno);
    }
    if (!IsPrivateFolder(folder)) {
        return FileError{EACCES, "The runtime folder '" + folder + "' is not private to this user"};
    }
    return folder;
}

// OurPrivateFolder(folder), or, when that folder is taken (another local user made it first, or put
// a link or a file there: anyone may create names in the temporary folder), the person's own
// "<home>/.lumora-runtime", which no one else can take: every process of the user comes to the
// same folder.
FileResult<std::string> OurPrivateFolderOrHome(const std::string& folder)
{
    FileResult<std::string> made = OurPrivateFolder(folder);
    if (made || made.Errno() != EACCES) {
        return made;
    }
    const std::string home = AbsoluteEnvironmentFolder("HOME");
    if (home.empty() || home == "/") {
        return made;
    }
    FileResult<std::string> own = OurPrivateFolder(home + "/.lumora-runtime");
    return own ? own : made;
}

// Whether "<folder>/<name>" fits a Unix socket address with its terminating zero.
bool FitsSocketAddress(const std::string& folder, std::string_view name)
{
    return folder.size() + 1 + name.size() < sizeof(sockaddr_un::sun_path);
}

} // namespace

FileResult<std::string> PrivateRuntimeFolder()
{
    const std::string runtime = AbsoluteEnvironmentFolder("XDG_RUNTIME_DIR");
    if (!runtime.empty() && IsPrivateFolder(runtime)) {
        return runtime;
    }
    std::string temporary = AbsoluteEnvironmentFolder("TMPDIR");
    if (temporary.empty()) {
        temporary = "/tmp";
    }
    return OurPrivateFolderOrHome(OurFolderIn(temporary));
}

FileResult<std::string> PrivateSocketFolder(std::string_view name)
{
    FileResult<std::string> folder = PrivateRuntimeFolder();
    if (!folder || FitsSocketAddress(folder.Value(), name)) {
        return folder;
    }
    const std::string shorter = OurFolderIn("/tmp");
    if (!FitsSocketAddress(shorter, name)) {
        return FileError{ENAMETOOLONG, "The socket name '" + std::string(name) + "' is too long"};
    }
    FileResult<std::string> made = OurPrivateFolderOrHome(shorter);
    if (made && !FitsSocketAddress(made.Value(), name)) {
        return FileError{ENAMETOOLONG,
                         "The socket name '" + std::string(name) + "' is too long for '" + made.Value() + "'"};
    }
    return made;
}

FileResult<std::string> LockPathFor(const std::string& target)
{
    FileResult<std::string> canonical = CanonicalPath(target);
    if (!canonical) {
        return canonical.Error();
    }
    FileResult<std::string> folder = PrivateRuntimeFolder();
    if (!folder) {
        return folder.Error();
    }
    const std::string& path = canonical.Value();
    std::string name = path.substr(path.rfind('/') + 1, 64);
    for (char& c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        if (!kept) {
            c = '_';
        }
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(Fnv1a64(path)));
    return folder.Value() + "/lumora-" + name + '-' + digits + ".lock";
}

} // namespace Veyra::Common
