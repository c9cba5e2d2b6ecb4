// SPDX-License-Identifier: GPL-3.0-or-later
// Field lists that must not compile; LUMORA_CASE picks one. ExpectCompileFailure.cmake compiles
// this file and checks that the failure names the broken rule.
#include "common/base/serialization/CompactSerializer.h"

#include <cstdint>
#include <tuple>

namespace Veyra::Common {

struct Opaque {
    int Value = 0;
};

struct Bad {
    std::int32_t A = 0;
    std::int32_t B = 0;
    Opaque C;

#if LUMORA_CASE == 1 // two fields with one name (and one member)
    static constexpr auto Fields = std::make_tuple(Field("A", &Bad::A), Field("A", &Bad::A));
#elif LUMORA_CASE == 2 // a name that is not the member's
    static constexpr auto Fields = std::make_tuple(Field("A", &Bad::A), Field("C", &Bad::B));
#elif LUMORA_CASE == 3 // two fields with one JSON name
    static constexpr auto Fields =
        std::make_tuple(Field("A", &Bad::A, JsonName("X")), Field("B", &Bad::B, JsonName("X")));
#elif LUMORA_CASE == 4 // a member type without a codec
    static constexpr auto Fields = std::make_tuple(Field("A", &Bad::A), Field("C", &Bad::C));
#elif LUMORA_CASE == 5 // MessagePack keys out of order
    static constexpr auto Fields = std::make_tuple(Field("A", &Bad::A, Key(3)), Field("B", &Bad::B, Key(2)));
#endif
};

} // namespace Veyra::Common

std::size_t Use()
{
    return Veyra::Common::CompactSerializer::Serialize(Veyra::Common::Bad{}).size();
}
