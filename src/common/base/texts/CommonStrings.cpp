// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/texts/CommonStrings.h"

namespace Veyra::Common::Resources {

// Connects two string classes to their text tables and reads them in the process's UI culture. The
// age text uses a fixed key, the validator texts a key given at run time.
const Texts::TextFamily& BirthDateStringsTable();
const Texts::TextFamily& ModelValidatorStringsTable();

const Texts::TextFamily& BirthDateStrings::ResourceManager()
{
    return BirthDateStringsTable();
}

std::string BirthDateStrings::Age_()
{
    // Find's result is dereferenced untested, so the table must hold "Age_".
    return std::string(Texts::CurrentText(ResourceManager(), *ResourceManager().Find("Age_")));
}

const Texts::TextFamily& ModelValidatorStrings::ResourceManager()
{
    return ModelValidatorStringsTable();
}

std::optional<std::string> ModelValidatorStrings::GetString(std::string_view key)
{
    const std::vector<std::string> chain = Texts::UICulture::Chain();
    const auto text = ResourceManager().Lookup(key, chain);
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

} // namespace Veyra::Common::Resources
