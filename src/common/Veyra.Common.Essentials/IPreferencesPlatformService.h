// SPDX-License-Identifier: GPL-3.0-or-later
// Small persistent values that belong to no settings class (the history of versions that have
// run, a generated identifier), by key within an optional shared name.
//
// Values are kept as text: PlatformSet writes the value formatted culture-independently and
// PlatformGet reads it back as the type asked for (PreferencesValueTraits). The text primitives
// are what an implementation provides.
//
// Thread contract: an implementation may be called from any thread; calls are synchronous and
// failures of the store reach the caller unchanged.
#pragma once

#include "Veyra.Common.System/DateTime.h"
#include "Veyra.Common.System/Exceptions.h"

#include <QChar>
#include <QString>

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

namespace Veyra::Common {

// Text form of a preference value, independent of the user's locale:
//   integers   decimal digits; read with an optional sign and surrounding white space
//   bool       "True" / "False"; read in any letter case with surrounding white space
//   char       the one character
//   float/double  shortest round-trip form ("1.5"), "NaN", "Infinity", "-Infinity"; read with
//                 "," thousands separators allowed before the "." decimal separator
//   DateTime   "MM/dd/yyyy HH:mm:ss" (no fraction of a second); read in that form, with or
//              without the time, or as "yyyy-MM-dd[THH:mm:ss[.fffffff]]"
//   QString    unchanged
// Text that does not parse raises FormatException; a number out of the type's range
// OverflowException.
template <typename T, typename Enable = void>
struct PreferencesValueTraits;

namespace Detail {

[[noreturn]] inline void ThrowPreferenceFormat()
{
    throw FormatException("Input string was not in a correct format.");
}

inline std::string PreferenceAscii(const QString& text)
{
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            ThrowPreferenceFormat();
        }
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    return ascii;
}

// Reads an unsigned run of digits at text[pos...]; false when there is none.
inline bool PreferenceDigits(const std::string& text, std::size_t& pos, int& value, std::size_t maxDigits)
{
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

} // namespace Detail

template <typename T>
struct PreferencesValueTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                                  !std::is_same_v<T, char16_t>>> {
    static QString Format(T value) { return QString::number(value); }
    static T Parse(const QString& text)
    {
        const std::string ascii = Detail::PreferenceAscii(text.trimmed());
        std::size_t pos = 0;
        bool negative = false;
        if (pos < ascii.size() && (ascii[pos] == '+' || ascii[pos] == '-')) {
            negative = ascii[pos] == '-';
            ++pos;
        }
        if (pos == ascii.size()) {
            Detail::ThrowPreferenceFormat();
        }
        // Accumulate the magnitude in 128 bits so that every 64-bit range can be checked.
        unsigned __int128 magnitude = 0;
        for (; pos < ascii.size(); ++pos) {
            const char c = ascii[pos];
            if (c < '0' || c > '9') {
                Detail::ThrowPreferenceFormat();
            }
            magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
            if (magnitude > (static_cast<unsigned __int128>(1) << 64)) {
                magnitude = static_cast<unsigned __int128>(1) << 64 | 1; // saturate: out of every range
            }
        }
        using Limits = std::numeric_limits<T>;
        if (negative) {
            const auto limit = static_cast<unsigned __int128>(-static_cast<__int128>(Limits::min()));
            if (magnitude > limit) {
                throw OverflowException("Value was either too large or too small for the type.");
            }
            return static_cast<T>(-static_cast<__int128>(magnitude));
        }
        if (magnitude > static_cast<unsigned __int128>(Limits::max())) {
            throw OverflowException("Value was either too large or too small for the type.");
        }
        return static_cast<T>(magnitude);
    }
};

template <>
struct PreferencesValueTraits<bool> {
    static QString Format(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
    static bool Parse(const QString& text)
    {
        const QString word = text.trimmed();
        if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            return false;
        }
        throw FormatException("String '" + text.toStdString() + "' was not recognized as a valid Boolean.");
    }
};

template <>
struct PreferencesValueTraits<QChar> {
    static QString Format(QChar value) { return QString(value); }
    static QChar Parse(const QString& text)
    {
        if (text.size() != 1) {
            throw FormatException("String must be exactly one character long.");
        }
        return text.front();
    }
};

template <>
struct PreferencesValueTraits<char16_t> {
    static QString Format(char16_t value) { return QString(QChar(value)); }
    static char16_t Parse(const QString& text) { return PreferencesValueTraits<QChar>::Parse(text).unicode(); }
};

template <typename T>
struct PreferencesValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static QString Format(T value)
    {
        if (std::isnan(value)) {
            return QStringLiteral("NaN");
        }
        if (std::isinf(value)) {
            return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        }
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer)).toUpper();
    }
    static T Parse(const QString& text)
    {
        const QString trimmed = text.trimmed();
        if (trimmed == QLatin1String("NaN")) {
            return std::numeric_limits<T>::quiet_NaN();
        }
        if (trimmed == QLatin1String("Infinity") || trimmed == QLatin1String("+Infinity")) {
            return std::numeric_limits<T>::infinity();
        }
        if (trimmed == QLatin1String("-Infinity")) {
            return -std::numeric_limits<T>::infinity();
        }
        std::string ascii = Detail::PreferenceAscii(trimmed);
        // Thousands separators: only among the digits before the decimal separator or exponent.
        std::string cleaned;
        bool inIntegerPart = true;
        bool digitSeen = false;
        for (std::size_t i = 0; i < ascii.size(); ++i) {
            const char c = ascii[i];
            if (c == ',') {
                if (!inIntegerPart || !digitSeen) {
                    Detail::ThrowPreferenceFormat();
                }
                continue;
            }
            if (c == '.' || c == 'e' || c == 'E') {
                inIntegerPart = false;
            } else if (c >= '0' && c <= '9') {
                digitSeen = true;
            }
            cleaned.push_back(c);
        }
        std::size_t start = 0;
        if (!cleaned.empty() && cleaned[0] == '+') {
            start = 1;
        }
        T value{};
        const char* first = cleaned.data() + start;
        const char* last = cleaned.data() + cleaned.size();
        const auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc::result_out_of_range) {
            throw OverflowException("Value was either too large or too small for the type.");
        }
        if (result.ec != std::errc() || result.ptr != last || first == last) {
            Detail::ThrowPreferenceFormat();
        }
        return value;
    }
};

template <>
struct PreferencesValueTraits<DateTime> {
    static QString Format(const DateTime& value) { return QString::fromStdString(value.ToString()); }
    static DateTime Parse(const QString& text)
    {
        const std::string s = Detail::PreferenceAscii(text.trimmed());
        std::size_t pos = 0;
        int a = 0;
        int b = 0;
        int c = 0;
        auto expect = [&](char ch) {
            if (pos >= s.size() || s[pos] != ch) {
                Detail::ThrowPreferenceFormat();
            }
            ++pos;
        };
        int year = 0;
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
        std::int64_t fractionTicks = 0;
        if (!Detail::PreferenceDigits(s, pos, a, 4)) {
            Detail::ThrowPreferenceFormat();
        }
        const bool iso = pos < s.size() && s[pos] == '-';
        if (iso) {
            year = a;
            expect('-');
            if (!Detail::PreferenceDigits(s, pos, b, 2)) {
                Detail::ThrowPreferenceFormat();
            }
            expect('-');
            if (!Detail::PreferenceDigits(s, pos, c, 2)) {
                Detail::ThrowPreferenceFormat();
            }
            month = b;
            day = c;
        } else {
            month = a;
            expect('/');
            if (!Detail::PreferenceDigits(s, pos, b, 2)) {
                Detail::ThrowPreferenceFormat();
            }
            expect('/');
            if (!Detail::PreferenceDigits(s, pos, c, 4)) {
                Detail::ThrowPreferenceFormat();
            }
            day = b;
            year = c;
        }
        if (pos < s.size()) {
            expect(iso ? 'T' : ' ');
            while (!iso && pos < s.size() && s[pos] == ' ') {
                ++pos;
            }
            if (!Detail::PreferenceDigits(s, pos, hour, 2)) {
                Detail::ThrowPreferenceFormat();
            }
            expect(':');
            if (!Detail::PreferenceDigits(s, pos, minute, 2)) {
                Detail::ThrowPreferenceFormat();
            }
            if (pos < s.size() && s[pos] == ':') {
                ++pos;
                if (!Detail::PreferenceDigits(s, pos, second, 2)) {
                    Detail::ThrowPreferenceFormat();
                }
            }
            if (iso && pos < s.size() && s[pos] == '.') {
                ++pos;
                std::int64_t scale = 1'000'000;
                const std::size_t start = pos;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                    if (pos - start < 7) {
                        fractionTicks += (s[pos] - '0') * scale;
                        scale /= 10;
                    }
                    ++pos;
                }
                if (pos == start) {
                    Detail::ThrowPreferenceFormat();
                }
            }
        }
        if (pos != s.size()) {
            Detail::ThrowPreferenceFormat();
        }
        try {
            return DateTime(year, month, day, hour, minute, second).AddTicks(fractionTicks);
        } catch (const ArgumentException&) {
            throw FormatException("The text does not name a valid date and time.");
        }
    }
};

template <>
struct PreferencesValueTraits<QString> {
    static QString Format(const QString& value) { return value; }
    static QString Parse(const QString& text) { return text; }
};

template <typename T>
concept PreferenceValue = requires(const T& value, const QString& text) {
    { PreferencesValueTraits<T>::Format(value) } -> std::convertible_to<QString>;
    { PreferencesValueTraits<T>::Parse(text) } -> std::convertible_to<T>;
};

class IPreferencesPlatformService {
public:
    virtual ~IPreferencesPlatformService() = default;

    // True when a value is stored for key under sharedName (none: no shared name; an empty
    // shared name is a name of its own).
    virtual bool PlatformContainsKey(const QString& key, const std::optional<QString>& sharedName = std::nullopt) = 0;

    // The stored value read as T; defaultValue when there is none; T's empty value when the
    // stored value is absent. Text that does not parse as T raises FormatException.
    template <PreferenceValue T>
    T PlatformGet(const QString& key, T defaultValue, const std::optional<QString>& sharedName = std::nullopt)
    {
        const std::optional<std::optional<QString>> text = PlatformGetText(key, sharedName);
        if (!text) {
            return defaultValue;
        }
        if (!*text) {
            return T{};
        }
        return PreferencesValueTraits<T>::Parse(**text);
    }

    // Stores value; none removes the key.
    template <PreferenceValue T>
    void PlatformSet(const QString& key, const std::optional<T>& value,
                     const std::optional<QString>& sharedName = std::nullopt)
    {
        if (!value) {
            PlatformSetText(key, std::nullopt, sharedName);
            return;
        }
        PlatformSetText(key, PreferencesValueTraits<T>::Format(*value), sharedName);
    }

    template <PreferenceValue T>
    void PlatformSet(const QString& key, const T& value, const std::optional<QString>& sharedName = std::nullopt)
    {
        PlatformSet(key, std::optional<T>(value), sharedName);
    }

    // ---- what an implementation provides ----

    // None when nothing is stored; an inner none for a stored value that is absent.
    virtual std::optional<std::optional<QString>> PlatformGetText(const QString& key,
                                                                  const std::optional<QString>& sharedName) = 0;
    // Stores the text (none removes the key).
    virtual void PlatformSetText(const QString& key, const std::optional<QString>& text,
                                 const std::optional<QString>& sharedName) = 0;
};

} // namespace Veyra::Common
