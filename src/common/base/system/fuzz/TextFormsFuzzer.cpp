// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the text readers of Veyra.Common.System: GUID parsing, Base64 decoding,
// UTF-8 repair, ISO 8601 date-times in each form and composite formatting of an untrusted
// template. Each reader must not crash,
// and whatever it accepts must survive encode -> decode unchanged.
#include "common/base/system/Base64Extensions.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/Guid.h"
#include "common/base/system/Iso8601.h"
#include "common/base/system/StringExtensions.h"
#include "common/base/system/Utf16.h"

#include <cstdlib>
#include <cstring>

using namespace Veyra::Common;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    Guid guid;
    if (Guid::TryParse(text, guid)) {
        for (const char format : {'N', 'D', 'B', 'P'})
            Check(Guid::Parse(guid.ToString(format)) == guid);
    }

    for (const auto option : {Base64FormattingOptions::None, Base64FormattingOptions::InsertLineBreaks}) {
        try {
            const std::vector<std::byte> bytes = Base64Extensions::Base64DecodeToByteArray(text, option);
            const std::string encoded = Base64Extensions::Base64Encode(bytes, option);
            Check(Base64Extensions::Base64DecodeToByteArray(encoded, option) == bytes);
        } catch (const FormatException&) {
        }
    }

    for (const Iso8601::ParseOptions& options :
         {Iso8601::ParseOptions::Json(), Iso8601::ParseOptions::Settings(), Iso8601::ParseOptions::Conversion()}) {
        const std::optional<Iso8601::Parts> parts = Iso8601::Parse(text, options);
        if (!parts) {
            continue;
        }
        // The written form of what was read reads back the same in every form that takes zones.
        const std::string written =
            Iso8601::FormatClock(DateTime(parts->ClockTicks)) + Iso8601::FormatOffset(parts->OffsetMinutes);
        for (const Iso8601::ParseOptions& zoned : {Iso8601::ParseOptions::Json(), Iso8601::ParseOptions::Settings()}) {
            const std::optional<Iso8601::Parts> again = Iso8601::Parse(written, zoned);
            Check(again && again->ClockTicks == parts->ClockTicks && again->OffsetMinutes == parts->OffsetMinutes);
        }
    }

    const std::u16string utf16 = Utf16::FromUtf8(text);
    Check(utf16.size() == Utf16::LengthOfUtf8(text));
    const std::string repaired = Utf16::ReplaceInvalidUtf8(text);
    Check(Utf16::IsValidUtf8(repaired) && Utf16::FromUtf8(repaired) == utf16);
    Check(Utf16::IsValidUtf8(text) == (repaired == text));

    // The template is untrusted; Format must never throw and TryFormat agrees with it.
    const FormatArg args[] = {-12345,       3.25,   "text",           DateTime(2009, 6, 15, 13, 45, 30),
                              TimeSpan(90), Guid(), std::uint64_t{7}, 0.1f};
    const std::string formatted = StringExtensions::Format(text, args);
    const auto tried = StringExtensions::TryFormat(NumberFormatInfo::Invariant(), text, args);
    Check(!tried || *tried == formatted);
    return 0;
}
