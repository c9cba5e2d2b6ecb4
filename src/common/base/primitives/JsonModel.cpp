// SPDX-License-Identifier: GPL-3.0-or-later
// The text form of JSON models, and the codecs of the primitives that are not templates, compiled
// here once (their headers declare them), where the JSON library is parsed anyway.
#include "common/base/primitives/JsonModel.h"
#include "common/base/primitives/JWTEntity.h"
#include "common/base/primitives/SelectItemDTO.h"

#include "common/base/serialization/RecordCodecDefinitions.h"
#include "common/base/serialization/Serializable.h"

namespace Veyra::Common {

JsonOptions JsonModel<void>::IndentedOptions() noexcept
{
    JsonOptions options = Serializable::GetJsonOptions(JsonImplType::Platform);
    options.Indent = 2;
    return options;
}

std::string JsonModel<void>::ToString() const
{
    try {
        return WriteJson(IndentedOptions());
    } catch (...) {
        // The text form is for logs and debugging: a model that cannot be written shows its name.
        return std::string(ModelTypeName());
    }
}

} // namespace Veyra::Common

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::JWTEntity);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::SelectItemDTO<void>);
