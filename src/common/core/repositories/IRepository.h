// SPDX-License-Identifier: GPL-3.0-or-later
// The storage-independent repository contracts.
//
// IRepository<> holds the range helpers; IRepository<TEntity> is what every repository of an
// entity offers; IRepository<TEntity, TPrimaryKey> adds the operations by key. Operations with a
// body here are defaults that a storage layer may replace.
//
// Lifetimes: an operation taking an entity by reference (the inserts) writes an assigned key
// back into it, so the entity must outlive the returned task; everything else is taken by
// value. A repository must outlive the tasks and sequences it returns.
#pragma once

#include "common/core/repositories/DbRowExecResult.h"
#include "common/core/repositories/IEntity.h"
#include "common/core/repositories/IGetPrimaryKey.h"
#include "common/core/repositories/QueryPredicate.h"

#include "common/core/common/CancellationToken.h"

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Veyra::Common {

template <typename... Ts>
class IRepository;

namespace Detail {

template <typename Task>
struct RepositoryTaskValue;
template <typename T>
struct RepositoryTaskValue<QCoro::Task<T>> {
    using type = T;
};

// Calls operate(item, token) when it takes a token, else operate(item).
template <typename Operate, typename Item>
auto RepositoryInvokeOperate(Operate& operate, Item& item, const CancellationToken& token)
{
    if constexpr (std::invocable<Operate&, Item&, CancellationToken>) {
        return operate(item, token);
    } else {
        return operate(item);
    }
}

template <typename Operate, typename Item>
using RepositoryOperateValue = typename RepositoryTaskValue<std::remove_cvref_t<decltype(RepositoryInvokeOperate(
    std::declval<Operate&>(), std::declval<Item&>(), std::declval<const CancellationToken&>()))>>::type;

} // namespace Detail

template <>
class IRepository<>
{
public:
    virtual ~IRepository() = default;

    // Starts operate on every item, in order, before awaiting any of them; then waits for all
    // and returns the sum of their row counts (0 for no items). When operations fail, the
    // first failure in item order is raised after every operation has finished.
    // operate takes (item) or (item, token) and returns QCoro::Task<int>; the items must outlive
    // the returned task.
    template <typename Range, typename Operate>
    static QCoro::Task<int> OperateRangeAsync(Range& entities, Operate operate,
                                              CancellationToken cancellationToken = {})
    {
        std::vector<QCoro::Task<int>> tasks;
        std::exception_ptr failure;
        for (auto& item : entities) {
            try {
                tasks.push_back(Detail::RepositoryInvokeOperate(operate, item, cancellationToken));
            } catch (...) {
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
        int sum = 0;
        for (auto& task : tasks) {
            try {
                sum += co_await std::move(task);
            } catch (...) {
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return sum;
    }

    // A lazy sequence: each element the consumer asks for runs operate on the next item, waits
    // for it and yields (row count, item) - or (row count, result, item) when operate returns a
    // pair of row count and DbRowExecResult. One operation at a time; items never asked for are
    // never processed; a failure ends the sequence at its item. operate receives
    // cancellationToken when it takes a token.
    template <typename T, typename Operate>
    requires std::same_as < Detail::RepositoryOperateValue<Operate, T>,
    int >
        static QCoro::AsyncGenerator<std::pair<int, T>>
        OperateRangeAsyncEnumerable(std::vector<T> entities, Operate operate, CancellationToken cancellationToken = {})
    {
        for (T& item : entities) {
            const int rows = co_await Detail::RepositoryInvokeOperate(operate, item, cancellationToken);
            co_yield std::pair<int, T>(rows, item);
        }
    }

    template <typename T, typename Operate>
    requires std::same_as<Detail::RepositoryOperateValue<Operate, T>, std::pair<int, DbRowExecResult>>
    static QCoro::AsyncGenerator<std::tuple<int, DbRowExecResult, T>>
    OperateRangeAsyncEnumerable(std::vector<T> entities, Operate operate, CancellationToken cancellationToken = {})
    {
        for (T& item : entities) {
            const auto [rows, result] = co_await Detail::RepositoryInvokeOperate(operate, item, cancellationToken);
            co_yield std::tuple<int, DbRowExecResult, T>(rows, result, item);
        }
    }
};

template <typename TEntity>
class IRepository<TEntity> : public virtual IRepository<>
{
public:
    // Rows inserted. An assigned key is written back into entity.
    virtual QCoro::Task<int> InsertAsync(TEntity& entity, CancellationToken cancellationToken = {}) = 0;

    // Default: InsertAsync for every entity, all started at once. Assigned keys are written back
    // into the entities, which must outlive the returned task.
    virtual QCoro::Task<int> InsertRangeAsync(std::vector<TEntity>& entities, CancellationToken cancellationToken = {})
    {
        return IRepository<>::OperateRangeAsync(
            entities, [this](TEntity& e, CancellationToken t) { return InsertAsync(e, t); }, cancellationToken);
    }

    virtual QCoro::Task<int> DeleteAsync(TEntity entity, CancellationToken cancellationToken = {}) = 0;

    // Default: DeleteAsync for every entity, all started at once.
    virtual QCoro::Task<int> DeleteRangeAsync(std::vector<TEntity> entities, CancellationToken cancellationToken = {})
    {
        return OperateRangeAsyncCore(std::move(entities), cancellationToken,
                                     [this](TEntity& e, CancellationToken t) { return DeleteAsync(e, t); });
    }

    virtual QCoro::Task<int> UpdateAsync(TEntity entity, CancellationToken cancellationToken = {}) = 0;

    // Default: UpdateAsync for every entity, all started at once.
    virtual QCoro::Task<int> UpdateRangeAsync(std::vector<TEntity> entities, CancellationToken cancellationToken = {})
    {
        return OperateRangeAsyncCore(std::move(entities), cancellationToken,
                                     [this](TEntity& e, CancellationToken t) { return UpdateAsync(e, t); });
    }

    // The first entity that meets the predicate, or none.
    virtual QCoro::Task<std::optional<TEntity>> FirstOrDefaultAsync(QueryPredicate<TEntity> predicate,
                                                                    CancellationToken cancellation = {}) = 0;

protected:
    // OperateRangeAsync over items kept in this coroutine's frame.
    template <typename Operate>
    static QCoro::Task<int> OperateRangeAsyncCore(std::vector<TEntity> items, CancellationToken token, Operate operate)
    {
        auto task = IRepository<>::OperateRangeAsync(items, std::move(operate), token);
        co_return co_await std::move(task);
    }
};

template <typename TEntity, typename TPrimaryKey>
class IRepository<TEntity, TPrimaryKey> : public virtual IRepository<TEntity>,
                                          public virtual IGetPrimaryKey<TEntity, TPrimaryKey>
{
public:
    using IRepository<TEntity>::DeleteAsync;
    using IRepository<TEntity>::DeleteRangeAsync;

    static bool IsDefault(const TPrimaryKey& primaryKey) { return IEntity<TPrimaryKey>::IsDefault(primaryKey); }

    static QueryPredicate<TEntity> LambdaEqualId(const TPrimaryKey& primaryKey)
    {
        return IEntity<TPrimaryKey>::template LambdaEqualId<TEntity>(primaryKey);
    }

    virtual QCoro::Task<int> DeleteAsync(TPrimaryKey primaryKey, CancellationToken cancellationToken = {}) = 0;

    // Default: DeleteAsync by key for every key, all started at once.
    virtual QCoro::Task<int> DeleteRangeAsync(std::vector<TPrimaryKey> primaryKeys,
                                              CancellationToken cancellationToken = {})
    {
        return DeleteKeysCore(this, std::move(primaryKeys), cancellationToken);
    }

    // The entity with that key, or none.
    virtual QCoro::Task<std::optional<TEntity>> FindAsync(TPrimaryKey primaryKey,
                                                          CancellationToken cancellationToken = {}) = 0;

    // Default: whether FindAsync finds an entity.
    virtual QCoro::Task<bool> ExistAsync(TPrimaryKey primaryKey, CancellationToken cancellationToken = {})
    {
        return ExistByFindCore(this, std::move(primaryKey), cancellationToken);
    }

    // Default: ExistAsync with the entity's key.
    virtual QCoro::Task<bool> ExistAsync(const TEntity& entity, CancellationToken cancellationToken = {})
    {
        return ExistAsync(this->GetPrimaryKey(entity), cancellationToken);
    }

    // Default: UpdateAsync when an entity with the key exists (Update), else InsertAsync
    // (Insert). An assigned key is written back into entity.
    virtual QCoro::Task<std::pair<int, DbRowExecResult>> InsertOrUpdateAsync(TEntity& entity,
                                                                             CancellationToken cancellationToken = {})
    {
        return InsertOrUpdateCore(this, entity, cancellationToken);
    }

    // Default: InsertOrUpdateAsync for each entity in turn, as the consumer reads.
    virtual QCoro::AsyncGenerator<std::tuple<int, DbRowExecResult, TEntity>>
    InsertOrUpdateAsync(std::vector<TEntity> entities, CancellationToken cancellationToken = {})
    {
        return IRepository<>::OperateRangeAsyncEnumerable(
            std::move(entities), [this](TEntity& e, CancellationToken t) { return InsertOrUpdateAsync(e, t); },
            cancellationToken);
    }

private:
    static QCoro::Task<int> DeleteKeysCore(IRepository* self, std::vector<TPrimaryKey> keys, CancellationToken token)
    {
        auto operate = [self](TPrimaryKey& key, CancellationToken t) { return self->DeleteAsync(key, t); };
        auto task = IRepository<>::OperateRangeAsync(keys, operate, token);
        co_return co_await std::move(task);
    }

    static QCoro::Task<bool> ExistByFindCore(IRepository* self, TPrimaryKey key, CancellationToken token)
    {
        const std::optional<TEntity> found = co_await self->FindAsync(std::move(key), token);
        co_return found.has_value();
    }

    static QCoro::Task<std::pair<int, DbRowExecResult>> InsertOrUpdateCore(IRepository* self, TEntity& entity,
                                                                           CancellationToken token)
    {
        if (co_await self->ExistAsync(static_cast<const TEntity&>(entity), token)) {
            const int rows = co_await self->UpdateAsync(entity, token);
            co_return std::pair<int, DbRowExecResult>(rows, DbRowExecResult::Update);
        }
        const int rows = co_await self->InsertAsync(entity, token);
        co_return std::pair<int, DbRowExecResult>(rows, DbRowExecResult::Insert);
    }
};

} // namespace Veyra::Common
