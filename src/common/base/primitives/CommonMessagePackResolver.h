// SPDX-License-Identifier: GPL-3.0-or-later
// The table of records for which this module supplies MessagePack forms, as compile-time facts.
// The forms themselves are ValueCodec<T>, driven by each record's field list; this table answers
// which types the module claims (for resolver chains that ask module by module) and nothing else:
// texts, numbers, collections and arrays of these records are not entries of it.
//
//   static_assert(CommonMessagePackResolver::HasFormatter<PagedModel<Foo>>);   // any Foo
//   static_assert(!CommonMessagePackResolver::HasFormatter<std::vector<JWTEntity>>);
#pragma once

#include "common/base/primitives/JWTEntity.h"
#include "common/base/primitives/KeyModel.h"
#include "common/base/primitives/PagedModel.h"
#include "common/base/primitives/SelectItemDTO.h"

namespace Veyra::Common {

// Where a type stands in the module's table: closed types, then generic definitions (the record
// with its type parameter left open), each numbered from 0 in table order.
enum class ResolverTable {
    None,
    ExactType,
    GenericDefinition,
};

template <class T>
struct CommonMessagePackResolverEntry {
    static constexpr ResolverTable Table = ResolverTable::None;
    static constexpr int Position = -1;
};
template <>
struct CommonMessagePackResolverEntry<JWTEntity> {
    static constexpr ResolverTable Table = ResolverTable::ExactType;
    static constexpr int Position = 0;
};
template <>
struct CommonMessagePackResolverEntry<SelectItemDTO<>> {
    static constexpr ResolverTable Table = ResolverTable::ExactType;
    static constexpr int Position = 1;
};
template <class T>
struct CommonMessagePackResolverEntry<PagedModel<T>> {
    static constexpr ResolverTable Table = ResolverTable::GenericDefinition;
    static constexpr int Position = 0;
};
template <class T>
struct CommonMessagePackResolverEntry<SelectItemDTO<T>> {
    static constexpr ResolverTable Table = ResolverTable::GenericDefinition;
    static constexpr int Position = 1;
};
template <class T>
struct CommonMessagePackResolverEntry<KeyModel<T>> {
    static constexpr ResolverTable Table = ResolverTable::GenericDefinition;
    static constexpr int Position = 2;
};

struct CommonMessagePackResolver {
    template <class T>
    static constexpr bool HasFormatter = CommonMessagePackResolverEntry<T>::Table != ResolverTable::None;

    // The MessagePack form of a type of the table.
    template <class T>
    requires HasFormatter<T>
    using Formatter = ValueCodec<T>;
};

} // namespace Veyra::Common
