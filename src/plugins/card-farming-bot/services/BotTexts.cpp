// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/BotTexts.h"

#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::Services {

using Veyra::Zentrix::Plugins::PluginTexts;

// Turns each user-facing message of the bot plugin into a QString when it is asked for. Nearly all
// of them pass PluginTexts a fixed key together with a built-in wording, while the start failure
// is a plain literal and so reads the same in every language. Nothing is cached, so a caller that
// keeps a result keeps that wording. Messages with placeholders are looked up first and filled in
// afterwards, which lets a translation put {0} or {1} wherever its grammar needs them.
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
// Shown when a bot is addressed before the service has been started; BotProcessTests compares this
// exact wording, so change both together.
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

// BotProcessTests looks for "wrong IPC password" inside the start refusal, so the built-in text
// must keep that phrase.
QString BotTexts::WrongIPCPassword()
{
    return PluginTexts::Get(u"VUZ_WrongIPCPassword",
                            u"ArchiSteamFarm refused the password: wrong IPC password. The program asks for it again "
                            u"at the next start.");
}
QString BotTexts::IPCBanned()
{
    return PluginTexts::Get(u"VUZ_IPCBanned",
                            u"ArchiSteamFarm turns this computer away after too many wrong IPC passwords; it lets it "
                            u"in again after an hour.");
}
// The format goes in as given: "Pbkdf2" yields "(IPCPasswordFormat Pbkdf2)", and "2" yields
// "(IPCPasswordFormat 2)".
QString BotTexts::IPCPasswordHashed(const QString& format)
{
    return PluginTexts::Get(u"VUZ_IPCPasswordHashed",
                            u"ArchiSteamFarm keeps its IPC password hashed (IPCPasswordFormat {0}), so the program "
                            u"cannot read it: enter the plain password to connect.")
        .replace(QStringLiteral("{0}"), format);
}
QString BotTexts::EnterIPCPassword()
{
    return PluginTexts::Get(u"VUZ_EnterIPCPassword", u"ArchiSteamFarm's IPC password");
}
// The start of this sentence, "IPC.config lists no HTTP endpoint", is what BotProcessTests matches
// when no listed endpoint fits.
QString BotTexts::NoLoopbackEndpoint()
{
    return PluginTexts::Get(u"VUZ_NoLoopbackEndpoint",
                            u"IPC.config lists no HTTP endpoint on this computer's own address (127.0.0.1, [::1] or "
                            u"localhost), so the program cannot reach ArchiSteamFarm. Add one, for example "
                            u"\"Url\": \"http://127.0.0.1:1242\".");
}
// The count only picks the wording, so the number still has to be filled in below: 1 gives "within
// 1 second", 20 gives "within 20 seconds". Pass zero or more, as the cast to an unsigned type
// would turn -1 into a huge count.
QString BotTexts::NoAnswer(const QString& address, int seconds)
{
    return PluginTexts::GetCount(u"VUZ_NoAnswer", static_cast<std::uint64_t>(seconds),
                                 u"ArchiSteamFarm did not answer at {0} within {1} second, so it was stopped.",
                                 u"ArchiSteamFarm did not answer at {0} within {1} seconds, so it was stopped.")
        .replace(QStringLiteral("{0}"), address)
        .replace(QStringLiteral("{1}"), QString::number(seconds));
}
QString BotTexts::WalletUnknown()
{
    return PluginTexts::Get(u"VUZ_WalletUnknown", u"unknown");
}

} // namespace Veyra::Zentrix::Services
