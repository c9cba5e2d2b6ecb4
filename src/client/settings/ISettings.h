// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file store: every settings model class (GeneralSettings_, UISettings_,
// SteamSettings_, and each plugin's) lives in one file "Settings/<Name>.json" under the
// application-data folder (or a plugin's data folder), written as
// `{"<Name>":` + the model as indented JSON (SettingsJson.h) + `}`, UTF-8 without byte-order mark.
//
// - Load reads the file once per process, or writes the defaults when there is none; a file
//   that cannot be read is moved to "<Name>.json.load.bak" (unless it is empty) and the class
//   runs on its defaults.
// - TrySave writes the current model through WriteSettingsFileAtomically, keeping the file it
//   replaces as "<Name>.json.save.bak": the settings file is never missing or partly written.
// - OptionsMonitor holds the current model object and follows the file: an outside change
//   reaches the OnChange listeners on the watcher thread. The monitor remembers the bytes that
//   the model currently reflects (those it last wrote or applied), so the file events of its own
//   saves are recognised by content and no outside edit is ever mistaken for one.
//
// Locking: saves and reloads of a class hold its synchronisation root
// (SettingsPropertyBase<>::GetSynchronizationRoot<TSettings>), as do the writes of its properties.
// The store writes nothing to the log.
#pragma once

#include "settings/IOptionsMonitor.h"
#include "settings/SettingsFileIO.h"
#include "settings/SettingsFileWatcher.h"
#include "settings/SettingsJson.h"
#include "settings/SettingsPropertyBase.h"

#include "common/Ioc.h"
#include "common/ServiceCollection.h"
#include "serialization/Serializable.h"
#include "system/Exceptions.h"

#include <QByteArray>
#include <QFileDevice>
#include <QFileInfo>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

// A settings model class: a record with its settings name (the file's base name and the name of
// its single root property) and a constructor that sets every default.
template <typename T>
concept SettingsModel = SettingsRecord<T> && std::default_initializable<T> && requires {
    { T::Name } -> std::convertible_to<std::string_view>;
};

template <SettingsModel T>
class OptionsMonitor;

namespace SettingsExtensions {

// True when the file's length is 0; valueOnError when the length cannot be read (for example
// because there is no file).
bool IsZeroFile(const QString& path, bool valueOnError);

// The whole file text of a model.
template <SettingsModel T>
QByteArray SaveToBytes(const T& model, SettingsJsonMode mode = SettingsJsonMode::File)
{
    SettingsJsonWriter writer(mode);
    WriteSettingsRecord(writer, model);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(writer.Output().size() + std::string_view(T::Name).size() + 5));
    bytes.append("{\"");
    bytes.append(std::string_view(T::Name).data(), static_cast<qsizetype>(std::string_view(T::Name).size()));
    bytes.append("\":");
    bytes.append(writer.Output().data(), static_cast<qsizetype>(writer.Output().size()));
    bytes.append('}');
    return bytes;
}

// Writes the file text from the stream's start and cuts the stream off behind it.
template <SettingsModel T>
void Save(const T& model, QFileDevice& stream)
{
    const QByteArray bytes = SaveToBytes(model);
    if (!stream.seek(0) || stream.write(bytes) != bytes.size() || !stream.resize(bytes.size()) || !stream.flush()) {
        throw Veyra::Common::IOException("Cannot write the settings to '" + stream.fileName().toStdString() + "'");
    }
}

// The model of a file text; null when the root is JSON null or its settings-name property is
// missing or null. Throws SettingsJsonException for a text that does not fit.
template <SettingsModel T>
std::shared_ptr<T> ReadFromBytes(const QByteArray& bytes)
{
    const SettingsJsonDocument document =
        ParseSettingsJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (document.is_null()) {
        return nullptr;
    }
    if (!document.is_object()) {
        ThrowSettingsJson("The settings file's root is not a JSON object.");
    }
    const auto it = document.find(std::string(T::Name));
    if (it == document.end() || it->is_null()) {
        return nullptr;
    }
    auto model = std::make_shared<T>();
    ReadSettingsRecord(*it, *model);
    return model;
}

// Whether two models hold the same settings: their compact forms are the same bytes.
template <SettingsModel T>
bool SameSettings(const T& a, const T& b)
{
    return Veyra::Common::Serializable::SMP2(a) == Veyra::Common::Serializable::SMP2(b);
}

// Saves the monitor's current model. Unless force is set, nothing is written when the file
// already holds the same settings. Otherwise the file is replaced atomically, keeping the old
// one as ".save.bak" (unless it is empty); the write is tried up to four times and the last
// failure is thrown (the old file then stays in place).
template <SettingsModel T>
void TrySave(OptionsMonitor<T>& monitor, bool force = false);

} // namespace SettingsExtensions

namespace SettingsStoreDetail {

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

// What one OptionsMonitor keeps apart from its model: paths, the bytes its model reflects,
// the watcher.
class MonitorCore {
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
};

} // namespace SettingsStoreDetail

// The settings monitor of one loaded settings class.
template <SettingsModel T>
class OptionsMonitor final : public IOptionsMonitor<T>,
                             public IOptions<T>,
                             public SettingsStoreDetail::MonitorCore {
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

    class Registration final : public Veyra::Common::IDisposable {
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

class ISettings {
public:
    ISettings() = delete;

    // Registers the services of a loaded class in a service collection.
    using ConfigureServices = std::function<void(Veyra::Common::ServiceCollection& services)>;

    // Adds the class's save operations to the process-wide registry; false (and no change) when
    // it is registered already.
    template <SettingsModel T>
    static bool Register()
    {
        SettingsStoreDetail::SaveOperations operations;
        operations.Save = [](void* monitor, bool force) {
            SettingsExtensions::TrySave(*static_cast<OptionsMonitor<T>*>(monitor), force);
        };
        operations.SaveFromServices = [] {
            if (const auto monitor = Veyra::Common::Ioc::Get_Nullable<OptionsMonitor<T>>()) {
                SettingsExtensions::TrySave(*monitor, false);
            }
        };
        return SettingsStoreDetail::Register(typeid(T), std::move(operations));
    }

    // Loads the class once per process: registers its save operations, reads its file (or writes
    // the defaults when directoryExists is false or there is no file) and creates its monitor.
    // Returns true when the class runs on its defaults because the file could not be read or the
    // default file could not be written; false otherwise, also when the class was loaded before
    // (then both out values are left empty). configureServices registers the monitor as the
    // singleton of OptionsMonitor<T>, IOptionsMonitor<T> and IOptions<T>.
    template <SettingsModel T>
    static bool Load(bool directoryExists, ConfigureServices& configureServices,
        std::shared_ptr<OptionsMonitor<T>>& monitor, const std::optional<QString>& dataDirectory = std::nullopt);

    // The save a settings property makes after a change: the registered save of its class with
    // force set. Throws KeyNotFoundException when the class was never loaded.
    template <SettingsModel T>
    static void SaveFromProperty(OptionsMonitor<T>& monitor)
    {
        const auto operations = SettingsStoreDetail::Find(typeid(T));
        if (!operations) {
            throw Veyra::Common::KeyNotFoundException("The given key '" + std::string(Veyra::Common::TypeName<T>()) +
                                                      "' was not present in the dictionary.");
        }
        operations->Save(&monitor, true);
    }

    // Tests only: forgets the class's registration and cached path, so that Load runs again.
    template <SettingsModel T>
    static void ResetForTesting()
    {
        SettingsStoreDetail::ForgetForTesting(typeid(T));
    }
};

template <SettingsModel T> void OptionsMonitor<T>::Reload()
{
    std::lock_guard root(SettingsPropertyBase<>::GetSynchronizationRoot<T>());
    QByteArray bytes;
    std::shared_ptr<T> model;
    try {
        bytes = ReadSettingsFile(FullPath());
        if (bytes == KnownContent()) {
            return; // our own save, or a change that is applied already
        }
        model = SettingsExtensions::ReadFromBytes<T>(bytes);
        if (!model || SettingsExtensions::SameSettings(*model, T())) {
            return; // a file that holds no settings or only defaults is not applied
        }
    } catch (...) {
        return;
    }
    SetCurrentValue(model);
    SetKnownContent(bytes);
    std::vector<std::shared_ptr<const Listener>> entries;
    {
        std::lock_guard lock(listeners_->Mutex);
        entries = listeners_->Entries;
    }
    const QString name = QString::fromLatin1(
        std::string_view(T::Name).data(), static_cast<qsizetype>(std::string_view(T::Name).size()));
    for (const auto& entry : entries) {
        try {
            (*entry)(model, name);
        } catch (...) {
            // A listener's failure must not keep the others from the new settings.
        }
    }
}

template <SettingsModel T>
bool ISettings::Load(bool directoryExists, ConfigureServices& configureServices,
    std::shared_ptr<OptionsMonitor<T>>& monitor, const std::optional<QString>& dataDirectory)
{
    configureServices = nullptr;
    monitor = nullptr;
    if (!Register<T>()) {
        return false;
    }
    const QString path = SettingsStoreDetail::FileLocation(typeid(T), T::Name, dataDirectory);
    bool result = false;
    std::shared_ptr<T> model;
    QByteArray known;
    try {
        RemoveStaleSettingsTemporaryFiles(path);
        if (!directoryExists || !QFileInfo::exists(path)) {
            model = std::make_shared<T>();
            const QByteArray bytes = SettingsExtensions::SaveToBytes(*model);
            WriteSettingsFileAtomically(path, bytes, std::nullopt);
            known = bytes;
        } else {
            known = ReadSettingsFile(path);
            model = SettingsExtensions::ReadFromBytes<T>(known);
            if (!model) {
                model = std::make_shared<T>();
            }
        }
    } catch (...) {
        model = std::make_shared<T>();
        known.clear();
        result = true;
        try {
            if (!SettingsExtensions::IsZeroFile(path, true)) {
                MoveSettingsFile(path, path + QStringLiteral(".load.bak"));
            }
        } catch (...) {
        }
    }
    auto created = std::make_shared<OptionsMonitor<T>>(path, std::move(model));
    created->SetKnownContent(known);
    configureServices = [created](Veyra::Common::ServiceCollection& services) {
        services.AddSingleton<OptionsMonitor<T>>(created);
        services.AddSingleton<IOptionsMonitor<T>>(std::static_pointer_cast<IOptionsMonitor<T>>(created));
        services.AddSingleton<IOptions<T>>(std::static_pointer_cast<IOptions<T>>(created));
    };
    monitor = std::move(created);
    return result;
}

template <SettingsModel T>
void SettingsExtensions::TrySave(OptionsMonitor<T>& monitor, bool force)
{
    const QString path = SettingsStoreDetail::FileLocation(typeid(T), T::Name, std::nullopt);
    std::lock_guard root(SettingsPropertyBase<>::GetSynchronizationRoot<T>());
    const std::shared_ptr<T> value = monitor.CurrentValue();
    if (!force) {
        try {
            if (QFileInfo::exists(path)) {
                const auto stored = ReadFromBytes<T>(ReadSettingsFile(path));
                if (stored && SameSettings(*stored, *value)) {
                    return;
                }
            }
        } catch (...) {
            // An unreadable file is simply replaced.
        }
    }
    const QByteArray bytes = SaveToBytes(*value);
    const bool keepBackup = !IsZeroFile(path, true);
    const std::optional<QString> backup =
        keepBackup ? std::optional<QString>(path + QStringLiteral(".save.bak")) : std::nullopt;
    for (int attempt = 1;; ++attempt) {
        try {
            WriteSettingsFileAtomically(path, bytes, backup);
            break;
        } catch (...) {
            if (attempt == 4) {
                throw;
            }
        }
    }
    monitor.SetKnownContent(bytes);
}

} // namespace Veyra::Zentrix::Client

// The store of a settings model class instantiated once: VEYRA_EXTERN_SETTINGS_STORE(Model) in
// the model's header (at namespace scope of Veyra::Zentrix::Client, after the model) keeps every
// includer from instantiating it again, and VEYRA_INSTANTIATE_SETTINGS_STORE(Model) in the
// model's .cpp instantiates it there.
#define VEYRA_SETTINGS_STORE_INSTANCES(Prefix, Model)                                                                  \
    Prefix template class OptionsMonitor<Model>;                                                                       \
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
