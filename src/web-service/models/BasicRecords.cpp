// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of the basic records, compiled here once, and their validity rules and links.
#include "web-service/models/BasicRecords.h"

#include "common/base/serialization/RecordCodecDefinitions.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Veyra::Zentrix::WebService {

namespace {

// Decides whether records are usable, builds advertisement links and instantiates the record
// codecs. A version asks its downloads in turn and needs one that passes; a download tests its
// digest, address, length, file type and channel, the file type against this set. The checks only
// read the record, so undefined enum values stay in it unnoticed until a check is called.
constexpr std::array<std::int32_t, 32> CloudFileTypes{2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  256,
                                                      257, 258, 259, 260, 261, 262, 263, 264, 265, 300, 301,
                                                      302, 303, 304, 305, 306, 307, 308, 309, 901, 902};

template <class E, std::size_t N>
bool IsOneOf(E value, const std::array<std::int32_t, N>& members)
{
    return std::find(members.begin(), members.end(), static_cast<std::int32_t>(value)) != members.end();
}

// Clearing the lowest set bit must leave zero: 8 & 7 = 0 passes, 12 & 11 = 8 fails. Zero and
// negative values are refused first.
bool IsSingleBitAmong(std::int64_t value, std::int64_t defined)
{
    return value > 0 && (value & (value - 1)) == 0 && (value & defined) == value;
}

} // namespace

bool AppVersionDTODownload::ExplicitHasValue() const
{
    // One digest of the right length is enough; the characters are not examined.
    const bool digest = (SHA256 && SHA256->size() == 64) || (SHA384 && SHA384->size() == 96);
    if (!digest || !DownloadUrl || DownloadUrl->size() < 8)
        return false;
    std::string scheme = DownloadUrl->substr(0, 5);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    // https, or plain http from this machine only (a service on 127.0.0.1, as in a test world).
    const bool secure = scheme == "https" && DownloadUrl->compare(5, 3, "://") == 0;
    const bool loopback =
        DownloadUrl->starts_with("http://127.0.0.1:") || DownloadUrl->starts_with("http://127.0.0.1/");
    if ((!secure && !loopback) || Length <= 0 || !IsOneOf(DownloadType, CloudFileTypes))
        return false;
    // 0 lies outside both ranges, so a channel left at its initial value is refused.
    const auto channel = static_cast<std::uint8_t>(DownloadChannelType);
    return (channel >= 1 && channel <= 7) || channel == 255;
}

template <class Download>
bool AppVersionOf<Download>::ExplicitHasValue() const
{
    if (IsBlankText(Version) || IsBlankText(ReleaseNote))
        return false;
    if (DisableAutomateUpdate)
        return true;
    if (!Downloads)
        return false;
    return std::any_of(Downloads->begin(), Downloads->end(),
                       [](const std::optional<Download>& d) { return d && d->ExplicitHasValue(); });
}

// The member body is defined in this source file, so another download type needs its own line here
// to link.
template struct AppVersionOf<AppVersionDTODownload>;
template struct AppVersionOf<AppVersionDTODownload_v1>;

std::string AdvertisementDTO::ImageUrl(std::string_view baseAddress) const
{
    return std::string(baseAddress) + "/komaasharu/images/" + Id.ToString('D');
}

std::string AdvertisementDTO::Url(std::string_view baseAddress) const
{
    // The "?" stays even when IsAuth is false.
    return std::string(baseAddress) + "/komaasharu/" + Id.ToString('D') + "?" + (IsAuth ? "isauth=1" : "");
}

bool ActiveUserRecordDTO::ExplicitHasValue() const
{
    const auto platform = static_cast<std::int64_t>(Platform);
    const auto idiom = static_cast<std::int64_t>(DeviceIdiom);
    // The masks contain 1, so the separate tests are what refuse it. An architecture of zero, the
    // fallback of CurrentProcessArchitecture, fails too.
    return Type == ActiveUserAnonymousStatisticType::OnStartup && platform != 1 &&
           IsSingleBitAmong(platform, 1 | 4 | 8 | 16 | 32 | 64 | 128) && idiom != 1 &&
           IsSingleBitAmong(idiom, 1 | 4 | 8 | 16 | 32 | 64) && !IsBlankText(OSVersion) &&
           IsSingleBitAmong(static_cast<std::int64_t>(ProcessArch), 0x3FB0);
}

} // namespace Veyra::Zentrix::WebService

LUMORA_BASIC_RECORDS(LUMORA_INSTANTIATE_WEB_RECORD)
LUMORA_BASIC_BINARY_RECORDS(LUMORA_INSTANTIATE_WEB_BINARY_RECORD)

#include "web-service/models/SessionRecords.h"

LUMORA_SESSION_RECORDS(LUMORA_INSTANTIATE_WEB_RECORD)
