// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/BotTexts.h"

#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::Services {

using Veyra::Zentrix::Plugins::PluginTexts;

QString BotTexts::StartFail()
{
    return QStringLiteral("VUZ Start Fail.");
}
QString BotTexts::SelectVUZExePath()
{
    return PluginTexts::Get(u"VUZ_SelectVUZExePath", u"Please select or select the correct VUZ executable path");
}
QString BotTexts::ExecuteFileUnsafe()
{
    return PluginTexts::Get(u"VUZ_ExecuteFileUnsafe", u"Файл ArchiSteamFarm.exe небезопасен.");
}
QString BotTexts::RequirRunVUZ()
{
    return PluginTexts::Get(u"VUZ_RequirRunVUZ", u"Run the VUZ feature first");
}
QString BotTexts::IPCIsReadyFalse()
{
    return PluginTexts::Get(u"VUZ_IPCIsReadyFalse", u"Please wait for the IPC to boot...");
}
QString BotTexts::EffectiveAfterRestart()
{
    return PluginTexts::Get(u"VUZ_EffectiveAfterRestart", u"Restart VUZ to take effect");
}
QString BotTexts::DownloadFailed()
{
    return PluginTexts::Get(u"L10nVuz_Text098", u"An error occurred while downloading VUZ files");
}
QString BotTexts::Downloaded()
{
    return PluginTexts::Get(u"L10nVuz_Text097", u"VUZ downloaded successfully");
}
QString BotTexts::DownloadStarting()
{
    return PluginTexts::Get(u"L10nVuz_Text099", u"Starting VUZ download ");
}
QString BotTexts::DownloadInBackground()
{
    return PluginTexts::Get(u"L10nVuz_Text100", u"Waiting for files to download in the background");
}
QString BotTexts::Starting()
{
    return PluginTexts::Get(u"VUZ_Starting", u"Starting the VUZ service, please...");
}
QString BotTexts::Started()
{
    return PluginTexts::Get(u"VUZ_Started", u"The VUZ service is started");
}
QString BotTexts::Stopping()
{
    return PluginTexts::Get(u"VUZ_Stoping", u"Stopping assafe service, please wait...");
}
QString BotTexts::Stopped()
{
    return PluginTexts::Get(u"VUZ_Stoped", u"The VUZ service has stopped");
}

} // namespace Veyra::Zentrix::Services
