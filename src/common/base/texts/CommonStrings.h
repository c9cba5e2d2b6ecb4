// SPDX-License-Identifier: GPL-3.0-or-later
// The common library's localised texts: the age text of the birth-date helpers and the field
// messages of the model validators (whose keys are their neutral texts, "_" standing for the
// placeholder). Lookups follow the process's UI culture (UICulture); texts are UTF-8. Any thread.
#pragma once

#include "common/base/texts/TextFamily.h"

#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Common::Resources {

class BirthDateStrings
{
public:
    BirthDateStrings() = delete;
    static const Texts::TextFamily& ResourceManager();
    // "{0} years old" and its translations; {0} is an age in whole years.
    static std::string Age_();
};

class ModelValidatorStrings
{
public:
    ModelValidatorStrings() = delete;
    static const Texts::TextFamily& ResourceManager();
    // The text of a validator key ("请输入昵称"); none for a key the table does not hold.
    static std::optional<std::string> GetString(std::string_view key);
};

} // namespace Veyra::Common::Resources
