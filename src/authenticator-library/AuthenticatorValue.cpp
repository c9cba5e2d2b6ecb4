// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/AuthenticatorValue.h"

#include "authenticator-library/Base32.h"
#include "authenticator-library/Errors.h"
#include "authenticator-library/Hex.h"
#include "authenticator-library/JsonText.h"
#include "authenticator-library/OtpCodes.h"
#include "authenticator-library/SecretMemory.h"

#include "common/base/system/DateTime.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/Guid.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <charconv>
#include <chrono>
#include <limits>
#include <mutex>

namespace Veyra::Zentrix::Models {

using Veyra::Common::ArgumentException;
using Veyra::Common::ArgumentNullException;

namespace {

// Guards TestClock. As a function-local static it is built on first use, so it also works when
// called during the start-up of other static objects.
std::mutex& ClockMutex()
{
    static std::mutex mutex;
    return mutex;
}
// The replacement clock, empty in normal running. Callers must hold ClockMutex for as long as they
// use the reference.
std::function<std::int64_t()>& TestClock()
{
    static std::function<std::int64_t()> clock;
    return clock;
}

// Returns views into the given text, which must outlive them. There is at least one part, even for
// an empty text, and empty parts are kept: "a||b" split at '|' gives "a", "" and "b".
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Accepts surrounding spaces and tabs and one leading plus sign, which std::from_chars would
// refuse by itself. The whole remaining text must be a number that fits T: " +6 " gives 6, while
// "6x" fails. On failure the target keeps its old value, which SetBaseSecretData relies on.
template <class T>
bool TryParseInteger(std::string_view text, T& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return false;
    value = parsed;
    return true;
}

} // namespace

// A value without a name is given as its decimal number, a form that ParseHMACType reads back.
std::string HMACTypeName(HMACTypes type)
{
    switch (type) {
    case HMACTypes::SHA1:
        return "SHA1";
    case HMACTypes::SHA256:
        return "SHA256";
    case HMACTypes::SHA512:
        return "SHA512";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

// Names must match exactly, including case. Other text is tried as a number, and that number is
// not checked against the known hashes, so callers that compute with the result need IsDefined.
HMACTypes ParseHMACType(std::string_view text)
{
    if (text == "SHA1")
        return HMACTypes::SHA1;
    if (text == "SHA256")
        return HMACTypes::SHA256;
    if (text == "SHA512")
        return HMACTypes::SHA512;
    std::int32_t value = 0;
    if (TryParseInteger(text, value))
        return static_cast<HMACTypes>(value);
    throw ArgumentException("Requested value '" + std::string(text) + "' was not found.");
}

// Needed because numbers from stored data are cast to the enum unchecked, both in ParseHMACType
// and in the MessagePack reader.
bool IsDefined(HMACTypes type)
{
    return type == HMACTypes::SHA1 || type == HMACTypes::SHA256 || type == HMACTypes::SHA512;
}

// There is no default label; a number outside the listed kinds leaves the switch and is returned
// in decimal.
std::string AuthenticatorPlatformName(AuthenticatorPlatform platform)
{
    switch (platform) {
    case AuthenticatorPlatform::Steam:
        return "Steam";
    case AuthenticatorPlatform::Microsoft:
        return "Microsoft";
    case AuthenticatorPlatform::BattleNet:
        return "BattleNet";
    case AuthenticatorPlatform::Google:
        return "Google";
    case AuthenticatorPlatform::HOTP:
        return "HOTP";
    case AuthenticatorPlatform::TOTP:
        return "TOTP";
    }
    return std::to_string(static_cast<int>(platform));
}

// The replacement clock wins when one is installed. It runs while ClockMutex is held, and that
// mutex is not recursive, so the installed function must not call AuthenticatorClock itself.
std::int64_t AuthenticatorClock::NowUnixMilliseconds()
{
    {
        std::lock_guard lock(ClockMutex());
        if (TestClock())
            return TestClock()();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Ticks are units of 100 ns, hence 10,000 to the millisecond: a test clock at 1,500 gives the
// epoch plus 15,000,000 ticks. No time zone shift is applied in that case.
std::int64_t AuthenticatorClock::NowLocalTicks()
{
    {
        std::lock_guard lock(ClockMutex());
        if (TestClock())
            return Veyra::Common::DateTime::UnixEpochTicks + TestClock()() * 10'000;
    }
    return Veyra::Common::DateTime::Now().Ticks();
}

// An empty function brings the system clock back, since both readers test for one before calling
// it.
void AuthenticatorClock::SetForTesting(std::function<std::int64_t()> unixMilliseconds)
{
    std::lock_guard lock(ClockMutex());
    TestClock() = std::move(unixMilliseconds);
}

// Lists the fields by hand, so a field added to the class must be added here too; otherwise Clone
// would return a copy holding that field's default.
AuthenticatorValueDTO::AuthenticatorValueDTO(const AuthenticatorValueDTO& other)
    : Issuer(other.Issuer), SecretKey(other.SecretKey), CodeDigits(other.CodeDigits), HMACType(other.HMACType),
      Period(other.Period), EncryptedSecretData(other.EncryptedSecretData),
      EncryptedPasswordTypes(other.EncryptedPasswordTypes), serverTimeDiff_(other.ServerTimeDiff()),
      lastServerTime_(other.LastServerTime())
{
}

// Derived parts are already gone when this runs, so it can wipe the base fields alone. A kind with
// secrets of its own needs its own destructor, as SteamAuthenticator has.
AuthenticatorValueDTO::~AuthenticatorValueDTO()
{
    AuthenticatorValueDTO::WipeSecrets();
}

// The text is overwritten before the reset, because releasing the memory does not clear it.
void AuthenticatorValueDTO::WipeSecrets() noexcept
{
    WipeSecretKey();
    VovOzoz::WipeString(EncryptedSecretData);
    EncryptedSecretData.reset();
}

std::unique_ptr<AuthenticatorValueDTO> AuthenticatorValueDTO::Clone() const
{
    return std::make_unique<AuthenticatorValueDTO>(*this);
}

// The old key is wiped first, since the assignment would otherwise free its buffer with the bytes
// still in it. The parameter is a separate object, so the wipe cannot touch the new key.
void AuthenticatorValueDTO::SetSecretKey(std::optional<std::vector<std::uint8_t>> key)
{
    WipeSecretKey();
    SecretKey = std::move(key);
}

void AuthenticatorValueDTO::WipeSecretKey() noexcept
{
    // OPENSSL_cleanse is used because a plain memset just before the memory is freed may be
    // optimised away.
    if (SecretKey && !SecretKey->empty())
        OPENSSL_cleanse(SecretKey->data(), SecretKey->size());
    SecretKey.reset();
}

// Tells whether the value is complete enough to compute a code. Kinds that need more fields extend
// this test.
bool AuthenticatorValueDTO::ExplicitHasValue() const
{
    return SecretKey.has_value() && CodeDigits > 0 && IsDefined(HMACType) && Period > 0;
}

// The base class stands for no concrete kind and gives the raw value 0.
AuthenticatorPlatform AuthenticatorValueDTO::Platform() const
{
    return static_cast<AuthenticatorPlatform>(0);
}

// Joins key, digits, hash and period with tabs. The key bytes 01 AB with 6 digits, SHA1 and a
// period of 30 give "01AB", "6", "SHA1" and "30". Kinds with more data append it after a '|',
// which cannot occur in these four fields.
std::string AuthenticatorValueDTO::BaseSecretData() const
{
    if (!SecretKey)
        throw ArgumentNullException("SecretKey");
    return VovOzoz::Hex::ToUpper(*SecretKey) + '\t' + std::to_string(CodeDigits) + '\t' + HMACTypeName(HMACType) +
           '\t' + std::to_string(Period);
}

void AuthenticatorValueDTO::SetBaseSecretData(std::string_view text)
{
    if (text.empty()) {
        WipeSecretKey();
        return;
    }
    // Cuts off whatever a kind appended after the first '|', so derived classes can pass their
    // full text. The view stays valid after the temporary vector is gone because it points into
    // the caller's text.
    const auto first = Split(text, '|').front();
    const auto parts = Split(first, '\t');
    // Key and hash are decoded before anything is assigned, so a text that fails here leaves the
    // value as it was.
    auto key = VovOzoz::Hex::Decode(parts[0]);
    std::optional<HMACTypes> hash;
    if (parts.size() > 2)
        hash = ParseHMACType(parts[2]);
    SetSecretKey(std::move(key));
    // Digits and period are lenient: a missing or unreadable field keeps the present value.
    // "01AB", tab, "6" sets the key and the digits and leaves hash and period alone.
    if (parts.size() > 1)
        TryParseInteger(parts[1], CodeDigits);
    if (hash)
        HMACType = *hash;
    if (parts.size() > 3)
        TryParseInteger(parts[3], Period);
}

std::string AuthenticatorValueDTO::SecretData() const
{
    return BaseSecretData();
}

void AuthenticatorValueDTO::SetSecretData(std::string_view text)
{
    SetBaseSecretData(text);
}

// ServerTimeDiff is server minus local time in milliseconds, so adding it to the local clock gives
// the server's time. A server 2,500 ms ahead has a difference of 2500.
std::int64_t AuthenticatorValueDTO::ServerTime() const
{
    return AuthenticatorClock::NowUnixMilliseconds() + ServerTimeDiff();
}

// Number of whole periods since the epoch, the moving factor of the code. With a period of 30 and
// a server time of 95,000 ms it is 95,000 / 30,000 = 3. Period is widened before the
// multiplication so that a large one cannot overflow 32 bits, and a zero period throws instead of
// dividing by zero.
std::int64_t AuthenticatorValueDTO::CodeInterval() const
{
    const std::int64_t step = static_cast<std::int64_t>(Period) * 1000;
    if (step == 0)
        throw Veyra::Common::ArgumentOutOfRangeException("Period");
    return ServerTime() / step;
}

// A locked value yields an empty text instead of an exception. The -1 means that no interval is
// given, so CheckClock may synchronise.
std::string AuthenticatorValueDTO::CurrentCode()
{
    if (IsLocked())
        return {};
    return CalculateCode(false, -1);
}

// A difference of 0 counts as not yet synchronised, so without resync the work is done just in
// that state.
void AuthenticatorValueDTO::CheckClock(bool resync, std::int64_t interval)
{
    if (!resync && ServerTimeDiff() != 0)
        return;
    // Chooses the difference that makes CodeInterval return the wanted interval. For interval 100,
    // period 30 and a local time of 1,000,000 ms it is 3,000,000 - 1,000,000 = 2,000,000; the
    // server time is then 3,000,000 ms, and divided by 30,000 that is 100 again.
    if (interval > 0)
        SetServerTimeDiff(interval * Period * 1000 - AuthenticatorClock::NowUnixMilliseconds());
    else
        Sync();
}

std::string AuthenticatorValueDTO::CalculateCode(bool resync, std::int64_t interval)
{
    // Has to run before CodeInterval, which depends on the difference set here. The interval
    // argument takes effect through that difference alone, so it is ignored when CheckClock
    // returns early.
    CheckClock(resync, interval);
    if (!IsDefined(HMACType))
        throw VovOzoz::VovOzozInvalidHMACAlgorithmException();
    if (!SecretKey)
        throw ArgumentNullException("key");
    auto hmac = VovOzoz::OtpCodes::HmacOfCounter(HMACType, *SecretKey, CodeInterval());
    const auto code = VovOzoz::OtpCodes::Truncate(hmac);
    // The code is already extracted, so the full HMAC is erased rather than left in freed memory.
    OPENSSL_cleanse(hmac.data(), hmac.size());
    return VovOzoz::OtpCodes::DecimalCode(code, CodeDigits);
}

// The base has no time source; the difference stays as it is and codes follow the local clock.
void AuthenticatorValueDTO::Sync() {}

} // namespace Veyra::Zentrix::Models

namespace VovOzoz {

using Veyra::Common::ArgumentException;
using Veyra::Common::ArgumentNullException;
using Veyra::Zentrix::Models::AuthenticatorClock;

namespace {

// Marks that no failure is on record. It is the smallest 64-bit value because 0 is a possible
// clock reading, for example from a test clock.
constexpr std::int64_t NoFailure = std::numeric_limits<std::int64_t>::min();
// These three are shared by the whole process: one failed request holds back further ones for
// every authenticator that uses the same source.
std::atomic<std::int64_t> battleNetLastFailure{NoFailure};
std::atomic<std::int64_t> googleLastFailure{NoFailure};
std::atomic<std::int64_t> steamLastFailure{NoFailure};

std::mutex& SourcesMutex()
{
    static std::mutex mutex;
    return mutex;
}
// The set of time sources in use. Install and Current reach it under SourcesMutex, and it starts
// with no source installed.
TimeSources& InstalledSources()
{
    static TimeSources sources;
    return sources;
}

// True while the last failure is younger than the window. With a window of 300,000 ms and a
// failure at 1,000,000, requests are held back up to 1,299,999 and allowed from 1,300,000. The
// marker must be tested first, because subtracting it from a positive time would overflow.
bool InQuietWindow(const std::atomic<std::int64_t>& lastFailure, std::int64_t windowMs)
{
    const auto failure = lastFailure.load();
    return failure != NoFailure && AuthenticatorClock::NowUnixMilliseconds() - failure < windowMs;
}

// The Sync methods call this first, outside their try block, so a locked value throws to the
// caller and is not recorded as a failure of the time source.
void RequireUnlocked(const AuthenticatorValueDTO& value)
{
    if (value.IsLocked())
        throw VovOzozEncryptedSecretDataException();
}

// Follows the rules of Split with '|' fixed as separator: views into the text, empty parts kept,
// at least one part.
std::vector<std::string_view> SplitParts(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find('|', start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The enrolment record holds the secrets: it is read into wiping memory.
std::optional<SecretJson> ParseSteamData(const std::optional<std::string>& text)
{
    // Absent, empty and malformed text give no result. The JSON literal null does parse and is
    // returned, a difference that SteamId64 depends on.
    if (!text || text->empty())
        return std::nullopt;
    auto json = VovOzoz::JsonText::ParseOrDiscarded<SecretJson>(*text);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

std::optional<std::string> StringMember(const std::optional<std::string>& steamData, const char* name)
{
    const auto json = ParseSteamData(steamData);
    if (!json || !json->is_object())
        return std::nullopt;
    const auto it = json->find(name);
    if (it == json->end() || !it->is_string())
        return std::nullopt;
    const auto& text = it->get_ref<const WipingText&>();
    // The reference points into the local JSON object, so the text has to be copied out before the
    // function returns.
    return std::string(text.data(), text.size());
}

} // namespace

void TimeSources::Install(TimeSources sources)
{
    std::lock_guard lock(SourcesMutex());
    InstalledSources() = std::move(sources);
}

// Returns a copy, so the Sync methods call the source after the lock is released, and a slow
// request does not block Install or other threads.
TimeSources TimeSources::Current()
{
    std::lock_guard lock(SourcesMutex());
    return InstalledSources();
}

void TimeSources::ResetFailuresForTesting()
{
    battleNetLastFailure = NoFailure;
    googleLastFailure = NoFailure;
    steamLastFailure = NoFailure;
}

// ---- Google, Microsoft, TOTP ----

std::unique_ptr<AuthenticatorValueDTO> GoogleAuthenticator::Clone() const
{
    return std::make_unique<GoogleAuthenticator>(*this);
}
AuthenticatorPlatform GoogleAuthenticator::Platform() const
{
    return AuthenticatorPlatform::Google;
}

void GoogleAuthenticator::Enroll(std::string_view base32Secret)
{
    // The decoding is finished before SetSecretKey starts, so a secret that fails to decode leaves
    // the old key in place.
    SetSecretKey(Base32::Decode(base32Secret));
    Sync();
}

// Brings the clock difference up to date but treats a failing source as harmless: the exception
// stops here and the code is computed from the local clock.
void GoogleAuthenticator::Sync()
{
    RequireUnlocked(*this);
    if (InQuietWindow(googleLastFailure, 5 * 60 * 1000))
        return;
    const auto source = TimeSources::Current().Google;
    if (!source)
        return;
    try {
        // A source may return no time without failing. The old difference is then kept, and the
        // failure mark is still cleared.
        if (const auto server = source()) {
            SetServerTimeDiff(*server - AuthenticatorClock::NowUnixMilliseconds());
            SetLastServerTime(AuthenticatorClock::NowLocalTicks());
        }
        googleLastFailure = NoFailure;
    } catch (...) {
        googleLastFailure = AuthenticatorClock::NowUnixMilliseconds();
        // With the difference back at 0, CheckClock calls Sync again for the next code; the quiet
        // window keeps that from becoming a request each time.
        SetServerTimeDiff(0);
    }
}

std::unique_ptr<AuthenticatorValueDTO> MicrosoftAuthenticator::Clone() const
{
    return std::make_unique<MicrosoftAuthenticator>(*this);
}
AuthenticatorPlatform MicrosoftAuthenticator::Platform() const
{
    return AuthenticatorPlatform::Microsoft;
}

std::unique_ptr<AuthenticatorValueDTO> TOTPAuthenticator::Clone() const
{
    return std::make_unique<TOTPAuthenticator>(*this);
}
AuthenticatorPlatform TOTPAuthenticator::Platform() const
{
    return AuthenticatorPlatform::TOTP;
}
// Does nothing on purpose of the kind: no source is asked, and the difference stays as set by the
// caller or read from storage.
void TOTPAuthenticator::Sync() {}

// ---- HOTP ----

std::unique_ptr<AuthenticatorValueDTO> HOTPAuthenticator::Clone() const
{
    return std::make_unique<HOTPAuthenticator>(*this);
}
AuthenticatorPlatform HOTPAuthenticator::Platform() const
{
    return AuthenticatorPlatform::HOTP;
}

// Appends the counter to the shared fields, so a counter of 5 ends the text with "|5".
std::string HOTPAuthenticator::SecretData() const
{
    return BaseSecretData() + '|' + std::to_string(Counter);
}

void HOTPAuthenticator::SetSecretData(std::string_view text)
{
    if (text.empty()) {
        Counter = 0;
        return;
    }
    const auto parts = SplitParts(text);
    // The counter is parsed before the shared fields are applied, so a bad one leaves the object
    // unchanged. A missing counter means 0. Parsing is strict here: spaces and a plus sign are
    // refused, unlike in TryParseInteger.
    std::int64_t counter = 0;
    if (parts.size() > 1) {
        const auto part = parts[1];
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), counter);
        if (error != std::errc() || end != part.data() + part.size() || part.empty())
            throw Veyra::Common::FormatException("The counter of the secret text is not a number.");
    }
    SetBaseSecretData(text);
    Counter = counter;
}

// The second argument is a counter, not a time interval. A call changes the object: it moves
// Counter forward and computes the code for the new value, so the caller has to store the object
// to keep its place. The hash is fixed to SHA1, and neither HMACType nor the clock plays a part.
std::string HOTPAuthenticator::CalculateCode(bool resync, std::int64_t counter)
{
    if (resync) {
        if (counter < 0)
            throw ArgumentException("counter must be >= 0");
        // One less than requested, because the increment below restores it: resync with 7 stores
        // 6, then raises it to 7 and uses that.
        Counter = counter - 1;
    }
    if (!SecretKey)
        throw ArgumentNullException("key");
    // Comes after the key check, so a missing key does not use up a counter value.
    ++Counter;
    auto hmac = OtpCodes::HmacOfCounter(HMACTypes::SHA1, *SecretKey, Counter);
    const auto code = OtpCodes::Truncate(hmac);
    OPENSSL_cleanse(hmac.data(), hmac.size());
    return OtpCodes::DecimalCode(code, CodeDigits);
}

// Stores the counter as the last one used. After enrolling with 0, the first code without resync
// is the one for counter 1.
void HOTPAuthenticator::Enroll(std::string_view base32Secret, std::int64_t counter)
{
    SetSecretKey(Base32::Decode(base32Secret));
    Counter = counter;
}

// ---- Battle.net ----

BattleNetAuthenticator::BattleNetAuthenticator()
{
    // These defaults matter for the form without '|', which carries just key and serial and leaves
    // digits and period untouched.
    CodeDigits = 8;
    Period = 30;
    Issuer = "BattleNet";
}

// The first two characters of the serial; one that begins "EU-" gives "EU". Sync passes the result
// to the time source, and it is empty when there is no serial.
std::string BattleNetAuthenticator::Region() const
{
    if (!Serial || Serial->empty())
        return {};
    return Serial->substr(0, 2);
}

std::unique_ptr<AuthenticatorValueDTO> BattleNetAuthenticator::Clone() const
{
    return std::make_unique<BattleNetAuthenticator>(*this);
}
AuthenticatorPlatform BattleNetAuthenticator::Platform() const
{
    return AuthenticatorPlatform::BattleNet;
}
bool BattleNetAuthenticator::ExplicitHasValue() const
{
    return AuthenticatorValueDTO::ExplicitHasValue() && Serial.has_value();
}

// The serial is hex-encoded, so no character in it can be mistaken for the '|' or tab separators.
std::string BattleNetAuthenticator::SecretData() const
{
    if (!Serial)
        throw ArgumentNullException("Serial");
    return BaseSecretData() + '|' + VovOzoz::Hex::ToUpper(*Serial);
}

void BattleNetAuthenticator::SetSecretData(std::string_view text)
{
    if (text.empty()) {
        WipeSecretKey();
        Serial.reset();
        return;
    }
    // Without a '|' the text is 40 hex digits, a key of 20 bytes, followed directly by the serial
    // in hex. Exactly 40 characters give an empty serial, not an absent one.
    if (text.find('|') == std::string_view::npos) {
        if (text.size() < 40)
            throw Veyra::Common::FormatException("The Battle.net secret text is too short.");
        auto serial = VovOzoz::Hex::DecodeToText(text.substr(40));
        SetSecretKey(VovOzoz::Hex::Decode(text.substr(0, 40)));
        Serial = std::move(serial);
        return;
    }
    const auto parts = SplitParts(text);
    // With three parts the serial is the last, otherwise the second. It is decoded before the
    // shared fields are set, so a failure here changes nothing.
    auto serial = VovOzoz::Hex::DecodeToText(parts.size() == 3 ? parts[2] : parts[1]);
    SetBaseSecretData(text);
    Serial = std::move(serial);
}

// Reads eight bytes with the most significant first. Six zero bytes followed by 01 02 give 1, then
// 1 * 256 + 2 = 258.
std::int64_t BattleNetAuthenticator::ReadTimeBody(std::span<const std::uint8_t> body)
{
    if (body.size() != 8)
        throw VovOzozInvalidSyncResponseException("Invalid response data size (expected 8 got " +
                                                  std::to_string(body.size()));
    std::uint64_t value = 0;
    for (const auto b : body)
        value = value << 8 | b;
    return static_cast<std::int64_t>(value);
}

// Unlike the Google version, a failure is passed on after it has been recorded. Within the next
// five minutes Sync returns early, so a repeated call gets a code from the local clock instead of
// the exception.
void BattleNetAuthenticator::Sync()
{
    RequireUnlocked(*this);
    if (InQuietWindow(battleNetLastFailure, 5 * 60 * 1000))
        return;
    const auto source = TimeSources::Current().BattleNet;
    if (!source)
        return;
    try {
        const auto server = source(Region());
        // No time from the source leaves the difference and the failure mark as they were.
        if (!server)
            return;
        SetServerTimeDiff(*server - AuthenticatorClock::NowUnixMilliseconds());
        SetLastServerTime(AuthenticatorClock::NowLocalTicks());
        battleNetLastFailure = NoFailure;
    } catch (...) {
        battleNetLastFailure = AuthenticatorClock::NowUnixMilliseconds();
        SetServerTimeDiff(0);
        throw;
    }
}

// ---- Steam ----

SteamAuthenticator::SteamAuthenticator()
{
    CodeDigits = 5;
    Period = 30;
    Issuer = "Steam";
}

// Must wipe here, because the base destructor runs when these strings have already been freed.
SteamAuthenticator::~SteamAuthenticator()
{
    SteamAuthenticator::WipeSecrets();
}

// Covers the base secrets and the three texts below. Serial is not touched, so SetSecretData
// resets it separately for an empty text.
void SteamAuthenticator::WipeSecrets() noexcept
{
    AuthenticatorValueDTO::WipeSecrets();
    for (auto* text : {&DeviceId, &SteamData, &SessionData}) {
        WipeString(*text);
        text->reset();
    }
}

// Taken from the stored enrolment JSON at each call; there is no result if the record is unusable
// or the member is not a string.
std::optional<std::string> SteamAuthenticator::RecoveryCode() const
{
    return StringMember(SteamData, "revocation_code");
}

std::optional<std::string> SteamAuthenticator::AccountName() const
{
    return StringMember(SteamData, "account_name");
}

// Accepts the id as an unsigned number or as a text made up of digits: "123" gives 123, while
// "123x" and negative numbers give no result.
std::optional<std::uint64_t> SteamAuthenticator::SteamId64() const
{
    const auto json = ParseSteamData(SteamData);
    if (!json)
        return std::nullopt;
    // A record that is the JSON literal null gives 0, in contrast to an absent or malformed
    // record.
    if (json->is_null())
        return 0;
    if (!json->is_object())
        return std::nullopt;
    const auto it = json->find("steamid");
    if (it == json->end() || it->is_null())
        return std::nullopt;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_string()) {
        const auto& text = it->get_ref<const WipingText&>();
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty())
            return value;
    }
    return std::nullopt;
}

// Each call creates a new id and stores it nowhere, so the caller has to keep the result.
std::string SteamAuthenticator::BuildRandomId()
{
    return "android:" + Veyra::Common::Guid::NewGuid().ToString('D');
}

std::unique_ptr<AuthenticatorValueDTO> SteamAuthenticator::Clone() const
{
    return std::make_unique<SteamAuthenticator>(*this);
}
AuthenticatorPlatform SteamAuthenticator::Platform() const
{
    return AuthenticatorPlatform::Steam;
}
// SessionData is not required, as it plays no part in computing codes.
bool SteamAuthenticator::ExplicitHasValue() const
{
    return AuthenticatorValueDTO::ExplicitHasValue() && Serial && DeviceId && SteamData;
}

// Five parts joined by '|', the last four in hex because the JSON may itself contain separators.
// Without session data the text ends in '|', which SetSecretData reads as an empty fifth part.
std::string SteamAuthenticator::SecretData() const
{
    if (!Serial)
        throw ArgumentNullException("Serial");
    if (!DeviceId)
        throw ArgumentNullException("DeviceId");
    if (!SteamData)
        throw ArgumentNullException("SteamData");
    return BaseSecretData() + '|' + VovOzoz::Hex::ToUpper(*Serial) + '|' + VovOzoz::Hex::ToUpper(*DeviceId) + '|' +
           VovOzoz::Hex::ToUpper(*SteamData) + '|' +
           (SessionData ? VovOzoz::Hex::ToUpper(*SessionData) : std::string());
}

void SteamAuthenticator::SetSecretData(std::string_view text)
{
    if (text.empty()) {
        WipeSecrets();
        Serial.reset();
        return;
    }
    const auto parts = SplitParts(text);
    // The parts are decoded into locals first, so a bad one throws before any field has changed.
    // Missing serial and device id stay absent, whereas a missing enrolment record becomes an
    // empty text.
    std::optional<std::string> serial, deviceId, session;
    std::string steamData;
    if (parts.size() > 1)
        serial = VovOzoz::Hex::DecodeToText(parts[1]);
    if (parts.size() > 2)
        deviceId = VovOzoz::Hex::DecodeToText(parts[2]);
    if (parts.size() > 3)
        steamData = VovOzoz::Hex::DecodeToText(parts[3]);
    if (parts.size() > 4)
        session = VovOzoz::Hex::DecodeToText(parts[4]);
    // A fourth part that does not start with '{' is taken as a bare recovery code and wrapped in
    // an object: "R123" becomes {"revocation_code":"R123"}, the member that RecoveryCode looks up.
    if (!steamData.empty() && steamData.front() != '{') {
        const SecretJson wrapped{{"revocation_code", WipingText(steamData.data(), steamData.size())}};
        const auto dumped = JsonText::Write(wrapped);
        WipeString(steamData);
        steamData.assign(dumped.data(), dumped.size());
    }
    SetBaseSecretData(text);
    Serial = std::move(serial);
    // The old texts are wiped before being replaced, since a move assignment need not clear the
    // earlier buffer.
    WipeString(DeviceId);
    DeviceId = std::move(deviceId);
    WipeString(SteamData);
    SteamData = std::move(steamData);
    // An absent or empty session part keeps the session data already held.
    if (session && !session->empty()) {
        WipeString(SessionData);
        SessionData = std::move(session);
    }
}

// Uses SHA1 and the Steam code form whatever HMACType and CodeDigits say. The clock handling is
// that of the base class.
std::string SteamAuthenticator::CalculateCode(bool resync, std::int64_t interval)
{
    CheckClock(resync, interval);
    if (!SecretKey)
        throw ArgumentNullException("key");
    auto hmac = OtpCodes::HmacOfCounter(HMACTypes::SHA1, *SecretKey, CodeInterval());
    const auto code = OtpCodes::Truncate(hmac);
    OPENSSL_cleanse(hmac.data(), hmac.size());
    return OtpCodes::SteamCode(code);
}

// After a failure the source is left alone for an hour. The exception is swallowed and, unlike in
// the other kinds, the difference found earlier is kept.
void SteamAuthenticator::Sync()
{
    RequireUnlocked(*this);
    if (InQuietWindow(steamLastFailure, 60 * 60 * 1000))
        return;
    const auto source = TimeSources::Current().Steam;
    if (!source)
        return;
    try {
        const auto server = source(*this);
        if (!server)
            return;
        SetServerTimeDiff(*server - AuthenticatorClock::NowUnixMilliseconds());
        SetLastServerTime(AuthenticatorClock::NowLocalTicks());
        steamLastFailure = NoFailure;
    } catch (...) {
        steamLastFailure = AuthenticatorClock::NowUnixMilliseconds();
    }
}

// Null means an unknown kind, which WriteValue and ReadValue use as their test. A new kind must be
// added here, or it is written as nil and skipped on reading.
std::unique_ptr<AuthenticatorValueDTO> CreateAuthenticator(AuthenticatorPlatform platform)
{
    switch (platform) {
    case AuthenticatorPlatform::Steam:
        return std::make_unique<SteamAuthenticator>();
    case AuthenticatorPlatform::Microsoft:
        return std::make_unique<MicrosoftAuthenticator>();
    case AuthenticatorPlatform::BattleNet:
        return std::make_unique<BattleNetAuthenticator>();
    case AuthenticatorPlatform::Google:
        return std::make_unique<GoogleAuthenticator>();
    case AuthenticatorPlatform::HOTP:
        return std::make_unique<HOTPAuthenticator>();
    case AuthenticatorPlatform::TOTP:
        return std::make_unique<TOTPAuthenticator>();
    }
    return nullptr;
}

} // namespace VovOzoz
