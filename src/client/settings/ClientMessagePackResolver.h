// SPDX-License-Identifier: GPL-3.0-or-later
// The client's table of MessagePack types, as compile-time facts: the three settings models, the
// window placement record, the session records (application settings and signed-in user), the
// enumerations they use and four closed collection types among their members. Exact types only;
// there is no open definition. The forms are ValueCodec<T>, driven by the field lists; a chain
// that stores the signed-in user asks this table ahead of the web service's.
//
//   static_assert(ClientMessagePackResolver::Position<CurrentUser> == 14);
//   static_assert(!ClientMessagePackResolver::HasFormatter<std::vector<Guid>>);
//
// Enumerations travel as their numbers: the one-byte ones as unsigned integers, Platform and
// DontPromptType as 32-bit integers in the smallest MessagePack integer form.
#pragma once

#include "client/settings/GeneralSettings.h"
#include "client/settings/SettingsEnums.h"
#include "client/settings/SizePosition.h"
#include "client/settings/UISettings.h"
#include "common/core/settings/SettingsCodecs.h"
#include "steam-client/settings/SteamSettings.h"

#include "web-service/models/SessionRecords.h"

#include "common/base/primitives/CommonMessagePackResolver.h"
#include "common/base/system/PlatformEnums.h"

#include <QString>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Veyra::Zentrix::Client {

// The 19 entries, in table order.
using ClientMessagePackResolverTypes =
    std::tuple<UISettings_::WindowSizePositionMap, GeneralSettings_::TextReaderProviderMap, OrderedSet<DontPromptType>,
               OrderedSet<QString>, DontPromptType, AppTheme, AppWebProxyMode, EncodingType, OSExitMode,
               UpdateChannelType, WindowBackgroundMaterial, ImageStretchMode, Platform,
               Veyra::Zentrix::WebService::AppSettings, Veyra::Zentrix::WebService::CurrentUser, SizePosition,
               GeneralSettings_, SteamSettings_, UISettings_>;

namespace Detail {

template <class T, class Tuple, std::size_t... I>
constexpr int ClientTablePosition(std::index_sequence<I...>)
{
    int position = -1;
    ((position < 0 && std::is_same_v<T, std::tuple_element_t<I, Tuple>> ? position = static_cast<int>(I) : 0), ...);
    return position;
}

} // namespace Detail

struct ClientMessagePackResolver {
    static constexpr std::size_t Count = std::tuple_size_v<ClientMessagePackResolverTypes>;

    // The entry of T, or -1: the chain then asks its next resolver.
    template <class T>
    static constexpr int Position = Detail::ClientTablePosition<T, ClientMessagePackResolverTypes>(
        std::make_index_sequence<std::tuple_size_v<ClientMessagePackResolverTypes>>{});
    template <class T>
    static constexpr Common::ResolverTable Table =
        Position<T> >= 0 ? Common::ResolverTable::ExactType : Common::ResolverTable::None;
    template <class T>
    static constexpr bool HasFormatter = Position<T> >= 0;

    // The MessagePack form of a type of the table.
    template <class T>
    requires HasFormatter<T>
    using Formatter = Common::ValueCodec<T>;
};

static_assert(ClientMessagePackResolver::Count == 19);

} // namespace Veyra::Zentrix::Client
