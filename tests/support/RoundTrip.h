// SPDX-License-Identifier: GPL-3.0-or-later
// The property every codec fuzzer checks: decoding arbitrary bytes either fails with an exception
// or yields a value whose encoding decodes and encodes again to the same bytes. A mismatch aborts,
// which libFuzzer reports as a finding.
#pragma once

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/Serializable.h"

#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <span>

namespace Veyra::Common::Fuzzing {

// `inPlace` reads into an existing value instead of a new one; each text form in `forms` is
// checked on its own.
template <class T>
void CompactRoundTrip(std::span<const std::byte> input, bool inPlace,
                      std::initializer_list<CompactTextForm> forms = {CompactTextForm::Utf8})
{
    T value{};
    try {
        if (inPlace)
            CompactSerializer::DeserializeInto(input, value);
        else
            value = CompactSerializer::Deserialize<T>(input);
    } catch (const std::exception&) {
        return;
    }
    for (const auto form : forms) {
        const auto once = CompactSerializer::Serialize(value, {form});
        if (CompactSerializer::Serialize(CompactSerializer::Deserialize<T>(once), {form}) != once)
            std::abort();
    }
}

template <class T>
void MessagePackRoundTrip(std::span<const std::byte> input, const MessagePackOptions& options)
{
    T value{};
    try {
        value = MessagePackSerializer::Deserialize<T>(input, options);
    } catch (const std::exception&) {
        return;
    }
    const auto once = MessagePackSerializer::Serialize(value, options);
    if (MessagePackSerializer::Serialize(MessagePackSerializer::Deserialize<T>(once, options), options) != once)
        std::abort();
}

} // namespace Veyra::Common::Fuzzing
