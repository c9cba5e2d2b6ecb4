// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences service over SQLite: one row of the table "1984415E" of "application2.dbf" per
// value, keyed by key and shared name.
//
// Calls are synchronous and run on the calling thread, serialised with every other statement on
// the file; database failures reach the caller unchanged (no retry, no log).
#pragma once

#include "common/core/essentials/IPreferencesPlatformService.h"

#include "common/core/sqlite/SQLiteConnection.h"
#include "common/core/sqlite/SQLiteTable.h"

#include "common/core/repositories/IEntity.h"

#include <QString>

#include <optional>
#include <tuple>

namespace Veyra::Common {

class PreferencesPlatformServiceImpl : public IPreferencesPlatformService
{
public:
    struct Entity : IEntity<QString> {
        // GetId(key, shared name).
        QString Id = QStringLiteral("");
        QString Value = QStringLiteral("");
        // The shared name, or the empty text when none was given.
        QString SharedName = QStringLiteral("");

        static constexpr std::string_view SQLiteTableName = "1984415E";
        static constexpr auto SQLiteColumns =
            std::make_tuple(SQLiteColumn("0F5E4BAA", &Entity::Id, SQLitePrimaryKey, SQLiteNotNull),
                            SQLiteColumn("4FC331D7", &Entity::Value, SQLiteNotNull),
                            SQLiteColumn("F6A739AA", &Entity::SharedName, SQLiteNotNull));

        // For diagnostics: "id, value" and ", shared name" when there is one.
        QString ToString() const;
    };

    // Uses the process's synchronous connection to "application2.dbf" (Repository<>), preparing
    // the table on first use.
    PreferencesPlatformServiceImpl();
    // Uses the given connection (another file), preparing the table on it.
    explicit PreferencesPlatformServiceImpl(SQLiteConnection connection);

    // key + "_K" without a shared name; key + "_" + shared name + "_S" with one (also empty).
    static QString GetId(const QString& key, const std::optional<QString>& sharedName);

    bool PlatformContainsKey(const QString& key, const std::optional<QString>& sharedName = std::nullopt) override;
    std::optional<std::optional<QString>> PlatformGetText(const QString& key,
                                                          const std::optional<QString>& sharedName) override;
    void PlatformSetText(const QString& key, const std::optional<QString>& text,
                         const std::optional<QString>& sharedName) override;

private:
    SQLiteConnection m_connection;
};

} // namespace Veyra::Common
