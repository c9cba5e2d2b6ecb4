// SPDX-License-Identifier: GPL-3.0-or-later
// The definitions of the settings store's templates (ISettings.h). Included only by the .cpp that
// instantiates a model class's store with VEYRA_INSTANTIATE_SETTINGS_STORE (the settings classes'
// own .cpp files, tests with a model of their own): it brings in the JSON library, the service
// locator and the serializers.
#pragma once

#include "common/core/settings/ISettings.h"
#include "common/core/settings/SettingsJsonCodecs.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/RecordCodecBinary.h"
#include "common/base/serialization/Serializable.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"

#include <QFileDevice>
#include <QFileInfo>

namespace Veyra::Zentrix::Client {

namespace SettingsExtensions {

// The whole file text of a model.
template <SettingsModel T>
QByteArray SaveToBytes(const T& model, SettingsJsonMode mode)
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
    // The ranges of the numbers the model declares (its own KeepInRange).
    if constexpr (requires(T & m) { T::KeepInRange(m); }) {
        T::KeepInRange(*model);
    }
    return model;
}

template <SettingsModel T>
bool SameSettings(const T& a, const T& b)
{
    return Veyra::Common::Serializable::SMP2(a) == Veyra::Common::Serializable::SMP2(b);
}

} // namespace SettingsExtensions

template <SettingsModel T>
std::shared_ptr<OptionsMonitor<T>> SettingsStoreDetail::RegisteredMonitor()
{
    return Veyra::Common::Ioc::Get<OptionsMonitor<T>>();
}

template <SettingsModel T>
bool ISettings::Register()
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

template <SettingsModel T>
void OptionsMonitor<T>::Reload()
{
    std::lock_guard root(SettingsPropertyBase<>::GetSynchronizationRoot<T>());
    QByteArray bytes;
    std::shared_ptr<T> model;
    try {
        bytes = ReadSettingsFile(FullPath());
        if (bytes == KnownContent()) {
            return; // our own save, or a change that is applied already
        }
        SettingsValueResets resets;
        model = SettingsExtensions::ReadFromBytes<T>(bytes);
        if (!model || SettingsExtensions::SameSettings(*model, T())) {
            return; // a file that holds no settings or only defaults is not applied
        }
        if (!resets.Members().empty()) {
            return; // nor one with values out of range, as a mistyped one is not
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
    const QString name =
        QString::fromLatin1(std::string_view(T::Name).data(), static_cast<qsizetype>(std::string_view(T::Name).size()));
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
    SettingsStoreDetail::ForgetValuesReset(T::Name);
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
            SettingsValueResets resets;
            model = SettingsExtensions::ReadFromBytes<T>(known);
            if (!model) {
                model = std::make_shared<T>();
            }
            if (!resets.Members().empty()) {
                // Values of the right kind but out of range went back to their defaults: the
                // file as it was is kept beside it, the settings as they now are take its place,
                // and the person is told which values were reset.
                result = true;
                std::optional<QString> backup;
                try {
                    const QString kept = FreeLoadBackupPath(path);
                    WriteSettingsFileAtomically(kept, known, std::nullopt);
                    backup = kept;
                    const QByteArray corrected = SettingsExtensions::SaveToBytes(*model);
                    WriteSettingsFileAtomically(path, corrected, std::nullopt);
                    known = corrected;
                } catch (...) {
                    // The file stays as it is; the values stand at their defaults in this run.
                }
                SettingsStoreDetail::ReportValuesReset(path, T::Name, resets.Members(), backup);
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        model = std::make_shared<T>();
        known.clear();
        result = true;
        std::optional<QString> backup;
        try {
            if (!SettingsExtensions::IsZeroFile(path, true)) {
                const QString kept = FreeLoadBackupPath(path);
                MoveSettingsFile(path, kept);
                backup = kept;
            }
        } catch (...) {
        }
        SettingsStoreDetail::ReportUnreadable(path, failure, backup);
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
    std::exception_ptr unreadable;
    try {
        if (QFileInfo::exists(path)) {
            const auto stored = ReadFromBytes<T>(ReadSettingsFile(path));
            if (!force && stored && SameSettings(*stored, *value)) {
                return;
            }
        }
    } catch (...) {
        unreadable = std::current_exception();
    }
    if (unreadable && !IsZeroFile(path, true) && !SettingsKeptInMemory()) {
        // What another program (the person's editor) left that cannot be read may still be
        // the person's text: it is kept under a name of its own, never over an earlier copy,
        // before the settings take its place. When it cannot be kept, nothing is written.
        QString kept;
        try {
            kept = FreeLoadBackupPath(path);
            MoveSettingsFile(path, kept);
        } catch (const std::exception& failure) {
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
                throw SettingsFileWriteException(
                    "Cannot keep the unreadable '" + path.toStdString() + "' aside: " + failure.what(), failure.what());
            }
            kept.clear(); // gone meanwhile: nothing to keep
        }
        if (!kept.isEmpty()) {
            SettingsStoreDetail::ReportKeptAtSave(path, unreadable, kept);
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
