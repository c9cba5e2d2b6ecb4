// SPDX-License-Identifier: GPL-3.0-or-later
// The text form of JSON models.
#include "primitives/JsonModel.h"

#include "serialization/Serializable.h"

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
