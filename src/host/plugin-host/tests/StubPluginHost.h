// SPDX-License-Identifier: GPL-3.0-or-later
// The host as plugins see it, with answers the test sets, so that plugin tests need no start-up
// object.
#pragma once

#include "plugin-api/IPluginHost.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace PluginTest {

class StubPluginHost final : public Veyra::Zentrix::Plugins::Abstractions::IPluginHost
{
public:
    std::optional<QStringList> commandLine;
    QString moduleName;
    bool isMainProcess = false;
    bool isCLTProcess = false;
    bool isDesignMode = false;
    bool isProxyService = false;
    bool hasTrayIcon = false;
    bool hasUI = false;
    bool hasServerApi = false;
    bool hasLocalRepositories = false;
    bool hasSteam = false;
    bool hasHttpClientFactory = false;
    bool hasHttpProxy = false;
    bool hasHosts = false;
    bool hasIPCSubProcess = false;

    // A host with every role and service flag set.
    static StubPluginHost Everything()
    {
        StubPluginHost host;
        host.commandLine = QStringList{QStringLiteral("-clt"), QStringLiteral("plugins")};
        host.moduleName = QStringLiteral("Administrator");
        host.isMainProcess = host.isCLTProcess = host.isDesignMode = host.isProxyService = true;
        host.hasTrayIcon = host.hasUI = host.hasServerApi = host.hasLocalRepositories = host.hasSteam = true;
        host.hasHttpClientFactory = host.hasHttpProxy = host.hasHosts = host.hasIPCSubProcess = true;
        return host;
    }

    std::optional<QStringList> GetCommandLine() const override { return commandLine; }
    QString GetModuleName() const override { return moduleName; }
    bool GetIsMainProcess() const override { return isMainProcess; }
    bool GetIsCLTProcess() const override { return isCLTProcess; }
    bool GetIsDesignMode() const override { return isDesignMode; }
    bool GetIsProxyService() const override { return isProxyService; }
    bool GetHasTrayIcon() const override { return hasTrayIcon; }
    bool GetHasUI() const override { return hasUI; }
    bool GetHasServerApi() const override { return hasServerApi; }
    bool GetHasLocalRepositories() const override { return hasLocalRepositories; }
    bool GetHasSteam() const override { return hasSteam; }
    bool GetHasHttpClientFactory() const override { return hasHttpClientFactory; }
    bool GetHasHttpProxy() const override { return hasHttpProxy; }
    bool GetHasHosts() const override { return hasHosts; }
    bool GetHasIPCSubProcess() const override { return hasIPCSubProcess; }
};

} // namespace PluginTest
