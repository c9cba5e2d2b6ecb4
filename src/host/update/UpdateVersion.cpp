// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/update/UpdateVersion.h"

#include <zlib.h>

#include <charconv>
#include <cstdio>

namespace Veyra::Zentrix::Client::Update {

using WebService::AppVersionDTO;
using WebService::AppVersionDTODownload;
using WebService::CloudFileType;
using WebService::UpdateChannelType;

// Turns an offered version record into the answers the update flow acts on: newer or not, fit for
// this machine, which download entry, and the package's cache name. Version texts become four-part
// numbers, which IsNewVersion compares strictly. The two ChooseDownload overloads work in layers:
// the record-wide one tries each archive kind in turn through the list-wide one. Nothing is kept
// between calls.
std::optional<DottedVersion> ParseDottedVersion(std::string_view text)
{
    DottedVersion version;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        // Without another dot, `find` gives npos and the minimum turns it into the text's end,
        // which marks the last component. "3.5." therefore still reaches an empty last part and is
        // refused.
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        // Nine digits always fit a long long, and a fifth component is refused before it could be
        // stored past the array.
        if (count == 4 || part.empty() || part.size() > 9) {
            return std::nullopt;
        }
        long long value = 0;
        const auto [rest, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Parsing must use up the whole part: for "5-beta" it stops at the '-', so the text is
        // refused.
        if (error != std::errc() || rest != part.data() + part.size() || value < 0) {
            return std::nullopt;
        }
        version.Parts[count++] = value;
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
    if (count < 2) {
        return std::nullopt;
    }
    return version;
}

bool IsNewVersion(const AppVersionDTO* offered, std::string_view ownVersion)
{
    if (!offered || !offered->ExplicitHasValue() || !offered->Version) {
        return false;
    }
    if (*offered->Version == ownVersion) {
        return false;
    }
    const auto theirs = ParseDottedVersion(*offered->Version);
    const auto ours = ParseDottedVersion(ownVersion);
    return theirs && ours && *theirs > *ours;
}

bool IsForThisMachine(const AppVersionDTO& offered, Common::ArchitectureFlags architecture)
{
    return offered.Platform == Common::Platform::Linux && architecture != Common::ArchitectureFlags::None &&
           Common::HasFlag(offered.SupportedAbis, architecture);
}

std::optional<AppVersionDTODownload> ChooseDownload(const std::vector<std::optional<AppVersionDTODownload>>& entries,
                                                    CloudFileType kind, UpdateChannelType channel)
{
    const AppVersionDTODownload* first = nullptr;
    for (const auto& entry : entries) {
        if (!entry || entry->DownloadType != kind || !entry->ExplicitHasValue()) {
            continue;
        }
        if (entry->DownloadChannelType == channel) {
            return *entry;
        }
        // Remembered, not returned: a later entry may still match the channel.
        if (!first) {
            first = &*entry;
        }
    }
    if (first) {
        return *first;
    }
    return std::nullopt;
}

std::optional<AppVersionDTODownload> ChooseDownload(const AppVersionDTO& offered, UpdateChannelType channel)
{
    if (!offered.Downloads) {
        return std::nullopt;
    }
    // Kind goes before channel: a 7z entry of another channel wins over a tar.gz entry of the
    // wanted one.
    if (auto entry = ChooseDownload(*offered.Downloads, CloudFileType::SevenZip, channel)) {
        return entry;
    }
    return ChooseDownload(*offered.Downloads, CloudFileType::TarGzip, channel);
}

std::string GetPackName(const AppVersionDTO& version)
{
    const auto& bytes = version.Id.Bytes();
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    char digits[9] = {};
    // Eight digits and the terminator fill the nine bytes exactly.
    std::snprintf(digits, sizeof(digits), "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFUL));
    return version.Version.value_or(std::string()) + "@" + digits;
}

std::string ReleaseNoteLines(const WebService::Text& releaseNote)
{
    if (WebService::IsBlankText(releaseNote)) {
        return {};
    }
    std::string lines;
    for (const char c : *releaseNote) {
        if (c == ';') {
            lines += "\r\n";
        } else {
            lines.push_back(c);
        }
    }
    return lines;
}

} // namespace Veyra::Zentrix::Client::Update
