// SPDX-License-Identifier: GPL-3.0-or-later
// One SQLite value (NULL, integer, real, text or blob) and the conversions between it and the
// member types an entity may have.
//
// SQLiteValueTraits<M> says how a member of type M is stored: its declared column type, its
// value, and how it is read back. Provided: bool, the integer types, enumerations (as their
// underlying number), float and double, QString (a null QString is NULL), QByteArray (always a
// blob, never NULL), DateTime and TimeSpan (integer ticks), Guid (its lower-case "D" text) and
// std::optional of any of these (empty is NULL). Specialise it for a type of your own.
#pragma once

#include "common/base/system/DateTime.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/Guid.h"
#include "common/base/system/TimeSpan.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace Veyra::Common {

using SQLiteValue = std::variant<std::nullptr_t, std::int64_t, double, QString, QByteArray>;

inline bool SQLiteIsNull(const SQLiteValue& value) noexcept
{
    return std::holds_alternative<std::nullptr_t>(value);
}

template <typename M, typename Enable = void>
struct SQLiteValueTraits;

namespace Detail {

// The value as a 64-bit integer with SQLite's own conversions: NULL is 0, a real is truncated,
// a text is read as a number (0 when it is none), a blob is 0.
inline std::int64_t SQLiteToInt64(const SQLiteValue& value)
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&value)) {
        return static_cast<std::int64_t>(*d);
    }
    if (const auto* s = std::get_if<QString>(&value)) {
        bool ok = false;
        const qlonglong n = s->trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

inline double SQLiteToDouble(const SQLiteValue& value)
{
    if (const auto* d = std::get_if<double>(&value)) {
        return *d;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*i);
    }
    if (const auto* s = std::get_if<QString>(&value)) {
        bool ok = false;
        const double n = s->trimmed().toDouble(&ok);
        return ok ? n : 0.0;
    }
    return 0.0;
}

// A text that is empty but not null (a null QString means NULL).
inline QString SQLiteEmptyText()
{
    return QStringLiteral("");
}

} // namespace Detail

template <>
struct SQLiteValueTraits<bool> {
    static constexpr const char* DeclaredType = "INTEGER";
    static constexpr const char* ZeroLiteral = "0";
    static SQLiteValue ToValue(bool value) { return std::int64_t{value ? 1 : 0}; }
    static bool FromValue(const SQLiteValue& value) { return Detail::SQLiteToInt64(value) != 0; }
};

template <typename M>
struct SQLiteValueTraits<M, std::enable_if_t<std::is_integral_v<M> && !std::is_same_v<M, bool>>> {
    static constexpr const char* DeclaredType = "INTEGER";
    static constexpr const char* ZeroLiteral = "0";
    // An unsigned 64-bit value above the signed range is stored with the same bits.
    static SQLiteValue ToValue(M value) { return static_cast<std::int64_t>(value); }
    static M FromValue(const SQLiteValue& value) { return static_cast<M>(Detail::SQLiteToInt64(value)); }
};

template <typename M>
struct SQLiteValueTraits<M, std::enable_if_t<std::is_enum_v<M>>> {
    using Underlying = std::underlying_type_t<M>;
    static constexpr const char* DeclaredType = "INTEGER";
    static constexpr const char* ZeroLiteral = "0";
    static SQLiteValue ToValue(M value) { return static_cast<std::int64_t>(static_cast<Underlying>(value)); }
    static M FromValue(const SQLiteValue& value)
    {
        return static_cast<M>(static_cast<Underlying>(Detail::SQLiteToInt64(value)));
    }
};

template <typename M>
struct SQLiteValueTraits<M, std::enable_if_t<std::is_floating_point_v<M>>> {
    static constexpr const char* DeclaredType = "REAL";
    static constexpr const char* ZeroLiteral = "0.0";
    static SQLiteValue ToValue(M value) { return static_cast<double>(value); }
    static M FromValue(const SQLiteValue& value) { return static_cast<M>(Detail::SQLiteToDouble(value)); }
};

template <>
struct SQLiteValueTraits<QString> {
    static constexpr const char* DeclaredType = "TEXT";
    static constexpr const char* ZeroLiteral = "''";
    static SQLiteValue ToValue(const QString& value)
    {
        if (value.isNull()) {
            return nullptr;
        }
        return value;
    }
    // NULL reads as a null QString, an empty text as an empty (not null) one; a number reads as
    // its text, a blob as UTF-8.
    static QString FromValue(const SQLiteValue& value)
    {
        if (const auto* s = std::get_if<QString>(&value)) {
            return s->isNull() ? Detail::SQLiteEmptyText() : *s;
        }
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            return QString::number(*i);
        }
        if (const auto* d = std::get_if<double>(&value)) {
            return QString::number(*d, 'g', 17);
        }
        if (const auto* b = std::get_if<QByteArray>(&value)) {
            return b->isEmpty() ? Detail::SQLiteEmptyText() : QString::fromUtf8(*b);
        }
        return QString();
    }
};

template <>
struct SQLiteValueTraits<QByteArray> {
    static constexpr const char* DeclaredType = "BLOB";
    static constexpr const char* ZeroLiteral = "X''";
    // Always a blob: an empty (or null) array is the empty blob, not NULL.
    static SQLiteValue ToValue(const QByteArray& value) { return value.isNull() ? QByteArray("", 0) : value; }
    static QByteArray FromValue(const SQLiteValue& value)
    {
        if (const auto* b = std::get_if<QByteArray>(&value)) {
            return *b;
        }
        if (const auto* s = std::get_if<QString>(&value)) {
            return s->toUtf8();
        }
        return QByteArray();
    }
};

template <>
struct SQLiteValueTraits<DateTime> {
    static constexpr const char* DeclaredType = "INTEGER";
    static constexpr const char* ZeroLiteral = "0";
    static SQLiteValue ToValue(const DateTime& value) { return value.Ticks(); }
    // Ticks outside the representable range fail with ArgumentOutOfRangeException.
    static DateTime FromValue(const SQLiteValue& value) { return DateTime(Detail::SQLiteToInt64(value)); }
};

template <>
struct SQLiteValueTraits<TimeSpan> {
    static constexpr const char* DeclaredType = "INTEGER";
    static constexpr const char* ZeroLiteral = "0";
    static SQLiteValue ToValue(const TimeSpan& value) { return value.Ticks(); }
    static TimeSpan FromValue(const SQLiteValue& value) { return TimeSpan(Detail::SQLiteToInt64(value)); }
};

template <>
struct SQLiteValueTraits<Guid> {
    static constexpr const char* DeclaredType = "TEXT";
    static constexpr const char* ZeroLiteral = "'00000000-0000-0000-0000-000000000000'";
    static SQLiteValue ToValue(const Guid& value) { return QString::fromStdString(value.ToString('D')); }
    // NULL or a text that is not a GUID reads as the empty GUID.
    static Guid FromValue(const SQLiteValue& value)
    {
        Guid result;
        if (const auto* s = std::get_if<QString>(&value)) {
            Guid::TryParse(s->toStdString(), result);
        }
        return result;
    }
};

template <typename M>
struct SQLiteValueTraits<std::optional<M>> {
    static constexpr const char* DeclaredType = SQLiteValueTraits<M>::DeclaredType;
    static constexpr const char* ZeroLiteral = SQLiteValueTraits<M>::ZeroLiteral;
    static SQLiteValue ToValue(const std::optional<M>& value)
    {
        return value.has_value() ? SQLiteValueTraits<M>::ToValue(*value) : SQLiteValue(nullptr);
    }
    static std::optional<M> FromValue(const SQLiteValue& value)
    {
        if (SQLiteIsNull(value)) {
            return std::nullopt;
        }
        return SQLiteValueTraits<M>::FromValue(value);
    }
};

} // namespace Veyra::Common
