// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON contract of Steam's web replies and of the cover-art service: the web defaults
// (a member without a JSON name of its own is written in camel case, names match in any ASCII
// letter case on reading, a number may also come as a JSON string, unknown members are skipped,
// a member given twice keeps its last value) over the records' field lists, and the closed set
// of types the contract covers.
//
//   auto data = SteamWebJsonContext::Default().Deserialize<SteamGridDB::SteamGridAppData>(body);
//   SteamWebJsonContext::Default().GetTypeInfo(typeid(SteamMiniProfile));   // its description
//   SteamWebJsonContext::Default().GetTypeInfo(typeid(ProxyMode));          // nullptr
//
// A context made over options with converters describes a covered type that a converter claims
// by that converter alone (the first converter in the list that claims it; a factory is asked
// for the concrete converter once, when the type is first described).
//
// Reading fails with FormatException for text that is not JSON, nesting beyond 64 levels and a
// member of the wrong kind or out of range. Default() is created once; any thread.
#pragma once

#include "steam-client/web/SteamWebLookups.h"
#include "steam-client/web/SteamWebRecords.h"

#include "common/base/serialization/CodecTraits.h"
#include "common/base/serialization/Decimal.h"
#include "common/base/serialization/Record.h"
#include "common/base/system/Ascii.h"
#include "common/base/system/Exceptions.h"

#include <any>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Veyra::SteamClient {

// A converter that takes over the JSON form of whole types. A factory (IsFactory) does not
// convert itself: it hands out the converter of each type it claims.
class SteamWebJsonConverter
{
public:
    virtual ~SteamWebJsonConverter() = default;
    virtual bool CanConvert(std::type_index type) const = 0;
    virtual bool IsFactory() const { return false; }
    virtual std::shared_ptr<SteamWebJsonConverter> CreateConverter(std::type_index) const { return nullptr; }
    // The value of the type (held in std::any) from its JSON, and back.
    virtual std::any Read(const Common::JsonValue& json, std::type_index type) const = 0;
    virtual Common::JsonValue Write(const std::any& value, std::type_index type) const = 0;
};

struct SteamWebJsonOptions {
    std::vector<std::shared_ptr<SteamWebJsonConverter>> Converters;
};

// How the contract describes one covered type: its own field-driven form, or a converter.
struct SteamWebJsonTypeInfo {
    std::type_index Type;
    std::string_view Name;
    std::shared_ptr<SteamWebJsonConverter> Converter;
};

namespace WebJson {

// The types the contract covers, in the order of its table.
using CoveredTypes = std::tuple<
    // values
    bool, Common::Decimal, std::int32_t, std::optional<std::int32_t>, std::int64_t, std::string, JsonElement, JsonArray,
    JsonObject,
    // cover art
    SteamGridDB::SteamGridApp, SteamGridDB::SteamGridAppData, SteamGridDB::SteamGridItem,
    SteamGridDB::SteamGridItemAuthor, SteamGridDB::SteamGridItemData, SteamGridDB::SteamGridItemType,
    std::vector<SteamGridDB::SteamGridItem>,
    // mini-profile
    SteamMiniProfile, SteamMiniProfile::Badge, SteamMiniProfile::Game, SteamMiniProfile::ProfileBackground,
    // inventory and market pages
    Models::Profile::InventoryPageResponse, Models::Profile::InventoryPageResponse::ProfileInventoryAsset,
    std::optional<std::vector<Models::Profile::InventoryPageResponse::ProfileInventoryAsset>>,
    Models::Profile::InventoryPageResponse::ProfileInventoryAssetDescription,
    std::optional<std::vector<Models::Profile::InventoryPageResponse::ProfileInventoryAssetDescription>>,
    InventoryTradeHistoryRenderPageResponse, InventoryTradeHistoryRenderPageResponse::InventoryTradeHistoryApp,
    std::vector<InventoryTradeHistoryRenderPageResponse::InventoryTradeHistoryApp>,
    InventoryTradeHistoryRenderPageResponse::InventoryTradeHistoryCursor,
    std::optional<InventoryTradeHistoryRenderPageResponse::InventoryTradeHistoryCursor>,
    MarketItemOrdersHistogramResponse, MarketItemPriceOverviewResponse, MarketTradingHisotryRenderPageResponse,
    SellItemToMarketResponse,
    // general
    std::map<std::string, JsonElement>, std::vector<std::string>>;

template <class T, class Tuple>
struct Contains;
template <class T, class... E>
struct Contains<T, std::tuple<E...>> : std::bool_constant<(std::is_same_v<T, E> || ...)> {
};

using Common::Detail::IsOptional;
using Common::Detail::IsVector;
template <class T>
inline constexpr bool IsTextMap = false;
template <class V, class C, class A>
inline constexpr bool IsTextMap<std::map<std::string, V, C, A>> = true;

[[noreturn]] inline void WrongKind(std::string_view name)
{
    throw Common::FormatException("The JSON member \"" + std::string(name) + "\" is of the wrong kind.");
}

// "AppId" -> "appId": the first letter lower-cased.
inline std::string CamelCase(std::string_view name)
{
    std::string text(name);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

// A field's JSON key: the name the record gives it, else its member name in camel case.
template <class F>
std::string KeyOf(const F& field)
{
    return field.Json != field.Name ? std::string(field.Json) : CamelCase(field.Name);
}

template <class I>
I ReadInteger(const Common::JsonValue& json, std::string_view name)
{
    if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
            WrongKind(name);
        }
        return static_cast<I>(value);
    }
    if (json.is_number_integer()) {
        const auto value = json.get<std::int64_t>();
        if constexpr (std::is_signed_v<I>) {
            if (value < std::numeric_limits<I>::min() || value > std::numeric_limits<I>::max()) {
                WrongKind(name);
            }
        } else if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<I>::max()) {
            WrongKind(name);
        }
        return static_cast<I>(value);
    }
    if (json.is_string()) {
        const auto& text = json.get_ref<const std::string&>();
        I value{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            WrongKind(name);
        }
        return value;
    }
    WrongKind(name);
}

template <class T>
void Read(const Common::JsonValue& json, T& out, std::string_view name);

template <Common::Record T>
void ReadRecord(const Common::JsonValue& json, T& out, std::string_view name)
{
    if (!json.is_object()) {
        WrongKind(name);
    }
    for (auto member = json.begin(); member != json.end(); ++member) {
        // Named locals: clang 14 cannot capture structured bindings.
        const std::string& key = member.key();
        const Common::JsonValue& value = member.value();
        Common::ForEachField<T>([&](const auto& field) {
            if (field.InJson && Common::Ascii::EqualsIgnoreCase(key, KeyOf(field))) {
                Read(value, field.Get(out), field.Name);
            }
        });
    }
}

template <class T>
void Read(const Common::JsonValue& json, T& out, std::string_view name)
{
    if constexpr (std::is_base_of_v<JsonElement, T>) {
        out.Value = json;
        out.Defined = true;
    } else if constexpr (IsOptional<T>) {
        if (json.is_null()) {
            out.reset();
        } else {
            typename T::value_type value{};
            Read(json, value, name);
            out = std::move(value);
        }
    } else if (json.is_null()) {
        // Null leaves a value that cannot be null at its default.
        out = T{};
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean()) {
            WrongKind(name);
        }
        out = json.get<bool>();
    } else if constexpr (std::is_enum_v<T>) {
        out = static_cast<T>(ReadInteger<std::underlying_type_t<T>>(json, name));
    } else if constexpr (std::is_integral_v<T>) {
        out = ReadInteger<T>(json, name);
    } else if constexpr (std::is_same_v<T, Common::Decimal>) {
        if (!json.is_number() && !json.is_string()) {
            WrongKind(name);
        }
        try {
            out = Common::Decimal::Parse(json.is_string() ? json.get<std::string>() : json.dump());
        } catch (const Common::Exception&) {
            WrongKind(name);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!json.is_string()) {
            WrongKind(name);
        }
        out = json.get<std::string>();
    } else if constexpr (IsVector<T>) {
        if (!json.is_array()) {
            WrongKind(name);
        }
        T items;
        for (const auto& item : json) {
            typename T::value_type value{};
            Read(item, value, name);
            items.push_back(std::move(value));
        }
        out = std::move(items);
    } else if constexpr (IsTextMap<T>) {
        if (!json.is_object()) {
            WrongKind(name);
        }
        T items;
        for (const auto& [key, item] : json.items()) {
            typename T::mapped_type value{};
            Read(item, value, name);
            items.insert_or_assign(key, std::move(value));
        }
        out = std::move(items);
    } else {
        static_assert(Common::Record<T>, "a type without a JSON form");
        ReadRecord(json, out, name);
    }
}

template <class T>
Common::JsonValue Write(const T& value);

template <Common::Record T>
Common::JsonValue WriteRecord(const T& value)
{
    Common::JsonValue json = Common::JsonValue::object();
    Common::ForEachField<T>([&](const auto& field) {
        if (field.InJson) {
            json[KeyOf(field)] = Write(field.Get(value));
        }
    });
    if constexpr (requires { value.WriteComputedJson(json); }) {
        value.WriteComputedJson(json);
    }
    return json;
}

template <class T>
Common::JsonValue Write(const T& value)
{
    if constexpr (std::is_base_of_v<JsonElement, T>) {
        return value.Defined ? value.Value : Common::JsonValue();
    } else if constexpr (IsOptional<T>) {
        return value ? Write(*value) : Common::JsonValue();
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<std::underlying_type_t<T>>(value);
    } else if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<T, Common::Decimal>) {
        // A decimal's text is a JSON number; anything else would be written as text.
        const std::string text = value.ToString();
        Common::JsonValue number = Common::JsonValue::parse(text, nullptr, false);
        return number.is_number() ? number : Common::JsonValue(text);
    } else if constexpr (IsVector<T>) {
        Common::JsonValue json = Common::JsonValue::array();
        for (const auto& item : value) {
            json.push_back(Write(item));
        }
        return json;
    } else if constexpr (IsTextMap<T>) {
        Common::JsonValue json = Common::JsonValue::object();
        for (const auto& [key, item] : value) {
            json[key] = Write(item);
        }
        return json;
    } else {
        return WriteRecord(value);
    }
}

} // namespace WebJson

class SteamWebJsonContext
{
public:
    explicit SteamWebJsonContext(SteamWebJsonOptions options = {});

    // The shared context over the web defaults and no converters.
    static const SteamWebJsonContext& Default();

    template <class T>
    static constexpr bool Covers = WebJson::Contains<T, WebJson::CoveredTypes>::value;
    static constexpr std::size_t CoveredCount = std::tuple_size_v<WebJson::CoveredTypes>;

    // The description of a covered type, made on first use and kept; nullptr for any other
    // type. InvalidOperationException when a factory claims the type but gives no converter or
    // another factory.
    const SteamWebJsonTypeInfo* GetTypeInfo(std::type_index type) const;

    template <class T>
    requires Covers<T> T Deserialize(std::string_view json)
    const
    {
        const Common::JsonValue root = Parse(json);
        if (const auto& converter = GetTypeInfo(typeid(T))->Converter) {
            return std::any_cast<T>(converter->Read(root, typeid(T)));
        }
        T value{};
        WebJson::Read(root, value, "$");
        return value;
    }

    template <class T>
    requires Covers<T> std::string Serialize(const T& value)
    const
    {
        if (const auto& converter = GetTypeInfo(typeid(T))->Converter) {
            return Dump(converter->Write(std::any(value), typeid(T)));
        }
        return Dump(WebJson::Write(value));
    }

private:
    static Common::JsonValue Parse(std::string_view json);
    static std::string Dump(const Common::JsonValue& json);

    SteamWebJsonOptions options_;
    mutable std::mutex lock_;
    mutable std::unordered_map<std::type_index, std::unique_ptr<SteamWebJsonTypeInfo>> infos_;
};

} // namespace Veyra::SteamClient
