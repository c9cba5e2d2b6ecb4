// SPDX-License-Identifier: GPL-3.0-or-later
// Imports a 60 MB backup (.mpo, one token's row over and over, under an export password) the way
// the import page does (the file's rows read, decoded on the vault's worker, the decoded entries
// wiped and dropped) with the wiping of freed memory off and on, and reports what the wiping adds.
// The import page keeps it on for the whole of an import, so every block freed meanwhile, by any
// thread, is overwritten first. The key derivation is made cheap here: it is the same either way
// and would hide the rest. The wiping must not make the import more than twice as slow; exit
// status 1 when it does.
#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"
#include "plugins/authenticator/core/VaultExportFile.h"

#include "authenticator-library/AuthenticatorValue.h"
#include "authenticator-library/FreedMemory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Veyra::Zentrix::Plugins::Authenticator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t FileBytes = 60u << 20;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One import of the backup, timed from its bytes to the last decoded entry dropped.
double ImportOnce(AccountPlatformAuthenticatorRepository& vault, const QString& password,
                  const std::vector<std::byte>& file, bool wiping, std::size_t rows)
{
    const auto start = Clock::now();
    if (wiping)
        VovOzoz::WipeFreedMemory(true);
    auto result = QCoro::waitFor(VaultExportFile::ImportAsync(vault, password, file));
    const bool whole = result.ResultCode == 200 && result.Entries.size() == rows;
    AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(result.Entries);
    result.Entries = {};
    if (wiping)
        VovOzoz::WipeFreedMemory(false);
    const double took = Milliseconds(Clock::now() - start);
    return whole ? took : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    VaultRepositoryOptions options;
    options.Pbkdf2IterationsForTesting = 1000;
    AccountPlatformAuthenticatorRepository vault(
        Veyra::Common::SQLiteConnection::Open(dir.filePath(QStringLiteral("vault.db"))), nullptr, nullptr,
        std::move(options));

    const QString password = QStringLiteral("an export password");
    std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> one(1);
    auto value = std::make_shared<VovOzoz::TOTPAuthenticator>();
    value->SetSecretKey(std::vector<std::uint8_t>(20, 0x5A));
    value->CodeDigits = 6;
    value->Period = 30;
    one[0].Name = "Kept (token)";
    one[0].Value = std::move(value);
    const auto row = VaultExportFile::ExportCore(vault, false, password, one);
    const std::size_t rowBytes = VaultExportFile::Serialize(row).size() - 1;
    const std::size_t rows = FileBytes / rowBytes;
    const auto file = VaultExportFile::Serialize(std::vector<AccountPlatformAuthenticator>(rows, row.front()));

    // Alternating, so that both see the same state of the machine and of the heap.
    constexpr int Runs = 5;
    std::vector<double> plain, wiped;
    for (int run = 0; run < Runs; ++run) {
        for (const bool wiping : {false, true}) {
            const double took = ImportOnce(vault, password, file, wiping, rows);
            if (took < 0)
                return 2;
            (wiping ? wiped : plain).push_back(took);
        }
    }
    const double without = Median(plain);
    const double with = Median(wiped);
    std::printf("import of a %.1f MB backup (%zu rows under an export password), median of %d runs\n",
                static_cast<double>(file.size()) / (1 << 20), rows, Runs);
    std::printf("  freed memory kept as it is: %8.1f ms\n", without);
    std::printf("  freed memory wiped:         %8.1f ms = %+.1f %% (target <= +100 %%)\n", with,
                100.0 * (with - without) / without);
    const bool met = with <= 2 * without;
    std::printf("%s\n", met ? "target met" : "TARGET MISSED");
    return met ? 0 : 1;
}
