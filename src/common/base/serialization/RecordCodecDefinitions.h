// SPDX-License-Identifier: GPL-3.0-or-later
// Every definition of RecordCodec<T>, for the .cpp that instantiates a record's codec with
// LUMORA_INSTANTIATE_RECORD_CODEC (RecordCodec.h).
#pragma once

#include "common/base/serialization/JsonCodecs.h"
#include "common/base/serialization/RecordCodecBinary.h"
