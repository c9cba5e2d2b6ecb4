// SPDX-License-Identifier: GPL-3.0-or-later
// The backup file's reader: every input reads or is refused; the rows read are no more than the
// bytes can hold, only the last may be absent, each present one holds a sealed value, and they
// are written back and read again unchanged.
#include "plugins/authenticator/core/VaultExportFile.h"

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Veyra::Common::Fuzzing::Check;
    using Veyra::Zentrix::Plugins::Authenticator::AccountPlatformAuthenticator;
    using Veyra::Zentrix::Plugins::Authenticator::VaultExportFile;
    const auto rows = VaultExportFile::Read(std::as_bytes(std::span(data, size)));
    if (!rows)
        return 0;
    Check(rows->size() <= size && rows->capacity() <= 2 * rows->size() + 1000);
    std::vector<AccountPlatformAuthenticator> present;
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const auto& row = (*rows)[i];
        Check(row || i + 1 == rows->size());
        if (!row)
            break;
        Check(!row->Value.isEmpty());
        present.push_back(*row);
    }
    const auto again = VaultExportFile::Read(VaultExportFile::Serialize(present));
    Check(again && again->size() == present.size());
    for (std::size_t i = 0; i < present.size(); ++i) {
        const auto& read = *(*again)[i];
        Check(read.Name == present[i].Name && read.Value == present[i].Value && read.Index == present[i].Index &&
              read.IsNotLocal == present[i].IsNotLocal &&
              read.IsNeedSecondaryPassword == present[i].IsNeedSecondaryPassword);
    }
    return 0;
}
