// SPDX-License-Identifier: GPL-3.0-or-later
// One stored, protected row of the authenticator vault (table "E4401864"): the sealed display
// name and value, the protection flags and the bookkeeping columns. Dates with offset are kept as
// the text "<UTC ticks> <offset minutes>", exact to the tick.
#pragma once

#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Guid.h"
#include "common/core/repositories/IEntity.h"
#include "common/core/sqlite/SQLiteTable.h"
#include "common/core/sqlite/SQLiteValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace Veyra::Common {

// Maps one vault row to its table columns and teaches the SQLite layer to store a DateTimeOffset
// as text. The column tuple ties each database name to a field, and the two dates pass through the
// traits above it. Name and Value hold raw stored bytes, sealed or in an older form, which this
// type neither opens nor checks. The repository uses SameStoredState to find out whether a row
// changed between its snapshot and its write.
template <>
struct SQLiteValueTraits<DateTimeOffset> {
    static constexpr const char* DeclaredType = "TEXT";
    static constexpr const char* ZeroLiteral = "'0 0'";
    static SQLiteValue ToValue(const DateTimeOffset& value)
    {
        // UTC ticks of 1000 with an offset of +2 hours are stored as "1000 120"; an offset of -90
        // minutes gives "1000 -90". FromValue splits at the single space, so the separator must
        // not change on one side only.
        return QString::number(value.UtcTicks()) + QLatin1Char(' ') +
               QString::number(value.Offset().Ticks() / TimeSpan::TicksPerMinute);
    }
    // A text of another shape, or out of range, reads as the minimum value.
    static DateTimeOffset FromValue(const SQLiteValue& value)
    {
        const auto* text = std::get_if<QString>(&value);
        if (!text)
            return {};
        const auto parts = text->split(QLatin1Char(' '));
        bool ticksOk = false, offsetOk = false;
        if (parts.size() != 2)
            return {};
        const auto ticks = parts[0].toLongLong(&ticksOk);
        const auto offset = parts[1].toInt(&offsetOk);
        if (!ticksOk || !offsetOk)
            return {};
        try {
            return DateTimeOffset::FromUtcTicks(ticks, offset);
        } catch (...) {
            return {};
        }
    }
};

} // namespace Veyra::Common

namespace Veyra::Zentrix::Plugins::Authenticator {

struct AccountPlatformAuthenticator : Veyra::Common::IEntity<std::uint16_t> {
    // 0 marks a row not yet stored: the repository inserts it and takes over the key the database
    // gives. Other values mean an update.
    std::uint16_t Id = 0;
    std::int32_t Index = 0;
    QByteArray Name;
    QByteArray Value;
    // Stated in the negative: false, the default, means the row is local.
    bool IsNotLocal = false;
    bool IsNeedSecondaryPassword = false;
    Veyra::Common::DateTimeOffset Created;
    Veyra::Common::DateTimeOffset LastUpdate;
    std::optional<Veyra::Common::Guid> ServerId;

    // The repository's own SQL spells out this table name and some of the column names below, so a
    // rename here has to be made there too.
    static constexpr std::string_view SQLiteTableName = "E4401864";
    static constexpr auto SQLiteColumns = std::make_tuple(
        Veyra::Common::SQLiteColumn("1DEF5924", &AccountPlatformAuthenticator::Id, Veyra::Common::SQLitePrimaryKey,
                                    Veyra::Common::SQLiteAutoIncrement),
        Veyra::Common::SQLiteColumn("41B24805", &AccountPlatformAuthenticator::Index, Veyra::Common::SQLiteNotNull),
        Veyra::Common::SQLiteColumn("D4117D89", &AccountPlatformAuthenticator::Name),
        Veyra::Common::SQLiteColumn("60FAF486", &AccountPlatformAuthenticator::Value),
        Veyra::Common::SQLiteColumn("44FF3988", &AccountPlatformAuthenticator::IsNotLocal,
                                    Veyra::Common::SQLiteNotNull),
        Veyra::Common::SQLiteColumn("4AF8A895", &AccountPlatformAuthenticator::IsNeedSecondaryPassword,
                                    Veyra::Common::SQLiteNotNull),
        Veyra::Common::SQLiteColumn("7D808E24", &AccountPlatformAuthenticator::Created, Veyra::Common::SQLiteNotNull),
        Veyra::Common::SQLiteColumn("38A7E919", &AccountPlatformAuthenticator::LastUpdate,
                                    Veyra::Common::SQLiteNotNull),
        Veyra::Common::SQLiteColumn("C9835F84", &AccountPlatformAuthenticator::ServerId));

    // Every column but the key is compared (dates as instants and offsets).
    bool SameStoredState(const AccountPlatformAuthenticator& other) const
    {
        // Dates count as equal when their UTC ticks match, whatever their offsets. Index is
        // compared as well, so a reordering between snapshot and write is seen as a change.
        return Id == other.Id && Index == other.Index && Name == other.Name && Value == other.Value &&
               IsNotLocal == other.IsNotLocal && IsNeedSecondaryPassword == other.IsNeedSecondaryPassword &&
               Created.UtcTicks() == other.Created.UtcTicks() && LastUpdate.UtcTicks() == other.LastUpdate.UtcTicks() &&
               ServerId == other.ServerId;
    }
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
