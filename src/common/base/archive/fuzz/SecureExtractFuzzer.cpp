// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacks arbitrary bytes as each archive format into a scratch folder, links allowed, and
// checks that nothing was written beside it.
#include "common/base/archive/SecureExtract.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch()
{
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "lumora-extract-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return fs::path(pattern);
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Common;
    const fs::path& root = Scratch();
    for (const auto format : {ArchiveFormat::TarGzip, ArchiveFormat::SevenZip, ArchiveFormat::Zip}) {
        std::error_code ignored;
        fs::remove_all(root / "in", ignored);
        fs::create_directory(root / "in");
        ExtractOptions options;
        options.Format = format;
        options.AllowLinks = true;
        ExtractArchiveBytes(data, size, (root / "in").string(), options);
        // The folder "in" is the only entry the scratch root may ever hold.
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.path().filename() != "in") {
                std::abort();
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(root / "in", ignored);
    return 0;
}
