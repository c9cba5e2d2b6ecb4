// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdatePackage.h"

#include "system/File.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace Veyra::Zentrix::Client::Update {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t MaxPackageBytes = std::size_t{8} * 1024 * 1024 * 1024;
constexpr std::size_t ReadChunk = 64 * 1024;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

DigestContext NewDigest(const EVP_MD* md)
{
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
        return nullptr;
    }
    return context;
}

std::string FinishDigest(EVP_MD_CTX* context)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, out.data(), &length) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::string ToLowerHex(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Feeds a whole regular file (not following a link) into the digest.
bool HashFile(EVP_MD_CTX* context, const std::string& path, std::size_t* sizeOut = nullptr,
              const std::function<void(std::size_t)>& onRead = {})
{
    Common::RegularFileOptions options;
    options.NoFollow = true;
    options.MaxSize = MaxPackageBytes;
    auto opened = Common::OpenRegularFileForReading(path, options);
    if (!opened) {
        return false;
    }
    std::vector<char> buffer(ReadChunk);
    std::size_t total = 0;
    while (true) {
        auto read = Common::ReadInto(opened.Value().Get(), buffer, path);
        if (!read) {
            return false;
        }
        const std::size_t count = read.Value();
        if (count == 0) {
            break;
        }
        if (EVP_DigestUpdate(context, buffer.data(), count) != 1) {
            return false;
        }
        total += count;
        if (onRead) {
            onRead(total);
        }
        if (count < buffer.size()) {
            break;
        }
    }
    if (sizeOut) {
        *sizeOut = total;
    }
    return true;
}

// The entry's name made relative and clean ("./a//b" -> "a/b"), or none when it is absolute or
// has a ".." component. An empty result is the archive's own root ("./").
std::optional<std::vector<std::string>> CleanRelativeName(const std::string& name)
{
    if (name.empty() || name.front() == '/') {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) {
            joined.push_back('/');
        }
        joined += part;
    }
    return joined;
}

// True when a link at `entry` (clean parts) pointing to `target` stays inside the folder.
bool LinkTargetStaysInside(const std::vector<std::string>& entry, const std::string& target)
{
    if (target.empty() || target.front() == '/') {
        return false;
    }
    std::vector<std::string> resolved(entry.begin(), entry.end() - (entry.empty() ? 0 : 1));
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t end = std::min(target.find('/', start), target.size());
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (resolved.empty()) {
                return false;
            }
            resolved.pop_back();
        } else if (!part.empty() && part != ".") {
            resolved.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

struct ArchiveReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

std::string ArchiveError(archive* a, const char* what)
{
    const char* message = archive_error_string(a);
    return std::string(what) + ": " + (message ? message : "unknown archive error");
}

// Extracts every entry of the opened archive below `root` (a canonical folder path).
UnpackResult ExtractInto(archive* reader, const std::string& root, std::size_t packageSize,
                         const ProgressSink& progress)
{
    std::unique_ptr<archive, ArchiveWriteFree> writer(archive_write_disk_new());
    // The entries' names are rewritten below the root after they were checked; the secure flags
    // refuse what slips through anyway (a ".." or a path through a link made by an earlier entry).
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    archive_entry* entry = nullptr;
    while (true) {
        const int next = archive_read_next_header(reader, &entry);
        if (next == ARCHIVE_EOF) {
            break;
        }
        if (next < ARCHIVE_WARN) {
            return {false, ArchiveError(reader, "Cannot read the package")};
        }
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        const auto parts = CleanRelativeName(name);
        if (!parts) {
            return {false, "The package entry '" + name + "' would be written outside its folder"};
        }
        if (parts->empty()) {
            archive_read_data_skip(reader);
            continue;
        }
        const mode_t type = archive_entry_filetype(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            const auto linkParts = CleanRelativeName(hardlink);
            if (!linkParts || linkParts->empty()) {
                return {false, "The package entry '" + name + "' links to a file outside its folder"};
            }
            archive_entry_set_hardlink(entry, (root + "/" + Join(*linkParts)).c_str());
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !LinkTargetStaysInside(*parts, target)) {
                return {false, "The package entry '" + name + "' links to a place outside its folder"};
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return {false, "The package entry '" + name + "' is not a file, folder or link"};
        }
        archive_entry_set_pathname(entry, (root + "/" + Join(*parts)).c_str());
        // Nothing of an update may become set-user-ID, set-group-ID or writable by others.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        archive_entry_set_uid(entry, getuid());
        archive_entry_set_gid(entry, getgid());
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            return {false, ArchiveError(writer.get(), ("Cannot write the package entry '" + name + "'").c_str())};
        }
        if (type == AE_IFREG && archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            while (true) {
                const int read = archive_read_data_block(reader, &block, &size, &offset);
                if (read == ARCHIVE_EOF) {
                    break;
                }
                if (read < ARCHIVE_WARN) {
                    return {false, ArchiveError(reader, "Cannot read the package")};
                }
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
                    return {false, ArchiveError(writer.get(), "Cannot write the package")};
                }
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            return {false, ArchiveError(writer.get(), "Cannot write the package")};
        }
        if (progress && packageSize > 0) {
            const auto consumed = static_cast<double>(archive_filter_bytes(reader, -1));
            progress(static_cast<float>(std::min(100.0, consumed * 100.0 / static_cast<double>(packageSize))));
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return {false, ArchiveError(writer.get(), "Cannot finish the package")};
    }
    return {true, {}};
}

void HashText(EVP_MD_CTX* context, const std::string& text)
{
    // Length first, so that no two sequences of texts hash alike.
    const std::uint64_t length = text.size();
    EVP_DigestUpdate(context, &length, sizeof(length));
    EVP_DigestUpdate(context, text.data(), text.size());
}

} // namespace

std::optional<ExpectedDigest> ChooseDigest(const std::string& sha256, const std::string& sha384)
{
    if (sha256.size() == 64) {
        return ExpectedDigest{DigestKind::Sha256, sha256};
    }
    if (sha384.size() == 96) {
        return ExpectedDigest{DigestKind::Sha384, sha384};
    }
    return std::nullopt;
}

VerifyResult VerifyFileDigest(const std::string& path, const ExpectedDigest& expected, const ProgressSink& progress)
{
    if (progress) {
        progress(0);
    }
    DigestContext context = NewDigest(expected.Kind == DigestKind::Sha256 ? EVP_sha256() : EVP_sha384());
    struct stat info {
    };
    const std::size_t size = ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    const bool read =
        context && HashFile(context.get(), path, nullptr, [&](std::size_t done) {
            if (progress && size > 0 && done < size) {
                progress(static_cast<float>(static_cast<double>(done) * 100.0 / static_cast<double>(size)));
            }
        });
    VerifyResult result = VerifyResult::Unreadable;
    if (read) {
        result = EqualsIgnoringCase(ToLowerHex(FinishDigest(context.get())), expected.Hex) ? VerifyResult::Match
                                                                                           : VerifyResult::Mismatch;
    }
    if (progress) {
        progress(100);
    }
    return result;
}

UnpackResult UnpackPackage(const std::string& packagePath, PackageKind kind, const std::string& folder,
                           const ProgressSink& progress)
{
    std::error_code error;
    const fs::path target(folder);
    if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
        return {false, "The folder '" + folder + "' exists already"};
    }
    const fs::path parent = fs::canonical(target.parent_path(), error);
    if (error) {
        return {false, "The folder '" + target.parent_path().string() + "' cannot be used: " + error.message()};
    }
    Common::RegularFileOptions options;
    options.MaxSize = MaxPackageBytes;
    auto opened = Common::OpenRegularFileForReading(packagePath, options);
    if (!opened) {
        return {false, opened.Error().Message};
    }
    struct stat info {
    };
    const std::size_t packageSize =
        ::fstat(opened.Value().Get(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;

    std::string staging = (parent / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    if (!::mkdtemp(staging.data())) {
        return {false, Common::ErrnoFailure("Cannot create", staging, errno).Message};
    }
    const auto discard = [&staging] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };

    std::unique_ptr<archive, ArchiveReadFree> reader(archive_read_new());
    if (kind == PackageKind::TarGzip) {
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
    } else if (kind == PackageKind::SevenZip) {
        archive_read_support_format_7zip(reader.get());
    } else {
        discard();
        return {false, "The package kind is not supported"};
    }
    if (archive_read_open_fd(reader.get(), opened.Value().Get(), ReadChunk) != ARCHIVE_OK) {
        const UnpackResult failure{false, ArchiveError(reader.get(), "Cannot open the package")};
        discard();
        return failure;
    }
    UnpackResult result = ExtractInto(reader.get(), staging, packageSize, progress);
    if (result.Ok && archive_read_close(reader.get()) != ARCHIVE_OK) {
        result = {false, ArchiveError(reader.get(), "Cannot read the package")};
    }
    if (result.Ok &&
        ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, (parent / target.filename()).c_str(), RENAME_NOREPLACE) != 0) {
        result = {false, Common::ErrnoFailure("Cannot move the unpacked folder to", folder, errno).Message};
    }
    if (!result.Ok) {
        discard();
        return result;
    }
    if (progress) {
        progress(100);
    }
    return result;
}

std::optional<std::string> FolderDigest(const std::string& folder)
{
    std::error_code error;
    const fs::path root(folder);
    if (!fs::is_directory(fs::symlink_status(root, error))) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().lexically_relative(root).generic_string());
    }
    if (error) {
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    DigestContext context = NewDigest(EVP_sha384());
    if (!context) {
        return std::nullopt;
    }
    for (const std::string& name : names) {
        const fs::path path = root / name;
        struct stat info {
        };
        if (::lstat(path.c_str(), &info) != 0) {
            return std::nullopt;
        }
        HashText(context.get(), name);
        const bool executable = (info.st_mode & S_IXUSR) != 0;
        if (S_ISLNK(info.st_mode)) {
            HashText(context.get(), "l");
            HashText(context.get(), fs::read_symlink(path, error).string());
            if (error) {
                return std::nullopt;
            }
        } else if (S_ISDIR(info.st_mode)) {
            HashText(context.get(), "d");
        } else if (S_ISREG(info.st_mode)) {
            HashText(context.get(), executable ? "x" : "f");
            std::size_t size = 0;
            if (!HashFile(context.get(), path.string(), &size)) {
                return std::nullopt;
            }
            HashText(context.get(), std::to_string(size));
        } else {
            return std::nullopt;
        }
    }
    std::string digest = FinishDigest(context.get());
    if (digest.size() != 48) {
        return std::nullopt;
    }
    return digest;
}

} // namespace Veyra::Zentrix::Client::Update
