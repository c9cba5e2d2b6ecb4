// SPDX-License-Identifier: GPL-3.0-or-later
// Unlocks a vault of 200 authenticators (password and current-user binding, the production
// derivation of 600,000 iterations) and reports how the time splits between the one key
// derivation and everything else (reading the table, unwrapping, decrypting, decoding). The
// target: everything else takes at most a tenth of the derivation. Exit status 1 when missed.
#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"
#include "plugins/authenticator/core/CurrentUserProtection.h"

#include "authenticator-library/AuthenticatorValue.h"
#include "common/core/security/LinuxProtectedData.h"
#include "common/core/security/LocalKeyStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Veyra::Zentrix::Plugins::Authenticator;
using Clock = std::chrono::steady_clock;

namespace {

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    QFile machine(dir.filePath(QStringLiteral("machine-id")));
    if (!machine.open(QIODevice::WriteOnly))
        return 2;
    machine.write("00112233445566778899aabbccddeeff\n");
    machine.close();
    Veyra::Common::LocalKeyStoreOptions keyOptions;
    keyOptions.Directory = dir.filePath(QStringLiteral("keys"));
    keyOptions.MachineIdPath = machine.fileName();
    auto binding =
        std::make_shared<AuthenticatorCurrentUserProtection>(std::make_shared<Veyra::Common::LinuxProtectedData>(
            std::make_shared<Veyra::Common::LocalKeyStore>(keyOptions)));
    AccountPlatformAuthenticatorRepository vault(
        Veyra::Common::SQLiteConnection::Open(dir.filePath(QStringLiteral("vault.db"))), binding, nullptr);

    const QString password = QStringLiteral("a vault password");
    std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> entries;
    for (int i = 0; i < 200; ++i) {
        auto value = std::make_shared<VovOzoz::SteamAuthenticator>();
        value->SetSecretKey(std::vector<std::uint8_t>(20, static_cast<std::uint8_t>(i)));
        value->Serial = std::to_string(1000000 + i);
        value->DeviceId = VovOzoz::SteamAuthenticator::BuildRandomId();
        value->SteamData = R"({"shared_secret":"c2VjcmV0","account_name":"account)" + std::to_string(i) +
                           R"(","identity_secret":"aWRlbnRpdHk=","revocation_code":"R12345"})";
        Veyra::Zentrix::Models::AuthenticatorDTO entry;
        entry.Name = "Authenticator " + std::to_string(i);
        entry.Value = std::move(value);
        entries.push_back(std::move(entry));
    }
    vault.InsertOrUpdate(entries, true, password, false);

    // The derivation is timed inside each unlock, so both parts come from the same run.
    constexpr int Runs = 7;
    std::vector<double> derivation, rest;
    for (int run = 0; run < Runs; ++run) {
        auto keys = vault.MakeKeys(password, false);
        const auto start = Clock::now();
        auto list = vault.ConvertToList(vault.GetAllSource(), password, keys);
        const double total = Milliseconds(Clock::now() - start);
        const double kdf = static_cast<double>(keys.DerivationNanoseconds()) / 1e6;
        if (list.size() != 200 || keys.Derivations() != 1)
            return 2;
        derivation.push_back(kdf);
        rest.push_back(total - kdf);
        AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(list);
    }
    std::sort(derivation.begin(), derivation.end());
    std::sort(rest.begin(), rest.end());
    const double kdf = derivation[Runs / 2];
    const double others = rest[Runs / 2];
    std::printf("vault unlock, 200 authenticators (password and current user), median of %d runs\n", Runs);
    std::printf("  PBKDF2-HMAC-SHA256, 600,000 iterations, once: %8.1f ms\n", kdf);
    std::printf("  everything else (read table, unwrap, decrypt, decode 200 rows): %8.1f ms = %.1f %% of the derivation"
                " (target <= 10 %%)\n",
                others, 100.0 * others / kdf);
    const bool met = others <= kdf / 10;
    std::printf("%s\n", met ? "target met" : "TARGET MISSED");
    return met ? 0 : 1;
}
