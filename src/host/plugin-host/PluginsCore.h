// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin host: knows the built-in plugins (registered by an explicit list before the start
// sequence), turns them into the ordered result set at start-up (skipping what the command line
// excludes, checking each plugin, standing in for switched-off ones with a DisablePlugin record)
// and runs their start-up callbacks together.
//
// Threads: the registration list is filled once, before the start sequence; InitPlugins runs on
// the start thread; the result set is not guarded and changes only during start-up.
#pragma once

#include "plugin-api/IPlugin.h"
#include "plugin-api/PluginResult.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Abstractions {

// Value equality of two DisablePlugin records; other plugins are equal only to themselves.
bool PluginDataEquals(const IPlugin& a, const IPlugin& b);

} // namespace Veyra::Zentrix::Plugins::Abstractions

namespace Veyra::Zentrix::Plugins {

using Abstractions::IPlugin;

// The plugins of a process in display order (PluginsCore::Compare), no two comparing equal.
// The order is fixed when a result is added; later changes of IsDisable do not move it.
class PluginResultSet
{
public:
    using Item = std::shared_ptr<PluginResult<IPlugin>>;
    using const_iterator = std::vector<Item>::const_iterator;

    // Inserts at its place in the order; false (and no change) for a null item or when an item
    // that compares equal is present already.
    bool Add(Item item);
    // Removes the results whose Data is the plugin object; false when there was none.
    bool Remove(const IPlugin* plugin);

    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    const Item& operator[](std::size_t index) const { return items_.at(index); }

    // The Data of the results whose IsDisable is false, in order.
    std::vector<std::shared_ptr<IPlugin>> ActivePlugins() const;

private:
    std::vector<Item> items_;
};

class PluginsCore
{
public:
    PluginsCore() = delete;

    using PluginFactory = std::function<std::shared_ptr<IPlugin>()>;
    struct Registration {
        QString Key;
        PluginFactory Factory;
    };

    // Fills the registration list (replacing an earlier one). Called once per process, before
    // the start sequence.
    static void SetRegistrations(std::vector<Registration> registrations);
    // The registration keys in registration order; empty before SetRegistrations.
    static QStringList RegistrationKeys();
    // Tests only: forgets the registration list.
    static void ResetForTesting();

    // Builds the result set. disabledKeys: registration keys switched off by the user (exact
    // comparison); loadFilter: when not empty, only the registrations whose key it holds (ASCII
    // letter case ignored). Returns null when no registration gave an entry. Fails with
    // InvalidOperationException "Built-in plugins must be registered before startup." before
    // SetRegistrations; the failure of one registration is logged and skipped.
    static std::shared_ptr<PluginResultSet> InitPlugins(const std::optional<QSet<QString>>& disabledKeys,
                                                        const std::optional<QStringList>& loadFilter);

    // The ordering key of a plugin by its UniqueEnglishName; 65535 for any other name.
    static int OrderPlugin(const IPlugin& plugin);

    // The order of the result set: < 0 when x comes first, 0 when equal, > 0 when y comes first.
    static int Compare(const PluginResultSet::Item& x, const PluginResultSet::Item& y);

    // Starts every plugin's start-up callback without waiting, then waits for all together.
    static QCoro::Task<> InitializePluginsAsync(std::vector<std::shared_ptr<IPlugin>> plugins);
    // Runs one plugin's start-up callback with its log entries; never fails its caller.
    static QCoro::Task<> InitializePluginAsync(std::shared_ptr<IPlugin> plugin);

    // What DeletePluginDirectory did.
    enum class DeleteResult {
        Deleted,
        DirectoryMissing,
        // The folder holds the program itself, or one of its data roots: nothing was deleted.
        Refused,
    };

    // The folder that deleting a plugin's files would remove (the folder of its
    // AssemblyLocation), or none when that must not be deleted: no location, a file-system root,
    // the program's own folder or one above it, or a folder that holds the application-data or
    // cache root. Built-in plugins live in the executable and are never deletable.
    static std::optional<QString> GetDeletableDirectory(const IPlugin& plugin);
    // Deletes GetDeletableDirectory with everything below it.
    static DeleteResult DeletePluginDirectory(const IPlugin& plugin);

    // Takes the place in the list of a plugin that the user switched off or that failed its check:
    // an immutable copy of the plugin's identity and check result that contributes nothing.
    class DisablePlugin;
};

class PluginsCore::DisablePlugin final : public IPlugin
{
public:
    // Copies every identity member of the plugin, then the check result.
    DisablePlugin(const IPlugin& plugin, bool isValid, std::optional<QString> error);

    bool HasValue(std::optional<QString>& error) const override;
    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override;
    std::vector<Abstractions::PluginSettingsEntry> GetConfiguration(bool directoryExists) override;
    QCoro::Task<> OnInitializeAsync() override;
    void ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host) override;
    void ConfigureRequiredServices(Veyra::Common::ServiceCollection& services,
                                   Abstractions::IPluginHost& host) override;
    void OnUnhandledException(const std::exception_ptr& exception, const QString& sourceName,
                              std::optional<bool> isTerminating) override;
    QCoro::Task<> OnExit() override;
    QCoro::Task<int> RunSubProcessMainAsync(QString moduleName, QString pipeName, QString processId,
                                            std::optional<QString> moduleArguments) override;
    QCoro::Task<> OnPeerConnected(bool reconnected) override;
    QCoro::Task<> OnCommandRun(QStringList arguments) override;

    Veyra::Common::Guid Id() const override { return fields_.Id; }
    // The localised text of NameResourceKey when it has one, else the copied name.
    QString Name() const override;
    std::optional<QString> NameResourceKey() const override { return fields_.NameResourceKey; }
    QString UniqueEnglishName() const override { return fields_.UniqueEnglishName; }
    QString Version() const override { return fields_.Version; }
    // The localised text of DescriptionResourceKey when it has one, else the copied description.
    std::optional<QString> Description() const override;
    std::optional<QString> DescriptionResourceKey() const override { return fields_.DescriptionResourceKey; }
    QString StoreUrl() const override { return fields_.StoreUrl; }
    QString HelpUrl() const override { return fields_.HelpUrl; }
    QString Author() const override { return fields_.Author; }
    QString AuthorStoreUrl() const override { return fields_.AuthorStoreUrl; }
    QString AssemblyLocation() const override { return fields_.AssemblyLocation; }
    QString AppDataDirectory() const override { return fields_.AppDataDirectory; }
    QString CacheDirectory() const override { return fields_.CacheDirectory; }
    bool IsOfficial() const override { return fields_.IsOfficial; }
    std::optional<QByteArray> Icon() const override { return fields_.Icon; }
    Veyra::Common::DateTimeOffset InstallTime() const override { return fields_.InstallTime; }
    Veyra::Common::DateTimeOffset ReleaseTime() const override { return fields_.ReleaseTime; }

    friend bool operator==(const DisablePlugin& a, const DisablePlugin& b) { return a.fields_ == b.fields_; }

private:
    struct Fields {
        Veyra::Common::Guid Id;
        QString Name;
        std::optional<QString> NameResourceKey;
        QString UniqueEnglishName;
        QString Version;
        std::optional<QString> Description;
        std::optional<QString> DescriptionResourceKey;
        QString StoreUrl;
        QString HelpUrl;
        QString Author;
        QString AuthorStoreUrl;
        QString AssemblyLocation;
        QString AppDataDirectory;
        QString CacheDirectory;
        bool IsOfficial = false;
        std::optional<QByteArray> Icon;
        Veyra::Common::DateTimeOffset InstallTime;
        Veyra::Common::DateTimeOffset ReleaseTime;
        bool IsValid = false;
        std::optional<QString> Error;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    Fields fields_;
};

} // namespace Veyra::Zentrix::Plugins
