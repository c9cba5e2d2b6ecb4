// SPDX-License-Identifier: GPL-3.0-or-later
// JSON text on arbitrary bytes: reading fails with JsonException or yields a value that writes,
// reads again and writes to the same text.
#include "FuzzRecords.h"

#include <cstdlib>

namespace {

using namespace Veyra::Common;
using namespace Veyra::Common::Fuzzing;

// Texts are compared, not values. The input may differ from what the writer produces in spacing or
// order, so the first written text is the baseline for the second.
template <class T>
void RoundTrip(std::string_view input, const JsonOptions& options)
{
    T value{};
    try {
        value = JsonSerializer::Deserialize<T>(input, options);
    } catch (const JsonException&) {
        return;
    }
    const auto once = JsonSerializer::Serialize(value, options);
    // This read stands outside the try block on purpose: a JsonException on the writer's own
    // output escapes and ends the run as a failure.
    const auto again = JsonSerializer::Serialize(JsonSerializer::Deserialize<T>(once, options), options);
    if (again != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    // The top three bits set options and the low two pick the type: 0xA1 means case-insensitive,
    // numeric enumerations, indent 2 and Tolerant.
    JsonOptions options;
    options.CaseInsensitive = (data[0] & 0x80) != 0;
    options.EnumsAsNames = (data[0] & 0x40) != 0;
    options.Indent = (data[0] & 0x20) != 0 ? 2 : -1;
    switch (data[0] & 0x03) {
    case 0:
        RoundTrip<Everything>(input, options);
        break;
    case 1:
        RoundTrip<Tolerant>(input, options);
        break;
    case 2:
        RoundTrip<Node>(input, options);
        break;
    // No exception is caught here, so GetIndented has to cope with text that is not JSON.
    default:
        (void)Serializable::GetIndented(input);
        (void)Serializable::GetIndented(input, JsonImplType::Reflection);
        break;
    }
    return 0;
}
