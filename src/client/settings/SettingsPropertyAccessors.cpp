// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsPropertyAccessors.h"

namespace Veyra::Zentrix::Client {

MissingMemberException::MissingMemberException(std::string_view className, std::string_view memberName)
    : Exception(RawMessage{}, "Member '" + std::string(className) + "." + std::string(memberName) + "' not found.", nullptr)
{
}

std::string_view MissingMemberException::TypeFullName() const noexcept
{
    return "System.MissingMemberException";
}

} // namespace Veyra::Zentrix::Client
