// SPDX-License-Identifier: GPL-3.0-or-later
// What a plugin may ask of the host while it registers its services (IPlugin::Configure*): the
// arguments of the process, its role and the service groups that the host registers in it. The
// host's start-up object implements it; plugins see only this interface, so they never link the
// host.
//
// Threads: the host fixes every answer on the start thread before it calls a plugin's Configure*
// steps, and does not change the service flags afterwards; read it on the thread that calls the
// plugin.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Veyra::Zentrix::Plugins::Abstractions {

class IPluginHost
{
public:
    virtual ~IPluginHost() = default;

    // ---- arguments ----

    // The arguments of the process without the executable path, or the list that an activation
    // or URL-scheme address gave; none when the process's own arguments were never read.
    virtual std::optional<QStringList> GetCommandLine() const = 0;
    // "Administrator" in the elevated service process, empty otherwise.
    virtual QString GetModuleName() const = 0;

    // ---- process role ----

    // The UI main process (started without arguments or with a sign-in address only).
    virtual bool GetIsMainProcess() const = 0;
    // Started with "-clt" (a command of the command tree).
    virtual bool GetIsCLTProcess() const = 0;
    // Built by the UI toolkit's previewer.
    virtual bool GetIsDesignMode() const = 0;
    // Started by the `proxy` command.
    virtual bool GetIsProxyService() const = 0;

    // ---- service groups that the host registers in this process ----

    // The notification-area icon.
    virtual bool GetHasTrayIcon() const = 0;
    // The UI services.
    virtual bool GetHasUI() const = 0;
    // The web-service client, model validation and the user manager.
    virtual bool GetHasServerApi() const = 0;
    // The local repositories.
    virtual bool GetHasLocalRepositories() const = 0;
    // The Steam services.
    virtual bool GetHasSteam() const = 0;
    // The HTTP client factory, the request cache and the image client.
    virtual bool GetHasHttpClientFactory() const = 0;
    // The web proxy setting applied at start.
    virtual bool GetHasHttpProxy() const = 0;
    // The hosts-file service.
    virtual bool GetHasHosts() const = 0;
    // The child side of the inter-process channel.
    virtual bool GetHasIPCSubProcess() const = 0;

protected:
    IPluginHost() = default;
    IPluginHost(const IPluginHost&) = default;
    IPluginHost& operator=(const IPluginHost&) = default;
};

} // namespace Veyra::Zentrix::Plugins::Abstractions
