// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/AuthenticatorEnvelope.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Common::ArgumentException;
using Veyra::Common::InvalidOperationException;

namespace {

// Seal writes only this magic. HasMagic accepts both, so fields that carry the older one still
// open.
constexpr std::uint8_t MagicWritten[4] = {'Z', 'O', 'D', '!'};
constexpr std::uint8_t MagicOlder[4] = {'Q', 'R', 'V', '!'};
constexpr std::uint8_t VersionUnbound = 1;
constexpr std::uint8_t VersionBound = 2;
// Magic at 0 to 3, version at 4, flags at 5 and kind at 6 make 7 bytes. The 16-byte salt follows
// at offset 7, so a salted header is 23 bytes long.
constexpr std::size_t ShortHeader = 7;
constexpr std::size_t SaltHeader = 23;
constexpr std::size_t NonceSize = 12;
constexpr std::size_t TagSize = 16;
constexpr std::size_t KeySize = 32;
// Bounds the slow derivations one key set can be made to run, however many different salts the
// data holds.
constexpr std::size_t MaxCachedKeys = 8;

// One bit each. The combinations Seal writes are 1, 2, 3 (password and current user), 10 (current
// user and Hello) and 16.
constexpr std::uint8_t FlagPassword = 1;
constexpr std::uint8_t FlagLocal = 2;
constexpr std::uint8_t FlagMachine = 4;
constexpr std::uint8_t FlagHello = 8;
constexpr std::uint8_t FlagVaultKey = 16;

// The associated data: the header, and for a bound envelope the row's id after it.
std::vector<std::uint8_t> AssociatedData(std::span<const std::uint8_t> header, std::optional<std::uint16_t> entry)
{
    std::vector<std::uint8_t> aad(header.begin(), header.end());
    if (entry) {
        // Low byte first: id 258 (0x0102) appends 02 01. The id itself is not stored in the
        // envelope, so the opener has to supply the same one.
        aad.push_back(static_cast<std::uint8_t>(*entry & 0xFF));
        aad.push_back(static_cast<std::uint8_t>(*entry >> 8));
    }
    return aad;
}

[[noreturn]] void Fail(std::int32_t code)
{
    throw AuthenticatorReadException(code);
}

void RandomFill(std::uint8_t* data, std::size_t size)
{
    // RAND_bytes returns 1 only on success. Going on after a failure would seal with a zero-filled
    // key, nonce or salt, so this throws.
    if (RAND_bytes(data, static_cast<int>(size)) != 1)
        throw Veyra::Common::InvalidOperationException("The random generator failed.");
}

// Fetched once: an implicit fetch on every operation costs more than sealing a short field.
const EVP_CIPHER* Aes256Gcm()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // its destructor frees the cipher at program exit.
    static const struct Fetched {
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
        ~Fetched() { EVP_CIPHER_free(cipher); }
    } fetched;
    return fetched.cipher ? fetched.cipher : EVP_aes_256_gcm();
}

// The context may be null when allocation fails. Both GCM functions test it before use, and
// EVP_CIPHER_CTX_free accepts null.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// AES-256-GCM; cipher text written to `out` (plain.size() bytes), tag to `tag`.
void GcmEncrypt(const std::uint8_t* key, const std::uint8_t* nonce, std::span<const std::uint8_t> aad,
                std::span<const std::uint8_t> plain, std::uint8_t* out, std::uint8_t* tag)
{
    CipherContext c;
    int length = 0;
    // The order matters to OpenSSL: cipher first, then nonce length, then key and nonce, then the
    // associated data (null output), then the text. The tag exists only after the final call.
    // Empty content skips its update, since its data pointer may be null, and still gets a tag
    // over the header.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, Aes256Gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key, nonce) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1 ||
        (!plain.empty() && EVP_EncryptUpdate(c.ctx, out, &length, plain.data(), static_cast<int>(plain.size())) != 1) ||
        EVP_EncryptFinal_ex(c.ctx, out + plain.size(), &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize), tag) != 1)
        throw Veyra::Common::InvalidOperationException("Authenticator encryption failed.");
}

// Returns false for any failure, whether a wrong key, changed bytes or an OpenSSL error. By then
// `out` may already hold decrypted bytes that failed the tag check, so the caller must wipe it and
// not use it.
bool GcmDecrypt(const std::uint8_t* key, const std::uint8_t* nonce, std::span<const std::uint8_t> aad,
                std::span<const std::uint8_t> cipher, const std::uint8_t* tag, std::uint8_t* out)
{
    CipherContext c;
    int length = 0;
    std::uint8_t tagCopy[TagSize];
    // EVP_CIPHER_CTX_ctrl takes a non-const pointer, so it gets a copy instead of the caller's
    // const input.
    std::memcpy(tagCopy, tag, TagSize);
    return c.ctx && EVP_DecryptInit_ex(c.ctx, Aes256Gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr) == 1 &&
           EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key, nonce) == 1 &&
           EVP_DecryptUpdate(c.ctx, nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
           (cipher.empty() ||
            EVP_DecryptUpdate(c.ctx, out, &length, cipher.data(), static_cast<int>(cipher.size())) == 1) &&
           EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize), tagCopy) == 1 &&
           EVP_DecryptFinal_ex(c.ctx, out + cipher.size(), &length) == 1;
}

bool HasMagic(std::span<const std::uint8_t> bytes) noexcept
{
    // The length test comes first, so memcmp does not read past the end of a short or empty
    // buffer.
    return bytes.size() >= 4 &&
           (std::memcmp(bytes.data(), MagicWritten, 4) == 0 || std::memcmp(bytes.data(), MagicOlder, 4) == 0);
}

// Wipes a buffer when it leaves scope.
struct WipeOnExit {
    // A reference, so bytes assigned to the vector after the guard is made are wiped too. Declare
    // the guard after its vector, so that it runs while the vector still exists.
    std::vector<std::uint8_t>& bytes;
    ~WipeOnExit() { WipeBytes(bytes); }
};

} // namespace

void WipeBytes(std::vector<std::uint8_t>& bytes) noexcept
{
    // The wipe must come before clear(), which only resets the size and leaves the bytes in
    // memory. OPENSSL_cleanse is used because a plain memset before release may be optimised away.
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

AuthenticatorReadException::AuthenticatorReadException(std::int32_t resultCode)
    : Veyra::Common::Exception("Authenticator data could not be read (" + std::to_string(resultCode) + ")."),
      resultCode_(resultCode)
{
}

std::string_view AuthenticatorReadException::TypeFullName() const noexcept
{
    return "Veyra.Zentrix.Client.Plugins.Authenticator.AuthenticatorReadException";
}

// ---- Keys ----

AuthenticatorEnvelope::Keys::Keys(std::string password, bool helloVerified)
    : Keys(std::move(password), helloVerified, Pbkdf2Iterations, {})
{
}

AuthenticatorEnvelope::Keys::Keys(std::string password, bool helloVerified, std::int32_t iterations,
                                  std::function<std::array<std::uint8_t, 32>()> vaultKeySource)
    : password_(std::move(password)), hasPassword_(!password_.empty()), helloVerified_(helloVerified),
      iterations_(iterations), vaultKeySource_(std::move(vaultKeySource))
{
}

std::shared_ptr<AuthenticatorEnvelope::Keys>
AuthenticatorEnvelope::Keys::Shared(std::string password, bool helloVerified, std::int32_t iterations,
                                    std::function<std::array<std::uint8_t, 32>()> vaultKeySource)
{
    // Plain new, because this constructor is private and std::make_shared could not call it.
    return std::shared_ptr<Keys>(new Keys(std::move(password), helloVerified, iterations, std::move(vaultKeySource)));
}

void AuthenticatorEnvelope::Keys::ForgetPassword() noexcept
{
    if (!password_.empty())
        OPENSSL_cleanse(password_.data(), password_.size());
    password_.clear();
}

AuthenticatorEnvelope::Keys
AuthenticatorEnvelope::Keys::WithIterationsForTesting(std::string password, bool helloVerified, std::int32_t iterations,
                                                      std::function<std::array<std::uint8_t, 32>()> vaultKeySource)
{
    // Keys can't be copied or moved. Returning the temporary directly works because it is built in
    // the caller's storage.
    return Keys(std::move(password), helloVerified, iterations, std::move(vaultKeySource));
}

AuthenticatorEnvelope::Keys::~Keys()
{
    Dispose();
}

// May run more than once, and the destructor runs it again. Afterwards Get fails with 903 and
// GetVaultKey with 902 unless a new source is set. References handed out earlier by either method
// dangle.
void AuthenticatorEnvelope::Keys::Dispose() noexcept
{
    for (auto& [salt, key] : cache_)
        OPENSSL_cleanse(key.data(), key.size());
    cache_.clear();
    if (vaultKey_) {
        OPENSSL_cleanse(vaultKey_->data(), vaultKey_->size());
        vaultKey_.reset();
    }
    vaultKeySource_ = nullptr;
    ForgetPassword();
}

const AuthenticatorEnvelope::Keys::VaultKey& AuthenticatorEnvelope::Keys::GetVaultKey()
{
    if (vaultKey_)
        return *vaultKey_;
    if (!vaultKeySource_)
        Fail(902);
    try {
        // If the source throws, vaultKey_ stays empty, so a failure is not remembered and the next
        // call asks again. The source's own exception is replaced by 902.
        vaultKey_ = vaultKeySource_();
    } catch (...) {
        Fail(902);
    }
    return *vaultKey_;
}

const std::array<std::uint8_t, 32>& AuthenticatorEnvelope::Keys::Get(const Salt& salt)
{
    // The cache comes before the password test, which is what lets a key set keep working after
    // ForgetPassword for salts it has already seen. std::map does not move its elements, so the
    // returned reference stays valid while further keys are added, until Dispose.
    if (const auto it = cache_.find(salt); it != cache_.end())
        return it->second;
    if (password_.empty())
        Fail(903);
    // Checked before deriving, so a ninth salt costs no derivation time. The eight cached salts
    // are still served above.
    if (cache_.size() >= MaxCachedKeys)
        Fail(400);
    std::array<std::uint8_t, 32> key{};
    const auto start = std::chrono::steady_clock::now();
    if (PKCS5_PBKDF2_HMAC(password_.data(), static_cast<int>(password_.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations_, EVP_sha256(), static_cast<int>(key.size()),
                          key.data()) != 1) {
        OPENSSL_cleanse(key.data(), key.size());
        throw Veyra::Common::InvalidOperationException("Key derivation failed.");
    }
    ++derivations_;
    derivationNanoseconds_ +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    auto [it, inserted] = cache_.emplace(salt, key);
    // The map holds its own copy, so the one on the stack is wiped.
    OPENSSL_cleanse(key.data(), key.size());
    return it->second;
}

// ---- envelope ----

std::vector<std::uint8_t> AuthenticatorEnvelope::Seal(std::span<const std::uint8_t> content, std::uint8_t kind,
                                                      bool local, const std::optional<Salt>& salt, Keys& keys,
                                                      bool windowsHello, ICurrentUserProtection* protection,
                                                      std::optional<std::uint16_t> entry)
{
    std::uint8_t flags = (salt ? FlagPassword : 0) | (local ? FlagLocal : 0);
    // The vault key is the fallback when neither salt nor local is asked for. A Hello request is
    // left out, so it reaches the check below and is refused instead of being sealed without
    // verification.
    if (flags == 0 && !windowsHello && keys.HasVaultKeySource())
        flags = FlagVaultKey;
    if (windowsHello) {
        if (flags != FlagLocal || !keys.HelloVerified())
            throw InvalidOperationException(
                "Windows Hello requires verified current-user protection without a password.");
        flags |= FlagHello;
    }
    if (flags == 0)
        throw ArgumentException("An envelope requires a password or local binding.");
    if (local && !protection)
        throw ArgumentException("Current-user binding needs a protection service.", "protection");

    const std::size_t headerSize = salt ? SaltHeader : ShortHeader;
    std::vector<std::uint8_t> envelope(headerSize);
    std::memcpy(envelope.data(), MagicWritten, 4);
    envelope[4] = entry ? VersionBound : VersionUnbound;
    envelope[5] = flags;
    envelope[6] = kind;
    if (salt)
        std::memcpy(envelope.data() + ShortHeader, salt->data(), salt->size());
    const auto aad = AssociatedData(std::span<const std::uint8_t>(envelope.data(), headerSize), entry);

    const bool vaultKey = flags == FlagVaultKey;
    // A random content key is stored only when there is neither salt nor vault key. The flags
    // checks above then guarantee `local`, so that key leaves this function only inside the
    // wrapped body. For 6 bytes of content `inner` is 12 + 16 + 6 = 34 bytes with a password and
    // 66 with the content key in front.
    const std::size_t keyPart = salt || vaultKey ? 0 : KeySize;
    // Given its full size at once: `key` and `nonce` point into it, and a reallocation would leave
    // them dangling and an unwiped copy behind.
    std::vector<std::uint8_t> inner(keyPart + NonceSize + TagSize + content.size());
    WipeOnExit wipeInner{inner};
    if (keyPart != 0)
        RandomFill(inner.data(), KeySize);
    const std::uint8_t* key = salt ? keys.Get(*salt).data() : vaultKey ? keys.GetVaultKey().data() : inner.data();
    std::uint8_t* nonce = inner.data() + keyPart;
    // Drawn anew for each seal, because password and vault keys are reused for many fields and
    // repeating a nonce under one key breaks AES-GCM.
    RandomFill(nonce, NonceSize);
    GcmEncrypt(key, nonce, aad, content, nonce + NonceSize + TagSize, nonce + NonceSize);

    if (local) {
        auto wrapped = protection->Protect(inner);
        // An empty result counts as failure, since the envelope would otherwise be a bare header
        // and its content lost.
        if (wrapped.empty())
            throw InvalidOperationException("Authenticator local protection failed.");
        envelope.insert(envelope.end(), wrapped.begin(), wrapped.end());
    } else {
        envelope.insert(envelope.end(), inner.begin(), inner.end());
    }
    return envelope;
}

std::vector<std::uint8_t> AuthenticatorEnvelope::Open(std::span<const std::uint8_t> envelope, std::uint8_t kind,
                                                      bool local, bool passwordExpected, Keys& keys,
                                                      ICurrentUserProtection* protection,
                                                      std::optional<std::uint16_t> entry)
{
    // A body of at least one byte is required, so indexes 4 to 6 exist. The kind test keeps a
    // sealed name from being read as a payload.
    if (envelope.size() <= ShortHeader || !HasMagic(envelope) ||
        (envelope[4] != VersionUnbound && envelope[4] != VersionBound) || envelope[6] != kind)
        Fail(400);
    if (envelope[4] == VersionBound && !entry)
        Fail(400);
    // A version 1 envelope ignores the id the caller passes. It was sealed over the header alone,
    // and adding the id here would make it fail.
    const std::optional<std::uint16_t> boundTo = envelope[4] == VersionBound ? entry : std::nullopt;
    const std::uint8_t flags = envelope[5];
    const bool vaultKey = flags == FlagVaultKey;
    const bool hasLocal = (flags & (FlagLocal | FlagMachine)) != 0;
    // Refuses 17 (vault key mixed with password), 6 (both bindings) and 0. For 16 the caller must
    // expect neither binding nor password.
    if ((flags > 15 && !vaultKey) || (flags & FlagLocal && flags & FlagMachine) || hasLocal != local ||
        ((flags & FlagPassword) != 0) != passwordExpected || flags == 0)
        Fail(400);
    // Decided before the body is unwrapped: 11 fails with 400, and 10 without verification fails
    // with 450.
    if (flags & FlagHello) {
        if (flags != (FlagHello | FlagLocal))
            Fail(400);
        if (!keys.HelloVerified())
            Fail(450);
    }
    const std::size_t headerSize = passwordExpected ? SaltHeader : ShortHeader;
    if (envelope.size() <= headerSize)
        Fail(400);
    // Taken from the bytes as received, so an envelope with the older magic is checked against
    // that magic.
    const auto aad = AssociatedData(envelope.first(headerSize), boundTo);
    const auto body = envelope.subspan(headerSize);

    std::vector<std::uint8_t> unwrapped;
    WipeOnExit wipeUnwrapped{unwrapped};
    std::span<const std::uint8_t> record = body;
    if (local) {
        // The older machine form passes the flags check as a local one, so that it ends here with
        // 902 and not as damaged data.
        if (flags & FlagMachine || !protection)
            Fail(902);
        try {
            unwrapped = protection->Unprotect(body);
        } catch (...) {
            Fail(902);
        }
        record = unwrapped;
    }
    const std::size_t keyPart = passwordExpected || vaultKey ? 0 : KeySize;
    // At least 28 bytes, or 60 with a content key in front. Exactly that much is valid and means
    // empty content. The key, nonce and tag reads below rely on this check.
    if (record.size() < keyPart + NonceSize + TagSize)
        Fail(400);
    const std::uint8_t* key = nullptr;
    if (vaultKey) {
        key = keys.GetVaultKey().data();
    } else if (passwordExpected) {
        Salt salt;
        std::memcpy(salt.data(), envelope.data() + ShortHeader, salt.size());
        key = keys.Get(salt).data();
    } else {
        // Only a locally bound body gets here, so the key is the first 32 bytes of `unwrapped`,
        // which must outlive the decryption.
        key = record.data();
    }
    const std::uint8_t* nonce = record.data() + keyPart;
    const auto cipher = record.subspan(keyPart + NonceSize + TagSize);
    std::vector<std::uint8_t> plain(cipher.size());
    if (!GcmDecrypt(key, nonce, aad, cipher, nonce + NonceSize, plain.data())) {
        WipeBytes(plain);
        // With a password, a wrong one and altered bytes look the same to GCM, so both are
        // reported as 903.
        Fail(passwordExpected ? 903 : 400);
    }
    return plain;
}

bool AuthenticatorEnvelope::IsEnvelope(std::span<const std::uint8_t> bytes) noexcept
{
    return HasMagic(bytes);
}

bool AuthenticatorEnvelope::IsVaultKeyForm(std::span<const std::uint8_t> bytes) noexcept
{
    // Compares the whole flags byte, as Open does, so 16 combined with another bit is not this
    // form.
    return bytes.size() > ShortHeader && HasMagic(bytes) && bytes[5] == FlagVaultKey;
}

int AuthenticatorEnvelope::VersionOf(std::span<const std::uint8_t> bytes) noexcept
{
    if (bytes.size() <= ShortHeader || !HasMagic(bytes))
        return 0;
    return bytes[4] == VersionUnbound || bytes[4] == VersionBound ? bytes[4] : 0;
}

bool AuthenticatorEnvelope::RequiresWindowsHello(std::span<const std::uint8_t> bytes) noexcept
{
    // Reads the flag without opening anything, so it is not authenticated yet. Open tests it
    // again.
    return bytes.size() > ShortHeader && HasMagic(bytes) && (bytes[5] & FlagHello) != 0;
}

std::optional<AuthenticatorEnvelope::Salt> AuthenticatorEnvelope::ReadSalt(std::span<const std::uint8_t> bytes) noexcept
{
    // Accepts 23 bytes, a complete salted header without a body, while Open needs at least one
    // byte more.
    if (bytes.size() <= SaltHeader - 1 || !HasMagic(bytes) || (bytes[5] & FlagPassword) == 0)
        return std::nullopt;
    Salt salt;
    std::memcpy(salt.data(), bytes.data() + ShortHeader, salt.size());
    return salt;
}

bool AuthenticatorEnvelope::SharePasswordSalt(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept
{
    const auto first = ReadSalt(a);
    const auto second = ReadSalt(b);
    // Two envelopes without a salt give false, not a match of two empty values. With a shared
    // salt, one derivation in a key set serves both.
    return first && second && *first == *second;
}

AuthenticatorEnvelope::Salt AuthenticatorEnvelope::NewSalt()
{
    Salt salt;
    RandomFill(salt.data(), salt.size());
    return salt;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
