// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences service over SQLite.
#include "common/core/preferences/PreferencesPlatformServiceImpl.h"

#include "common/core/sqlite/Repository.h"

namespace Veyra::Common {

namespace {

using Entity = PreferencesPlatformServiceImpl::Entity;

// The stored shared name: the empty text for none (and for a null text).
QString SharedNameText(const std::optional<QString>& sharedName)
{
    return sharedName && !sharedName->isNull() ? *sharedName : QStringLiteral("");
}

QueryPredicate<Entity> RowOf(const QString& key, const std::optional<QString>& sharedName)
{
    return QueryPredicate<Entity>::Equal(&Entity::Id, PreferencesPlatformServiceImpl::GetId(key, sharedName)) &&
           QueryPredicate<Entity>::Equal(&Entity::SharedName, SharedNameText(sharedName));
}

} // namespace

QString PreferencesPlatformServiceImpl::Entity::ToString() const
{
    QString text = Id + QStringLiteral(", ") + Value;
    if (!SharedName.isEmpty()) {
        text += QStringLiteral(", ") + SharedName;
    }
    return text;
}

PreferencesPlatformServiceImpl::PreferencesPlatformServiceImpl()
    : m_connection(Repository<>::GetDbConnectionSync<Entity>())
{
}

PreferencesPlatformServiceImpl::PreferencesPlatformServiceImpl(SQLiteConnection connection)
    : m_connection(std::move(connection))
{
    m_connection.Run([](SQLiteDatabase& db) {
        if (!db.HasMapping<Entity>()) {
            db.SetJournalModeWal();
            db.CreateTable<Entity>();
        }
    });
}

QString PreferencesPlatformServiceImpl::GetId(const QString& key, const std::optional<QString>& sharedName)
{
    if (!sharedName) {
        return key + QStringLiteral("_K");
    }
    return key + QStringLiteral("_") + *sharedName + QStringLiteral("_S");
}

bool PreferencesPlatformServiceImpl::PlatformContainsKey(const QString& key, const std::optional<QString>& sharedName)
{
    const QueryPredicate<Entity> row = RowOf(key, sharedName);
    return m_connection.Run([&](SQLiteDatabase& db) { return db.Count(row) > 0; });
}

std::optional<std::optional<QString>>
PreferencesPlatformServiceImpl::PlatformGetText(const QString& key, const std::optional<QString>& sharedName)
{
    const QueryPredicate<Entity> row = RowOf(key, sharedName);
    const std::optional<Entity> found = m_connection.Run([&](SQLiteDatabase& db) { return db.FirstOrDefault(row); });
    if (!found) {
        return std::nullopt;
    }
    if (found->Value.isNull()) {
        return std::optional<QString>();
    }
    return std::optional<QString>(found->Value);
}

void PreferencesPlatformServiceImpl::PlatformSetText(const QString& key, const std::optional<QString>& text,
                                                     const std::optional<QString>& sharedName)
{
    const QString id = GetId(key, sharedName);
    if (!text) {
        m_connection.Run([&](SQLiteDatabase& db) { db.DeleteByKey<Entity>(id); });
        return;
    }
    Entity entity;
    entity.Id = id;
    entity.Value = text->isNull() ? QStringLiteral("") : *text;
    entity.SharedName = SharedNameText(sharedName);
    m_connection.Run([&](SQLiteDatabase& db) { db.InsertOrReplace(entity); });
}

} // namespace Veyra::Common
