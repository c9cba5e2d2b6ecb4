// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the service's records on their way to a view. An answer may unpack to many times
// what any view shows, and one oversized member would fill the memory and hold the UI thread
// while it is laid out; each text member is therefore held to a bound far below the unpack cap.
// A longer text is cut at a character boundary and ends with "…". Any thread.
#pragma once

#include "common/base/serialization/CodecTraits.h"
#include "common/base/serialization/Record.h"

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace Veyra::Zentrix::WebService {

// 16 KiB of UTF-8: pages of text, where a view shows a few lines.
inline constexpr std::size_t MaxDisplayTextBytes = 16 * 1024;

// Cuts the text (UTF-8) to at most `maxBytes` bytes, the mark included; a text within the bound
// stays as it is.
void BoundDisplayText(std::string& text, std::size_t maxBytes = MaxDisplayTextBytes);
void BoundDisplayText(std::optional<std::string>& text, std::size_t maxBytes = MaxDisplayTextBytes);

// BoundDisplayText on every text of a record the views show: its text members, those of the
// records, lists and optional values it holds, however deep. Other members stay as they are.
template <class T>
void BoundRecordTexts(T& value, std::size_t maxBytes = MaxDisplayTextBytes)
{
    if constexpr (std::is_same_v<T, std::string>) {
        BoundDisplayText(value, maxBytes);
    } else if constexpr (Common::Detail::IsOptional<T>) {
        if (value) {
            BoundRecordTexts(*value, maxBytes);
        }
    } else if constexpr (Common::Detail::IsVector<T>) {
        for (auto& element : value) {
            BoundRecordTexts(element, maxBytes);
        }
    } else if constexpr (Common::Record<T>) {
        std::apply([&](const auto&... field) { (BoundRecordTexts(value.*(field.Pointer), maxBytes), ...); }, T::Fields);
    }
}

// The content and the service's own message of an answer for a view, bounded alike.
template <class Rsp>
Rsp BoundAnswerTexts(Rsp rsp)
{
    BoundDisplayText(rsp.InternalMessage);
    if constexpr (requires { rsp.Content; }) {
        BoundRecordTexts(rsp.Content);
    }
    return rsp;
}

} // namespace Veyra::Zentrix::WebService
