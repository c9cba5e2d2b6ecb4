// SPDX-License-Identifier: GPL-3.0-or-later
// How a repository reads the primary key of an entity.
#pragma once

#include <any>

namespace Veyra::Common {

template <typename... Ts>
class IGetPrimaryKey;

// The key as an untyped value.
template <typename TEntity>
class IGetPrimaryKey<TEntity>
{
public:
    virtual ~IGetPrimaryKey() = default;

    // The key held in a std::any of the key's type.
    virtual std::any GetPrimaryKeyUntyped(const TEntity& entity) const = 0;
};

// The typed key. By default an entity's key is its `Id`.
template <typename TEntity, typename TPrimaryKey>
class IGetPrimaryKey<TEntity, TPrimaryKey> : public virtual IGetPrimaryKey<TEntity>
{
public:
    virtual TPrimaryKey GetPrimaryKey(const TEntity& entity) const { return DefaultGetPrimaryKey(entity); }

    std::any GetPrimaryKeyUntyped(const TEntity& entity) const override { return GetPrimaryKey(entity); }

    static TPrimaryKey DefaultGetPrimaryKey(const TEntity& entity) { return entity.Id; }
};

} // namespace Veyra::Common
