// SPDX-License-Identifier: GPL-3.0-or-later
// One page of a longer result, and the paging contracts through which callers read a page
// without knowing the concrete record.
//
// Forms: compact 04, the items as a list (count, elements), then Current, PageSize and Total as
// one 12-byte block; MessagePack [items, Current, PageSize, Total]; JSON "DataSource", "Current",
// "PageSize", "Total". The items are never null: a null list on the wire reads as an empty one,
// and an empty list is what is written.
#pragma once

#include "common/base/primitives/IExplicitHasValue.h"
#include "common/base/serialization/RecordCodecBinary.h"

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Veyra::Common {

template <class T>
struct PagedModel final : IExplicitHasValue {
    // The items of this page.
    std::vector<T> DataSource;
    // Number of this page, counted from 1.
    std::int32_t Current = 1;
    // Items per page.
    std::int32_t PageSize = 10;
    // Number of items of the whole result, across all pages.
    std::int32_t Total = 0;

    // Current > 0, PageSize > 0 and Total >= 0; the items are not examined.
    bool ExplicitHasValue() const override { return Current > 0 && PageSize > 0 && Total >= 0; }

    static constexpr std::string_view TypeName = "PagedModel";
    static constexpr auto Fields =
        std::make_tuple(Field("DataSource", &PagedModel::DataSource), Field("Current", &PagedModel::Current),
                        Field("PageSize", &PagedModel::PageSize), Field("Total", &PagedModel::Total));
};

// The paging contracts: a page number, a page size, a total and a validity test.
template <class M>
concept IPagedModel = std::derived_from<M, IExplicitHasValue> && requires(M& m)
{
    {
        m.Current
        } -> std::convertible_to<std::int32_t>;
    {
        m.PageSize
        } -> std::convertible_to<std::int32_t>;
    {
        m.Total
        } -> std::convertible_to<std::int32_t>;
};

// ... whose items of type T can be read,
template <class M, class T>
concept IReadOnlyPagedModel = IPagedModel<M> && requires(const M& m)
{
    {
        m.DataSource
        } -> std::convertible_to<std::span<const T>>;
};

// ... and replaced.
template <class M, class T>
concept IPagedModelOf = IReadOnlyPagedModel<M, T> && requires(M& m, std::vector<T> items)
{
    m.DataSource = std::move(items);
};

} // namespace Veyra::Common
