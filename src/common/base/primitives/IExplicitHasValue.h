// SPDX-License-Identifier: GPL-3.0-or-later
// The validity contract of records that can exist without carrying their essential members (an
// empty token pair, a page with a bad page number). Callers test for null before asking.
#pragma once

namespace Veyra::Common {

class IExplicitHasValue
{
public:
    virtual ~IExplicitHasValue() = default;

    // True when the object carries a usable value. Never fails and changes nothing.
    virtual bool ExplicitHasValue() const = 0;

protected:
    IExplicitHasValue() = default;
    IExplicitHasValue(const IExplicitHasValue&) = default;
    IExplicitHasValue(IExplicitHasValue&&) = default;
    IExplicitHasValue& operator=(const IExplicitHasValue&) = default;
    IExplicitHasValue& operator=(IExplicitHasValue&&) = default;
};

} // namespace Veyra::Common
