// SPDX-License-Identifier: GPL-3.0-or-later
// A vault on a real SQLite file in a temporary folder, bound to a simulated user (its own key
// folder, machine identity and uid), with a cheap key derivation and a legacy embedded-key
// stand-in.
#pragma once

#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"
#include "plugins/authenticator/core/CurrentUserProtection.h"

#include "authenticator-library/AuthenticatorValue.h"
#include "common/core/security/LinuxProtectedData.h"
#include "common/core/security/LocalKeyStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "SecurityTestSupport.h"

namespace VaultTest {

using namespace Veyra::Zentrix::Plugins::Authenticator;
using Veyra::Zentrix::Models::AuthenticatorDTO;

// Kept low because the tests derive keys from passwords many times over. OpenVault applies it to
// each vault it opens.
constexpr std::int32_t TestIterations = 1000;

// Mode 1 of the legacy form: the 4-byte marker, then the bytes masked (a stand-in for the
// embedded key; the vault code under test only needs the framing).
class LegacyStandIn final : public ILegacyFieldProtection
{
public:
    QByteArray ProtectEmbedded(const QByteArray& plain) override
    {
        // The length must be given: without it the constructor stops at the first zero byte and
        // keeps one byte of the marker instead of four.
        QByteArray out("\x01\x00\x00\x00", 4);
        for (const char c : plain)
            out.append(static_cast<char>(c ^ 0x33));
        return out;
    }
    std::pair<std::optional<QByteArray>, int> Read(const QByteArray& blob, const QString&) override
    {
        // Any other mode gives no bytes and code 904, while a readable blob gives its bytes with
        // 200.
        if (AccountPlatformAuthenticatorRepository::LegacyMode(blob) != 1)
            return {std::nullopt, 904};
        QByteArray out;
        // The marker is skipped and the same mask undoes itself: 0x41 is stored as 0x72, and 0x72
        // ^ 0x33 is 0x41 again.
        for (const char c : blob.mid(4))
            out.append(static_cast<char>(c ^ 0x33));
        return {out, 200};
    }
};

inline std::shared_ptr<ICurrentUserProtection> BindingFor(const SecurityTest::Principal& user)
{
    // A new store is built on each call, so two vaults of one user have in common only what lies
    // in that user's files.
    auto store = std::make_shared<Veyra::Common::LocalKeyStore>(user.Options());
    return std::make_shared<AuthenticatorCurrentUserProtection>(
        std::make_shared<Veyra::Common::LinuxProtectedData>(std::move(store)));
}

inline std::unique_ptr<AccountPlatformAuthenticatorRepository>
OpenVault(const QString& path, const SecurityTest::Principal& user, VaultRepositoryOptions options = {})
{
    // Overrides the caller's iteration count and leaves the other options, such as the row hook,
    // as they were passed.
    options.Pbkdf2IterationsForTesting = TestIterations;
    return std::make_unique<AccountPlatformAuthenticatorRepository>(Veyra::Common::SQLiteConnection::Open(path),
                                                                    BindingFor(user), std::make_shared<LegacyStandIn>(),
                                                                    std::move(options));
}

// The key is one byte repeated 20 times, easy to compare and to search for in raw files. The Id is
// not set here, because InsertOrUpdate assigns it, and index 0 stands for no chosen position.
inline AuthenticatorDTO Totp(std::string name, std::uint8_t keyByte, std::int32_t index = 0)
{
    auto value = std::make_shared<VovOzoz::TOTPAuthenticator>();
    value->SetSecretKey(std::vector<std::uint8_t>(20, keyByte));
    value->CodeDigits = 6;
    value->Period = 30;
    AuthenticatorDTO entry;
    entry.Name = std::move(name);
    entry.Index = index;
    entry.Value = std::move(value);
    return entry;
}

// Returns 0 when nothing was thrown, so a read that wrongly succeeds fails the comparison with its
// expected code. Exceptions of other types pass through and fail the test.
inline int ReadCodeOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const AuthenticatorReadException& e) {
        return e.ResultCode();
    }
    return 0;
}

// An empty result means that no such exception came, which matches none of the expected messages.
inline std::string InvalidOperationOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Veyra::Common::InvalidOperationException& e) {
        return e.Message();
    }
    return {};
}

// The sandbox must stay the first member, since the initialisers below it use it in declaration
// order. Both users share one machine identity and differ in name and uid, so a refusal between
// them comes from the user and not from the machine.
struct VaultSandbox {
    SecurityTest::Sandbox sandbox;
    QString machine = sandbox.Machine(QStringLiteral("a"), "0123456789abcdef0123456789abcdef");
    SecurityTest::Principal me = sandbox.User(QStringLiteral("me"), machine, 1000);
    SecurityTest::Principal other = sandbox.User(QStringLiteral("other"), machine, 1001);
    QString Database(const QString& name = QStringLiteral("vault.db")) const { return sandbox.Path(name); }
};

} // namespace VaultTest
