// SPDX-License-Identifier: GPL-3.0-or-later
// The import page's readers of outside bytes: every input either reads or fails with an
// exception, and what reads holds a usable value.
#include "plugins/authenticator/viewmodels/AuthenticatorImportFormats.h"
#include "plugins/authenticator/viewmodels/AuthenticatorQrCodes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace {

// Feeds arbitrary bytes to four import readers and aborts when something they accepted breaks a
// rule. The first byte chooses the reader and the rest is its input. A standard exception counts
// as a normal refusal and is swallowed, which is why Check aborts instead of throwing.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Plugins::Authenticator;
    // One byte is needed for the selector; an input of just that byte gives the reader empty
    // content.
    if (size < 1 || size > 64 * 1024)
        return 0;
    // The top bit does not affect the choice, as 128 is a multiple of 4. So 0x01 and 0x81 both
    // choose the second reader, and only 0x81 gives it a password.
    const auto selector = data[0] % 4;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    try {
        switch (selector) {
        case 0: {
            const auto file = ParseOtpAuthFile(text);
            // A file is taken whole or not at all: a single refused entry must leave Entries
            // empty.
            Check(file.RefusedCount == 0 || file.Entries.empty());
            // RefusedCount may exceed the list, which is capped at ShownRefused.
            Check(file.Refused.size() <= OtpAuthFile::ShownRefused && file.Refused.size() <= file.RefusedCount);
            for (const auto& entry : file.Entries)
                Check(entry.Value && entry.Value->SecretKey && !entry.Value->SecretKey->empty() && !entry.Name.empty());
            break;
        }
        case 1: {
            // Half the inputs with a password, so that sealed secrets are opened too.
            const std::string password = (data[0] & 0x80) ? "hunter2" : "";
            for (const auto& entry : ParseLegacyBackup(text, password).Entries)
                Check(entry.Value && entry.Value->SecretKey);
            break;
        }
        case 2: {
            const auto record = ReadQrPayload(std::as_bytes(input));
            const auto entry = Veyra::Zentrix::Models::FromExport(record);
            // Packing the imported entry again and reading it back must give the same secret.
            Check(ReadQrPayload(QrPayload(entry)).SecretKey == record.SecretKey);
            break;
        }
        default: {
            const auto entry = ParseMaFile(text);
            Check(entry.Value && entry.Value->SecretKey);
            break;
        }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
