// SPDX-License-Identifier: GPL-3.0-or-later
// The host's view of the account switcher's settings (the plugin registers the implementation):
// the user's own remark for an account, which the connect service shows with the saved Steam
// accounts. Any thread; the values are read at each call.
#pragma once

#include <QString>

#include <optional>

namespace Veyra::Zentrix::Client {

class IPartialGameAccountSettings
{
public:
    virtual ~IPartialGameAccountSettings() = default;
    // The remark stored under the key ("Steam-" and the 64-bit id for a Steam account); none
    // when there is none.
    virtual std::optional<QString> AccountRemark(const QString& key) const = 0;
};

} // namespace Veyra::Zentrix::Client
