// SPDX-License-Identifier: GPL-3.0-or-later
// The sealed vault field: every protection mode opens with what sealed it and fails with its read
// code for anything else. The current-user binding here is a stand-in that binds to a user
// number; the real binding is exercised by the vault tests.
#include "authenticator-library/AuthenticatorEnvelope.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Veyra::Zentrix::Plugins::Authenticator;
using Envelope = AuthenticatorEnvelope;

// Binds data to a user number: a prefix and an XOR mask, refused for another user.
class UserBoundProtection final : public ICurrentUserProtection
{
public:
    explicit UserBoundProtection(std::uint8_t user) : user_(user) {}
    std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> data) override
    {
        // The result is one byte longer than the input, which the size check on a bound field
        // counts on. For user 1 the byte 0x41 becomes {0x01, 0x1B}.
        std::vector<std::uint8_t> out{user_};
        for (const auto b : data)
            out.push_back(static_cast<std::uint8_t>(b ^ 0x5A));
        return out;
    }
    std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> data) override
    {
        // The empty check comes first, since data[0] may not be read from an empty span.
        if (data.empty() || data[0] != user_)
            throw std::runtime_error("another user");
        std::vector<std::uint8_t> out;
        // XOR with the same mask undoes itself: 0x1B ^ 0x5A is 0x41 again. Data of the prefix
        // alone gives an empty result.
        for (const auto b : data.subspan(1))
            out.push_back(static_cast<std::uint8_t>(b ^ 0x5A));
        return out;
    }

private:
    std::uint8_t user_;
};

std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

Envelope::Keys FastKeys(std::string password, bool hello = false)
{
    // The low count keeps the tests quick. Whatever builds an envelope by hand for these keys must
    // derive with the same 1000.
    return Envelope::Keys::WithIterationsForTesting(std::move(password), hello, 1000);
}

// Runs the call and turns its read failure into a number that can be compared. An exception of
// another type is not caught here and fails the test.
int ReadCode(const std::function<void()>& open)
{
    try {
        open();
    } catch (const AuthenticatorReadException& e) {
        EXPECT_EQ(e.Message(), "Authenticator data could not be read (" + std::to_string(e.ResultCode()) + ").");
        return e.ResultCode();
    }
    // No read code is 0, so a call that unexpectedly succeeds shows up as a mismatch against the
    // expected code.
    return 0;
}

TEST(Envelope, EachModeOpensWithWhatSealedIt)
{
    UserBoundProtection me(1);
    const auto salt = Envelope::NewSalt();
    const auto content = Bytes("secret payload");
    struct Mode {
        bool local;
        bool password;
        bool hello;
        std::uint8_t flags;
    };
    // The flags byte is a sum: password 1, binding 2, Windows Hello 8. So the third mode is 1 + 2
    // = 3 and the last 2 + 8 = 10.
    for (const Mode mode : {Mode{false, true, false, 1}, Mode{true, false, false, 2}, Mode{true, true, false, 3},
                            Mode{true, false, true, 10}}) {
        // Fresh keys for each mode, with Hello marked as verified; otherwise the last mode could
        // not be sealed.
        auto keys = FastKeys("pw", true);
        // The binding is handed over in every mode, also the password-only one: mode.local decides
        // about its use, not the pointer.
        const auto sealed = Envelope::Seal(content, Envelope::KindPayload, mode.local,
                                           mode.password ? std::optional(salt) : std::nullopt, keys, mode.hello, &me);
        EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 4), "ZOD!");
        EXPECT_EQ(sealed[4], 1);
        EXPECT_EQ(sealed[5], mode.flags);
        EXPECT_EQ(sealed[6], Envelope::KindPayload);
        EXPECT_EQ(Envelope::RequiresWindowsHello(sealed), mode.hello);
        EXPECT_EQ(Envelope::ReadSalt(sealed).has_value(), mode.password);
        EXPECT_EQ(Envelope::Open(sealed, Envelope::KindPayload, mode.local, mode.password, keys, &me), content);
    }
}

TEST(Envelope, EmptyContentSizesAndTheRealDerivation)
{
    UserBoundProtection me(1);
    Envelope::Keys keys("correct horse", false); // the production iteration count
    const auto salt = Envelope::NewSalt();
    const auto sealed = Envelope::Seal({}, Envelope::KindName, false, salt, keys, false, nullptr);
    // With no content only the frame is left: 7 bytes of header, 16 of salt, 12 of nonce and 16 of
    // tag make 51.
    EXPECT_EQ(sealed.size(), 51U);
    EXPECT_TRUE(Envelope::Open(sealed, Envelope::KindName, false, true, keys, nullptr).empty());
    EXPECT_EQ(keys.Derivations(), 1); // the second use came from the cache

    // With binding the inner record is 60 bytes without a password (+1 for the stand-in's prefix).
    const auto local = Envelope::Seal({}, Envelope::KindName, true, std::nullopt, keys, false, &me);
    EXPECT_EQ(local.size(), 7U + 1 + 60);

    Envelope::Keys wrong("battery staple", false);
    EXPECT_EQ(ReadCode([&] { Envelope::Open(sealed, Envelope::KindName, false, true, wrong, nullptr); }), 903);
}

TEST(Envelope, FailureCodes)
{
    UserBoundProtection me(1);
    UserBoundProtection otherUser(2);
    const auto salt = Envelope::NewSalt();
    const auto content = Bytes("name");
    // One key object serves most cases below and keeps at most eight salts. The sealed salt and
    // the changed one take two places; cases that bring many new salts would run into that limit
    // and its own code.
    auto keys = FastKeys("pw", true);
    // Its layout sets the offsets used below: header at 0 to 6, salt at 7 to 22, then nonce, tag
    // and 4 bytes of ciphertext, 55 bytes in all.
    const auto password = Envelope::Seal(content, Envelope::KindName, false, salt, keys, false, nullptr);
    const auto local = Envelope::Seal(content, Envelope::KindName, true, std::nullopt, keys, false, &me);
    const auto hello = Envelope::Seal(content, Envelope::KindName, true, std::nullopt, keys, true, &me);

    // The bytes are taken by value, so each case changes its own copy and the sealed envelopes
    // stay intact for the next one.
    auto changed = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // Flipping a bit changes the byte whatever it was. Writing a fixed value into a random byte
    // such as the salt's could by chance leave it as it is.
    auto flipped = [](std::vector<std::uint8_t> bytes, std::size_t at) {
        bytes[at] ^= 0x01;
        return bytes;
    };

    // The call is stored and not run here, so that its exception is raised inside ReadCode.
    struct Case {
        const char* what;
        std::function<void()> open;
        int code;
    };
    auto wrongKeys = FastKeys("nope");
    auto noPassword = FastKeys("");
    auto unverified = FastKeys("pw", false);
    // The codes tell the causes apart: 903 for a password that does not fit, 902 for a binding
    // that refuses, 450 for Hello not verified, 400 for a form that is malformed or not the
    // expected one. In the bound body, byte 7 is the user prefix and byte 8 the first masked one;
    // flipping byte 8 lets the binding succeed and the inner record fail, hence 400 and not 902.
    // The added Hello flag is tried with verified keys, so its 400 is not about the verification.
    const Case cases[] = {
        {"wrong password", [&] { Envelope::Open(password, 1, false, true, wrongKeys, nullptr); }, 903},
        {"no password", [&] { Envelope::Open(password, 1, false, true, noPassword, nullptr); }, 903},
        {"changed salt byte", [&] { Envelope::Open(flipped(password, 10), 1, false, true, keys, nullptr); }, 903},
        {"flipped ciphertext bit",
         [&] { Envelope::Open(flipped(password, password.size() - 1), 1, false, true, keys, nullptr); }, 903},
        {"changed version", [&] { Envelope::Open(changed(password, 4, 2), 1, false, true, keys, nullptr); }, 400},
        {"kind mismatch", [&] { Envelope::Open(password, 2, false, true, keys, nullptr); }, 400},
        {"truncated envelope", [&] { Envelope::Open(std::span(password).first(40), 1, false, true, keys, nullptr); },
         400},
        {"header only", [&] { Envelope::Open(std::span(password).first(23), 1, false, true, keys, nullptr); }, 400},
        {"password not expected", [&] { Envelope::Open(password, 1, false, false, keys, nullptr); }, 400},
        {"binding expected", [&] { Envelope::Open(password, 1, true, true, keys, &me); }, 400},
        {"another user", [&] { Envelope::Open(local, 1, true, false, keys, &otherUser); }, 902},
        {"changed bound body", [&] { Envelope::Open(flipped(local, 8), 1, true, false, keys, &me); }, 400},
        {"older machine form (flag 4)", [&] { Envelope::Open(changed(local, 5, 4), 1, true, false, keys, &me); }, 902},
        {"flags 6", [&] { Envelope::Open(changed(local, 5, 6), 1, true, false, keys, &me); }, 400},
        {"flags 16", [&] { Envelope::Open(changed(local, 5, 18), 1, true, false, keys, &me); }, 400},
        {"hello flag added to the header", [&] { Envelope::Open(changed(local, 5, 10), 1, true, false, keys, &me); },
         400},
        {"hello not verified", [&] { Envelope::Open(hello, 1, true, false, unverified, &me); }, 450},
        {"flags 9", [&] { Envelope::Open(changed(password, 5, 9), 1, false, true, keys, &me); }, 400},
        {"not an envelope", [&] { Envelope::Open(Bytes("plain bytes!"), 1, false, true, keys, nullptr); }, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadCode(c.open), c.code) << c.what;

    // The magic is authenticated too: the older magic written over a sealed one does not open.
    const auto older = changed(changed(changed(password, 0, 'Q'), 1, 'R'), 2, 'V');
    // The older magic is a known one, so reading gets as far as the authentication and fails there
    // with the password's code.
    EXPECT_EQ(ReadCode([&] { Envelope::Open(older, 1, false, true, keys, nullptr); }), 903);
    // An unknown magic is refused as a form, before the password matters, although the password is
    // right.
    EXPECT_EQ(ReadCode([&] { Envelope::Open(changed(password, 0, 'X'), 1, false, true, keys, nullptr); }), 400);
}

// An envelope of the older magic, built here with OpenSSL alone, opens.
TEST(Envelope, OlderMagicIsRead)
{
    const auto salt = Envelope::NewSalt();
    // The header by hand: magic, version 1, flags 1 for a password, kind 2 for a payload.
    std::vector<std::uint8_t> envelope{'Q', 'R', 'V', '!', 1, 1, 2};
    envelope.insert(envelope.end(), salt.begin(), salt.end());
    std::uint8_t key[32];
    // Password, iteration count and salt must equal what FastKeys("pw") uses at the end, or the
    // key differs and the envelope does not open.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("pw", 2, salt.data(), 16, 1000, EVP_sha256(), 32, key), 1);
    const std::uint8_t nonce[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto content = Bytes("older");
    std::vector<std::uint8_t> cipher(content.size());
    std::uint8_t tag[16];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce), 1);
    // A null output makes this the authenticated data, which must go in before the content. The
    // envelope holds just header and salt at this point, 23 bytes; the nonce may be appended only
    // afterwards.
    ASSERT_EQ(EVP_EncryptUpdate(ctx, nullptr, &length, envelope.data(), static_cast<int>(envelope.size())), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, cipher.data(), &length, content.data(), static_cast<int>(content.size())), 1);
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx, cipher.data() + length, &length), 1);
    // The tag exists only once the encryption is finalised.
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag), 1);
    EVP_CIPHER_CTX_free(ctx);
    // The stored order is nonce, tag, ciphertext, although the tag is computed last.
    envelope.insert(envelope.end(), nonce, nonce + 12);
    envelope.insert(envelope.end(), tag, tag + 16);
    envelope.insert(envelope.end(), cipher.begin(), cipher.end());

    EXPECT_TRUE(Envelope::IsEnvelope(envelope));
    auto keys = FastKeys("pw");
    EXPECT_EQ(Envelope::Open(envelope, Envelope::KindPayload, false, true, keys, nullptr), content);
}

TEST(Envelope, SealingRefusesUnsafeModes)
{
    UserBoundProtection me(1);
    auto keys = FastKeys("pw", true);
    auto unverified = FastKeys("pw", false);
    const auto salt = Envelope::NewSalt();
    // No password, no binding and no vault key source: nothing would protect the field. The
    // binding passed as a pointer does not count while the mode does not ask for it.
    EXPECT_THROW(Envelope::Seal({}, 1, false, std::nullopt, keys, false, &me), Veyra::Common::ArgumentException);
    // Hello needs the binding, excludes a password and needs keys that were verified; this call
    // and the next two break one of these rules each.
    EXPECT_THROW(Envelope::Seal({}, 1, true, salt, keys, true, &me), Veyra::Common::InvalidOperationException);
    EXPECT_THROW(Envelope::Seal({}, 1, false, std::nullopt, keys, true, &me), Veyra::Common::InvalidOperationException);
    EXPECT_THROW(Envelope::Seal({}, 1, true, std::nullopt, unverified, true, &me),
                 Veyra::Common::InvalidOperationException);
}

TEST(Envelope, KeyCacheHoldsEightSaltsAndForgetsOnDispose)
{
    auto keys = FastKeys("pw");
    for (int i = 0; i < 8; ++i)
        keys.Get(Envelope::NewSalt());
    EXPECT_EQ(keys.Derivations(), 8);
    // The ninth salt is refused with the code for malformed data, and no earlier key is dropped to
    // make room.
    EXPECT_EQ(ReadCode([&] { keys.Get(Envelope::NewSalt()); }), 400);
    keys.Dispose();
    // After Dispose the missing password is what is reported, not the full cache.
    EXPECT_EQ(ReadCode([&] { keys.Get(Envelope::NewSalt()); }), 903);
}

TEST(Envelope, KeysWithoutThePasswordStillServeTheSaltsTheyDerived)
{
    const auto keys = Envelope::Keys::Shared("pw", false, 1000);
    const auto salt = Envelope::NewSalt();
    const auto sealed = Envelope::Seal(Bytes("secret"), Envelope::KindPayload, false, salt, *keys, false, nullptr);
    keys->ForgetPassword();
    // Still true, although the text is gone: the keys keep reporting that they stand for a
    // password.
    EXPECT_TRUE(keys->HasPassword());
    EXPECT_EQ(Envelope::Open(sealed, Envelope::KindPayload, false, true, *keys, nullptr), Bytes("secret"));
    // The same salt is served from the cache. "more" is two bytes shorter than "secret", and the
    // ciphertext is as long as its content.
    EXPECT_EQ(Envelope::Seal(Bytes("more"), Envelope::KindPayload, false, salt, *keys, false, nullptr).size(),
              sealed.size() - 2);
    EXPECT_EQ(ReadCode([&] { keys->Get(Envelope::NewSalt()); }), 903) << "a new salt needs the password";
    // The refused salt above did not count as a derivation.
    EXPECT_EQ(keys->Derivations(), 1);
}

} // namespace

namespace {

Envelope::Keys::VaultKey KeyOf(std::uint8_t fill)
{
    Envelope::Keys::VaultKey key;
    key.fill(fill);
    return key;
}

} // namespace

TEST(Envelope, WithoutPasswordOrBindingTheVaultKeySealsTheField)
{
    const auto content = Bytes("JBSWY3DPEHPK3PXP");
    auto keys = FastKeys("");
    keys.SetVaultKeySource([] { return KeyOf(0x42); });
    const auto sealed = Envelope::Seal(content, Envelope::KindPayload, false, std::nullopt, keys, false, nullptr);
    EXPECT_EQ(sealed[5], 16);
    EXPECT_TRUE(Envelope::IsVaultKeyForm(sealed));
    // 28 is nonce and tag, and there is no salt: 7 + 28 + 16 = 51 for this content.
    EXPECT_EQ(sealed.size(), 7U + 28 + content.size()) << "no key inside: the key stays in its file";
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), content.begin(), content.end()), sealed.end());
    EXPECT_EQ(Envelope::Open(sealed, Envelope::KindPayload, false, false, keys, nullptr), content);

    auto otherFile = FastKeys("");
    otherFile.SetVaultKeySource([] { return KeyOf(0x43); });
    // Another key fails with 400, since 903 is kept for passwords.
    EXPECT_EQ(ReadCode([&] { Envelope::Open(sealed, Envelope::KindPayload, false, false, otherFile, nullptr); }), 400);
    auto noFile = FastKeys("");
    EXPECT_EQ(ReadCode([&] { Envelope::Open(sealed, Envelope::KindPayload, false, false, noFile, nullptr); }), 902);
    auto failingFile = FastKeys("");
    // A source that throws counts like no source at all: its exception is turned into the read
    // code and does not reach the caller.
    failingFile.SetVaultKeySource([]() -> Envelope::Keys::VaultKey { throw std::runtime_error("unreadable"); });
    EXPECT_EQ(ReadCode([&] { Envelope::Open(sealed, Envelope::KindPayload, false, false, failingFile, nullptr); }),
              902);
    // The row must say what it is: a vault-key field is neither a password nor a bound one.
    EXPECT_EQ(ReadCode([&] { Envelope::Open(sealed, Envelope::KindPayload, false, true, keys, nullptr); }), 400);
    EXPECT_EQ(ReadCode([&] { Envelope::Open(sealed, Envelope::KindPayload, true, false, keys, nullptr); }), 400);
    // Without a source nothing is sealed in the clear.
    EXPECT_THROW(Envelope::Seal(content, Envelope::KindPayload, false, std::nullopt, noFile, false, nullptr),
                 Veyra::Common::ArgumentException);
}

TEST(Envelope, ABoundFieldOpensOnlyForItsRow)
{
    UserBoundProtection me(1);
    const auto content = Bytes("secret");
    const auto salt = Envelope::NewSalt();
    for (const bool local : {false, true}) {
        for (const bool password : {false, true}) {
            auto keys = FastKeys("pw");
            // Needed for the round with neither password nor binding, where the vault key seals
            // the field.
            keys.SetVaultKeySource([] { return KeyOf(7); });
            const auto pass = password ? std::optional(salt) : std::nullopt;
            const auto sealed =
                Envelope::Seal(content, Envelope::KindName, local, pass, keys, false, &me, std::uint16_t{12});
            // Giving a row number is what makes the field version 2; without one, as further
            // below, it stays version 1.
            EXPECT_EQ(sealed[4], 2);
            EXPECT_EQ(Envelope::VersionOf(sealed), 2);
            EXPECT_EQ(Envelope::Open(sealed, Envelope::KindName, local, password, keys, &me, std::uint16_t{12}),
                      content);
            // A wrong row fails the authentication, and the code follows the mode: with a password
            // it cannot be told from a wrong password.
            const int wrongRow = password ? 903 : 400;
            EXPECT_EQ(ReadCode([&] {
                          Envelope::Open(sealed, Envelope::KindName, local, password, keys, &me, std::uint16_t{13});
                      }),
                      wrongRow);
            // Leaving the row out is refused with 400 in all four modes, also with a password,
            // unlike a wrong row.
            EXPECT_EQ(ReadCode([&] { Envelope::Open(sealed, Envelope::KindName, local, password, keys, &me); }), 400);
            // Unbound fields of older rows still open wherever they are.
            const auto older = Envelope::Seal(content, Envelope::KindName, local, pass, keys, false, &me);
            EXPECT_EQ(older[4], 1);
            EXPECT_EQ(Envelope::Open(older, Envelope::KindName, local, password, keys, &me, std::uint16_t{99}),
                      content);
        }
    }
}
