// SPDX-License-Identifier: GPL-3.0-or-later
// Records that cross process boundaries in their compact binary form: inside JSON as one Base64
// text, and the third start argument of a sub-process (the main process's folders) as URL-safe
// Base64 without padding of the record in its UTF-16 compact form.
#pragma once

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/Record.h"
#include "common/base/system/Base64Extensions.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Client {

// The main process's application-data and cache folders, for a sub-process that keeps its own
// folders beneath them.
struct SubProcessArgumentIndex2Model {
    std::optional<std::string> AppDataDirectory;
    std::optional<std::string> CacheDirectory;

    static constexpr auto Fields =
        std::make_tuple(Veyra::Common::Field("AppDataDirectory", &SubProcessArgumentIndex2Model::AppDataDirectory),
                        Veyra::Common::Field("CacheDirectory", &SubProcessArgumentIndex2Model::CacheDirectory));
    friend bool operator==(const SubProcessArgumentIndex2Model&, const SubProcessArgumentIndex2Model&) = default;
};

std::string EncodeSubProcessArgumentIndex2(const SubProcessArgumentIndex2Model& model);
// None for any text that is not such a record (bad Base64, a member count above 2, cut short).
std::optional<SubProcessArgumentIndex2Model> GetSubProcessArgumentIndex2Model(std::string_view text);
// URL-safe Base64 with or without padding; none when it is not.
std::optional<std::vector<std::byte>> DecodeBase64Url(std::string_view text);

// A record as one JSON string of the standard Base64 text of its compact form; none as null.
template <class T>
nlohmann::json RecordToJson(const std::optional<T>& value)
{
    if (!value) {
        return nullptr;
    }
    const std::vector<std::byte> bytes = Veyra::Common::CompactSerializer::Serialize(*value);
    return Veyra::Common::Base64Extensions::Base64Encode(std::span<const std::byte>(bytes));
}

// The record of such a JSON value. Null or an empty text gives `existing` unchanged; a text that
// does not decode gives none (a damaged payload never surfaces as an error).
template <class T>
std::optional<T> RecordFromJson(const nlohmann::json& value, std::optional<T> existing = std::nullopt)
{
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
        return existing;
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    try {
        const std::vector<std::byte> bytes =
            Veyra::Common::Base64Extensions::Base64DecodeToByteArray(value.get_ref<const std::string&>());
        return Veyra::Common::CompactSerializer::Deserialize<T>(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace Veyra::Zentrix::Client
