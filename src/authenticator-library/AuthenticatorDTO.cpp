// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/AuthenticatorDTO.h"

#include "authenticator-library/Base32.h"
#include "authenticator-library/Hex.h"
#include "authenticator-library/JsonText.h"
#include "authenticator-library/SecretMemory.h"

#include "common/base/serialization/RecordCodecDefinitions.h"
#include "common/base/system/Ascii.h"
#include "common/base/system/Exceptions.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Zentrix::Models::AuthenticatorExportDTO);

namespace Veyra::Zentrix::Models {

using Veyra::Common::FormatException;

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Every byte but the unreserved ones as %XX (a space is %20).
std::string PathEncode(std::string_view text)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(Digits[c >> 4]);
            out.push_back(Digits[c & 15]);
        }
    }
    return out;
}

// Form encoding: a space is "+", the unreserved bytes and !*() stay, the rest is %xx.
std::string FormEncode(std::string_view text)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out.push_back('+');
        } else if ((IsUnreserved(c) && c != '~') || c == '!' || c == '*' || c == '(' || c == ')') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(Digits[c >> 4]);
            out.push_back(Digits[c & 15]);
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() + 0 && VovOzoz::Hex::DigitValue(text[i + 1]) >= 0 &&
            VovOzoz::Hex::DigitValue(text[i + 2]) >= 0) {
            out.push_back(
                static_cast<char>(VovOzoz::Hex::DigitValue(text[i + 1]) << 4 | VovOzoz::Hex::DigitValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

[[noreturn]] void Refuse(OtpAuthProblem problem, const char* message)
{
    throw OtpAuthUrlException(problem, message);
}

// A whole number in [minimum, maximum]; otherwise the problem.
template <class T>
T ParseNumber(std::string_view text, T minimum, T maximum, OtpAuthProblem problem, const char* message)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < minimum || value > maximum)
        Refuse(problem, message);
    return value;
}

// Two letters, then three groups of four digits, each group after an optional "-".
bool IsBattleNetSerial(std::string_view serial)
{
    if (serial.size() < 14 || !(serial[0] >= 'A' && serial[0] <= 'Z') || !(serial[1] >= 'A' && serial[1] <= 'Z'))
        return false;
    std::size_t at = 2;
    for (int group = 0; group < 3; ++group) {
        if (at < serial.size() && serial[at] == '-')
            ++at;
        for (int digit = 0; digit < 4; ++digit, ++at)
            if (at >= serial.size() || serial[at] < '0' || serial[at] > '9')
                return false;
    }
    return at == serial.size();
}

} // namespace

AuthenticatorExportDTO::~AuthenticatorExportDTO()
{
    if (SecretKey && !SecretKey->empty())
        OPENSSL_cleanse(SecretKey->data(), SecretKey->size());
}

AuthenticatorExportDTO ToExport(const AuthenticatorDTO& entry, bool omitSteamData)
{
    if (!entry.Value)
        throw Veyra::Common::ArgumentNullException("Value");
    const auto& value = *entry.Value;
    AuthenticatorExportDTO record;
    if (value.Issuer && !value.Issuer->empty())
        record.Issuer = value.Issuer;
    record.HMACType = value.HMACType;
    if (const auto* battleNet = dynamic_cast<const VovOzoz::BattleNetAuthenticator*>(&value)) {
        record.Platform = AuthenticatorPlatform::BattleNet;
        record.Serial = battleNet->Serial;
    } else if (const auto* steam = dynamic_cast<const VovOzoz::SteamAuthenticator*>(&value)) {
        record.Platform = AuthenticatorPlatform::Steam;
        if (!omitSteamData) {
            record.DeviceId = steam->DeviceId;
            record.SteamData = steam->SteamData;
        }
    } else if (const auto* hotp = dynamic_cast<const VovOzoz::HOTPAuthenticator*>(&value)) {
        record.Platform = AuthenticatorPlatform::HOTP;
        record.Counter = hotp->Counter;
    } else if (dynamic_cast<const VovOzoz::MicrosoftAuthenticator*>(&value)) {
        record.Platform = AuthenticatorPlatform::Microsoft;
    } else if (dynamic_cast<const VovOzoz::GoogleAuthenticator*>(&value)) {
        record.Platform = AuthenticatorPlatform::Google;
    }
    record.SecretKey = value.SecretKey;
    if (value.Period != 30)
        record.Period = value.Period;
    record.CodeDigits = value.CodeDigits;
    record.Name = entry.Name;
    return record;
}

std::string ToUrl(const AuthenticatorExportDTO& record, bool omitSteamData)
{
    std::string extra;
    const bool hasIssuer = record.Issuer && !record.Issuer->empty();
    if (hasIssuer)
        extra += "&issuer=" + FormEncode(*record.Issuer);
    if (record.HMACType != HMACTypes::SHA1)
        extra += "&algorithm=" + HMACTypeName(record.HMACType);
    if (record.Platform == AuthenticatorPlatform::BattleNet) {
        std::string serial = record.Serial.value_or("");
        std::erase(serial, '-');
        extra += "&serial=" + FormEncode(serial);
    }
    if (record.Platform == AuthenticatorPlatform::Steam && !omitSteamData) {
        extra += "&deviceid=" + FormEncode(record.DeviceId.value_or(""));
        extra += "&data=" + FormEncode(record.SteamData.value_or(""));
    }
    if (record.Platform == AuthenticatorPlatform::HOTP)
        extra += "&counter=" + std::to_string(record.Counter);
    if (record.Period != 30 && record.Period != 0)
        extra += "&period=" + std::to_string(record.Period);

    std::string url = record.Platform == AuthenticatorPlatform::HOTP ? "otpauth://hotp" : "otpauth://totp";
    url += '/';
    url += hasIssuer ? PathEncode(*record.Issuer) + ":" + PathEncode(record.Name) : PathEncode(record.Name);
    std::string secret = record.SecretKey ? VovOzoz::Base32::Encode(*record.SecretKey) : std::string();
    url += "?secret=" + FormEncode(secret);
    OPENSSL_cleanse(secret.data(), secret.size());
    url += "&digits=" + std::to_string(record.CodeDigits) + extra;
    return url;
}

AuthenticatorDTO FromExport(const AuthenticatorExportDTO& record)
{
    auto value = VovOzoz::CreateAuthenticator(record.Platform);
    if (!value)
        throw Veyra::Common::ArgumentException("Unknown authenticator platform " +
                                               std::to_string(static_cast<int>(record.Platform)));
    if (record.Issuer && !record.Issuer->empty())
        value->Issuer = record.Issuer;
    value->HMACType = record.HMACType;
    value->SetSecretKey(record.SecretKey);
    value->Period = record.Period == 0 ? 30 : record.Period;
    value->CodeDigits = record.CodeDigits;
    if (auto* battleNet = dynamic_cast<VovOzoz::BattleNetAuthenticator*>(value.get())) {
        battleNet->Serial = record.Serial;
    } else if (auto* steam = dynamic_cast<VovOzoz::SteamAuthenticator*>(value.get())) {
        steam->DeviceId = record.DeviceId;
        steam->SteamData = record.SteamData;
        // The data holds the secrets: it is read in place into wiping memory.
        const auto json = VovOzoz::JsonText::ParseOrDiscarded<VovOzoz::SecretJson>(
            record.SteamData ? std::string_view(*record.SteamData) : std::string_view());
        const auto serial = json.is_object() ? json.find("serial_number") : json.end();
        if (serial != json.end() && serial->is_string()) {
            const auto& text = serial->get_ref<const VovOzoz::WipingText&>();
            steam->Serial = std::string(text.data(), text.size());
        } else {
            steam->Serial = std::string();
        }
    } else if (auto* hotp = dynamic_cast<VovOzoz::HOTPAuthenticator*>(value.get())) {
        hotp->Counter = record.Counter;
    }
    AuthenticatorDTO entry;
    entry.Name = record.Name;
    entry.Value = std::move(value);
    return entry;
}

OtpAuthUrlException::OtpAuthUrlException(OtpAuthProblem problem, std::string message)
    : FormatException(std::move(message)), problem_(problem)
{
}

AuthenticatorExportDTO ParseOtpAuthUrl(std::string_view url)
{
    constexpr std::string_view scheme = "otpauth://";
    if (url.size() < scheme.size() || !Veyra::Common::Ascii::EqualsIgnoreCase(url.substr(0, scheme.size()), scheme))
        Refuse(OtpAuthProblem::NotOtpAuth, "The text is not an otpauth URL.");
    url.remove_prefix(scheme.size());
    const auto slash = url.find('/');
    const auto type = url.substr(0, std::min(slash, url.find('?')));
    const bool hotp = Veyra::Common::Ascii::EqualsIgnoreCase(type, "hotp");
    if (!hotp && !Veyra::Common::Ascii::EqualsIgnoreCase(type, "totp"))
        Refuse(OtpAuthProblem::UnknownType, "The otpauth URL type is neither totp nor hotp.");
    url.remove_prefix(std::min(type.size() + (slash == type.size() ? 1 : 0), url.size()));
    const auto question = url.find('?');
    const auto labelText = PercentDecode(url.substr(0, question), false);
    const auto query = question == std::string_view::npos ? std::string_view() : url.substr(question + 1);

    AuthenticatorExportDTO record;
    // A refused URL takes its record with it: what the record holds of the secrets goes first.
    struct WipedWhenRefused {
        AuthenticatorExportDTO& record;
        const int exceptions = std::uncaught_exceptions();
        ~WipedWhenRefused()
        {
            if (std::uncaught_exceptions() <= exceptions)
                return;
            if (record.SecretKey)
                OPENSSL_cleanse(record.SecretKey->data(), record.SecretKey->size());
            VovOzoz::WipeString(record.SteamData);
            VovOzoz::WipeString(record.DeviceId);
        }
    } wipedWhenRefused{record};
    record.Platform = hotp ? AuthenticatorPlatform::HOTP : AuthenticatorPlatform::TOTP;
    record.CodeDigits = 6;
    std::optional<std::string> labelIssuer;
    if (const auto colon = labelText.find(':'); colon != std::string::npos) {
        labelIssuer = labelText.substr(0, colon);
        const auto name = labelText.find_first_not_of(' ', colon + 1);
        record.Name = name == std::string::npos ? std::string() : labelText.substr(name);
    } else {
        record.Name = labelText;
    }

    bool haveSecret = false;
    bool haveDigits = false;
    bool haveCounter = false;
    bool haveSteamData = false;
    std::size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const auto pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) {
            if (end == query.size())
                break;
            continue;
        }
        const auto equals = pair.find('=');
        const auto key = PercentDecode(pair.substr(0, equals), true);
        auto value = equals == std::string_view::npos ? std::string() : PercentDecode(pair.substr(equals + 1), true);
        if (Veyra::Common::Ascii::EqualsIgnoreCase(key, "secret")) {
            if (value.empty())
                continue; // as if there were none
            try {
                auto key = VovOzoz::Base32::Decode(value);
                if (record.SecretKey)
                    OPENSSL_cleanse(record.SecretKey->data(), record.SecretKey->size());
                record.SecretKey = std::move(key);
            } catch (const std::exception&) {
                OPENSSL_cleanse(value.data(), value.size());
                Refuse(OtpAuthProblem::SecretNotBase32, "The secret of the otpauth URL is not Base32 text.");
            }
            OPENSSL_cleanse(value.data(), value.size());
            haveSecret = !record.SecretKey->empty();
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(key, "digits")) {
            record.CodeDigits = ParseNumber<std::int32_t>(value, 1, 10, OtpAuthProblem::DigitsOutOfRange,
                                                          "The digits of the otpauth URL are not a number from 1 to "
                                                          "10.");
            haveDigits = true;
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(key, "period")) {
            record.Period = ParseNumber<std::int32_t>(value, 1, std::numeric_limits<std::int32_t>::max(),
                                                      OtpAuthProblem::PeriodOutOfRange,
                                                      "The period of the otpauth URL is not a whole number of "
                                                      "seconds, at least 1.");
            if (record.Period == 30)
                record.Period = 0;
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(key, "counter")) {
            record.Counter = ParseNumber<std::int64_t>(value, 0, std::numeric_limits<std::int64_t>::max(),
                                                       OtpAuthProblem::CounterOutOfRange,
                                                       "The counter of the otpauth URL is not a whole number, 0 or "
                                                       "more.");
            haveCounter = true;
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(key, "algorithm")) {
            for (auto& c : value)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            if (value == "SHA1")
                record.HMACType = HMACTypes::SHA1;
            else if (value == "SHA256")
                record.HMACType = HMACTypes::SHA256;
            else if (value == "SHA512")
                record.HMACType = HMACTypes::SHA512;
            else
                Refuse(OtpAuthProblem::UnknownAlgorithm, "The algorithm of the otpauth URL is not supported.");
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(key, "issuer")) {
            if (!value.empty())
                record.Issuer = value;
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(key, "serial")) {
            record.Serial = value;
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(key, "deviceid")) {
            // Taken, not copied: the decoded text would be freed unwiped.
            VovOzoz::WipeString(record.DeviceId);
            record.DeviceId = std::move(value);
            haveSteamData = true;
        } else if (Veyra::Common::Ascii::EqualsIgnoreCase(key, "data")) {
            VovOzoz::WipeString(record.SteamData);
            record.SteamData = std::move(value);
            haveSteamData = true;
        }
        if (end == query.size())
            break;
    }
    if (!haveSecret)
        Refuse(OtpAuthProblem::NoSecret, "The otpauth URL has no secret.");
    // The Steam data is read again wherever the token is shown or signed in with: data nested
    // beyond what those readers take is refused here, with the line it came on.
    if (record.SteamData && !record.SteamData->empty()) {
        // The data holds the secrets: read into wiping memory (and the parser's copies of it, also
        // those in the message of a failure, freed while freed memory is wiped).
        [[maybe_unused]] const VovOzoz::FreedMemoryWiped wiping;
        try {
            Veyra::Common::ParseJsonWithin<VovOzoz::SecretJson>(*record.SteamData, VovOzoz::JsonText::MaxDepth);
        } catch (const Veyra::Common::JsonDepthException&) {
            Refuse(OtpAuthProblem::SteamDataTooDeep, "The Steam data of the otpauth URL is nested too deeply.");
        } catch (const Veyra::Common::JsonException&) {
            // Not JSON at all: kept as it is, as before (it is shown as it is).
        }
    }
    if (hotp && !haveCounter)
        Refuse(OtpAuthProblem::NoCounter, "The HOTP URL has no counter.");
    if (!record.Issuer && labelIssuer && !labelIssuer->empty())
        record.Issuer = labelIssuer;
    if (!hotp) {
        const bool battleNet =
            record.Serial || (record.Issuer && Veyra::Common::Ascii::EqualsIgnoreCase(*record.Issuer, "BattleNet"));
        if (battleNet) {
            record.Platform = AuthenticatorPlatform::BattleNet;
            std::string serial = record.Serial.value_or(std::string());
            if (serial.empty())
                Refuse(OtpAuthProblem::NoSerial, "The Battle.net URL has no serial.");
            for (auto& c : serial)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            if (!IsBattleNetSerial(serial))
                Refuse(OtpAuthProblem::InvalidSerial, "The serial of the Battle.net URL is not valid.");
            record.Serial = std::move(serial);
            if (!haveDigits)
                record.CodeDigits = 8;
        } else if (haveSteamData ||
                   (record.Issuer && Veyra::Common::Ascii::EqualsIgnoreCase(*record.Issuer, "Steam"))) {
            record.Platform = AuthenticatorPlatform::Steam;
            if (!haveDigits)
                record.CodeDigits = 5;
        }
    }
    return record;
}

OtpAuthList ParseOtpAuthUrlList(std::string_view text)
{
    OtpAuthList list;
    std::size_t start = 0;
    int line = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        start = 3;
    while (start < text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        auto current = text.substr(start, end - start);
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        ++line;
        while (!current.empty() && (current.back() == ' ' || current.back() == '\t'))
            current.remove_suffix(1);
        while (!current.empty() && (current.front() == ' ' || current.front() == '\t'))
            current.remove_prefix(1);
        if (current.empty() || current.front() == '#')
            continue;
        // A "#" in the label would end the URL: it is read as a character of the label.
        std::string url(current);
        if (const auto hash = url.find('#'); hash != std::string::npos && hash < url.find('?'))
            url.replace(hash, 1, "%23");
        try {
            list.Records.push_back(ParseOtpAuthUrl(url));
            list.Lines.push_back(line);
        } catch (const OtpAuthUrlException& error) {
            list.Problems.push_back({line, error.Problem(), error.Message()});
        }
        OPENSSL_cleanse(url.data(), url.size());
    }
    return list;
}

} // namespace Veyra::Zentrix::Models
