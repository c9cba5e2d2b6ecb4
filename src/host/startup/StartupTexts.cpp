// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in English texts of the start-up.
#include "host/startup/StartupTexts.h"

#include "plugin-api/PluginTexts.h"
#include "ui-kit/texts/ResourceService.h"
#include "ui-kit/texts/Strings.h"

#include "common/core/settings/SettingsFileIO.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstring>
#include <utility>

namespace Veyra::Zentrix::Client {

namespace {

constexpr std::array<std::pair<const char*, const char*>, 46> Texts{{
    {"Error", "Error"},
    {"Error_BaseDir_StartsWith_Temp", "This program cannot be run in a temporary folder. Please copy or unzip all "
                                      "files to another path before starting the program."},
    {"L10nCore_CommandLineTools", "Command Line Tools (CLT)"},
    {"L10nCore_CmdDisableGpu", "Disable GPU hardware acceleration"},
    {"L10nCore_CmdNativeOpenGl", "Use Native OpenGL (Windows only)"},
    {"L10nCore_CmdLocalServer", "Use the local server"},
    {"L10nCore_CmdSteamRun", "Launch from Steam"},
    {"L10nCore_CmdSilent", "Start silently (without a window)"},
    {"L10nCore_CmdSteam", "Steam operations"},
    {"L10nCore_CmdSteamAccount", "Specify the corresponding Steam username"},
    {"L10nCore_CmdRunGame", "Run a Steam application"},
    {"L10nCore_CmdGameId", "Specify a Steam game ID"},
    {"L10nCore_CmdAchievements", "Open the achievement unlocker window"},
    {"L10nCore_CmdCloudManager", "Open the cloud save manager window"},
    {"L10nCore_CmdIdle", "Run the idling service without loading a window to reduce memory usage"},
    {"L10nCore_CmdShowInfo", "Show information"},
    {"L10nCore_CmdCertificateInfo", "Show current root certificate information"},
    {"L10nCore_CmdProxySilent", "Enable the proxy service and start silently (without a window)"},
    {"L10nCore_CmdProxyOn", "Start the proxy service"},
    {"L10nCore_CmdProxyOff", "Stop the proxy service"},
    {"L10nCore_CmdShutdown", "Safely shut down the running application"},
    {"L10nCore_CmdSudo", "Start the IPC service process with administrator privileges"},
    {"L10nCore_CmdPipeName", "IPC pipe name"},
    {"L10nCore_CmdProcessId", "Main process ID"},
    {"L10nCore_CmdPluginIpc", "IPC service process used by plugins"},
    {"L10nCore_CmdModuleName", "Name of the module to load"},
    {"L10nCore_CmdModuleArgs", "Arguments of the module, URL-decoded before they are parsed"},
    {"GameList", "GameList"},
    {"SteamSwitch_NoSteam",
     "Steam is not available: this installation has no Steam integration, so the account cannot be switched."},
    {"SteamSwitch_UsersUnreadable",
     "Steam's remembered accounts cannot be read: is Steam installed, and has an account signed in on this computer?"},
    {"SteamSwitch_UsersNotAFile", "Steam's remembered accounts cannot be read: {0} is not a regular file."},
    {"SteamSwitch_UsersDamaged_",
     "Steam's remembered accounts cannot be read: {0} cannot be read as Steam's KeyValues file (it is damaged)."},
    {"SteamSwitch_AccountUnknown",
     "Steam does not remember an account named \"{0}\": sign in to it once in Steam first."},
    {"SteamSwitch_SteamNotEnded", "Steam could not be closed, so the account was not switched."},
    {"SteamSwitch_SteamNotStarted",
     "Steam's files were switched to {0}, but Steam could not be started: it signs in as {0} at its next start."},
    {"SteamSwitch_FilesNotWritten", "The account was not switched, Steam's files are as they were: {0}"},
    {"SteamSwitch_FilesUnwritable", "they could not be written."},
    {"SteamSwitch_Busy", "Another Steam account switch is running; try again when it has ended."},
    {"SteamSwitch_Failed", "The Steam account switch failed: {0}"},
    {"SingleInstance_LineTooLong__", "The request is too long to hand to the running program (size in bytes: {0}, at "
                                     "most {1}): nothing was sent, and the running program goes on."},
    {"SingleInstance_NoAnswer_", "The program already runs (process {0}) but does not answer, so this start ends and "
                                 "leaves it as it is. If it hangs, end it (kill {0}), then start the program again."},
    {"SingleInstance_NoAnswerUnverified",
     "The program already runs but does not answer, so this start ends and touched no process."},
    {"Startup_CannotStartCaption", "The program cannot start"},
    {"Startup_CannotStart_", "The program cannot start: {0}"},
    {"Startup_DataNoAccess__",
     "The program cannot start: you may not read or write {0} ({1}). An earlier run with sudo may have left it owned "
     "by root. Make it yours again (sudo chown -R \"$USER\" \"{0}\") and start the program again."},
    {"Startup_DiskFull_", "The program cannot start: the disk that holds {0} is full, so the program cannot save its "
                          "data there. Free some space on that disk and start the program again."},
}};

} // namespace

QString StartupTexts::Get(const char* key)
{
    const QString name = QString::fromUtf8(key);
    if (Lookup) {
        if (auto text = Lookup(name)) {
            return *text;
        }
    }
    for (const auto& [textKey, english] : Texts) {
        if (std::strcmp(textKey, key) == 0) {
            return QString::fromUtf8(english);
        }
    }
    return name;
}

std::optional<QString> StartupTexts::ReadStoredUILanguage(const QString& uiSettingsFile)
{
    QByteArray bytes;
    try {
        bytes = ReadSettingsFile(uiSettingsFile);
    } catch (const std::exception&) {
        return std::nullopt; // missing or unreadable: the settings store reports it when it loads
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // The file holds the model under its settings name: {"UISettings": {"Language": ...}}.
    const QJsonValue language =
        document.object().value(QStringLiteral("UISettings")).toObject().value(QStringLiteral("Language"));
    if (!language.isString()) {
        return std::nullopt;
    }
    return language.toString();
}

void StartupTexts::UseStoredUILanguage(const QString& uiSettingsFile)
{
    using Resources::Strings;
    using Veyra::Zentrix::Services::ResourceService;
    Strings::SetCulture(
        ResourceService::TryGetCultureInfo(ReadStoredUILanguage(uiSettingsFile), ResourceService::DefaultUICulture()));
    Lookup = [](const QString& key) { return Strings::GetString(key); };
    // The plugins' own texts (their messages and errors) come from the same tables.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup([](QStringView key) { return Strings::GetString(key); });
}

} // namespace Veyra::Zentrix::Client
