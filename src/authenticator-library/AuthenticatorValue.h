// SPDX-License-Identifier: GPL-3.0-or-later
// Authenticator values: the base class with the shared fields, code computation against the
// server clock difference and the base secret text form, and the six kinds (TOTP-style Google,
// Microsoft and TOTP, counter-based HOTP, Battle.net and Steam).
//
// Threads: a value is used from one flow at a time, except that a time synchronisation may write
// ServerTimeDiff and LastServerTime from another thread; both are atomic so readers always see a
// whole value. Secret keys are wiped when a value is destroyed or its key replaced.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Models {

enum class AuthenticatorPlatform : std::uint8_t {
    Steam = 1,
    Microsoft = 5,
    BattleNet = 11,
    Google = 12,
    HOTP = 13,
    TOTP = 14,
};

enum class HMACTypes : std::int32_t {
    SHA1 = 0,
    SHA256 = 1,
    SHA512 = 2,
};

// "SHA1", "SHA256", "SHA512"; the decimal value for an undefined member.
std::string HMACTypeName(HMACTypes type);
// A member name (case-sensitive) or a decimal value; an unknown name fails with ArgumentException.
HMACTypes ParseHMACType(std::string_view text);
bool IsDefined(HMACTypes type);
// The member name ("Steam", "BattleNet", ...) or the decimal value.
std::string AuthenticatorPlatformName(AuthenticatorPlatform platform);

// Legacy protection bits of a secret text (letters y, u, m, a, b of the legacy XML form).
enum PasswordTypes : std::int32_t {
    PasswordTypesNone = 0,
    PasswordTypesExplicit = 1,
    PasswordTypesUser = 2,
    PasswordTypesMachine = 4,
    PasswordTypesYubiKeySlot1 = 8,
    PasswordTypesYubiKeySlot2 = 16,
};

// The clock of code computation: Unix milliseconds (UTC) and the local wall clock in date-time
// ticks. Tests install a fixed clock; production reads the system clock. Thread-safe.
class AuthenticatorClock
{
public:
    static std::int64_t NowUnixMilliseconds();
    static std::int64_t NowLocalTicks();
    // An empty function restores the system clock. The local ticks of a test clock are its UTC
    // ticks.
    static void SetForTesting(std::function<std::int64_t()> unixMilliseconds);
};

class AuthenticatorValueDTO
{
public:
    AuthenticatorValueDTO() = default;
    AuthenticatorValueDTO(const AuthenticatorValueDTO& other);
    AuthenticatorValueDTO& operator=(const AuthenticatorValueDTO&) = delete;
    virtual ~AuthenticatorValueDTO();

    // A deep copy of the exact kind.
    virtual std::unique_ptr<AuthenticatorValueDTO> Clone() const;

    std::optional<std::string> Issuer;
    // Null when the value has no secret yet. Use SetSecretKey to replace it (the old bytes are wiped).
    std::optional<std::vector<std::uint8_t>> SecretKey;
    std::int32_t CodeDigits = 0;
    HMACTypes HMACType = HMACTypes::SHA1;
    std::int32_t Period = 0;

    // A legacy secret text that could not be opened, with its protection bits; while it is held
    // and there is no key the value is locked and shows no code. Memory only.
    std::optional<std::string> EncryptedSecretData;
    std::int32_t EncryptedPasswordTypes = 0;

    void SetSecretKey(std::optional<std::vector<std::uint8_t>> key);
    void WipeSecretKey() noexcept;
    // Overwrites with zeros and drops every secret the value holds: the key, a held protected
    // text and the secret fields of the kinds (Steam: device id, enrolment data, session). The
    // value shows no code afterwards. The destructors do the same.
    virtual void WipeSecrets() noexcept;
    bool IsLocked() const noexcept { return !SecretKey && EncryptedSecretData.has_value(); }

    std::int64_t ServerTimeDiff() const noexcept { return serverTimeDiff_.load(std::memory_order_relaxed); }
    void SetServerTimeDiff(std::int64_t value) noexcept { serverTimeDiff_.store(value, std::memory_order_relaxed); }
    std::int64_t LastServerTime() const noexcept { return lastServerTime_.load(std::memory_order_relaxed); }
    void SetLastServerTime(std::int64_t value) noexcept { lastServerTime_.store(value, std::memory_order_relaxed); }

    virtual bool ExplicitHasValue() const;
    virtual Models::AuthenticatorPlatform Platform() const;

    // The secret text form: hex key, digits, hash name and period joined by tabs; kinds append
    // their fields after "|". The getter fails with ArgumentNullException("SecretKey") without a key.
    virtual std::string SecretData() const;
    virtual void SetSecretData(std::string_view text);

    // Server clock in Unix milliseconds, and the current step number.
    std::int64_t ServerTime() const;
    std::int64_t CodeInterval() const;
    // The code for now: "" while locked; otherwise CalculateCode(false, -1).
    std::string CurrentCode();
    // `interval` > 0 is a step number known from the server; with `resync` or an unsynchronised
    // clock it sets ServerTimeDiff from it, else Sync() is started first.
    virtual std::string CalculateCode(bool resync, std::int64_t interval);
    // Synchronises ServerTimeDiff with the kind's time service; the base does nothing.
    virtual void Sync();

protected:
    // Step 1 of code computation (shared by the time-based kinds).
    void CheckClock(bool resync, std::int64_t interval);
    std::string BaseSecretData() const;
    void SetBaseSecretData(std::string_view text);

private:
    std::atomic<std::int64_t> serverTimeDiff_{0};
    std::atomic<std::int64_t> lastServerTime_{0};
};

} // namespace Veyra::Zentrix::Models

namespace VovOzoz {

using Veyra::Zentrix::Models::AuthenticatorPlatform;
using Veyra::Zentrix::Models::AuthenticatorValueDTO;
using Veyra::Zentrix::Models::HMACTypes;

// The time services the kinds synchronise with, installed by the services layer (which owns the
// HTTP client). A source is called synchronously from Sync(), possibly on the UI thread, so it
// must answer at once: the server's clock in Unix milliseconds, or nothing when it does not know
// the time yet (nothing changes and no failure is remembered; the next unsynchronised code asks
// again) or, for the Google source, when the answer's date did not parse. A thrown failure is
// a failed synchronisation. Without a source a synchronisation does nothing. Thread-safe.
struct TimeSources {
    std::function<std::optional<std::int64_t>(const std::string& region)> BattleNet;
    std::function<std::optional<std::int64_t>()> Google;
    std::function<std::optional<std::int64_t>(class SteamAuthenticator& authenticator)> Steam;

    static void Install(TimeSources sources);
    static TimeSources Current();
    // Forgets the remembered failures of every kind (their quiet windows); for tests.
    static void ResetFailuresForTesting();
};

class GoogleAuthenticator : public AuthenticatorValueDTO
{
public:
    std::unique_ptr<AuthenticatorValueDTO> Clone() const override;
    AuthenticatorPlatform Platform() const override;
    // Sets the key from Base32 text, then synchronises.
    void Enroll(std::string_view base32Secret);
    // The public time server's date; after a failure nothing is sent for 5 minutes and
    // ServerTimeDiff is 0.
    void Sync() override;
};

class MicrosoftAuthenticator : public GoogleAuthenticator
{
public:
    std::unique_ptr<AuthenticatorValueDTO> Clone() const override;
    AuthenticatorPlatform Platform() const override;
};

class TOTPAuthenticator : public GoogleAuthenticator
{
public:
    std::unique_ptr<AuthenticatorValueDTO> Clone() const override;
    AuthenticatorPlatform Platform() const override;
    void Sync() override;
};

class HOTPAuthenticator : public AuthenticatorValueDTO
{
public:
    std::int64_t Counter = 0;

    std::unique_ptr<AuthenticatorValueDTO> Clone() const override;
    AuthenticatorPlatform Platform() const override;
    std::string SecretData() const override;
    void SetSecretData(std::string_view text) override;
    // The second argument is a counter. Every computation advances Counter by one (the caller
    // stores the value to keep in step); HMAC-SHA-1 whatever HMACType says.
    std::string CalculateCode(bool resync, std::int64_t counter) override;
    void Enroll(std::string_view base32Secret, std::int64_t counter);
};

class BattleNetAuthenticator : public AuthenticatorValueDTO
{
public:
    BattleNetAuthenticator();

    std::optional<std::string> Serial;
    bool RestoreCodeVerified = false;

    // The first two characters of Serial, or "".
    std::string Region() const;

    std::unique_ptr<AuthenticatorValueDTO> Clone() const override;
    AuthenticatorPlatform Platform() const override;
    bool ExplicitHasValue() const override;
    std::string SecretData() const override;
    void SetSecretData(std::string_view text) override;
    // Synchronous; after a failure nothing is sent for 5 minutes and ServerTimeDiff is 0.
    void Sync() override;

    // The 8-byte big-endian millisecond body of the Battle.net time answer; another size fails
    // with VovOzozInvalidSyncResponseException.
    static std::int64_t ReadTimeBody(std::span<const std::uint8_t> body);
};

class SteamAuthenticator : public AuthenticatorValueDTO
{
public:
    SteamAuthenticator();
    SteamAuthenticator(const SteamAuthenticator&) = default;
    ~SteamAuthenticator() override;

    std::optional<std::string> Serial;
    std::optional<std::string> DeviceId;
    std::optional<std::string> SteamData;
    std::optional<std::string> SessionData;

    static constexpr std::int32_t StepOffsets[9] = {0, -30, 30, -60, 60, -90, 90, -120, 120};

    // Fields of SteamData (the enrolment record); null when SteamData is null, empty or unreadable.
    std::optional<std::string> RecoveryCode() const;
    std::optional<std::string> AccountName() const;
    std::optional<std::uint64_t> SteamId64() const;

    // "android:" followed by a new random GUID in lower-case hyphenated form.
    static std::string BuildRandomId();

    std::unique_ptr<AuthenticatorValueDTO> Clone() const override;
    void WipeSecrets() noexcept override;
    AuthenticatorPlatform Platform() const override;
    bool ExplicitHasValue() const override;
    std::string SecretData() const override;
    void SetSecretData(std::string_view text) override;
    // Five characters of the Steam alphabet, whatever CodeDigits says.
    std::string CalculateCode(bool resync, std::int64_t interval) override;
    // After a failure nothing is sent for 60 minutes; codes keep the last difference.
    void Sync() override;
};

// A new value of the kind of `platform` with its constructor defaults; null for 0 or an unknown
// value.
std::unique_ptr<AuthenticatorValueDTO> CreateAuthenticator(AuthenticatorPlatform platform);

} // namespace VovOzoz
