// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of the test records, compiled once for all the test files, and the facts the
// field-list checks rest on (the failing field lists are in compile-fail/).
#include "TestRecords.h"

#include "serialization/RecordCodecDefinitions.h"

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::JWTEntity);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::SelectItemDTO);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::ApiRspPlain);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::ClockInRequest);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::QueryRankRecordsRequest);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::ProfileV2);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::ProfileV3);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::KeyedCookie);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::Everything);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::Node);

namespace Veyra::Common::Testing {
namespace {

struct Opaque {
    int Value = 0;
};

// A field list that breaks every rule; only its traits are evaluated, never its codec.
struct Clashing {
    std::int32_t A = 0;
    std::int32_t B = 0;
    Opaque C;
    std::int32_t count_ = 0;

    static constexpr auto Fields = std::make_tuple(Field("A", &Clashing::A), Field("A", &Clashing::B),
        Field("D", &Clashing::A, JsonName("A")), Field("C", &Clashing::C), Field("Count", &Clashing::count_));
};
using Traits = RecordTraits<Clashing>;

static_assert(Traits::NameMatchesMember == std::array { true, false, false, true, true });
static_assert(Traits::NameUsedBefore == std::array { false, true, false, false, false });
static_assert(Traits::JsonNameUsedBefore == std::array { false, true, true, false, false });
static_assert(Traits::MemberUsedBefore == std::array { false, false, true, false, false });
static_assert(Traits::KeyInOrder == std::array { true, true, true, true, true });
static_assert(!Detail::CodecUsable<ValueCodec<Opaque>>());
static_assert(!Detail::CodecUsable<ValueCodec<std::optional<std::vector<Opaque>>>>());
static_assert(!Detail::CodecUsable<ValueCodec<std::map<std::string, Opaque>>>());
static_assert(Detail::CodecUsable<ValueCodec<std::map<Guid, std::unique_ptr<Node>>>>());

// The records of the tests pass every check.
static_assert(RecordCodec<Everything>::FieldsChecked && RecordCodec<KeyedCookie>::FieldsChecked
    && RecordCodec<Node>::FieldsChecked && RecordCodec<PagedModel<SelectItemDTO>>::FieldsChecked);

} // namespace
} // namespace Veyra::Common::Testing
