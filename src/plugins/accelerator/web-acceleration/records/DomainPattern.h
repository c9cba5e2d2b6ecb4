// SPDX-License-Identifier: GPL-3.0-or-later
// The plausibility test of a domain name typed into the network check: the pattern
// "^[^/]+\.[^/]{2,}$" (no "/" anywhere, a "." with at least one character before it and at least
// two after it; "$" also allows one final line feed). Matched by hand in one pass, without a
// regular-expression engine and therefore without any time limit or backtracking. Immutable;
// safe from any thread.
#pragma once

#include <string_view>

namespace Veyra::Zentrix::Plugins::Accelerator {

class DomainPattern
{
public:
    static constexpr std::string_view Pattern = "^[^/]+\\.[^/]{2,}$";

    bool IsMatch(std::string_view text) const noexcept;
};

// The shared instance.
const DomainPattern& DomainRegExp() noexcept;

} // namespace Veyra::Zentrix::Plugins::Accelerator
