// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of the primitives that are not templates, compiled here once (their headers declare
// them).
#include "primitives/JWTEntity.h"
#include "primitives/SelectItemDTO.h"

#include "serialization/RecordCodecDefinitions.h"

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::JWTEntity);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::SelectItemDTO<void>);
