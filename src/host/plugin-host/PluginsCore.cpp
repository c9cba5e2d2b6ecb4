// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin host: registration list, result set, ordering, start-up callbacks, deletion guard.
#include "host/plugin-host/PluginsCore.h"
#include "common/core/common/ApplicationFile.h"

#include "plugin-api/PluginBase.h"
#include "plugin-api/PluginTexts.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace Veyra::Zentrix::Plugins {

using Veyra::Common::Log;
using Veyra::Common::LogLevel;
using Veyra::Common::MakeLogArguments;

namespace {

const QString& Tag()
{
    static const QString tag = QStringLiteral("PluginsCore");
    return tag;
}

struct RegistrationList {
    std::mutex Mutex;
    bool Filled = false;
    std::vector<PluginsCore::Registration> Entries;
};

RegistrationList& Registrations()
{
    static RegistrationList list;
    return list;
}

bool ContainsIgnoringAsciiCase(const QStringList& list, const QString& value)
{
    // Qt's case folding would also fold non-ASCII letters; the keys are ASCII names.
    const QByteArray key = value.toUtf8().toLower();
    for (const QString& entry : list) {
        if (entry.toUtf8().toLower() == key) {
            return true;
        }
    }
    return false;
}

// The canonical form of an existing folder, else its clean absolute form.
QString NormalisedDirectory(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

bool IsSameOrInside(const QString& path, const QString& folder)
{
    if (path == folder) {
        return true;
    }
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

std::optional<QString> TryRoot(QString (*root)())
{
    try {
        return NormalisedDirectory(root());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// ---- PluginResultSet ----

bool PluginResultSet::Add(Item item)
{
    if (!item) {
        return false;
    }
    const auto position = std::lower_bound(items_.begin(), items_.end(), item,
                                           [](const Item& a, const Item& b) { return PluginsCore::Compare(a, b) < 0; });
    if (position != items_.end() && PluginsCore::Compare(*position, item) == 0) {
        return false;
    }
    items_.insert(position, std::move(item));
    return true;
}

bool PluginResultSet::Remove(const IPlugin* plugin)
{
    const auto removed = std::erase_if(items_, [plugin](const Item& item) { return item->Data().get() == plugin; });
    return removed != 0;
}

std::vector<std::shared_ptr<IPlugin>> PluginResultSet::ActivePlugins() const
{
    std::vector<std::shared_ptr<IPlugin>> plugins;
    for (const Item& item : items_) {
        if (!item->IsDisable()) {
            plugins.push_back(item->Data());
        }
    }
    return plugins;
}

// ---- registration ----

void PluginsCore::SetRegistrations(std::vector<Registration> registrations)
{
    RegistrationList& list = Registrations();
    std::lock_guard lock(list.Mutex);
    list.Entries = std::move(registrations);
    list.Filled = true;
}

QStringList PluginsCore::RegistrationKeys()
{
    RegistrationList& list = Registrations();
    std::lock_guard lock(list.Mutex);
    QStringList keys;
    for (const Registration& entry : list.Entries) {
        keys.append(entry.Key);
    }
    return keys;
}

void PluginsCore::ResetForTesting()
{
    RegistrationList& list = Registrations();
    std::lock_guard lock(list.Mutex);
    list.Entries.clear();
    list.Filled = false;
}

// ---- the result set ----

std::shared_ptr<PluginResultSet> PluginsCore::InitPlugins(const std::optional<QSet<QString>>& disabledKeys,
                                                          const std::optional<QStringList>& loadFilter)
{
    std::vector<Registration> registrations;
    {
        RegistrationList& list = Registrations();
        std::lock_guard lock(list.Mutex);
        if (!list.Filled) {
            throw Veyra::Common::InvalidOperationException("Built-in plugins must be registered before startup.");
        }
        registrations = list.Entries;
    }

    std::shared_ptr<PluginResultSet> results;
    for (const Registration& registration : registrations) {
        try {
            if (loadFilter && !loadFilter->isEmpty() && !ContainsIgnoringAsciiCase(*loadFilter, registration.Key)) {
                continue;
            }
            std::shared_ptr<IPlugin> plugin = registration.Factory ? registration.Factory() : nullptr;
            if (!plugin) {
                throw Veyra::Common::NullReferenceException("The plugin factory built no plugin.");
            }
            const QString name = plugin->UniqueEnglishName();
            if (name.trimmed().isEmpty() || name.toUtf8().toLower() == "administrator") {
                continue; // "Administrator" is the elevated service process's module name
            }
            std::optional<QString> error;
            const bool isValid = plugin->HasValue(error);
            bool disabled;
            if (isValid) {
                disabled = disabledKeys && disabledKeys->contains(registration.Key);
            } else {
                Log::Error(Tag(), QStringLiteral("Built-in plugin validation failed, name: {name}, error: {error}."),
                           name, error.value_or(QString()));
                disabled = true;
            }
            std::shared_ptr<IPlugin> data = plugin;
            if (disabled) {
                data = std::make_shared<DisablePlugin>(*plugin, isValid, std::move(error));
            }
            if (!results) {
                results = std::make_shared<PluginResultSet>();
            }
            results->Add(std::make_shared<PluginResult<IPlugin>>(disabled, std::move(data)));
        } catch (...) {
            Log::Error(Tag(), std::current_exception(), QStringLiteral("Failed to initialize built-in plugin {name}."),
                       registration.Key);
        }
    }
    return results;
}

int PluginsCore::OrderPlugin(const IPlugin& plugin)
{
    const QString name = plugin.UniqueEnglishName();
    struct Key {
        const char16_t* Name;
        int Order;
    };
    static constexpr Key keys[] = {
        {u"Accelerator", 25},        {u"GameAccount", 35},   {u"GameList", 45},  {u"Authenticator", 55},
        {u"DozevAvevuViveZizi", 65}, {u"SteamIdleCard", 75}, {u"GameTools", 85},
    };
    for (const Key& key : keys) {
        if (name == QStringView(key.Name)) {
            return key.Order;
        }
    }
    return 65535;
}

int PluginsCore::Compare(const PluginResultSet::Item& x, const PluginResultSet::Item& y)
{
    if (x == y) {
        return 0;
    }
    if (!x) {
        return -1;
    }
    if (!y) {
        return 1;
    }
    if (x->IsDisable() != y->IsDisable()) {
        return x->IsDisable() ? 1 : -1;
    }
    const IPlugin* a = x->Data().get();
    const IPlugin* b = y->Data().get();
    if (a == b) {
        return 0;
    }
    if (!a || !b) {
        return a ? 1 : -1;
    }
    const bool officialA = a->IsOfficial();
    if (officialA != b->IsOfficial()) {
        return officialA ? -1 : 1;
    }
    const int orderA = OrderPlugin(*a);
    const int orderB = OrderPlugin(*b);
    if (orderA != orderB) {
        return orderA < orderB ? -1 : 1;
    }
    const QString nameA = a->UniqueEnglishName();
    const QString nameB = b->UniqueEnglishName();
    if (nameA.isNull() || nameB.isNull()) {
        return nameA.isNull() == nameB.isNull() ? 0 : (nameA.isNull() ? -1 : 1);
    }
    const int byName = QString::localeAwareCompare(nameA, nameB);
    return byName < 0 ? -1 : (byName > 0 ? 1 : 0);
}

// ---- start-up callbacks ----

QCoro::Task<> PluginsCore::InitializePluginsAsync(std::vector<std::shared_ptr<IPlugin>> plugins)
{
    std::vector<QCoro::Task<>> running;
    running.reserve(plugins.size());
    for (auto& plugin : plugins) {
        running.push_back(InitializePluginAsync(plugin)); // starts at once
    }
    for (auto& task : running) {
        co_await std::move(task);
    }
}

QCoro::Task<> PluginsCore::InitializePluginAsync(std::shared_ptr<IPlugin> plugin)
{
    QString name;
    try {
        if (!plugin) {
            throw Veyra::Common::ArgumentNullException("plugin");
        }
        name = plugin->UniqueEnglishName();
        Log::Write(Tag(), LogLevel::Information, nullptr, QStringLiteral("Initializing plugin {name}."),
                   MakeLogArguments(name));
        co_await plugin->OnInitializeAsync();
        Log::Write(Tag(), LogLevel::Information, nullptr, QStringLiteral("Plugin startup callback completed: {name}."),
                   MakeLogArguments(name));
    } catch (...) {
        Log::Error(Tag(), std::current_exception(), QStringLiteral("Plugin startup callback failed: {name}."), name);
    }
}

// ---- deletion guard ----

std::optional<QString> PluginsCore::GetDeletableDirectory(const IPlugin& plugin)
{
    QString location;
    try {
        location = plugin.AssemblyLocation();
    } catch (...) {
        return std::nullopt;
    }
    if (location.trimmed().isEmpty()) {
        return std::nullopt;
    }
    const QString folder = NormalisedDirectory(QFileInfo(location).absolutePath());
    if (folder.isEmpty() || QDir(folder).isRoot() || folder == NormalisedDirectory(QDir::homePath())) {
        return std::nullopt;
    }
    QStringList guarded;
    if (QCoreApplication::instance() != nullptr) {
        guarded.append(NormalisedDirectory(Veyra::Common::ApplicationDirPath()));
    }
    if (const auto root = TryRoot(&Veyra::Common::IOPath::AppDataDirectory)) {
        guarded.append(*root);
    }
    if (const auto root = TryRoot(&Veyra::Common::IOPath::CacheDirectory)) {
        guarded.append(*root);
    }
    for (const QString& protectedFolder : guarded) {
        if (IsSameOrInside(protectedFolder, folder)) {
            return std::nullopt; // the folder is a protected one or holds it
        }
    }
    return folder;
}

PluginsCore::DeleteResult PluginsCore::DeletePluginDirectory(const IPlugin& plugin)
{
    const std::optional<QString> folder = GetDeletableDirectory(plugin);
    if (!folder) {
        return DeleteResult::Refused;
    }
    if (!QFileInfo(*folder).isDir()) {
        return DeleteResult::DirectoryMissing;
    }
    if (!Veyra::Common::IOPath::DirTryDelete(*folder)) {
        throw Veyra::Common::IOException("Cannot delete the plugin folder '" + folder->toStdString() + "'.");
    }
    return DeleteResult::Deleted;
}

// ---- DisablePlugin ----

PluginsCore::DisablePlugin::DisablePlugin(const IPlugin& plugin, bool isValid, std::optional<QString> error)
{
    fields_.Id = plugin.Id();
    fields_.Name = plugin.Name();
    fields_.NameResourceKey = plugin.NameResourceKey();
    fields_.UniqueEnglishName = plugin.UniqueEnglishName();
    fields_.Version = plugin.Version();
    fields_.Description = plugin.Description();
    fields_.DescriptionResourceKey = plugin.DescriptionResourceKey();
    fields_.StoreUrl = plugin.StoreUrl();
    fields_.HelpUrl = plugin.HelpUrl();
    fields_.Author = plugin.Author();
    fields_.AuthorStoreUrl = plugin.AuthorStoreUrl();
    fields_.AssemblyLocation = plugin.AssemblyLocation();
    fields_.AppDataDirectory = plugin.AppDataDirectory();
    fields_.CacheDirectory = plugin.CacheDirectory();
    fields_.IsOfficial = plugin.IsOfficial();
    fields_.Icon = plugin.Icon();
    fields_.InstallTime = plugin.InstallTime();
    fields_.ReleaseTime = plugin.ReleaseTime();
    fields_.IsValid = isValid;
    fields_.Error = std::move(error);
}

bool PluginsCore::DisablePlugin::HasValue(std::optional<QString>& error) const
{
    error = fields_.Error;
    return fields_.IsValid;
}

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> PluginsCore::DisablePlugin::GetMenuTabItems()
{
    return {};
}

std::vector<Abstractions::PluginSettingsEntry> PluginsCore::DisablePlugin::GetConfiguration(bool)
{
    return {};
}

QCoro::Task<> PluginsCore::DisablePlugin::OnInitializeAsync()
{
    co_return;
}

void PluginsCore::DisablePlugin::ConfigureDemandServices(Veyra::Common::ServiceCollection&, Abstractions::IPluginHost&)
{
}

void PluginsCore::DisablePlugin::ConfigureRequiredServices(Veyra::Common::ServiceCollection&,
                                                           Abstractions::IPluginHost&)
{
}

void PluginsCore::DisablePlugin::OnUnhandledException(const std::exception_ptr&, const QString&, std::optional<bool>) {}

QCoro::Task<> PluginsCore::DisablePlugin::OnExit()
{
    co_return;
}

QCoro::Task<int> PluginsCore::DisablePlugin::RunSubProcessMainAsync(QString, QString, QString, std::optional<QString>)
{
    co_return Abstractions::PluginBase<>::NoSubProcessExitCode;
}

QCoro::Task<> PluginsCore::DisablePlugin::OnPeerConnected(bool)
{
    co_return;
}

QCoro::Task<> PluginsCore::DisablePlugin::OnCommandRun(QStringList)
{
    co_return;
}

QString PluginsCore::DisablePlugin::Name() const
{
    if (fields_.NameResourceKey) {
        if (auto text = PluginTexts::Find(*fields_.NameResourceKey)) {
            return *std::move(text);
        }
    }
    return fields_.Name;
}

std::optional<QString> PluginsCore::DisablePlugin::Description() const
{
    if (fields_.DescriptionResourceKey) {
        if (auto text = PluginTexts::Find(*fields_.DescriptionResourceKey)) {
            return text;
        }
    }
    return fields_.Description;
}

} // namespace Veyra::Zentrix::Plugins

namespace Veyra::Zentrix::Plugins::Abstractions {

bool PluginDataEquals(const IPlugin& a, const IPlugin& b)
{
    if (&a == &b) {
        return true;
    }
    const auto* x = dynamic_cast<const PluginsCore::DisablePlugin*>(&a);
    const auto* y = dynamic_cast<const PluginsCore::DisablePlugin*>(&b);
    return x && y && *x == *y;
}

} // namespace Veyra::Zentrix::Plugins::Abstractions
