// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/update/UpdatePackage.h"

#include "common/base/archive/SecureExtract.h"
#include "common/base/system/File.h"

#include <openssl/evp.h>

#include <dirent.h>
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
#include <string_view>
#include <system_error>
#include <vector>

namespace Veyra::Zentrix::Client::Update {

namespace {

namespace fs = std::filesystem;

// Checks a package file against its expected digest, unpacks it into a new folder, and computes a
// digest over a whole folder tree. Both digests feed file contents through HashFile into an
// OpenSSL context that the caller creates and finishes. Unpacking fills a staging folder beside
// the target and renames it only when complete, so a failed unpack leaves nothing under the
// target's name. UnpackPackage does not look at the digest, so VerifyFileDigest has to come first.
constexpr std::size_t MaxPackageBytes = std::size_t{8} * 1024 * 1024 * 1024;
constexpr std::size_t ReadChunk = 64 * 1024;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// Null stands for both a failed allocation and a failed start, so callers test the result before
// feeding it.
DigestContext NewDigest(const EVP_MD* md)
{
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
        return nullptr;
    }
    return context;
}

// Gives the raw bytes, not hexadecimal, and an empty string on failure. The context takes no more
// data afterwards.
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

// The size test comes first because std::equal reads as many characters from `b` as `a` has. Only
// A to Z are folded, whatever the locale.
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
        // Earlier pieces are already in the digest at this point, so after a false return the
        // context must be dropped, not finished.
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
        // A piece shorter than the buffer is taken as the last. A file of 100000 bytes ends after
        // reads of 65536 and 34464; one of 131072 needs a third, empty read, caught above.
        if (count < buffer.size()) {
            break;
        }
    }
    if (sizeOut) {
        *sizeOut = total;
    }
    return true;
}

std::string PackageError(const Common::ExtractResult& result)
{
    using Common::ExtractFailure;
    const std::string entry = "The package entry '" + result.Entry + "'";
    switch (result.Failure) {
    case ExtractFailure::None:
        break;
    case ExtractFailure::OpenFailed:
        return "Cannot open the package: " + result.Detail;
    case ExtractFailure::Damaged:
        return "Cannot read the package: " + result.Detail;
    case ExtractFailure::UnsafeName:
        return entry + " would be written outside its folder";
    case ExtractFailure::LinkOutside:
        return entry + " links to a place outside its folder";
    case ExtractFailure::UnsupportedEntry:
        return entry + " is not a file, folder or link";
    case ExtractFailure::TooLarge:
        // substr(4) drops "The " so that the entry's description fits inside a sentence.
        return "The package unpacks to more than an update can be (at " + entry.substr(4) + ")";
    case ExtractFailure::WriteFailed:
        return result.Entry.empty() ? "Cannot finish the package: " + result.Detail
                                    : "Cannot write " + entry.substr(4) + ": " + result.Detail;
    }
    return {};
}

void HashText(EVP_MD_CTX* context, const std::string& text)
{
    // Length first, so that no two sequences of texts hash alike.
    const std::uint64_t length = text.size();
    // The length goes in as eight bytes in the machine's own order, so digests compare only
    // between machines of the same byte order. Without it "ab", "c" and "a", "bc" would both feed
    // "abc".
    EVP_DigestUpdate(context, &length, sizeof(length));
    EVP_DigestUpdate(context, text.data(), text.size());
}

} // namespace

// Only the number of characters is tested. Text of the right length that is not hexadecimal is
// accepted here and later ends as a mismatch.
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
    // Serves the progress figures only; when it is 0 the steps between 0 and 100 are left out.
    const std::size_t size = ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    const bool read =
        context && HashFile(context.get(), path, nullptr, [&](std::size_t done) {
            // The last piece is not reported here, which leaves 100 to the end. With a file of 1
            // MiB the first piece reports 65536 * 100 / 1048576 = 6.25.
            if (progress && size > 0 && done < size) {
                progress(static_cast<float>(static_cast<double>(done) * 100.0 / static_cast<double>(size)));
            }
        });
    VerifyResult result = VerifyResult::Unreadable;
    if (read) {
        result = EqualsIgnoringCase(ToLowerHex(FinishDigest(context.get())), expected.Hex) ? VerifyResult::Match
                                                                                           : VerifyResult::Mismatch;
    }
    // Sent for a mismatch or an unreadable file too: 100 means that the check is over, not that it
    // passed.
    if (progress) {
        progress(100);
    }
    return result;
}

bool IsUpdateStagingName(std::string_view name)
{
    // ".lumora-" + a dotted version + ".partial-" + mkdtemp's six letters and digits: the shape of
    // our own staging folders and nothing else (a person's ".notes.partial-Qw34Er" is theirs).
    constexpr std::string_view Head = ".lumora-";
    constexpr std::string_view Mark = ".partial-";
    const auto isAlnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    // The shortest name that can pass has 8 + 1 + 9 + 6 = 24 characters; this bound also keeps the
    // subtractions below from wrapping around.
    if (name.substr(0, Head.size()) != Head || name.size() < Head.size() + 1 + Mark.size() + 6) {
        return false;
    }
    const std::string_view suffix = name.substr(name.size() - 6);
    const std::string_view middle = name.substr(Head.size(), name.size() - Head.size() - Mark.size() - 6);
    if (name.substr(name.size() - 6 - Mark.size(), Mark.size()) != Mark ||
        !std::all_of(suffix.begin(), suffix.end(), isAlnum)) {
        return false;
    }
    // Digits in dot-separated groups, none of them empty.
    bool digitBefore = false;
    // A dot needs a digit before it, so ".5" and "3..5" fail inside the loop, and "3." fails at
    // the return because it ends on a dot.
    for (const char c : middle) {
        if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

int RemoveLeftoverUnpacks(const std::string& parent)
{
    return Common::RemoveLeftoverFolders(parent, &IsUpdateStagingName);
}

UnpackResult UnpackPackage(const std::string& packagePath, PackageKind kind, const std::string& folder,
                           const ProgressSink& progress, std::uint64_t maxUnpackedBytes)
{
    std::error_code error;
    const fs::path target(folder);
    // The status of the link itself is asked, so even a link to nothing counts as existing. A path
    // that cannot be examined is refused here as well.
    if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
        return {false, "The folder '" + folder + "' exists already"};
    }
    const fs::path parent = fs::canonical(target.parent_path(), error);
    if (error) {
        return {false, "The folder '" + target.parent_path().string() + "' cannot be used: " + error.message()};
    }
    Common::RegularFileOptions options;
    options.MaxSize = MaxPackageBytes;
    // Size and contents are both taken from this one descriptor, so replacing the file at the path
    // meanwhile does not change which file is unpacked.
    auto opened = Common::OpenRegularFileForReading(packagePath, options);
    if (!opened) {
        return {false, opened.Error().Message};
    }
    struct stat info {
    };
    const std::size_t packageSize =
        ::fstat(opened.Value().Get(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;

    // Runs before the new staging folder exists, so that folder cannot be among those removed.
    RemoveLeftoverUnpacks(parent.string());
    std::string staging = (parent / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    if (!::mkdtemp(staging.data())) {
        return {false, Common::ErrnoFailure("Cannot create", staging, errno).Message};
    }
    // Held until the unpack is done: a start meanwhile takes the folder for an unpack that is
    // still running, not for one an earlier run left.
    const auto lock = Common::LockFolder(staging);
    // Errors are ignored so that the caller still gets the reason the unpack failed.
    const auto discard = [&staging] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };

    if (kind != PackageKind::TarGzip && kind != PackageKind::SevenZip) {
        discard();
        return {false, "The package kind is not supported"};
    }
    Common::ExtractOptions extract;
    extract.Format = kind == PackageKind::TarGzip ? Common::ArchiveFormat::TarGzip : Common::ArchiveFormat::SevenZip;
    extract.AllowLinks = true;
    extract.Progress = progress;
    extract.SourceSize = packageSize;
    extract.MaxTotalBytes = maxUnpackedBytes;
    extract.MaxEntries = MaxUnpackedEntries;
    const Common::ExtractResult extracted = Common::ExtractArchiveFile(opened.Value().Get(), staging, extract);
    UnpackResult result{extracted.Ok(), PackageError(extracted)};
    // The target may have appeared since the first test. RENAME_NOREPLACE then makes the move
    // fail, where a plain rename would replace an empty folder.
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

// Returns 48 raw bytes over names, kinds, contents and link targets, or none as soon as something
// cannot be read. Paths are taken relative to the folder, so moving or renaming it keeps the
// digest.
std::optional<std::string> FolderDigest(const std::string& folder)
{
    std::error_code error;
    const fs::path root(folder);
    if (!fs::is_directory(fs::symlink_status(root, error))) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // With these options linked folders are not entered, and a folder that may not be read ends
    // the walk with an error instead of being skipped.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().lexically_relative(root).generic_string());
    }
    if (error) {
        return std::nullopt;
    }
    // The walk's order is unspecified; sorting makes equal trees give equal digests.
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
        // Of the permissions only the owner's execute bit counts, and only for regular files;
        // other mode bits and file times leave the digest unchanged.
        const bool executable = (info.st_mode & S_IXUSR) != 0;
        if (S_ISLNK(info.st_mode)) {
            HashText(context.get(), "l");
            // The link's own text is hashed, not what it points to, so a link to nothing is
            // accepted too.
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
            // The contents went in without a length before them; their size, known only after
            // reading, follows to mark how far they reach.
            HashText(context.get(), std::to_string(size));
        } else {
            // Sockets, pipes and devices leave the whole folder without a digest.
            return std::nullopt;
        }
    }
    std::string digest = FinishDigest(context.get());
    // SHA-384 gives 48 bytes; the empty string of a failed FinishDigest is refused here.
    if (digest.size() != 48) {
        return std::nullopt;
    }
    return digest;
}

} // namespace Veyra::Zentrix::Client::Update
