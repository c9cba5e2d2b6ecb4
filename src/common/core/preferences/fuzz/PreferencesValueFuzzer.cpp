// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the text forms of preference values, which are read back from a database file: any
// text parses or fails with the documented failures, and what parses must format to a text
// that parses to the same value.
#include "common/core/essentials/IPreferencesPlatformService.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Veyra::Common;

namespace {

template <typename T>
void RoundTrip(const QString& text)
{
    T value{};
    try {
        value = PreferencesValueTraits<T>::Parse(text);
    } catch (const FormatException&) {
        return;
    } catch (const OverflowException&) {
        return;
    }
    const QString written = PreferencesValueTraits<T>::Format(value);
    const T back = PreferencesValueTraits<T>::Parse(written);
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(value) ? !std::isnan(back) : back != value) {
            std::abort();
        }
    } else if (!(back == value)) {
        std::abort();
    }
    if (PreferencesValueTraits<T>::Format(back) != written) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256) {
        return 0;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    RoundTrip<std::int64_t>(text);
    RoundTrip<std::uint64_t>(text);
    RoundTrip<std::int8_t>(text);
    RoundTrip<bool>(text);
    RoundTrip<double>(text);
    RoundTrip<float>(text);
    RoundTrip<QChar>(text);
    // The written form keeps whole seconds only: compare from the first written form on.
    try {
        const DateTime first = PreferencesValueTraits<DateTime>::Parse(text);
        RoundTrip<DateTime>(PreferencesValueTraits<DateTime>::Format(first));
    } catch (const FormatException&) {
    }
    return 0;
}
