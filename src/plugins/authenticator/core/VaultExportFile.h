// SPDX-License-Identifier: GPL-3.0-or-later
// The backup file of authenticators (".mpo" or ".dat", same content): a MessagePack array of
// protected vault rows, each a map of Index, Name, Value, IsNotLocal, IsNeedSecondaryPassword,
// Created and LastUpdate, sealed exactly as in the vault under the protection chosen for the
// export (a new salt per password export; user verification is never used in a file).
// Reading never touches the vault and never throws for file problems: it returns a code.
#pragma once

#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"
#include "plugins/authenticator/core/VaultFileWriteException.h"

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator {

struct VaultImportResult {
    std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> Entries;
    // 200 success; 400 unreadable, empty or malformed; otherwise a vault read code (903 wrong
    // password, 902 bound to another user, ...).
    std::int32_t ResultCode = 400;
    std::size_t RowCount = 0;
};

class VaultExportFile
{
public:
    // Seals each entry (LastUpdate = now) with the chosen protection.
    static std::vector<AccountPlatformAuthenticator>
    ExportCore(AccountPlatformAuthenticatorRepository& repository, bool local, const QString& password,
               const std::vector<Veyra::Zentrix::Models::AuthenticatorDTO>& entries);
    static std::vector<std::byte> Serialize(const std::vector<AccountPlatformAuthenticator>& rows);
    // Nothing for bytes that are not such an array. An absent row (nil), or one without a sealed
    // value, ends the reading: it is the last element, kept as nothing.
    static std::optional<std::vector<std::optional<AccountPlatformAuthenticator>>>
    Read(std::span<const std::byte> bytes);

    // Writes the file atomically (temporary file, flush, rename; mode 0600). Throws
    // VaultFileWriteException with the system's error and message on failure; the target is then
    // unchanged.
    static void Export(AccountPlatformAuthenticatorRepository& repository, const std::string& path, bool local,
                       const QString& password, const std::vector<Veyra::Zentrix::Models::AuthenticatorDTO>& entries);

    // Decodes a file's bytes with the password and the current user, on the vault's worker thread
    // (a file of many thousands of rows leaves the caller's thread free); imported entries have
    // Id 0, Index 0 and no cloud identifier. Secrets decoded before a failure are wiped, and so
    // are the rows read from the file. Once `stop` is set the decoding ends and nothing is
    // returned (code 400). `bytes` must outlive the task.
    static QCoro::Task<VaultImportResult> ImportAsync(AccountPlatformAuthenticatorRepository& repository,
                                                      QString password, std::span<const std::byte> bytes,
                                                      std::shared_ptr<const std::atomic<bool>> stop = {});
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
