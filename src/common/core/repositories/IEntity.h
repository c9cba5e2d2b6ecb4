// SPDX-License-Identifier: GPL-3.0-or-later
// The entity contract: a plain struct whose primary key is its member `Id`.
//
// An entity derives from IEntity<TPrimaryKey> (an empty base: the struct stays a plain value
// with no virtual table) and declares `TPrimaryKey Id`. The base gives the key type and the key
// helpers shared by every storage layer.
#pragma once

#include "common/core/repositories/QueryPredicate.h"

#include <QString>

#include <concepts>
#include <type_traits>

namespace Veyra::Common {

template <typename TPrimaryKey>
struct IEntity {
    using PrimaryKeyType = TPrimaryKey;

    // True when the key is the default of its type: an all-zero GUID, 0, or an absent (null)
    // text. An empty text is a real key.
    static bool IsDefault(const TPrimaryKey& primaryKey)
    {
        if constexpr (std::is_same_v<TPrimaryKey, QString>) {
            return primaryKey.isNull();
        } else {
            return primaryKey == TPrimaryKey{};
        }
    }

    // The predicate "Id equals primaryKey" on TEntity.
    template <typename TEntity>
    static QueryPredicate<TEntity> LambdaEqualId(const TPrimaryKey& primaryKey)
    {
        return QueryPredicate<TEntity>::Equal(&TEntity::Id, primaryKey);
    }
};

// An entity type whose key is its member `Id` of type TPrimaryKey.
template <typename TEntity, typename TPrimaryKey>
concept EntityWithKey = requires(TEntity& entity)
{
    {
        entity.Id
        } -> std::convertible_to<TPrimaryKey>;
    requires std::is_same_v<std::remove_cvref_t<decltype(TEntity::Id)>, TPrimaryKey>;
};

} // namespace Veyra::Common
