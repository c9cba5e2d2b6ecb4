// SPDX-License-Identifier: GPL-3.0-or-later
// The compact binary object form on arbitrary bytes: decoding fails cleanly or yields a value
// that encodes, decodes again and encodes to the same bytes.
#include "FuzzRecords.h"
#include "RoundTrip.h"

namespace {

using namespace Veyra::Common;
using namespace Veyra::Common::Fuzzing;

template <class T>
void RoundTrip(std::span<const std::byte> input, bool inPlace)
{
    CompactRoundTrip<T>(input, inPlace, {CompactTextForm::Utf8, CompactTextForm::Utf16});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const auto input = std::as_bytes(std::span(data + 1, size - 1));
    const bool inPlace = (data[0] & 0x80) != 0;
    switch (data[0] & 0x03) {
    case 0:
        RoundTrip<Everything>(input, inPlace);
        break;
    case 1:
        RoundTrip<Tolerant>(input, inPlace);
        break;
    case 2:
        RoundTrip<Node>(input, inPlace);
        break;
    default:
        RoundTrip<std::vector<std::optional<std::string>>>(input, inPlace);
        break;
    }
    return 0;
}
