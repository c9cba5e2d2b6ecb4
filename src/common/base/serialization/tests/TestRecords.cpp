// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of the test records, compiled once for all the test files.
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
