// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the service's records on their way to a view. An answer may unpack to many times
// what any view shows, and one oversized member would fill the memory and hold the UI thread
// while it is laid out; each text member is therefore held to a bound far below the unpack cap.
// A longer text is cut at a character boundary and ends with "…".
//
// Texts the program acts on (addresses, domain lists, digests, versions, tokens) are never cut:
// a cut one would lead elsewhere. A record names them in its DataTexts; one longer than any such
// value refuses the whole answer (DataTextTooLongException), and the caller keeps what it had.
// Any thread.
#pragma once

#include "common/base/primitives/JWTEntity.h"
#include "common/base/serialization/CodecTraits.h"
#include "common/base/serialization/Record.h"
#include "common/base/system/Exceptions.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace Veyra::Zentrix::WebService {

// 16 KiB of UTF-8: pages of text, where a view shows a few lines.
inline constexpr std::size_t MaxDisplayTextBytes = 16 * 1024;
// 64 KiB: far beyond any address, domain list, digest or token the service sends.
inline constexpr std::size_t MaxDataTextBytes = 64 * 1024;

// Cuts the text (UTF-8) to at most `maxBytes` bytes, the mark included; a text within the bound
// stays as it is.
void BoundDisplayText(std::string& text, std::size_t maxBytes = MaxDisplayTextBytes);
void BoundDisplayText(std::optional<std::string>& text, std::size_t maxBytes = MaxDisplayTextBytes);

// An answer refused for one data text longer than MaxDataTextBytes: the member's name and the
// text's length in bytes.
class DataTextTooLongException : public Common::InvalidDataException
{
public:
    DataTextTooLongException(std::string_view member, std::size_t length);
    const std::string& Member() const noexcept { return member_; }
    std::size_t Length() const noexcept { return length_; }

private:
    std::string member_;
    std::size_t length_;
};

// The names of a record's data texts: its DataTexts, none without; the token pair of the common
// library's record as well.
template <class T>
struct DataTextsOf {
    static constexpr std::span<const std::string_view> Names() noexcept
    {
        if constexpr (requires { T::DataTexts; }) {
            return T::DataTexts;
        } else {
            return {};
        }
    }
};
template <>
struct DataTextsOf<Common::JWTEntity> {
    static constexpr std::array<std::string_view, 2> List{"AccessToken", "RefreshToken"};
    static constexpr std::span<const std::string_view> Names() noexcept { return List; }
};

namespace Detail {

template <class T>
inline constexpr bool IsMap = false;
template <class K, class V, class C, class A>
inline constexpr bool IsMap<std::map<K, V, C, A>> = true;

constexpr bool Contains(std::span<const std::string_view> names, std::string_view name) noexcept
{
    for (const std::string_view entry : names) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

// Every data text a record names is one of its fields (a misspelt name would leave it cut).
template <class T>
constexpr bool NamesItsFields() noexcept
{
    for (const std::string_view name : DataTextsOf<T>::Names()) {
        const bool found =
            std::apply([name](const auto&... field) { return ((field.Name == name) || ...); }, T::Fields);
        if (!found) {
            return false;
        }
    }
    return true;
}

// Refuses a data text (or one of a list, an optional value or a map's values) over the bound.
template <class M>
void CheckDataText(const M& value, std::string_view member)
{
    if constexpr (std::is_same_v<M, std::string>) {
        if (value.size() > MaxDataTextBytes) {
            throw DataTextTooLongException(member, value.size());
        }
    } else if constexpr (Common::Detail::IsOptional<M>) {
        if (value) {
            CheckDataText(*value, member);
        }
    } else if constexpr (Common::Detail::IsVector<M>) {
        for (const auto& element : value) {
            CheckDataText(element, member);
        }
    } else if constexpr (IsMap<M>) {
        for (const auto& entry : value) {
            CheckDataText(entry.second, member);
        }
    }
}

} // namespace Detail

// BoundDisplayText on every text of a record the views show: its text members, those of the
// records, lists and optional values it holds, however deep. Its data texts stay whole (and one
// over MaxDataTextBytes throws DataTextTooLongException); other members stay as they are.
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
        // (Not element by element through the bytes of a byte array.)
        if constexpr (!std::is_arithmetic_v<typename T::value_type> && !std::is_enum_v<typename T::value_type>) {
            for (auto& element : value) {
                BoundRecordTexts(element, maxBytes);
            }
        }
    } else if constexpr (Common::Record<T>) {
        static_assert(Detail::NamesItsFields<T>(), "DataTexts names a member that is no field of the record");
        constexpr std::span<const std::string_view> data = DataTextsOf<T>::Names();
        const auto one = [&](const auto& field) {
            auto& member = value.*(field.Pointer);
            if (Detail::Contains(data, field.Name)) {
                Detail::CheckDataText(member, field.Name);
            } else {
                BoundRecordTexts(member, maxBytes);
            }
        };
        std::apply([&](const auto&... field) { (one(field), ...); }, T::Fields);
    }
}

// The content and the service's own message of an answer for a view, bounded alike (and
// refused, by DataTextTooLongException, for an over-long data text).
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
