// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of the primitives that are not templates, compiled here once (their headers declare
// them), where the JSON library is parsed anyway.
#include "common/base/primitives/JWTEntity.h"
#include "common/base/primitives/SelectItemDTO.h"

#include "common/base/serialization/RecordCodecDefinitions.h"

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::JWTEntity);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::SelectItemDTO<void>);
