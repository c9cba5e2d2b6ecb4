// SPDX-License-Identifier: GPL-3.0-or-later
// The sealed form of one protected vault field (a display name or a value payload):
//
//   magic "ZOD!" (read also as the older "QRV!") | version 1 or 2 | flags | kind | [salt 16] | body
//
// The header is the associated data of AES-256-GCM, so any change to it fails the open. Version 2
// (written for every stored row) adds the row's id, 2 bytes little-endian, to the associated data:
// a sealed field copied into another row does not open there. Version 1 (older rows, export files)
// is still read.
// Flags: 1 password (PBKDF2-HMAC-SHA256, 600,000 iterations, over the salt), 2 current-user
// binding (the body is wrapped by the current-user protection), 4 an older machine binding that is
// never written and always refused, 8 user verification required (only as the exact value 10),
// 16 the vault key: the content key is the per-user key file kept beside the database (only as
// the exact value 16; what a vault without password or binding is sealed with).
// Body: nonce 12 | tag 16 | ciphertext with a password only or the vault key; with binding the
// protection of [content key 32 (no password only)] nonce 12 | tag 16 | ciphertext.
//
// Open failures are AuthenticatorReadException with the code of the table in its comment.
// Secret material (derived keys, random content keys, unwrapped bodies) is wiped on every path.
// Seal and Open keep no state besides the caller's Keys; run them off the UI thread.
#pragma once

#include "common/base/system/Exceptions.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator {

// "Authenticator data could not be read (<code>)." Codes: 400 damaged or inconsistent data (also
// a failed decryption without password, or more than 8 salts in one operation), 450 user
// verification required but not done, 901 legacy embedded-key failure, 902 current-user binding
// unreadable (another user or machine, the older machine form, or a missing or other vault key
// file), 903 password missing or wrong,
// 904 unknown legacy form, 905 a display name that is not UTF-8.
class AuthenticatorReadException : public Veyra::Common::Exception
{
public:
    explicit AuthenticatorReadException(std::int32_t resultCode);
    std::int32_t ResultCode() const noexcept { return resultCode_; }
    std::string_view TypeFullName() const noexcept override;

private:
    std::int32_t resultCode_;
};

// The current user's data protection, which binds a body to this user account on this machine.
// Both operations return a new buffer or throw; the caller wipes what it no longer needs.
class ICurrentUserProtection
{
public:
    virtual ~ICurrentUserProtection() = default;
    virtual std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> data) = 0;
    virtual std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> data) = 0;
};

// Overwrites the bytes with zeros and empties the vector.
void WipeBytes(std::vector<std::uint8_t>& bytes) noexcept;

class AuthenticatorEnvelope
{
public:
    using Salt = std::array<std::uint8_t, 16>;

    static constexpr std::uint8_t KindName = 1;
    static constexpr std::uint8_t KindPayload = 2;
    static constexpr std::int32_t Pbkdf2Iterations = 600'000;

    // The key set of one vault operation: the password, the user-verification result and a cache
    // of at most 8 derived keys by salt. Belongs to one flow at a time; wipes its keys and the
    // password on Dispose and destruction.
    class Keys
    {
    public:
        Keys(std::string password, bool helloVerified);
        ~Keys();
        Keys(const Keys&) = delete;
        Keys& operator=(const Keys&) = delete;

        // A cheaper derivation for tests of code above the envelope; the format is unchanged.
        static Keys WithIterationsForTesting(std::string password, bool helloVerified, std::int32_t iterations,
                                             std::function<std::array<std::uint8_t, 32>()> vaultKeySource = {});
        // A key set to share between the operations of one unlock session (see ForgetPassword).
        static std::shared_ptr<Keys> Shared(std::string password, bool helloVerified,
                                            std::int32_t iterations = Pbkdf2Iterations,
                                            std::function<std::array<std::uint8_t, 32>()> vaultKeySource = {});

        bool HelloVerified() const noexcept { return helloVerified_; }
        // Whether the set was made with a password (still true after ForgetPassword).
        bool HasPassword() const noexcept { return hasPassword_; }
        // A derived key by salt, from the cache first; 903 without a password (or, after
        // ForgetPassword, for a salt not derived before), 400 for a ninth salt.
        const std::array<std::uint8_t, 32>& Get(const Salt& salt);
        // Wipes the password and keeps the keys derived so far: an open session can then read
        // and write the rows of the salts it has seen without holding the password.
        void ForgetPassword() noexcept;
        using VaultKey = std::array<std::uint8_t, 32>;
        // Where the vault key comes from, asked at most once per key set (on first need). Without
        // a source, fields of the vault-key form do not open (902) and are not written.
        void SetVaultKeySource(std::function<VaultKey()> source) { vaultKeySource_ = std::move(source); }
        bool HasVaultKeySource() const noexcept { return static_cast<bool>(vaultKeySource_) || vaultKey_.has_value(); }
        // The vault key; 902 without a source or when the source fails.
        const VaultKey& GetVaultKey();
        // How many keys were derived (not served from the cache); for tests and benchmarks.
        int Derivations() const noexcept { return derivations_; }
        // The time spent deriving keys, in nanoseconds (monotonic clock); for benchmarks.
        std::int64_t DerivationNanoseconds() const noexcept { return derivationNanoseconds_; }
        void Dispose() noexcept;

    private:
        Keys(std::string password, bool helloVerified, std::int32_t iterations,
             std::function<std::array<std::uint8_t, 32>()> vaultKeySource);
        std::string password_;
        bool hasPassword_;
        bool helloVerified_;
        std::int32_t iterations_;
        int derivations_ = 0;
        std::int64_t derivationNanoseconds_ = 0;
        std::map<Salt, std::array<std::uint8_t, 32>> cache_;
        std::function<VaultKey()> vaultKeySource_;
        std::optional<VaultKey> vaultKey_;
    };

    // A salt means "under the password of `keys`"; `local` binds the body to the current user
    // (`protection` is then required); neither seals under the vault key of `keys`. With
    // `windowsHello` the flags must be exactly 2 and the keys verified, else
    // InvalidOperationException "Windows Hello requires verified current-user protection without a
    // password."; neither salt nor local nor a vault key: ArgumentException "An envelope requires a
    // password or local binding.". `entry` (a stored row's id) makes a version 2 envelope bound to
    // that row; without it version 1.
    static std::vector<std::uint8_t> Seal(std::span<const std::uint8_t> content, std::uint8_t kind, bool local,
                                          const std::optional<Salt>& salt, Keys& keys, bool windowsHello,
                                          ICurrentUserProtection* protection,
                                          std::optional<std::uint16_t> entry = std::nullopt);
    // The caller states what it expects (from the row's flags); any disagreement is 400. A
    // version 2 envelope opens only with the id it was sealed for (`entry`), else 400.
    static std::vector<std::uint8_t> Open(std::span<const std::uint8_t> envelope, std::uint8_t kind, bool local,
                                          bool passwordExpected, Keys& keys, ICurrentUserProtection* protection,
                                          std::optional<std::uint16_t> entry = std::nullopt);
    // The vault-key form (flags exactly 16): no password, no binding, sealed under the key file.
    static bool IsVaultKeyForm(std::span<const std::uint8_t> bytes) noexcept;
    // The envelope's version (1 or 2), or 0 for bytes that are no envelope.
    static int VersionOf(std::span<const std::uint8_t> bytes) noexcept;

    static bool IsEnvelope(std::span<const std::uint8_t> bytes) noexcept;
    static bool RequiresWindowsHello(std::span<const std::uint8_t> bytes) noexcept;
    static std::optional<Salt> ReadSalt(std::span<const std::uint8_t> bytes) noexcept;
    static bool SharePasswordSalt(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;
    static Salt NewSalt();
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
