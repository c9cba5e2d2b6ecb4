// SPDX-License-Identifier: GPL-3.0-or-later
// The decisions of the update check over an offered version record: whether it is newer than
// this program, whether it was built for this platform and processor, which download entry to
// take, and the cache name of its package. Pure functions; any thread.
#pragma once

#include "common/base/system/PlatformEnums.h"
#include "web-service/models/BasicRecords.h"
#include "web-service/models/UpdateChannelType.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Client::Update {

// A dotted version of two to four non-negative integers; absent components are -1 so that they
// compare lower than any present one (3.4.0 < 3.4.0.0).
struct DottedVersion {
    std::array<long long, 4> Parts{-1, -1, -1, -1};
    auto operator<=>(const DottedVersion&) const = default;
};

std::optional<DottedVersion> ParseDottedVersion(std::string_view text);

// True when the record is usable and its version parses and is higher than `ownVersion`. A
// version that does not parse is never newer: nothing is installed on the strength of a text
// that cannot be compared.
bool IsNewVersion(const WebService::AppVersionDTO* offered, std::string_view ownVersion);

// The version was built for Linux and for `architecture` (its flag set includes it).
bool IsForThisMachine(const WebService::AppVersionDTO& offered, Common::ArchitectureFlags architecture);

// The first usable entry of `kind` whose channel is `channel`; else the first usable entry of
// `kind`; else none.
std::optional<WebService::AppVersionDTODownload>
ChooseDownload(const std::vector<std::optional<WebService::AppVersionDTODownload>>& entries,
               WebService::CloudFileType kind, WebService::UpdateChannelType channel);

// The entry to download: a 7z entry when there is a usable one, else a tar.gz entry.
std::optional<WebService::AppVersionDTODownload> ChooseDownload(const WebService::AppVersionDTO& offered,
                                                                WebService::UpdateChannelType channel);

// "<Version>@<crc>": the CRC-32 (zlib's) of the release id's 16 bytes as eight lower-case digits.
std::string GetPackName(const WebService::AppVersionDTO& version);

// The release notes for a window: the pieces between ';' on lines of their own (CR LF).
std::string ReleaseNoteLines(const WebService::Text& releaseNote);

} // namespace Veyra::Zentrix::Client::Update
