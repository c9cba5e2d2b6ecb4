// SPDX-License-Identifier: GPL-3.0-or-later
// A saved session's text comes from a file in a user-writable folder: any bytes are refused with
// std::runtime_error or read into a snapshot that writes and reads back equal.
#include "plugins/game-account/CredentialSession.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Plugins::GameAccount;
    if (size > 64 * 1024)
        return 0;
    try {
        const auto snapshot = ParseSnapshot(std::string_view(reinterpret_cast<const char*>(data), size));
        const auto again = ParseSnapshot(SerializeSnapshot(snapshot));
        if (again.UniqueId != snapshot.UniqueId || again.AuthFiles != snapshot.AuthFiles ||
            again.Credential.Blob != snapshot.Credential.Blob ||
            again.Credential.Persist != snapshot.Credential.Persist)
            std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
