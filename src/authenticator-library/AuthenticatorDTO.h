// SPDX-License-Identifier: GPL-3.0-or-later
// The list entry of one authenticator, its portable export record with the otpauth URL, and the
// conversions between them. Layer 1: no Qt.
#pragma once

#include "authenticator-library/AuthenticatorValue.h"

#include "common/base/serialization/BinaryCodecs.h"
#include "common/base/serialization/FieldText.h"
#include "common/base/serialization/Record.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/Guid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Models {

struct AuthenticatorDTO {
    std::uint16_t Id = 0;
    std::int32_t Index = 0;
    std::string Name;
    std::optional<Veyra::Common::Guid> ServerId;
    Veyra::Common::DateTimeOffset Created;
    Veyra::Common::DateTimeOffset LastUpdate;
    std::shared_ptr<AuthenticatorValueDTO> Value = std::make_shared<AuthenticatorValueDTO>();

    AuthenticatorPlatform Platform() const { return Value ? Value->Platform() : static_cast<AuthenticatorPlatform>(0); }
    bool ExplicitHasValue() const { return !Name.empty() && Value != nullptr; }
};

// The portable record of one authenticator: the cloud copy (compact form), the QR code and the
// otpauth URL. Its text form is the URL, so it carries the secret: never log it.
struct AuthenticatorExportDTO {
    AuthenticatorPlatform Platform = static_cast<AuthenticatorPlatform>(0);
    std::optional<std::string> Issuer;
    HMACTypes HMACType = HMACTypes::SHA1;
    std::optional<std::string> Serial;
    std::optional<std::string> DeviceId;
    std::optional<std::string> SteamData;
    std::int64_t Counter = 0;
    std::int32_t Period = 0;
    std::optional<std::vector<std::uint8_t>> SecretKey;
    std::int32_t CodeDigits = 0;
    std::string Name;

    static constexpr std::string_view TypeName = "AuthenticatorExportDTO";
    static constexpr auto Fields =
        std::make_tuple(Veyra::Common::Field("Platform", &AuthenticatorExportDTO::Platform),
                        Veyra::Common::Field("Issuer", &AuthenticatorExportDTO::Issuer),
                        Veyra::Common::Field("HMACType", &AuthenticatorExportDTO::HMACType),
                        Veyra::Common::Field("Serial", &AuthenticatorExportDTO::Serial),
                        Veyra::Common::Field("DeviceId", &AuthenticatorExportDTO::DeviceId),
                        Veyra::Common::Field("SteamData", &AuthenticatorExportDTO::SteamData, Veyra::Common::NoText),
                        Veyra::Common::Field("Counter", &AuthenticatorExportDTO::Counter),
                        Veyra::Common::Field("Period", &AuthenticatorExportDTO::Period),
                        Veyra::Common::Field("SecretKey", &AuthenticatorExportDTO::SecretKey, Veyra::Common::NoText),
                        Veyra::Common::Field("CodeDigits", &AuthenticatorExportDTO::CodeDigits),
                        Veyra::Common::Field("Name", &AuthenticatorExportDTO::Name));

    ~AuthenticatorExportDTO();
    AuthenticatorExportDTO() = default;
    AuthenticatorExportDTO(const AuthenticatorExportDTO&) = default;
    AuthenticatorExportDTO(AuthenticatorExportDTO&&) = default;
    AuthenticatorExportDTO& operator=(const AuthenticatorExportDTO&) = default;
    AuthenticatorExportDTO& operator=(AuthenticatorExportDTO&&) = default;

    friend bool operator==(const AuthenticatorExportDTO& a, const AuthenticatorExportDTO& b)
    {
        return Veyra::Common::FieldsEqual(a, b);
    }
};

// The export record of an entry; fails with ArgumentNullException("Value") without a value.
AuthenticatorExportDTO ToExport(const AuthenticatorDTO& entry, bool omitSteamData = false);
// otpauth://totp/... or otpauth://hotp/... with the secret in Base32.
std::string ToUrl(const AuthenticatorExportDTO& record, bool omitSteamData = false);

// The reverse of ToExport: a new entry (Id 0) holding a value of the record's kind (platform 13
// gives a HOTP value). Fails with ArgumentException for an unknown platform.
AuthenticatorDTO FromExport(const AuthenticatorExportDTO& record);

// What is wrong with an otpauth URL that ParseOtpAuthUrl refuses.
enum class OtpAuthProblem : std::int32_t {
    NotOtpAuth = 1, // not an otpauth:// URL
    UnknownType, // neither totp nor hotp
    NoSecret,
    SecretNotBase32,
    DigitsOutOfRange, // not a number from 1 to 10
    PeriodOutOfRange, // not a whole number of seconds, at least 1
    CounterOutOfRange, // not a whole number, 0 or more
    NoCounter, // an hotp URL without one
    UnknownAlgorithm, // not SHA1, SHA256 or SHA512
    NoSerial, // a Battle.net URL without one
    InvalidSerial, // not two letters and three groups of four digits
    SteamDataTooDeep, // Steam data nested deeper than its readers take
};

class OtpAuthUrlException : public Veyra::Common::FormatException
{
public:
    OtpAuthUrlException(OtpAuthProblem problem, std::string message);
    OtpAuthProblem Problem() const noexcept { return problem_; }

private:
    OtpAuthProblem problem_;
};

// Reads one otpauth URL as ToUrl writes it (and as other authenticator apps export them): type,
// label ("issuer:name" or "name"), secret, digits, period, algorithm, counter, issuer, serial,
// deviceid and data. The issuer is the "issuer" parameter, else the label's prefix. Platform:
// "hotp" is HOTP; "totp" with a serial or the issuer "BattleNet" is Battle.net (8 digits unless
// given), with a device id, Steam data or the issuer "Steam" Steam (5 digits), else TOTP (6
// digits unless given). Strict: a value out of its range fails (OtpAuthUrlException naming the
// problem) instead of being ignored; the secret is never part of a failure text.
AuthenticatorExportDTO ParseOtpAuthUrl(std::string_view url);

// A text of otpauth URLs, one a line (line breaks CR, LF or CR LF; lines counted from 1, every
// physical line counts). Blank lines and lines starting with "#" are skipped; a "#" before the
// first "?" belongs to the label. Every line is read: the records of the good lines and the
// problem of each bad one.
struct OtpAuthLineProblem {
    int Line = 0;
    OtpAuthProblem Problem = OtpAuthProblem::NotOtpAuth;
    std::string Message;
};
struct OtpAuthList {
    std::vector<AuthenticatorExportDTO> Records;
    std::vector<int> Lines; // the line of each record
    std::vector<OtpAuthLineProblem> Problems;
};
OtpAuthList ParseOtpAuthUrlList(std::string_view text);

} // namespace Veyra::Zentrix::Models

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Models::AuthenticatorExportDTO);
