// SPDX-License-Identifier: GPL-3.0-or-later
// The codec of the content-less envelope, compiled here once (its header declares it).
#include "web-service/models/ApiRsp.h"

#include "common/base/serialization/RecordCodecDefinitions.h"

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Zentrix::WebService::ApiRsp<void>);
