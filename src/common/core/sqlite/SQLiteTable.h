// SPDX-License-Identifier: GPL-3.0-or-later
// Declaring how an entity maps to a table: a plain struct with its table name and one static
// column list (and, when it has any, an index list), in the style of the record field lists.
//
//   struct Note : IEntity<std::int32_t> {
//       std::int32_t Id = 0;
//       QString Text = Detail::SQLiteEmptyText();
//       static constexpr std::string_view SQLiteTableName = "5A0C33E1";
//       static constexpr auto SQLiteColumns = std::make_tuple(
//           SQLiteColumn("0F5E4BAA", &Note::Id, SQLitePrimaryKey, SQLiteAutoIncrement),
//           SQLiteColumn("4FC331D7", &Note::Text, SQLiteNotNull));
//       static constexpr auto SQLiteIndexes = std::make_tuple(
//           SQLiteIndex("IX_5A0C33E1_4FC331D7", {"4FC331D7"}, SQLiteUnique));
//   };
//
// Table, column and index names only ever enter statements as quoted identifiers. Every
// member's type needs SQLiteValueTraits (SQLiteValue.h).
#pragma once

#include "common/core/sqlite/SQLiteValue.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace Veyra::Common {

// ---- column and index options ----

struct SQLitePrimaryKeyOption {
};
inline constexpr SQLitePrimaryKeyOption SQLitePrimaryKey{};
// An integer primary key that SQLite assigns on insert; the assigned key is written back.
struct SQLiteAutoIncrementOption {
};
inline constexpr SQLiteAutoIncrementOption SQLiteAutoIncrement{};
struct SQLiteNotNullOption {
};
inline constexpr SQLiteNotNullOption SQLiteNotNull{};
struct SQLiteUniqueOption {
};
inline constexpr SQLiteUniqueOption SQLiteUnique{};

template <class Owner, class Member>
struct SQLiteColumnInfo {
    using OwnerType = Owner;
    using MemberType = Member;
    using Traits = SQLiteValueTraits<Member>;

    std::string_view Name;
    Member Owner::*Pointer;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
    bool NotNull = false;

    SQLiteValue Get(const Owner& owner) const { return Traits::ToValue(owner.*Pointer); }
    void Set(Owner& owner, const SQLiteValue& value) const { owner.*Pointer = Traits::FromValue(value); }
};

namespace Detail {

template <class C>
constexpr void ApplySQLiteOption(C& column, SQLitePrimaryKeyOption) noexcept
{
    column.PrimaryKey = true;
}
template <class C>
constexpr void ApplySQLiteOption(C& column, SQLiteAutoIncrementOption) noexcept
{
    column.AutoIncrement = true;
}
template <class C>
constexpr void ApplySQLiteOption(C& column, SQLiteNotNullOption) noexcept
{
    column.NotNull = true;
}

} // namespace Detail

// One column: its name, the member it holds, and the options SQLitePrimaryKey,
// SQLiteAutoIncrement (integer keys only) and SQLiteNotNull.
template <class Owner, class Member, class... Options>
constexpr auto SQLiteColumn(std::string_view name, Member Owner::*pointer, Options... options) noexcept
{
    static_assert(
        requires { SQLiteValueTraits<Member>::DeclaredType; }, "the member's type has no SQLiteValueTraits");
    SQLiteColumnInfo<Owner, Member> column{name, pointer};
    (Detail::ApplySQLiteOption(column, options), ...);
    return column;
}

// One index over up to eight columns of the table.
struct SQLiteIndexInfo {
    static constexpr std::size_t MaxColumns = 8;
    std::string_view Name;
    std::array<std::string_view, MaxColumns> Columns{};
    std::size_t ColumnCount = 0;
    bool Unique = false;
};

constexpr SQLiteIndexInfo SQLiteIndex(std::string_view name, std::initializer_list<std::string_view> columns) noexcept
{
    SQLiteIndexInfo index{name};
    for (std::string_view column : columns) {
        if (index.ColumnCount < SQLiteIndexInfo::MaxColumns) {
            index.Columns[index.ColumnCount++] = column;
        }
    }
    return index;
}

constexpr SQLiteIndexInfo SQLiteIndex(std::string_view name, std::initializer_list<std::string_view> columns,
                                      SQLiteUniqueOption) noexcept
{
    SQLiteIndexInfo index = SQLiteIndex(name, columns);
    index.Unique = true;
    return index;
}

// An entity type the SQLite layer can store.
template <class T>
concept SQLiteEntity = std::is_class_v<T> && std::default_initializable<T> && std::copyable<T> && requires
{
    {
        T::SQLiteTableName
        } -> std::convertible_to<std::string_view>;
    std::tuple_size<std::remove_cvref_t<decltype(T::SQLiteColumns)>>::value;
};

// Calls f(column) for every column of T, in order.
template <SQLiteEntity T, class F>
void ForEachSQLiteColumn(F&& f)
{
    std::apply([&](const auto&... column) { (f(column), ...); }, T::SQLiteColumns);
}

// Calls f(index) for every index of T.
template <SQLiteEntity T, class F>
void ForEachSQLiteIndex(F&& f)
{
    if constexpr (requires { T::SQLiteIndexes; }) {
        std::apply([&](const auto&... index) { (f(static_cast<const SQLiteIndexInfo&>(index)), ...); },
                   T::SQLiteIndexes);
    }
}

} // namespace Veyra::Common
