// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the KeyValues text reader: any input parses or fails cleanly, and whatever parses must
// read back to the same tree after being written.
#include "keyvalues/KeyValues.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace Veyra::Common::KeyValues;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ParseOptions options;
    // The first byte picks the escape mode so both reader modes are covered.
    options.escapes = size == 0 || (data[0] & 1) == 0;
    const ParseResult first = Parse(input, options);
    if (!first) {
        return 0;
    }
    const std::string written = Write(*first.document);
    const ParseResult second = Parse(written); // the writer always escapes
    if (!second || !(*second.document == *first.document)) {
        std::abort();
    }
    if (Write(*second.document) != written) {
        std::abort();
    }
    return 0;
}
