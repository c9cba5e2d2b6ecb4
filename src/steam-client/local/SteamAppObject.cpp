// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/local/SteamAppObject.h"
#include "common/core/common/ApplicationFile.h"

#include "common/core/common/AbruptEnd.h"
#include "common/core/common/PropertyValue.h"
#include "steam-client/local/SteamLocalFiles.h"
#include "steam-client/service/IdleWorkerLocks.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <unistd.h>

namespace Veyra::SteamClient {

namespace {

std::mutex& StaticsLock()
{
    static std::mutex lock;
    return lock;
}
std::function<std::string()>& LanguageStore()
{
    static std::function<std::string()> language;
    return language;
}
SteamAppObject::IdleLauncher& LauncherStore()
{
    static SteamAppObject::IdleLauncher launcher;
    return launcher;
}

std::unique_ptr<QProcess> DefaultIdleLauncher(std::uint32_t appId)
{
    // Journeys put a stand-in child in place of this program (it grants nothing: whoever sets
    // the variable can start the program anyway).
    if (const QString standIn = qEnvironmentVariable("LUMORA_TEST_IDLE_CHILD"); !standIn.isEmpty()) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(standIn);
        process->setArguments(SteamAppObject::IdleArguments(appId));
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->start();
        if (!process->waitForStarted())
            return nullptr;
        return process;
    }
    // A worker an earlier run left idling the app holds its lock and would refuse ours: it is
    // ended first. A lock another running copy holds stays its own, and nothing is started.
    if (const auto left = FindLeftOverIdleWorker(static_cast<std::int32_t>(appId)))
        EndIdleWorkers({*left}, ProcessEndGrace);
    else if (IsIdleLockHeld(static_cast<std::int32_t>(appId)))
        return nullptr;
    return SteamAppObject::StartChild(appId, 0);
}

} // namespace

std::unique_ptr<QProcess> SteamAppObject::StartChild(std::uint32_t appId, std::int32_t mode)
{
    // An end of the program without its shutdown (its display went) ends the idle children too,
    // in order: each gives the Steam user back.
    static std::once_flag abruptEnd;
    if (mode != 1 && mode != 2)
        std::call_once(abruptEnd, [] {
            Veyra::Common::AbruptEnd::Add([] { EndIdleWorkers(FindOwnIdleWorkers(), ProcessEndGrace); });
        });
    auto process = std::make_unique<QProcess>();
    // Through the loader where this process was started through it (a program on a disk mounted
    // noexec).
    const auto start =
        Veyra::Common::ProgramStartLine(Veyra::Common::ApplicationFilePath(), ChildArguments(appId, mode));
    process->setProgram(start.Program);
    process->setArguments(start.Arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SteamAppId"), QString::number(appId));
    process->setProcessEnvironment(environment);
    // Its own process group, so that stopping it also ends what it started.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    if (!process->waitForStarted())
        return nullptr;
    return process;
}

namespace {

bool Alive(const QProcess* process)
{
    return process && process->state() != QProcess::NotRunning;
}

} // namespace

SteamAppObject::SteamAppObject(SteamApp app, QObject* parent) : QObject(parent), app_(std::move(app)) {}

SteamAppObject::~SteamAppObject()
{
    // A running idle child outlives the model only when it was never stopped; it is ended here so
    // that no child is left without its owner.
    std::lock_guard lock(processLock_);
    if (Alive(process_.get()))
        KillProcessTree(*process_);
}

void SteamAppObject::SetName(std::string name)
{
    const bool sortChanges = app_.SortAs != name;
    if (app_.Name == name && !sortChanges)
        return;
    const bool nameChanges = app_.Name != name;
    app_.SetName(std::move(name));
    if (nameChanges) {
        emit NameChanged();
        emit DisplayNameChanged();
    }
    if (sortChanges)
        emit SortAsChanged();
}

void SteamAppObject::SetSortAs(std::string sortAs)
{
    if (Veyra::Common::SetProperty(app_.SortAs, std::move(sortAs))) {
        emit SortAsChanged();
    }
}

void SteamAppObject::SetLaunchItems(std::optional<std::vector<SteamAppLaunchItem>> items)
{
    if (Veyra::Common::SetProperty(app_.LaunchItems, std::move(items))) {
        emit LaunchItemsChanged();
    }
}

void SteamAppObject::SetSaveFiles(std::optional<std::vector<SteamAppSaveFile>> saveFiles)
{
    app_.SaveFiles = std::move(saveFiles);
    emit SaveFilesChanged();
}

void SteamAppObject::SetSizeOnDisk(std::int64_t size)
{
    if (Veyra::Common::SetProperty(app_.SizeOnDisk, size)) {
        emit SizeOnDiskChanged();
    }
}

bool SteamAppObject::CopyDownloadState(const SteamApp& source)
{
    const std::int64_t size = app_.SizeOnDisk;
    if (!SteamClient::CopyDownloadState(app_, source))
        return false;
    if (app_.SizeOnDisk != size)
        emit SizeOnDiskChanged();
    return true;
}

void SteamAppObject::SetIsWatchDownloading(bool downloading)
{
    if (Veyra::Common::SetProperty(app_.IsWatchDownloading, downloading)) {
        emit IsWatchDownloadingChanged();
    }
}

void SteamAppObject::ApplyAppInfoEdit(const SteamAppEdit& edit)
{
    const std::string name = app_.Name;
    const std::string sortAs = app_.SortAs;
    const auto launch = app_.LaunchItems;
    const bool edited = app_.IsEdited;
    app_.ApplyAppInfoEdit(edit);
    if (app_.Name != name)
        emit NameChanged();
    if (app_.SortAs != sortAs)
        emit SortAsChanged();
    if (app_.LaunchItems != launch)
        emit LaunchItemsChanged();
    if (app_.IsEdited != edited)
        emit IsEditedChanged();
    emit DisplayNameChanged();
}

QString SteamAppObject::DisplayName() const
{
    return QString::fromStdString(app_.GetLocalizedDisplayName(CurrentSteamLanguage()));
}

std::optional<std::string> SteamAppObject::InstalledDrive() const
{
    return MountPointOf(app_.InstalledDir);
}

int SteamAppObject::CompareTo(const SteamAppObject& other) const
{
    return QString::localeAwareCompare(QString::fromStdString(app_.Name), QString::fromStdString(other.app_.Name));
}

void SteamAppObject::SetCurrentSteamLanguage(std::string language)
{
    SetSteamLanguageSource([language = std::move(language)] { return language; });
}

void SteamAppObject::SetSteamLanguageSource(std::function<std::string()> source)
{
    std::lock_guard lock(StaticsLock());
    LanguageStore() = std::move(source);
}

std::string SteamAppObject::CurrentSteamLanguage()
{
    std::function<std::string()> source;
    {
        std::lock_guard lock(StaticsLock());
        source = LanguageStore();
    }
    std::string language = source ? source() : std::string();
    return language.empty() ? std::string("english") : language;
}

QStringList SteamAppObject::IdleArguments(std::uint32_t appId)
{
    return ChildArguments(appId, 0);
}

QStringList SteamAppObject::ChildArguments(std::uint32_t appId, std::int32_t mode)
{
    const QString modeSwitch = mode == 1   ? QStringLiteral("-achievement")
                               : mode == 2 ? QStringLiteral("-cloudmanager")
                                           : QStringLiteral("-silence");
    return {QStringLiteral("-clt"), QStringLiteral("app"), modeSwitch, QStringLiteral("-id"), QString::number(appId)};
}

void SteamAppObject::SetIdleLauncher(IdleLauncher launcher)
{
    std::lock_guard lock(StaticsLock());
    LauncherStore() = std::move(launcher);
}

QProcess* SteamAppObject::Process() const
{
    std::lock_guard lock(processLock_);
    return process_.get();
}

QProcess* SteamAppObject::SetIdleProcessRunning(std::optional<bool> run)
{
    std::unique_ptr<QProcess> old;
    QProcess* now = nullptr;
    bool changed = false;
    {
        std::lock_guard lock(processLock_);
        const bool alive = Alive(process_.get());
        const bool start = run.value_or(!alive);
        if (start) {
            if (alive)
                return process_.get();
            old = std::move(process_);
            IdleLauncher launcher;
            {
                std::lock_guard statics(StaticsLock());
                launcher = LauncherStore();
            }
            process_ = launcher ? launcher(app_.AppId) : DefaultIdleLauncher(app_.AppId);
            // A child that ends on its own is no longer running: tell the rows (queued: its end
            // may be seen while the lock is held).
            if (process_)
                connect(process_.get(), &QProcess::finished, this, &SteamAppObject::ProcessChanged,
                        Qt::QueuedConnection);
            changed = old || process_;
            now = process_.get();
        } else {
            if (alive)
                KillProcessTree(*process_);
            changed = process_ != nullptr;
            old = std::move(process_);
        }
    }
    old.reset(); // the old process's handle goes outside the lock
    if (changed)
        emit ProcessChanged();
    return now;
}

} // namespace Veyra::SteamClient
