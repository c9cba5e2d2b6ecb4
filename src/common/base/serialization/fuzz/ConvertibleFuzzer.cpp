// SPDX-License-Identifier: GPL-3.0-or-later
// Stored texts on arbitrary bytes: reading as each target kind fails with FormatException,
// OverflowException or JsonException, or yields a value whose invariant text reads back to the
// same value (and writes the same text again). The checked casts succeed exactly when the value
// is within the target's range.
#include "FuzzRecords.h"

#include "common/base/serialization/ConvertibleHelper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

using namespace Veyra::Common;
using namespace Veyra::Common::Fuzzing;

template <class T>
bool Same(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return std::isnan(a) ? std::isnan(b) : a == b && std::signbit(a) == std::signbit(b);
    else
        return a == b;
}

template <class T>
void RoundTrip(const ConvertibleValue& input)
{
    T value{};
    try {
        value = ConvertibleHelper::Convert<T>(input);
    } catch (const FormatException&) {
        return;
    } catch (const OverflowException&) {
        return;
    }
    const std::string written = ConvertibleHelper::Convert<std::string>(ConvertibleValue(value));
    const T back = ConvertibleHelper::Convert<T>(ConvertibleValue(written));
    if (!Same(back, value))
        std::abort();
    if (ConvertibleHelper::Convert<std::string>(ConvertibleValue(back)) != written)
        std::abort();
}

template <class T, class S>
void CheckedCast(S value)
{
    bool converted = true;
    try {
        (void)ConvertibleHelper::Convert<T, S>(value);
    } catch (const OverflowException&) {
        converted = false;
    }
    bool inRange = true;
    if constexpr (std::is_integral_v<S>) {
        inRange = std::in_range<T>(value);
    } else {
        // [min, max + 1) with both bounds powers of two (or zero), exact as doubles.
        const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double lower = std::is_signed_v<T> ? -upper : 0.0;
        const double whole = std::trunc(value);
        inRange = std::isfinite(whole) && whole >= lower && whole < upper;
    }
    if (converted != inRange)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const ConvertibleValue text{std::string(bytes)};
    switch (data[0] % 12) {
    case 0:
        RoundTrip<std::int64_t>(text);
        RoundTrip<std::int8_t>(text);
        break;
    case 1:
        RoundTrip<std::uint64_t>(text);
        RoundTrip<std::uint16_t>(text);
        break;
    case 2:
        RoundTrip<Mode>(text);
        break;
    case 3:
        RoundTrip<bool>(text);
        break;
    case 4:
        RoundTrip<char16_t>(text);
        break;
    case 5:
        RoundTrip<double>(text);
        break;
    case 6:
        RoundTrip<float>(text);
        break;
    case 7:
        RoundTrip<Decimal>(text);
        break;
    case 8:
        // The text form keeps whole seconds only: compare from the first written form on.
        try {
            const DateTime first = ConvertibleHelper::Convert<DateTime>(text);
            RoundTrip<DateTime>(ConvertibleValue(ConvertibleHelper::Convert<std::string>(ConvertibleValue(first))));
        } catch (const FormatException&) {
        }
        break;
    case 9:
        try {
            (void)ConvertibleHelper::Convert<std::optional<Item>>(text);
        } catch (const JsonException&) {
        }
        break;
    default: {
        // The same bytes as numbers of the other kinds, converted to the narrower types.
        std::int64_t integer = 0;
        double real = 0;
        std::memcpy(&integer, bytes.data(), std::min(bytes.size(), sizeof integer));
        std::memcpy(&real, bytes.data(), std::min(bytes.size(), sizeof real));
        CheckedCast<std::int8_t>(integer);
        CheckedCast<std::uint32_t>(integer);
        CheckedCast<std::uint64_t>(integer);
        CheckedCast<std::int32_t>(real);
        CheckedCast<std::uint8_t>(real);
        CheckedCast<std::int64_t>(real);
        CheckedCast<std::uint64_t>(real);
        for (const ConvertibleValue& stored : {ConvertibleValue(integer), ConvertibleValue(real)}) {
            RoundTrip<std::int16_t>(stored);
            RoundTrip<std::uint32_t>(stored);
            RoundTrip<double>(stored);
            RoundTrip<Decimal>(stored);
        }
        break;
    }
    }
    return 0;
}
