// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON records of Steam authenticators kept by other tools: the ".maFile" of desktop Steam
// authenticator tools (SdaFileModel with its Session), the guard file of the Steam mobile app,
// the Steam data derived from a ".maFile", and the confirmation signature of the mobile
// confirmation requests. Member names are matched exactly; unknown members are skipped; the
// 64-bit numbers accept JSON numbers and numeric strings, "status" only numeric strings, and
// unusable values read as 0. These records hold secrets: never log their text.
#pragma once

#include "authenticator-library/AuthenticatorValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Models {

struct Session {
    std::optional<std::string> SessionId = std::string();
    std::optional<std::string> SteamLogin = std::string();
    std::optional<std::string> SteamLoginSecure = std::string();
    std::optional<std::string> WebCookie = std::string();
    std::optional<std::string> OAuthToken = std::string();
    std::int64_t SteamId = 0;
};

struct SdaFileModel {
    std::optional<std::string> SharedSecret = std::string();
    std::optional<std::string> SerialNumber = std::string();
    std::optional<std::string> RevocationCode = std::string();
    std::optional<std::string> Uri = std::string();
    std::int64_t ServerTime = 0;
    std::optional<std::string> AccountName = std::string();
    std::int64_t SteamId = 0;
    std::optional<std::string> TokenGid = std::string();
    std::optional<std::string> IdentitySecret = std::string();
    std::optional<std::string> Secret1 = std::string();
    std::int32_t Status = 0;
    std::optional<std::string> DeviceId = std::string();
    bool FullyEnrolled = false;
    std::optional<Models::Session> Session;

    ~SdaFileModel();
    SdaFileModel() = default;
    SdaFileModel(const SdaFileModel&) = default;
    SdaFileModel& operator=(const SdaFileModel&) = default;

    // Null for a JSON null; a text that is not a JSON object of this shape fails with
    // FormatException (the JSON error text does not quote the input).
    static std::optional<SdaFileModel> Parse(std::string_view json);
    std::string ToJson() const;
};

struct SteamGuardModel {
    std::optional<std::string> SharedSecret = std::string();
    std::optional<std::string> SerialNumber = std::string();

    static std::optional<SteamGuardModel> Parse(std::string_view json);
    std::string ToJson() const;
};

// The Steam data text of a Steam authenticator made from a ".maFile": eleven members from
// "shared_secret" to "status"; "steamid" falls back to the session's when the file has none.
std::string SdaFileConvertToSteamData(const SdaFileModel& file);

// A new Steam authenticator from a ".maFile": serial, device id, the Base64 shared secret as key
// and the derived Steam data. FormatException for a null file, a missing or bad shared secret.
std::unique_ptr<VovOzoz::SteamAuthenticator> SteamAuthenticatorFromMaFile(std::string_view json);
// The ".maFile" text of a Steam authenticator (its Steam data filled with the key in Base64 and
// the device id).
std::string MaFileFromSteamAuthenticator(const VovOzoz::SteamAuthenticator& authenticator);

} // namespace Veyra::Zentrix::Models

namespace VovOzoz {

// The confirmation signature: Base64 of HMAC-SHA1 keyed with the Base64-decoded identity secret
// over the 8-byte big-endian time (Steam-aligned Unix seconds) followed by at most 32 bytes of the
// tag ("list", "details", "accept", "reject", ...). ArgumentNullException("identitySecret") for an
// empty secret, FormatException for one that is not Base64.
std::string CreateTimeHash(std::int64_t time, std::string_view tag, std::string_view identitySecret);

} // namespace VovOzoz
