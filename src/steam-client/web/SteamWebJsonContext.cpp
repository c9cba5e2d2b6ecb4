// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/SteamWebJsonContext.h"

#include "common/base/serialization/JsonSerializer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Veyra::SteamClient {

namespace {

struct CoveredType {
    std::type_index Type;
    std::string_view Name;
};

template <class... T>
std::array<CoveredType, sizeof...(T)> CoveredTable(std::tuple<T...>*)
{
    return {CoveredType{typeid(T), Common::Detail::RawTypeName<T>()}...};
}

const auto& Covered()
{
    static const auto table = CoveredTable(static_cast<WebJson::CoveredTypes*>(nullptr));
    return table;
}

} // namespace

SteamWebJsonContext::SteamWebJsonContext(SteamWebJsonOptions options) : options_(std::move(options)) {}

const SteamWebJsonContext& SteamWebJsonContext::Default()
{
    static const SteamWebJsonContext context;
    return context;
}

const SteamWebJsonTypeInfo* SteamWebJsonContext::GetTypeInfo(std::type_index type) const
{
    const std::lock_guard guard(lock_);
    if (const auto known = infos_.find(type); known != infos_.end()) {
        return known->second.get();
    }
    const auto& table = Covered();
    const auto covered =
        std::find_if(table.begin(), table.end(), [&](const CoveredType& entry) { return entry.Type == type; });
    if (covered == table.end()) {
        return nullptr;
    }
    auto info = std::make_unique<SteamWebJsonTypeInfo>(SteamWebJsonTypeInfo{type, covered->Name, nullptr});
    for (const auto& converter : options_.Converters) {
        if (!converter || !converter->CanConvert(type)) {
            continue;
        }
        if (converter->IsFactory()) {
            auto made = converter->CreateConverter(type);
            if (!made || made->IsFactory()) {
                throw Common::InvalidOperationException("The converter factory for " + std::string(covered->Name) +
                                                        " gave no converter of its own.");
            }
            info->Converter = std::move(made);
        } else {
            info->Converter = converter;
        }
        break;
    }
    return infos_.emplace(type, std::move(info)).first->second.get();
}

Common::JsonValue SteamWebJsonContext::Parse(std::string_view json)
{
    try {
        return Common::JsonSerializer::Parse(json);
    } catch (const Common::Exception& e) {
        throw Common::FormatException("The answer is not JSON: " + e.Message());
    }
}

std::string SteamWebJsonContext::Dump(const Common::JsonValue& json)
{
    return Common::JsonSerializer::Dump(json);
}

} // namespace Veyra::SteamClient
