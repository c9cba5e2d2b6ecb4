// SPDX-License-Identifier: GPL-3.0-or-later
// The base of every plugin: PluginBase<> implements what is the same for all plugins (author
// checks, the official-plugin test, web links, data and cache folders, install time);
// PluginBase<TPlugin> adds what needs the concrete class (the single instance, the version text,
// the module location).
//
// An entry class declares, as static constants, the .NET-form full name of its class
// (`TypeFullName`, "Veyra.Zentrix.Plugins.Plugin" for the built-in plugins) and the name of the
// library that holds it (`ModuleName`, "Veyra.Zentrix.Client.Plugins.<short name>"); the official
// test checks both. It may declare `InformationalVersion`.
//
// The computed-once values are safe to read from any thread; a computation that fails is tried
// again on the next read.
#pragma once

#include "plugin-api/IPlugin.h"

#include "common/core/common/TypeName.h"

#include <QCoreApplication>
#include <QString>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Abstractions {

template <typename TPlugin = void>
class PluginBase;

template <>
class PluginBase<void> : public IPlugin
{
public:
    // The product name in the official author text.
    static constexpr std::string_view ProductName = "Zentra Dadodev";
    // The origin of the store, help and author links.
    static constexpr std::string_view WebsiteOrigin = "https://zentra.dadodev.app";
    // The prefix of the library name of a built-in plugin.
    static constexpr std::string_view OfficialModulePrefix = "Veyra.Zentrix.Client.Plugins.";
    // The class name that every built-in plugin's entry class carries.
    static constexpr std::string_view OfficialTypeFullName = "Veyra.Zentrix.Plugins.Plugin";

    struct OfficialPlugin {
        std::string_view ShortName;
        std::string_view Id; // 32 lower-case hexadecimal digits with hyphens
    };
    // The seven built-in plugins with their ids.
    static const std::array<OfficialPlugin, 7>& OfficialPlugins();

    ~PluginBase() override;

    // ---- defaults of the contract ----
    bool HasValue(std::optional<QString>& error) const override;
    QCoro::Task<> OnInitializeAsync() override;
    void ConfigureDemandServices(Veyra::Common::ServiceCollection& services, IPluginHost& host) override;
    void ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, IPluginHost& host) override;
    QCoro::Task<> OnExit() override;
    QCoro::Task<> OnPeerConnected(bool reconnected) override;
    QCoro::Task<> OnCommandRun(QStringList arguments) override;
    std::optional<QString> Description() const override { return std::nullopt; }
    std::optional<QByteArray> Icon() const override { return std::nullopt; }

    // ---- implemented here alone ----

    // A plugin without a sub-process of its own ends its sub-process with this code.
    static constexpr int NoSubProcessExitCode = 4042;

    void OnUnhandledException(const std::exception_ptr& exception, const QString& sourceName,
                              std::optional<bool> isTerminating) final;
    QCoro::Task<int> RunSubProcessMainAsync(QString moduleName, QString pipeName, QString processId,
                                            std::optional<QString> moduleArguments) final;

    // Origin + "/store/plugins/names/" + the lower-case UniqueEnglishName, URL-encoded.
    QString StoreUrl() const final;
    // Origin + "/store/plugins/helps/names/" + the lower-case UniqueEnglishName, URL-encoded.
    QString HelpUrl() const final;
    // The official author text for an official plugin; otherwise "unknown" for a blank
    // AuthorOriginalString, "Illegal characters exist" when it holds a reserved word in any
    // letter case, else the text itself (all localised).
    QString Author() const final;
    // Origin + "/store/plugins/authors/" + Author, URL-encoded.
    QString AuthorStoreUrl() const final;
    // <application-data root>/Plugins/<folder name>, created on first use.
    QString AppDataDirectory() const final;
    // <cache root>/Plugins/<folder name>, created on first use.
    QString CacheDirectory() const final;
    // The class full name, the library name, the short name, UniqueEnglishName and Id all match
    // one entry of OfficialPlugins().
    bool IsOfficial() const final;
    Veyra::Common::DateTimeOffset InstallTime() const final;
    Veyra::Common::DateTimeOffset ReleaseTime() const final { return {}; }

    // The author text as the plugin declares it.
    virtual std::optional<QString> AuthorOriginalString() const = 0;

    // The folder name of a plugin: the name without the characters that file names may not hold
    // (those of Windows, so that data folders can move between systems); when nothing is left,
    // or only dots, its length in characters, "_" and the lower-case hexadecimal SHA-256 of its
    // UTF-8 bytes.
    static QString GetFolderName(const QString& uniqueEnglishName);

    // The creation time of the file (its modification time when the file system keeps no
    // creation time), in local time. Fails with IOException when the file does not exist.
    static Veyra::Common::DateTimeOffset GetInstallTime(const QString& filePath);

    // The author text that the rules above give for an official flag and a declared text.
    static QString ResolveAuthor(bool isOfficial, const std::optional<QString>& authorOriginalString);

protected:
    PluginBase();

    // The .NET-form full name of the entry class and the library that holds it.
    virtual std::string_view EntryTypeFullName() const = 0;
    virtual std::string_view EntryModuleName() const = 0;

private:
    QString PluginDirectory(const QString& root) const;

    mutable std::mutex mutex_;
    mutable std::optional<QString> appDataDirectory_;
    mutable std::optional<QString> cacheDirectory_;
    mutable std::optional<Veyra::Common::DateTimeOffset> installTime_;
};

template <typename TPlugin>
class PluginBase : public PluginBase<void>
{
public:
    // The plugin object built last, or null. The object is owned by the plugin host.
    static TPlugin* Instance() noexcept { return static_cast<TPlugin*>(instance_.load(std::memory_order_acquire)); }

    ~PluginBase() override
    {
        PluginBase* expected = this;
        instance_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }

    // The first non-blank of the entry class's InformationalVersion, the program's version, "".
    QString Version() const override
    {
        std::lock_guard lock(versionMutex_);
        if (!version_) {
            QString text;
            if constexpr (requires { TPlugin::InformationalVersion; }) {
                text = QString::fromUtf8(std::string_view(TPlugin::InformationalVersion));
            }
            if (text.trimmed().isEmpty() && QCoreApplication::instance() != nullptr) {
                text = QCoreApplication::applicationVersion();
            }
            version_ = text.trimmed().isEmpty() ? QString() : text;
        }
        return *version_;
    }

    // The running executable: every built-in plugin is compiled into it. Fails with
    // ArgumentNullException("processPath") when the process path is not known.
    QString AssemblyLocation() const override
    {
        std::lock_guard lock(versionMutex_);
        if (!location_) {
            location_ = RunningExecutablePath();
        }
        return *location_;
    }

protected:
    // Held as the base: the derived part is not built yet while this constructor runs.
    PluginBase() { instance_.store(this, std::memory_order_release); }

    std::string_view EntryTypeFullName() const override
    {
        if constexpr (requires { TPlugin::TypeFullName; }) {
            return TPlugin::TypeFullName;
        } else {
            return Veyra::Common::TypeName<TPlugin>();
        }
    }

    std::string_view EntryModuleName() const override
    {
        if constexpr (requires { TPlugin::ModuleName; }) {
            return TPlugin::ModuleName;
        } else {
            return {};
        }
    }

private:
    static QString RunningExecutablePath();

    static inline std::atomic<PluginBase*> instance_{nullptr};
    mutable std::mutex versionMutex_;
    mutable std::optional<QString> version_;
    mutable std::optional<QString> location_;
};

// The full path of the running executable; fails with ArgumentNullException("processPath") when
// it is not known.
QString PluginRunningExecutablePath();

template <typename TPlugin>
QString PluginBase<TPlugin>::RunningExecutablePath()
{
    return PluginRunningExecutablePath();
}

} // namespace Veyra::Zentrix::Plugins::Abstractions
