// SPDX-License-Identifier: GPL-3.0-or-later
// A storage-independent query predicate on an entity type: a conjunction of comparisons of one
// member with one value ("Id equals the key", "SharedName equals the name").
//
// A storage layer turns each term into a condition on the member's column and binds the value;
// values never become query text. Matches() evaluates the same predicate on an object in memory
// (for in-memory stores and tests) with the storage's notion of absent values: an absent (null)
// text or an empty optional only equals another absent value.
#pragma once

#include "common/base/system/Exceptions.h"

#include <QString>

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Veyra::Common {

enum class QueryOperator : std::uint8_t {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
};

namespace Detail {

template <typename T>
struct QueryIsOptional : std::false_type {
};
template <typename T>
struct QueryIsOptional<std::optional<T>> : std::true_type {
};

// The absent value of a member type, if it has one.
template <typename M>
bool QueryIsAbsentValue(const M& value)
{
    if constexpr (std::is_same_v<M, QString>) {
        return value.isNull();
    } else if constexpr (QueryIsOptional<M>::value) {
        return !value.has_value();
    } else {
        return false;
    }
}

template <typename M>
bool QueryCompareValues(const M& left, QueryOperator op, const M& right)
{
    const bool leftAbsent = QueryIsAbsentValue(left);
    const bool rightAbsent = QueryIsAbsentValue(right);
    if (leftAbsent || rightAbsent) {
        // As in SQL: only "is absent" / "is not absent" have an answer.
        switch (op) {
        case QueryOperator::Equal:
            return leftAbsent && rightAbsent;
        case QueryOperator::NotEqual:
            return leftAbsent != rightAbsent;
        default:
            return false;
        }
    }
    switch (op) {
    case QueryOperator::Equal:
        return left == right;
    case QueryOperator::NotEqual:
        return !(left == right);
    default:
        break;
    }
    if constexpr (std::totally_ordered<M>) {
        switch (op) {
        case QueryOperator::Less:
            return left < right;
        case QueryOperator::LessOrEqual:
            return left <= right;
        case QueryOperator::Greater:
            return left > right;
        case QueryOperator::GreaterOrEqual:
            return left >= right;
        default:
            break;
        }
    }
    return false;
}

} // namespace Detail

template <typename TEntity>
class QueryPredicate
{
public:
    struct Term {
        // The compared member, a `M TEntity::*` for the member's type M.
        std::any Member;
        // The value, of the member's type M.
        std::any Value;
        QueryOperator Operator = QueryOperator::Equal;
        std::function<bool(const TEntity&)> Test;
    };

    // The predicate that every entity meets.
    QueryPredicate() = default;

    // member <op> value. An ordering operator on a type without an order raises
    // NotSupportedException.
    template <typename M>
    requires std::equality_comparable<M>
    static QueryPredicate Compare(M TEntity::*member, QueryOperator op, std::type_identity_t<M> value)
    {
        if (op != QueryOperator::Equal && op != QueryOperator::NotEqual && !std::totally_ordered<M>) {
            throw NotSupportedException("The member's type has no order.");
        }
        QueryPredicate predicate;
        Term term;
        term.Member = member;
        term.Operator = op;
        term.Test = [member, op, value](const TEntity& entity) {
            return Detail::QueryCompareValues<M>(entity.*member, op, value);
        };
        term.Value = std::move(value);
        predicate.m_terms.push_back(std::move(term));
        return predicate;
    }

    template <typename M>
    requires std::equality_comparable<M>
    static QueryPredicate Equal(M TEntity::*member, std::type_identity_t<M> value)
    {
        return Compare(member, QueryOperator::Equal, std::move(value));
    }

    // Both predicates hold.
    friend QueryPredicate operator&&(QueryPredicate left, const QueryPredicate& right)
    {
        left.m_terms.insert(left.m_terms.end(), right.m_terms.begin(), right.m_terms.end());
        return left;
    }

    const std::vector<Term>& Terms() const { return m_terms; }
    bool IsEmpty() const { return m_terms.empty(); }

    bool Matches(const TEntity& entity) const
    {
        for (const Term& term : m_terms) {
            if (!term.Test(entity)) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<Term> m_terms;
};

} // namespace Veyra::Common
