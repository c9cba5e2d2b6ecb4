// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader of the app edits store (and of the backup files people import): any input
// reads or fails with an exception (the JSON form with InvalidDataException), and whatever reads
// is written in a form that reads back to the same edits and writes again to the same bytes.
#include "common/base/system/Exceptions.h"
#include "steam-client/local/SteamLocalFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

using namespace Veyra::SteamClient;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    SteamAppEdits edits;
    try {
        edits = ParseStoredAppInfoEdits(input);
    } catch (const Veyra::Common::InvalidDataException&) {
        return 0;
    } catch (const std::exception&) {
        // The legacy binary form's reader fails with the errors of its stream, too.
        if (!input.empty() && input.front() == '{')
            std::abort();
        return 0;
    }
    const std::string written = SerializeAppInfoEdits(edits);
    const SteamAppEdits back = ParseAppInfoEdits(written);
    if (back.size() != edits.size() || SerializeAppInfoEdits(back) != written)
        std::abort();
    return 0;
}
