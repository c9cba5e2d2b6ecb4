// SPDX-License-Identifier: GPL-3.0-or-later
// Small pieces shared by the library's JSON records (and the readers of the authenticator's Steam
// data): the bounded reading of their texts, integers given as text, optional strings written as
// JSON null, and wiping secret texts.
#pragma once

#include "authenticator-library/FreedMemory.h"
#include "authenticator-library/SecretMemory.h"
#include "common/base/serialization/JsonReader.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace VovOzoz::JsonText {

// How deep Steam's answers, the Steam data of an authenticator and the files of other tools may
// nest (they use three levels at most): deeper text is refused, so that nothing written from what
// was read recurses without bound.
inline constexpr int MaxDepth = 64;

// A record read into wiping memory (SecretJson) holds secrets: the parser's own copies of what it
// reads (the text of each token, in ordinary memory, and the messages of its failures that quote
// it) go while freed memory is wiped.
template <class Json>
using SecretParseScope = std::conditional_t<std::is_same_v<Json, SecretJson>, FreedMemoryWiped, std::monostate>;

// The value of a JSON text, or a discarded value when the text is malformed or nested deeper
// than MaxDepth. Time in step with the text.
template <class Json = nlohmann::ordered_json>
Json ParseOrDiscarded(std::string_view text)
{
    [[maybe_unused]] const SecretParseScope<Json> scope;
    try {
        return Veyra::Common::ParseJsonWithin<Json>(text, MaxDepth);
    } catch (const Veyra::Common::JsonException&) {
        return Json(Json::value_t::discarded);
    }
}

// The same, failing with FormatException: `malformed` for malformed text, `tooDeep` for nesting
// deeper than MaxDepth.
template <class Json = nlohmann::ordered_json>
Json ParseOrThrow(std::string_view text, const char* malformed, const char* tooDeep)
{
    [[maybe_unused]] const SecretParseScope<Json> scope;
    try {
        return Veyra::Common::ParseJsonWithin<Json>(text, MaxDepth);
    } catch (const Veyra::Common::JsonDepthException&) {
        throw Veyra::Common::FormatException(tooDeep);
    } catch (const Veyra::Common::JsonException&) {
        throw Veyra::Common::FormatException(malformed);
    }
}

// An integer of type T in `text`: surrounding white space and a leading "+" or "-" allowed.
template <class T>
bool ParseInteger(std::string_view text, T& value)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return false;
    const auto end = text.find_last_not_of(" \t\r\n");
    std::string_view digits = text.substr(begin, end - begin + 1);
    if (digits.front() == '+')
        digits.remove_prefix(1);
    T parsed{};
    const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || at != digits.data() + digits.size())
        return false;
    value = parsed;
    return true;
}

// The Steam data converters, which never fail: a 32-bit integer only from a numeric string, a
// 64-bit one from a number or a numeric string; anything else reads as 0.
inline std::int32_t IntFromText(const nlohmann::ordered_json& j)
{
    std::int32_t value = 0;
    return j.is_string() && ParseInteger(j.get_ref<const std::string&>(), value) ? value : 0;
}

inline std::int64_t LongFromNumberOrText(const nlohmann::ordered_json& j)
{
    if (j.is_number_unsigned())
        return j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX) ? 0 : j.get<std::int64_t>();
    if (j.is_number_integer())
        return j.get<std::int64_t>();
    std::int64_t value = 0;
    return j.is_string() && ParseInteger(j.get_ref<const std::string&>(), value) ? value : 0;
}

inline nlohmann::ordered_json StringOrNull(const std::optional<std::string>& text)
{
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// The text of a record that holds secrets, byte for byte as `json.dump(indent)` writes it (and
// failing as it does, on text that is not UTF-8). The library's serializer passes every text it
// writes through a buffer of its own, on the stack of its caller, where the last part of a secret
// would stay once it returned: this one's serializer lives in memory that is wiped once it is done.
SecretJson::string_t Write(const SecretJson& json, int indent = -1);
OrderedSecretJson::string_t Write(const OrderedSecretJson& json, int indent = -1);

inline void Wipe(std::optional<std::string>& text) noexcept
{
    if (text && !text->empty())
        OPENSSL_cleanse(text->data(), text->size());
}

} // namespace VovOzoz::JsonText
