// SPDX-License-Identifier: GPL-3.0-or-later
// The codec of the content-less envelope, compiled here once (its header declares it).
#include "models/ApiRsp.h"

#include "serialization/RecordCodecDefinitions.h"

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Zentrix::WebService::ApiRsp<void>);
