// SPDX-License-Identifier: GPL-3.0-or-later
// The host's calls into the loaded plugins: exit callbacks, failure reports, the sub-process
// entry of the `plugins` command. Each plugin's call is guarded on its own.
#include "host/startup/Startup.h"

#include "plugin-api/IPlugin.h"

namespace Veyra::Zentrix::Client {

namespace {

QString NameOf(const IPlugin& plugin)
{
    try {
        return plugin.UniqueEnglishName();
    } catch (...) {
        return {};
    }
}

} // namespace

QCoro::Task<> Startup::RunPluginsOnExitAsync()
{
    const std::vector<std::shared_ptr<IPlugin>> plugins = Plugins;
    for (const std::shared_ptr<IPlugin>& plugin : plugins) {
        try {
            co_await plugin->OnExit();
        } catch (...) {
            GlobalExceptionHandler::Handler(std::current_exception(), NameOf(*plugin) + QStringLiteral("OnExit"));
        }
    }
}

void Startup::NotifyPluginsOfUnhandledException(const std::exception_ptr& exception, const QString& name,
                                                std::optional<bool> isTerminating)
{
    if (!HasPlugins) {
        return;
    }
    const std::vector<std::shared_ptr<IPlugin>> plugins = Plugins;
    for (const std::shared_ptr<IPlugin>& plugin : plugins) {
        try {
            plugin->OnUnhandledException(exception, name, isTerminating);
        } catch (...) {
            // A plugin's own failure while it is told of one is not reported again.
        }
    }
}

QCoro::Task<int> Startup::RunPluginSubProcessAsync(const QString& module, const QString& pipe, const QString& pid,
                                                   const std::optional<QString>& args)
{
    if (!HasPlugins) {
        co_return 4040;
    }
    std::shared_ptr<IPlugin> target;
    for (const std::shared_ptr<IPlugin>& plugin : Plugins) {
        if (plugin->UniqueEnglishName() == module) {
            target = plugin;
            break;
        }
    }
    if (!target) {
        co_return 4041;
    }
    co_return co_await target->RunSubProcessMainAsync(module, pipe, pid, args);
}

} // namespace Veyra::Zentrix::Client
