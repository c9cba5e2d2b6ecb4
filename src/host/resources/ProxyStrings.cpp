// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/resources/ProxyStrings.h"

#include "ui-kit/texts/Strings.h"

namespace Veyra::Zentrix::Client::Resources {

const Veyra::Common::Texts::TextFamily& ProxyStringsTable();

const Veyra::Common::Texts::TextFamily& ProxyStrings::ResourceManager()
{
    return ProxyStringsTable();
}

QString ProxyStrings::ById(std::size_t id)
{
    const std::vector<std::string> chain = Strings::ChainOf(Strings::Culture().value_or(QLocale()));
    const std::string_view text = ResourceManager().Lookup(id, chain);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace Veyra::Zentrix::Client::Resources
