// SPDX-License-Identifier: GPL-3.0-or-later
// Update packages from the network: whatever the bytes, unpacking either fails and leaves
// nothing behind, or creates exactly the target folder, and never writes beside it.
#include "host/update/UpdatePackage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Feeds arbitrary bytes to UnpackPackage and aborts when the result and the folder on disk
// disagree. The root folder is made once per process and holds nothing but the unpack target, so a
// stray entry beside it shows up in the listing. Each input must leave the root empty for the next
// one.
const fs::path& Root()
{
    static const fs::path root = [] {
        std::string folder = (fs::temp_directory_path() / "lumora-update-fuzz-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            std::abort();
        }
        return fs::path(folder);
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 256 * 1024) {
        return 0;
    }
    using namespace Veyra::Zentrix::Client::Update;
    // The low bit of the first byte picks the format; the rest is the package, so one byte means
    // an empty package.
    const PackageKind kind = (data[0] & 1) ? PackageKind::SevenZip : PackageKind::TarGzip;
    const int fd = ::memfd_create("package", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        std::abort();
    }
    const fs::path target = Root() / "out";
    // The package is read through its descriptor's path, so it never appears in the listed root.
    const UnpackResult result =
        UnpackPackage("/proc/self/fd/" + std::to_string(fd), kind, target.string(), [](float) {});
    ::close(fd);
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(Root())) {
        if (!result.Ok || entry.path() != target) {
            std::abort();
        }
        ++entries;
    }
    if (result.Ok && entries != 1) {
        std::abort();
    }
    std::error_code ignored;
    // A target left behind would be counted against the next input.
    fs::remove_all(target, ignored);
    return 0;
}
