// SPDX-License-Identifier: GPL-3.0-or-later
// The request of one page of a longer result, with query parameters of type T.
// Forms: compact 03, Current, PageSize, Params; MessagePack [Current, PageSize, Params]; JSON
// "Current", "PageSize", "Params". A new request asks for page 0 with 15 items and no parameters.
#pragma once

#include "web-service/models/NullableContent.h"

#include "common/base/serialization/RecordCodecBinary.h"

#include <cstdint>
#include <string_view>

namespace Veyra::Zentrix::WebService {

template <class T>
struct PageQueryRequest {
    std::int32_t Current = 0;
    std::int32_t PageSize = 15;
    NullableContent<T> Params{};

    static constexpr std::string_view TypeName = "PageQueryRequest";
    static constexpr auto Fields = std::make_tuple(Common::Field("Current", &PageQueryRequest::Current),
                                                   Common::Field("PageSize", &PageQueryRequest::PageSize),
                                                   Common::Field("Params", &PageQueryRequest::Params));
};

} // namespace Veyra::Zentrix::WebService
