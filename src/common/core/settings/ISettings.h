// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file store: every settings model class (GeneralSettings_, UISettings_,
// SteamSettings_, and each plugin's) lives in one file "Settings/<Name>.json" under the
// application-data folder (or a plugin's data folder), written as
// `{"<Name>":` + the model as indented JSON (SettingsJson.h) + `}`, UTF-8 without byte-order mark.
//
// - Load reads the file once per process, or writes the defaults when there is none; a file
//   that cannot be read is moved to "<Name>.json.load.bak" (unless it is empty; where that name is
//   taken, to the first free "<Name>.json.load.N.bak", so no kept copy is replaced) and the class
//   runs on its defaults. A file whose values are of the right kind but out of range (a number
//   that no member of the enumeration has, a number outside the model's KeepInRange) loads with
//   those values at their defaults: the file as it was is copied to a free name as above, the
//   settings as they now are take its place, and Load answers true as for a damaged file, so the
//   person is told (SettingsStoreDetail::ValuesResetAtLoad names the values).
// - TrySave writes the current model through WriteSettingsFileAtomically, keeping the file it
//   replaces as "<Name>.json.save.bak": the settings file is never missing or partly written. A
//   file that cannot be read at a save (edited with a typo while the program runs) is first
//   moved to a free "<Name>.json.load[.N].bak", as at load, so a second save cannot lose it.
// - OptionsMonitor holds the current model object and follows the file: an outside change
//   reaches the OnChange listeners on the watcher thread. The monitor remembers the bytes that
//   the model currently reflects (those it last wrote or applied), so the file events of its own
//   saves are recognised by content and no outside edit is ever mistaken for one.
//
// Locking: saves and reloads of a class hold its synchronisation root
// (SettingsPropertyBase<>::GetSynchronizationRoot<TSettings>), as do the writes of its properties.
// Log: a file that cannot be read is reported at load as a warning of "ISettings" that names the
// file, the member that does not fit and what it must hold (never the value).
//
// This header declares the store's templates; their definitions are in SettingsStoreDefinitions.h,
// which the .cpp that instantiates a model class's store includes (VEYRA_INSTANTIATE_SETTINGS_STORE
// below); everyone else sees declarations only and never parses the JSON library.
#pragma once

#include "common/core/settings/IOptionsMonitor.h"
#include "common/core/settings/SettingsFileIO.h"
#include "common/core/settings/SettingsFileWatcher.h"
#include "common/core/settings/SettingsJson.h"
#include "common/core/settings/SettingsPropertyBase.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/TypeName.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

class QFileDevice;

namespace Veyra::Common {
class ServiceCollection;
} // namespace Veyra::Common

namespace Veyra::Zentrix::Client {

// A settings model class: a record with its settings name (the file's base name and the name of
// its single root property) and a constructor that sets every default.
template <typename T>
concept SettingsModel = SettingsRecord<T> && std::default_initializable<T> && requires
{
    {
        T::Name
        } -> std::convertible_to<std::string_view>;
};

template <SettingsModel T>
class OptionsMonitor;

namespace SettingsExtensions {

// True when the file's length is 0; valueOnError when the length cannot be read (for example
// because there is no file).
bool IsZeroFile(const QString& path, bool valueOnError);

// The whole file text of a model.
template <SettingsModel T>
QByteArray SaveToBytes(const T& model, SettingsJsonMode mode = SettingsJsonMode::File);

// Writes the file text from the stream's start and cuts the stream off behind it.
template <SettingsModel T>
void Save(const T& model, QFileDevice& stream);

// The model of a file text; null when the root is JSON null or its settings-name property is
// missing or null. Throws SettingsJsonException for a text that does not fit.
template <SettingsModel T>
std::shared_ptr<T> ReadFromBytes(const QByteArray& bytes);

// Whether two models hold the same settings: their compact forms are the same bytes.
template <SettingsModel T>
bool SameSettings(const T& a, const T& b);

// Saves the monitor's current model. Unless force is set, nothing is written when the file
// already holds the same settings. Otherwise the file is replaced atomically, keeping the old
// one as ".save.bak" (unless it is empty); the write is tried up to four times and the last
// failure is thrown (the old file then stays in place).
template <SettingsModel T>
void TrySave(OptionsMonitor<T>& monitor, bool force = false);

} // namespace SettingsExtensions

namespace SettingsStoreDetail {

// The members of settings class `name` (its file's base name) that the load reset to their
// defaults because their values were out of range, by their names in the file; empty when none.
QStringList ValuesResetAtLoad(const QString& name);

struct SaveOperations {
    // Save of a monitor (an OptionsMonitor<T>*) with the force flag.
    std::function<void(void* monitor, bool force)> Save;
    // Save of the monitor registered in the service container, if any, without force.
    std::function<void()> SaveFromServices;
};

bool Register(std::type_index type, SaveOperations operations);
std::optional<SaveOperations> Find(std::type_index type);
// The cached path of a class; on the first call computed from dataDirectory (the
// application-data folder when absent) + "/Settings/<name>.json".
QString FileLocation(std::type_index type, std::string_view name, const std::optional<QString>& dataDirectory);
void ForgetForTesting(std::type_index type);
// Logs why the file at path could not be loaded (the failure caught), and where its content was
// set aside (backup, when it was).
void ReportUnreadable(const QString& path, const std::exception_ptr& failure, const std::optional<QString>& backup);
// Logs the members of settings class `name` whose values in the file at path were out of range
// and were reset to their defaults at load (the file as it was kept at backup, when it was), and
// keeps them for ValuesResetAtLoad.
void ReportValuesReset(const QString& path, std::string_view name, const std::vector<std::string>& members,
                       const std::optional<QString>& backup);
// Forgets what an earlier load of class `name` reset or failed on (a load starts afresh).
void ForgetValuesReset(std::string_view name);
// Why the load of class `name` could not use its file when the system refused the file or its
// folder (not made, not readable: the failure's message, which names the path); none when the
// file loaded, or when its content did not fit.
std::optional<QString> FileFailureAtLoad(const QString& name);
// Where the last load of class `name` kept the file it could not use (its full path: the first
// free "<Name>.json.load[.N].bak"); none when it kept nothing.
std::optional<QString> KeptAtLoad(const QString& name);

// Where a property's save that could not be written is told: the settings file's path and the
// reason in the system's words ("Permission denied", "No space left on device"). Called on the
// thread that changed the value, under the class's synchronisation root: a handler must not
// touch the settings itself (a toast posts itself to the UI thread). One handler per process;
// setting another replaces it, an empty one removes it.
using SaveFailureHandler = std::function<void(const QString& path, const QString& reason)>;
void SetSaveFailureHandler(SaveFailureHandler handler);
// Logs the failed save of the file at path and hands it to the handler, if any.
void ReportSaveFailure(const QString& path, const std::exception_ptr& failure);

// Where a save found its file unreadable (an editor left a typo in it while the program ran) and
// kept that file aside before writing the settings in its place: the settings file's path and
// the kept copy's (the first free "<Name>.json.load[.N].bak"). Called as the save failure
// handler is, on the thread that saved, under the class's synchronisation root. One handler per
// process; an empty one removes it.
using KeptAtSaveHandler = std::function<void(const QString& path, const QString& kept)>;
void SetKeptAtSaveHandler(KeptAtSaveHandler handler);
// Logs why the file at path could not be read at a save and where it was kept, and hands both
// to the handler, if any.
void ReportKeptAtSave(const QString& path, const std::exception_ptr& failure, const QString& kept);

// The monitor of the class registered in the service container (Ioc::Get: the locator's failure
// when there is none).
template <SettingsModel T>
std::shared_ptr<OptionsMonitor<T>> RegisteredMonitor();

// What one OptionsMonitor keeps apart from its model: paths, the bytes its model reflects,
// the watcher.
class MonitorCore
{
public:
    explicit MonitorCore(QString fullPath);
    virtual ~MonitorCore();

    const QString& FullPath() const noexcept { return fullPath_; }
    const QString& FileName() const noexcept { return fileName_; }

    // The file text that the current model reflects (empty when unknown).
    QByteArray KnownContent() const;
    void SetKnownContent(QByteArray bytes);

protected:
    void StartWatching(std::function<void()> reload);
    void StopWatching();

private:
    QString fullPath_;
    QString directory_;
    QString fileName_;
    mutable std::mutex mutex_;
    QByteArray knownContent_;
    std::unique_ptr<SettingsFileWatcher> watcher_;
    // The folder of the file a link at the path ends in.
    std::unique_ptr<SettingsFileWatcher> targetWatcher_;
};

} // namespace SettingsStoreDetail

// The settings monitor of one loaded settings class.
template <SettingsModel T>
class OptionsMonitor final : public IOptionsMonitor<T>, public IOptions<T>, public SettingsStoreDetail::MonitorCore
{
public:
    using typename IOptionsMonitor<T>::Listener;

    // Throws ArgumentNullException("settingsDirPath") for a path without a folder part.
    OptionsMonitor(QString fullPath, std::shared_ptr<T> model)
        : MonitorCore(std::move(fullPath)), current_(std::move(model)), listeners_(std::make_shared<Listeners>())
    {
    }
    ~OptionsMonitor() override { StopWatching(); }

    std::shared_ptr<T> CurrentValue() const override
    {
        std::lock_guard lock(valueMutex_);
        return current_;
    }
    std::shared_ptr<T> Value() const override { return CurrentValue(); }

    // Callers hold the synchronisation root.
    void SetCurrentValue(std::shared_ptr<T> model)
    {
        std::lock_guard lock(valueMutex_);
        current_ = std::move(model);
    }

    // The listener is called, on the watcher thread and under the synchronisation root, after
    // the file was changed on disk to settings that are neither the current ones, nor all
    // defaults, nor unreadable. The watcher starts with the first subscription.
    std::shared_ptr<Veyra::Common::IDisposable> OnChange(Listener listener) override
    {
        auto entry = std::make_shared<const Listener>(std::move(listener));
        {
            std::lock_guard lock(listeners_->Mutex);
            listeners_->Entries.push_back(entry);
        }
        StartWatching([this] { Reload(); });
        return std::make_shared<Registration>(listeners_, entry);
    }

    // The model of the file as it is now, or null when the file is missing, unreadable, or holds
    // no settings.
    std::shared_ptr<T> AllowNullDeserialize() const
    {
        try {
            return SettingsExtensions::ReadFromBytes<T>(ReadSettingsFile(FullPath()));
        } catch (...) {
            return nullptr;
        }
    }

    // What a file-change notification runs; public for tests that drive it directly.
    void Reload();

private:
    struct Listeners {
        std::mutex Mutex;
        std::vector<std::shared_ptr<const Listener>> Entries;
    };

    class Registration final : public Veyra::Common::IDisposable
    {
    public:
        Registration(const std::shared_ptr<Listeners>& listeners, std::shared_ptr<const Listener> entry)
            : listeners_(listeners), entry_(std::move(entry))
        {
        }
        void Dispose() override
        {
            // Under the root, so that no reload is calling the listener when this returns.
            std::lock_guard root(SettingsPropertyBase<>::GetSynchronizationRoot<T>());
            if (const auto listeners = listeners_.lock(); listeners && entry_) {
                std::lock_guard lock(listeners->Mutex);
                std::erase(listeners->Entries, entry_);
            }
            entry_.reset();
        }

    private:
        std::weak_ptr<Listeners> listeners_;
        std::shared_ptr<const Listener> entry_;
    };

    mutable std::mutex valueMutex_;
    std::shared_ptr<T> current_;
    std::shared_ptr<Listeners> listeners_;
};

class ISettings
{
public:
    ISettings() = delete;

    // Registers the services of a loaded class in a service collection.
    using ConfigureServices = std::function<void(Veyra::Common::ServiceCollection& services)>;

    // Adds the class's save operations to the process-wide registry; false (and no change) when
    // it is registered already.
    template <SettingsModel T>
    static bool Register();

    // Loads the class once per process: registers its save operations, reads its file (or writes
    // the defaults when directoryExists is false or there is no file) and creates its monitor.
    // Returns true when the class runs on its defaults because the file could not be read or the
    // default file could not be written; false otherwise, also when the class was loaded before
    // (then both out values are left empty). configureServices registers the monitor as the
    // singleton of OptionsMonitor<T>, IOptionsMonitor<T> and IOptions<T>.
    template <SettingsModel T>
    static bool Load(bool directoryExists, ConfigureServices& configureServices,
                     std::shared_ptr<OptionsMonitor<T>>& monitor,
                     const std::optional<QString>& dataDirectory = std::nullopt);

    // The save a settings property makes after a change: the registered save of its class with
    // force set. A save that cannot be written is reported (SettingsStoreDetail::ReportSaveFailure)
    // and not thrown: the value holds in this run. Throws KeyNotFoundException when the class was
    // never loaded.
    template <SettingsModel T>
    static void SaveFromProperty(OptionsMonitor<T>& monitor)
    {
        const auto operations = SettingsStoreDetail::Find(typeid(T));
        if (!operations) {
            throw Veyra::Common::KeyNotFoundException("The given key '" + std::string(Veyra::Common::TypeName<T>()) +
                                                      "' was not present in the dictionary.");
        }
        try {
            operations->Save(&monitor, true);
        } catch (...) {
            SettingsStoreDetail::ReportSaveFailure(monitor.FullPath(), std::current_exception());
        }
    }

    // Tests only: forgets the class's registration and cached path, so that Load runs again.
    template <SettingsModel T>
    static void ResetForTesting()
    {
        SettingsStoreDetail::ForgetForTesting(typeid(T));
    }
};

} // namespace Veyra::Zentrix::Client

// The store of a settings model class instantiated once: VEYRA_EXTERN_SETTINGS_STORE(Model) in
// the model's header (at namespace scope of Veyra::Zentrix::Client, after the model) keeps every
// includer from instantiating it again, and VEYRA_INSTANTIATE_SETTINGS_STORE(Model) in the
// model's .cpp, which includes "settings/SettingsStoreDefinitions.h", instantiates it there.
// The model's record codec is declared and instantiated alike, at global scope
// (LUMORA_DECLARE_RECORD_CODEC / LUMORA_INSTANTIATE_RECORD_BINARY_CODEC: the settings files
// have a JSON form of their own, SettingsJson.h, so the library's JSON form is not compiled).
#define VEYRA_SETTINGS_STORE_INSTANCES(Prefix, Model)                                                                  \
    Prefix template class OptionsMonitor<Model>;                                                                       \
    Prefix template std::shared_ptr<OptionsMonitor<Model>> SettingsStoreDetail::RegisteredMonitor<Model>();            \
    Prefix template bool ISettings::Register<Model>();                                                                 \
    Prefix template bool ISettings::Load<Model>(                                                                       \
        bool, ISettings::ConfigureServices&, std::shared_ptr<OptionsMonitor<Model>>&, const std::optional<QString>&);  \
    Prefix template void ISettings::SaveFromProperty<Model>(OptionsMonitor<Model>&);                                   \
    Prefix template QByteArray SettingsExtensions::SaveToBytes<Model>(const Model&, SettingsJsonMode);                 \
    Prefix template void SettingsExtensions::Save<Model>(const Model&, QFileDevice&);                                  \
    Prefix template std::shared_ptr<Model> SettingsExtensions::ReadFromBytes<Model>(const QByteArray&);                \
    Prefix template bool SettingsExtensions::SameSettings<Model>(const Model&, const Model&);                          \
    Prefix template void SettingsExtensions::TrySave<Model>(OptionsMonitor<Model>&, bool);                             \
    Prefix template void WriteSettingsRecord<Model>(SettingsJsonWriter&, const Model&);                                \
    Prefix template void ReadSettingsRecord<Model>(const SettingsJsonDocument&, Model&);

#define VEYRA_EXTERN_SETTINGS_STORE(Model) VEYRA_SETTINGS_STORE_INSTANCES(extern, Model)
#define VEYRA_INSTANTIATE_SETTINGS_STORE(Model) VEYRA_SETTINGS_STORE_INSTANCES(, Model)
