// SPDX-License-Identifier: GPL-3.0-or-later
// One secure-storage entry as stored in "application.dbf": the key's digest and the protected
// value.
#pragma once

#include "common/core/sqlite/SQLiteTable.h"

#include "common/core/repositories/IEntity.h"

#include <QByteArray>
#include <QString>

#include <tuple>

namespace Veyra::Common {

struct KeyValuePair : IEntity<QString> {
    // The lower-case hexadecimal SHA-256 of the key's UTF-8 bytes.
    QString Id = QStringLiteral("");
    // The value protected by the security service.
    QByteArray Value = QByteArray("", 0);

    static constexpr std::string_view SQLiteTableName = "C2F5F5F5";
    static constexpr auto SQLiteColumns =
        std::make_tuple(SQLiteColumn("B1E54167", &KeyValuePair::Id, SQLitePrimaryKey, SQLiteNotNull),
                        SQLiteColumn("70E8B6F4", &KeyValuePair::Value, SQLiteNotNull));

    // For debugging: the digest, ", " and the protected value in Base64.
    QString ToString() const { return Id + QStringLiteral(", ") + QString::fromLatin1(Value.toBase64()); }
};

} // namespace Veyra::Common
