// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam library's table of MessagePack records: the lent-library device taken out of Steam's
// list, a modified app and the state of a Steam sign-in. A resolver chain asks it about every
// type it writes; it answers a formatter for these three and nothing for any other type, so the
// chain's other resolvers take over.
//
//   static_assert(GeneratedMessagePackResolver::Position<SteamLoginState> == 2);
//   GeneratedMessagePackResolver::GetFormatter<SteamLoginState>()->Serialize(state);
//   GeneratedMessagePackResolver::GetFormatter<ProxyMode>() == nullptr;
//
// A type's formatter is made once, on its first use (thread-safe static initialisation), and
// kept; any thread.
#pragma once

#include "steam-client/web/SteamWebModels.h"

#include "common/base/serialization/MessagePackSerializer.h"
#include "steam-client/formats/SteamRecords.h"

#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

namespace Veyra::SteamClient {

// The MessagePack form of one record: the record's field-driven codec.
template <class T>
class MessagePackRecordFormatter
{
public:
    std::vector<std::byte> Serialize(const T& value, const Common::MessagePackOptions& options = {}) const
    {
        return Common::MessagePackSerializer::Serialize(value, options);
    }
    T Deserialize(std::span<const std::byte> bytes, const Common::MessagePackOptions& options = {}) const
    {
        return Common::MessagePackSerializer::Deserialize<T>(bytes, options);
    }
};

using SteamMessagePackTypes = std::tuple<DisableAuthorizedDevice, ModifiedApp, Models::SteamLoginState>;

struct GeneratedMessagePackResolver {
    template <class T>
    static constexpr int Position = []<std::size_t... I>(std::index_sequence<I...>)
    {
        int position = -1;
        ((position < 0 && std::is_same_v<T, std::tuple_element_t<I, SteamMessagePackTypes>>
              ? position = static_cast<int>(I)
              : 0),
         ...);
        return position;
    }
    (std::make_index_sequence<std::tuple_size_v<SteamMessagePackTypes>>{});

    template <class T>
    static constexpr bool HasFormatter = Position<T> >= 0;

    // The formatter of T, or nullptr for a type outside the table (then and on every later call).
    template <class T>
    static const MessagePackRecordFormatter<T>* GetFormatter() noexcept
    {
        if constexpr (HasFormatter<T>) {
            static const MessagePackRecordFormatter<T> formatter;
            return &formatter;
        } else {
            return nullptr;
        }
    }
};

} // namespace Veyra::SteamClient
