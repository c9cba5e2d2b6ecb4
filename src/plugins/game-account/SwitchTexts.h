// SPDX-License-Identifier: GPL-3.0-or-later
// What a switch says when a platform's programs could not be ended or started again, in the
// person's language ({0} is the platform's name).
#pragma once

#include "plugin-api/PluginTexts.h"

#include <QString>

namespace Veyra::Zentrix::Plugins::GameAccount {

inline QString EndProcessFailedText(const QString& platform)
{
    return PluginTexts::Get(u"Error_EndProcessFailed_", u"Failed to finish {0} process")
        .replace(QStringLiteral("{0}"), platform);
}

inline QString StartProcessFailedText(const QString& platform)
{
    return PluginTexts::Get(u"Error_StartProcessFailed_", u"Failed to start the {0} process")
        .replace(QStringLiteral("{0}"), platform);
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
