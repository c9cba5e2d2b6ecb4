// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/settings/ISettings.h"

#include "common/core/common/Guarded.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>
#include <unordered_map>

namespace Veyra::Zentrix::Client {

namespace SettingsExtensions {

bool IsZeroFile(const QString& path, bool valueOnError)
{
    const QFileInfo info(path);
    // QFileInfo follows links, so a link whose target is gone counts as absent, and a folder at
    // the path also takes this branch. In both cases the caller's valueOnError is the answer, not
    // a size.
    if (!info.exists() || !info.isFile()) {
        return valueOnError;
    }
    return info.size() == 0;
}

} // namespace SettingsExtensions

namespace SettingsStoreDetail {

namespace {

// The process-wide tables, keyed by the model's type. The two maps fill independently: Register
// adds to Operations and FileLocation to Locations, so a class can have a path without having save
// operations.
struct Registry {
    std::mutex Mutex;
    std::unordered_map<std::type_index, SaveOperations> Operations;
    std::unordered_map<std::type_index, QString> Locations;
};

Registry& TheRegistry()
{
    // A function-local static is built on the first call, and its initialisation is thread-safe.
    // Code that runs during static initialisation elsewhere can therefore register a class
    // already.
    static Registry registry;
    return registry;
}

} // namespace

bool Register(std::type_index type, SaveOperations operations)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    // try_emplace leaves an existing entry as it is, so the first registration of a type wins and
    // a repeated one returns false.
    return registry.Operations.try_emplace(type, std::move(operations)).second;
}

std::optional<SaveOperations> Find(std::type_index type)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    const auto it = registry.Operations.find(type);
    if (it == registry.Operations.end()) {
        return std::nullopt;
    }
    // Returns a copy, so the caller runs the save after the registry's lock is released. A save
    // that comes back to Find or FileLocation then does not block on a mutex its own thread holds.
    return it->second;
}

// The first call for a type fixes its path until ForgetForTesting; later calls return that path
// whatever name or dataDirectory they pass. With dataDirectory "/data" and name "Foo" the first
// call gives "/data/Settings/Foo.json".
QString FileLocation(std::type_index type, std::string_view name, const std::optional<QString>& dataDirectory)
{
    Registry& registry = TheRegistry();
    {
        std::lock_guard lock(registry.Mutex);
        if (const auto it = registry.Locations.find(type); it != registry.Locations.end()) {
            return it->second;
        }
    }
    // Only an absent dataDirectory selects the application-data folder; a present but empty string
    // is used as the root. The path is worked out without the lock, which keeps the directory
    // lookup out of it.
    const QString root = dataDirectory ? *dataDirectory : Veyra::Common::IOPath::AppDataDirectory();
    const QString fileName =
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(".json");
    const QString path = QDir(QDir(root).filePath(QStringLiteral("Settings"))).filePath(fileName);
    std::lock_guard lock(registry.Mutex);
    // Another thread may have stored a path since the first lookup. try_emplace then keeps that
    // one and its value is returned, so all callers agree on one path.
    return registry.Locations.try_emplace(type, path).first->second;
}

namespace {

QString FromUtf8(std::string_view text)
{
    // A string_view need not end in a null character, so the length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A syntax failure of the JSON library quotes the text it read last, which may be part of a
// secret: only the place and the kind of the failure are kept.
std::string WithoutQuotedText(std::string message)
{
    // For example, "unexpected end; last read: 'abc'" becomes "unexpected end". A message without
    // the marker passes through whole.
    if (const auto at = message.find("; last read:"); at != std::string::npos) {
        message.erase(at);
    }
    return message;
}

// Turns a caught failure into log text by throwing it again and sorting it by type. The pointer
// must hold an exception, as rethrowing a null one is undefined. A JSON failure without a member
// path is a syntax failure or concerns the whole text, so its trimmed message serves instead.
QString ReasonOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SettingsJsonException& json) {
        if (json.MemberPath().empty()) {
            return FromUtf8(WithoutQuotedText(json.what()));
        }
        // In the program's own words: what the member must hold, not the reader's type names.
        return QStringLiteral("the member '%1' must hold %2")
            .arg(FromUtf8(json.MemberPath()), FromUtf8(json.Expected()));
    } catch (const std::exception& other) {
        return FromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}

} // namespace

namespace {

// What the loads of the classes found, by class name: the values they reset, and the refusals of
// their files or folders.
struct ResetValues {
    // Guards all three maps. Their keys must agree: ReportValuesReset uses the class name,
    // ReportUnreadable the file's base name, and these match because FileLocation names the file
    // after the class.
    std::mutex Mutex;
    std::map<QString, QStringList> ByName;
    std::map<QString, QString> FileFailures;
    // Where the file the load could not use was kept.
    std::map<QString, QString> Kept;
};

ResetValues& TheResetValues()
{
    static ResetValues values;
    return values;
}

} // namespace

std::optional<QString> FileFailureAtLoad(const QString& name)
{
    ResetValues& values = TheResetValues();
    std::lock_guard lock(values.Mutex);
    const auto found = values.FileFailures.find(name);
    // The explicit optional gives both branches a common type. The text is copied while the lock
    // is still held.
    return found == values.FileFailures.end() ? std::nullopt : std::optional<QString>(found->second);
}

void ReportUnreadable(const QString& path, const std::exception_ptr& failure, const std::optional<QString>& backup)
{
    // A file or folder that the system refused (a folder left root-owned by a run with sudo, a
    // file of another user's) is kept apart from a file whose content does not fit.
    try {
        std::rethrow_exception(failure);
    } catch (const SettingsJsonException&) {
    } catch (const Veyra::Common::IOException& io) {
        ResetValues& values = TheResetValues();
        std::lock_guard lock(values.Mutex);
        // completeBaseName drops only the last suffix: "A.B.json" gives "A.B", where baseName
        // would give "A" and miss the class name that FileFailureAtLoad looks up.
        values.FileFailures[QFileInfo(path).completeBaseName()] = FromUtf8(io.Message());
    } catch (...) {
    }
    // Without a backup, an entry from an earlier load would stay in Kept; ForgetValuesReset has to
    // run before the load for KeptAtLoad to speak of this load alone.
    if (backup) {
        ResetValues& values = TheResetValues();
        std::lock_guard lock(values.Mutex);
        values.Kept[QFileInfo(path).completeBaseName()] = *backup;
    }
    const QString outcome = backup ? QStringLiteral("its content was moved to '%1'").arg(QFileInfo(*backup).fileName())
                                   : QStringLiteral("nothing was moved");
    // At the level the log keeps by default: the person's settings were just reset.
    Veyra::Common::Log::Error(QStringLiteral("ISettings"),
                              QStringLiteral("The settings file '%1' cannot be read: %2; %3, and the defaults apply.")
                                  .arg(path, ReasonOf(failure), outcome));
}

void ReportValuesReset(const QString& path, std::string_view name, const std::vector<std::string>& members,
                       const std::optional<QString>& backup)
{
    QStringList names;
    for (const std::string& member : members) {
        names.append(FromUtf8(member));
    }
    {
        ResetValues& values = TheResetValues();
        std::lock_guard lock(values.Mutex);
        // Assignment replaces the list of an earlier load instead of adding to it. The block ends
        // the lock before the log is written.
        values.ByName[FromUtf8(name)] = names;
        if (backup) {
            values.Kept[FromUtf8(name)] = *backup;
        }
    }
    const QString kept = backup
                             ? QStringLiteral("the file as it was is kept as '%1'").arg(QFileInfo(*backup).fileName())
                             : QStringLiteral("the file as it was could not be kept aside");
    // One arg call fills all the places in a single pass, so a "%2" that happens to occur in the
    // path is not taken for a placeholder.
    Veyra::Common::Log::Error(QStringLiteral("ISettings"),
                              QStringLiteral("The settings file '%1' holds values that its settings may not take: %2; "
                                             "they were reset to their defaults, and %3.")
                                  .arg(path, names.join(QStringLiteral(", ")), kept));
}

namespace {

Veyra::Common::Guarded<SaveFailureHandler>& TheSaveFailureSink()
{
    static Veyra::Common::Guarded<SaveFailureHandler> sink;
    return sink;
}

Veyra::Common::Guarded<KeptAtSaveHandler>& TheKeptAtSaveSink()
{
    static Veyra::Common::Guarded<KeptAtSaveHandler> sink;
    return sink;
}

// Hands a report to the handler the sink holds, if any, outside the sink's lock. Telling the
// person must not undo what the settings did (the changed value, the save): a handler that
// throws is passed over.
template <typename Handler, typename... Args>
void TellHandler(const Veyra::Common::Guarded<Handler>& sink, const Args&... args)
{
    // The handler is held in a local for the length of the call, so replacing it on another thread
    // does not destroy it while it runs. An empty handler tests false and is skipped.
    if (const Handler handler = sink.Get()) {
        try {
            handler(args...);
        } catch (...) {
        }
    }
}

} // namespace

void SetSaveFailureHandler(SaveFailureHandler handler)
{
    TheSaveFailureSink().Set(std::move(handler));
}

void ReportSaveFailure(const QString& path, const std::exception_ptr& failure)
{
    QString reason;
    try {
        // Only a write failure carries a separate reason for the handler. The log line below uses
        // ReasonOf in either case, so the two texts can differ.
        std::rethrow_exception(failure);
    } catch (const SettingsFileWriteException& write) {
        reason = FromUtf8(write.Reason());
    } catch (...) {
        reason = ReasonOf(failure);
    }
    Veyra::Common::Log::Error(QStringLiteral("ISettings"),
                              QStringLiteral("The settings file '%1' could not be saved: %2; the changed value "
                                             "holds until the program ends.")
                                  .arg(path, ReasonOf(failure)));
    TellHandler(TheSaveFailureSink(), path, reason);
}

void SetKeptAtSaveHandler(KeptAtSaveHandler handler)
{
    TheKeptAtSaveSink().Set(std::move(handler));
}

// The handler gets the full path of the kept copy, while the log shows just its file name. Nothing
// goes into the load's maps, so KeptAtLoad keeps describing the load.
void ReportKeptAtSave(const QString& path, const std::exception_ptr& failure, const QString& kept)
{
    Veyra::Common::Log::Error(QStringLiteral("ISettings"),
                              QStringLiteral("The settings file '%1' could not be read at a save: %2; it was moved to "
                                             "'%3', and the settings were written in its place.")
                                  .arg(path, ReasonOf(failure), QFileInfo(kept).fileName()));
    TellHandler(TheKeptAtSaveSink(), path, kept);
}

void ForgetValuesReset(std::string_view name)
{
    // The three maps are cleared under one lock, so no reader finds a class half forgotten.
    // Erasing a name that has no entry does nothing.
    ResetValues& values = TheResetValues();
    std::lock_guard lock(values.Mutex);
    values.ByName.erase(FromUtf8(name));
    values.FileFailures.erase(FromUtf8(name));
    values.Kept.erase(FromUtf8(name));
}

std::optional<QString> KeptAtLoad(const QString& name)
{
    ResetValues& values = TheResetValues();
    std::lock_guard lock(values.Mutex);
    const auto found = values.Kept.find(name);
    return found == values.Kept.end() ? std::nullopt : std::optional<QString>(found->second);
}

QStringList ValuesResetAtLoad(const QString& name)
{
    ResetValues& values = TheResetValues();
    std::lock_guard lock(values.Mutex);
    const auto found = values.ByName.find(name);
    // An unknown name and a load that reset nothing both give an empty list.
    return found == values.ByName.end() ? QStringList() : found->second;
}

// Clearing the path as well lets the next FileLocation choose another data directory. Until the
// type is registered again, Find returns nothing and SaveFromProperty throws. What the load
// reported is left for ForgetValuesReset.
void ForgetForTesting(std::type_index type)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    registry.Operations.erase(type);
    registry.Locations.erase(type);
}

MonitorCore::MonitorCore(QString fullPath) : fullPath_(std::move(fullPath))
{
    const QFileInfo info(fullPath_);
    const qsizetype slash = fullPath_.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        throw Veyra::Common::ArgumentNullException("settingsDirPath");
    }
    // For "/a/Settings/X.json" the last slash is at 11 and the folder is "/a/Settings". For
    // "/X.json" it is at 0, where left(0) would give an empty folder, so one character is kept and
    // the folder is "/".
    directory_ = fullPath_.left(slash == 0 ? 1 : slash);
    fileName_ = info.fileName();
}

MonitorCore::~MonitorCore()
{
    // OptionsMonitor stops the watchers in its own destructor too, because the reload callback
    // uses its members, which are gone by now. This second call then finds no watchers and does
    // nothing.
    StopWatching();
}

QByteArray MonitorCore::KnownContent() const
{
    std::lock_guard lock(mutex_);
    return knownContent_;
}

void MonitorCore::SetKnownContent(QByteArray bytes)
{
    std::lock_guard lock(mutex_);
    knownContent_ = std::move(bytes);
}

void MonitorCore::StartWatching(std::function<void()> reload)
{
    std::lock_guard lock(mutex_);
    // watcher_ marks that watching is on: OnChange calls this for each subscription, and the later
    // reload callbacks are dropped. The lock is held throughout, so two first subscriptions cannot
    // start two sets of watchers.
    if (watcher_) {
        return;
    }
    // A settings file that is a link changes where the file it ends in lies: that folder is
    // watched too.
    const QFileInfo info(fullPath_);
    // canonicalFilePath follows a chain of links to its end and is empty for a broken one, in
    // which case only the link's own folder is watched. The link is looked at once, when watching
    // starts.
    if (const QString target = info.isSymLink() ? info.canonicalFilePath() : QString(); !target.isEmpty()) {
        const QFileInfo ends(target);
        auto follow = std::make_unique<SettingsFileWatcher>(ends.absolutePath(), ends.fileName(), reload);
        follow->Start();
        targetWatcher_ = std::move(follow);
    }
    auto watcher = std::make_unique<SettingsFileWatcher>(directory_, fileName_, std::move(reload));
    watcher->Start();
    // Set last, so when a Start throws, watcher_ stays null and the next subscription tries again.
    watcher_ = std::move(watcher);
}

// The watchers are taken out under the lock but destroyed after it. A reload still running may
// need the same mutex through KnownContent or SetKnownContent, and would deadlock with a
// destruction that waits for it. Calling this twice is harmless, and StartWatching can start anew
// afterwards.
void MonitorCore::StopWatching()
{
    std::unique_ptr<SettingsFileWatcher> watcher;
    std::unique_ptr<SettingsFileWatcher> targetWatcher;
    {
        std::lock_guard lock(mutex_);
        watcher = std::move(watcher_);
        targetWatcher = std::move(targetWatcher_);
    }
    watcher.reset();
    targetWatcher.reset();
}

} // namespace SettingsStoreDetail

} // namespace Veyra::Zentrix::Client
