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

#include "common/base/serialization/ConvertibleHelper.h"
#include "common/base/system/DateTime.h"
#include "common/base/system/Exceptions.h"

#include <QChar>
#include <QString>

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace Veyra::Common {

// Text form of a preference value, independent of the user's locale. Reading goes through
// ConvertibleHelper (see there for the exact rules and failures); writing gives:
//   integers   decimal digits (read with an optional sign and surrounding white space)
//   bool       "True" / "False" (read in any letter case with surrounding white space)
//   char       the one character
//   float/double  shortest round-trip form ("1.5"), "NaN", "Infinity", "-Infinity" (read with
//                 "," thousands separators allowed before the "." decimal separator)
//   DateTime   "MM/dd/yyyy HH:mm:ss", no fraction of a second (read in that form, with or
//              without the time, or as "yyyy-MM-dd[THH:mm[:ss[.fffffff]]]")
//   QString    unchanged
// Text that does not parse raises FormatException; a number out of the type's range
// OverflowException.
template <typename T, typename Enable = void>
struct PreferencesValueTraits;

namespace Detail {

// The stored text read as T by the common conversion.
template <typename T>
T ConvertPreferenceText(const QString& text)
{
    return ConvertibleHelper::Convert<T>(ConvertibleValue(text.toStdString()));
}

} // namespace Detail

template <typename T>
struct PreferencesValueTraits<T, std::enable_if_t<Detail::ConvertibleInteger<T>>> {
    static QString Format(T value) { return QString::number(value); }
    static T Parse(const QString& text) { return Detail::ConvertPreferenceText<T>(text); }
};

template <>
struct PreferencesValueTraits<bool> {
    static QString Format(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
    static bool Parse(const QString& text) { return Detail::ConvertPreferenceText<bool>(text); }
};

template <>
struct PreferencesValueTraits<QChar> {
    static QString Format(QChar value) { return QString(value); }
    static QChar Parse(const QString& text) { return QChar(Detail::ConvertPreferenceText<char16_t>(text)); }
};

template <>
struct PreferencesValueTraits<char16_t> {
    static QString Format(char16_t value) { return QString(QChar(value)); }
    static char16_t Parse(const QString& text) { return Detail::ConvertPreferenceText<char16_t>(text); }
};

template <typename T>
struct PreferencesValueTraits<T, std::enable_if_t<std::is_same_v<T, float> || std::is_same_v<T, double>>> {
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
    static T Parse(const QString& text) { return Detail::ConvertPreferenceText<T>(text); }
};

template <>
struct PreferencesValueTraits<DateTime> {
    static QString Format(const DateTime& value) { return QString::fromStdString(value.ToString()); }
    static DateTime Parse(const QString& text) { return Detail::ConvertPreferenceText<DateTime>(text); }
};

template <>
struct PreferencesValueTraits<QString> {
    static QString Format(const QString& value) { return value; }
    static QString Parse(const QString& text) { return text; }
};

template <typename T>
concept PreferenceValue = requires(const T& value, const QString& text)
{
    {
        PreferencesValueTraits<T>::Format(value)
        } -> std::convertible_to<QString>;
    {
        PreferencesValueTraits<T>::Parse(text)
        } -> std::convertible_to<T>;
};

class IPreferencesPlatformService
{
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
