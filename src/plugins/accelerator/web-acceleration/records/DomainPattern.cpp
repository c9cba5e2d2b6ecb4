// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/DomainPattern.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

bool DomainPattern::IsMatch(std::string_view text) const noexcept
{
    if (text.find('/') != std::string_view::npos)
        return false;
    // The earliest dot after the first character leaves the most characters behind it; a final
    // line feed counts as one of them, as "[^/]" takes it before "$" would.
    const auto dot = text.find('.', 1);
    return dot != std::string_view::npos && text.size() - dot - 1 >= 2;
}

const DomainPattern& DomainRegExp() noexcept
{
    static const DomainPattern instance;
    return instance;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
