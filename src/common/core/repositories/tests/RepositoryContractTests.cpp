// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the repository contracts: the range helpers, the key helpers, the predicates and
// the default operations, over a small in-memory repository.
#include "common/core/repositories/IRepository.h"

#include "common/base/system/Guid.h"

#include "AwaitTask.h"

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>

using namespace Veyra::Common;
using namespace LumoraTest;
using namespace std::chrono_literals;

namespace RepositoryContractTests {

struct Item : IEntity<int> {
    int Id = 0;
    QString Name;
};

// Keeps items in a map; only the abstract operations are written here, so the defaults of
// the contract are what the tests exercise.
class MemoryRepository : public IRepository<Item, int>
{
public:
    QCoro::Task<int> InsertAsync(Item& entity, CancellationToken = {}) override
    {
        if (entity.Id == 0) {
            entity.Id = ++m_lastId;
        }
        ++inserts;
        m_items[entity.Id] = entity;
        co_return 1;
    }
    QCoro::Task<int> DeleteAsync(Item entity, CancellationToken token = {}) override
    {
        return DeleteAsync(entity.Id, token);
    }
    QCoro::Task<int> DeleteAsync(int primaryKey, CancellationToken = {}) override
    {
        co_return static_cast<int>(m_items.erase(primaryKey));
    }
    QCoro::Task<int> UpdateAsync(Item entity, CancellationToken = {}) override
    {
        ++updates;
        auto it = m_items.find(entity.Id);
        if (it == m_items.end()) {
            co_return 0;
        }
        it->second = entity;
        co_return 1;
    }
    QCoro::Task<std::optional<Item>> FirstOrDefaultAsync(QueryPredicate<Item> predicate,
                                                         CancellationToken = {}) override
    {
        for (const auto& [id, item] : m_items) {
            if (predicate.Matches(item)) {
                co_return item;
            }
        }
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Item>> FindAsync(int primaryKey, CancellationToken = {}) override
    {
        co_return co_await FirstOrDefaultAsync(LambdaEqualId(primaryKey));
    }

    int inserts = 0;
    int updates = 0;

private:
    std::map<int, Item> m_items;
    int m_lastId = 0;
};

QCoro::Task<int> After(std::chrono::milliseconds delay, int rows, std::vector<int>* finished, int id)
{
    co_await QCoro::sleepFor(delay);
    finished->push_back(id);
    co_return rows;
}

} // namespace RepositoryContractTests

using namespace RepositoryContractTests;
using ItemRepository = IRepository<Item, int>;

namespace {

TEST(OperateRange, SumsRowCountsAndStartsEveryOperationBeforeWaiting)
{
    std::vector<int> none;
    EXPECT_EQ(Await(IRepository<>::OperateRangeAsync(none, [](int&) { return After(0ms, 1, nullptr, 0); })), 0);

    std::vector<int> items{1, 0, 2};
    std::vector<int> started;
    std::vector<int> finished;
    const int sum = Await(IRepository<>::OperateRangeAsync(items, [&](int& rows) {
        started.push_back(rows);
        // The first item finishes last: all run at once.
        return After(rows == 1 ? 60ms : 10ms, rows, &finished, rows);
    }));
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(started, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(finished.back(), 1);
}

TEST(OperateRange, FailureIsRaisedAfterEveryOperationFinished)
{
    std::vector<int> items{1, 2, 3};
    std::vector<int> finished;
    CancellationTokenSource source;
    std::vector<CancellationToken> tokens;
    auto operate = [&](int& id, CancellationToken token) -> QCoro::Task<int> {
        tokens.push_back(token);
        co_await QCoro::sleepFor(std::chrono::milliseconds(id == 2 ? 5 : 40));
        if (id == 2) {
            throw std::runtime_error("second");
        }
        finished.push_back(id);
        co_return 1;
    };
    try {
        Await(IRepository<>::OperateRangeAsync(items, operate, source.Token()));
        FAIL() << "expected the failure of the second item";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "second");
    }
    EXPECT_EQ(finished, (std::vector<int>{1, 3}));
    ASSERT_EQ(tokens.size(), 3u);
    source.Cancel();
    EXPECT_TRUE(tokens[0].IsCancellationRequested());
}

TEST(OperateRange, EnumerableIsLazyInOrderAndStopsAtAFailure)
{
    std::vector<int> ran;
    auto operate = [&](int& id) -> QCoro::Task<int> {
        ran.push_back(id);
        if (id == 3) {
            throw std::runtime_error("third");
        }
        co_return id * 10;
    };
    std::vector<std::pair<int, int>> seen;
    Await([&]() -> QCoro::Task<> {
        auto sequence = IRepository<>::OperateRangeAsyncEnumerable(std::vector<int>{1, 2, 3, 4}, operate);
        EXPECT_TRUE(ran.empty()); // nothing runs before the first element is asked for
        auto it = co_await sequence.begin();
        seen.push_back(*it);
        EXPECT_EQ(ran, std::vector<int>{1});
        co_await ++it;
        seen.push_back(*it);
        bool failed = false;
        try {
            co_await ++it;
        } catch (const std::runtime_error&) {
            failed = true;
        }
        EXPECT_TRUE(failed);
    }());
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{10, 1}, {20, 2}}));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})); // item 4 never ran
}

TEST(EntityKeys, DefaultsAreZeroEmptyGuidAndAbsentText)
{
    EXPECT_TRUE(IEntity<int>::IsDefault(0));
    EXPECT_FALSE(IEntity<int>::IsDefault(-1));
    EXPECT_TRUE(IEntity<std::uint16_t>::IsDefault(0));
    EXPECT_TRUE(IEntity<Guid>::IsDefault(Guid{}));
    EXPECT_FALSE(IEntity<Guid>::IsDefault(Guid::NewGuid()));
    EXPECT_TRUE(IEntity<QString>::IsDefault(QString()));
    EXPECT_FALSE(IEntity<QString>::IsDefault(QStringLiteral("")));
    EXPECT_FALSE(IEntity<QString>::IsDefault(QStringLiteral("a")));
}

TEST(QueryPredicates, MatchInMemoryWithAbsentValuesOnlyEqualToAbsent)
{
    Item named;
    named.Id = 4;
    named.Name = QStringLiteral("n");
    Item unnamed;
    unnamed.Id = 5;

    EXPECT_TRUE(ItemRepository::LambdaEqualId(4).Matches(named));
    EXPECT_FALSE(ItemRepository::LambdaEqualId(4).Matches(unnamed));
    const auto absent = QueryPredicate<Item>::Equal(&Item::Name, QString());
    EXPECT_TRUE(absent.Matches(unnamed));
    EXPECT_FALSE(absent.Matches(named));
    // Qt counts a null and an empty text as equal; a query must not.
    EXPECT_FALSE(QueryPredicate<Item>::Equal(&Item::Name, QStringLiteral("")).Matches(unnamed));
    EXPECT_TRUE(
        QueryPredicate<Item>::Compare(&Item::Name, QueryOperator::NotEqual, QStringLiteral("x")).Matches(unnamed));

    const auto range = QueryPredicate<Item>::Compare(&Item::Id, QueryOperator::Greater, 3) &&
                       QueryPredicate<Item>::Compare(&Item::Id, QueryOperator::LessOrEqual, 4);
    EXPECT_EQ(range.Terms().size(), 2u);
    EXPECT_TRUE(range.Matches(named));
    EXPECT_FALSE(range.Matches(unnamed));
    EXPECT_TRUE(QueryPredicate<Item>().Matches(unnamed));
}

TEST(RepositoryDefaults, InsertOrUpdateExistAndRanges)
{
    MemoryRepository repo;
    Item item;
    item.Name = QStringLiteral("a");
    EXPECT_EQ(Await(repo.InsertOrUpdateAsync(item)), std::make_pair(1, DbRowExecResult::Insert));
    EXPECT_EQ(item.Id, 1);
    item.Name = QStringLiteral("b");
    EXPECT_EQ(Await(repo.InsertOrUpdateAsync(item)), std::make_pair(1, DbRowExecResult::Update));
    EXPECT_EQ(repo.updates, 1);
    EXPECT_TRUE(Await(repo.ExistAsync(1)));
    EXPECT_TRUE(Await(repo.ExistAsync(item)));
    EXPECT_FALSE(Await(repo.ExistAsync(2)));

    std::vector<Item> more(2);
    EXPECT_EQ(Await(repo.InsertRangeAsync(more)), 2);
    EXPECT_EQ(more[0].Id, 2); // keys written back into the caller's items
    EXPECT_EQ(more[1].Id, 3);
    more[0].Name = QStringLiteral("c");
    EXPECT_EQ(Await(repo.UpdateRangeAsync(more)), 2);
    EXPECT_EQ(Await(repo.FindAsync(2))->Name, QStringLiteral("c"));
    EXPECT_EQ(Await(repo.DeleteRangeAsync(std::vector<int>{1, 9})), 1);
    EXPECT_EQ(Await(repo.DeleteRangeAsync(more)), 2);
    EXPECT_FALSE(Await(repo.ExistAsync(2)));
}

} // namespace
