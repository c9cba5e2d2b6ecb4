// SPDX-License-Identifier: GPL-3.0-or-later
// The change-notifying form of a SteamApp for the UI and the connect service: each setter that
// changes a value raises the value's signal (a new name also raises the display name and the sort
// name), and the app owns its idle child process. Lives on the thread that created it (the UI
// thread); SetIdleProcessRunning may be called from any thread and raises ProcessChanged after
// its lock is released.
#pragma once

#include "steam-client/formats/SteamApp.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Veyra::SteamClient {

class SteamAppObject final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ QName NOTIFY NameChanged)
    Q_PROPERTY(QString sortAs READ QSortAs NOTIFY SortAsChanged)
    Q_PROPERTY(QString displayName READ QDisplayName NOTIFY DisplayNameChanged)
    Q_PROPERTY(bool isEdited READ IsEdited NOTIFY IsEditedChanged)
    Q_PROPERTY(bool isWatchDownloading READ IsWatchDownloading NOTIFY IsWatchDownloadingChanged)
    Q_PROPERTY(qint64 sizeOnDisk READ SizeOnDisk NOTIFY SizeOnDiskChanged)

public:
    // Starts the app's idle child: a copy of this program for the app that runs without a window.
    using IdleLauncher = std::function<std::unique_ptr<QProcess>(std::uint32_t appId)>;

    explicit SteamAppObject(SteamApp app, QObject* parent = nullptr);
    ~SteamAppObject() override;

    const SteamApp& App() const noexcept { return app_; }
    std::uint32_t AppId() const noexcept { return app_.AppId; }

    void SetName(std::string name);
    void SetSortAs(std::string sortAs);
    void SetLaunchItems(std::optional<std::vector<SteamAppLaunchItem>> items);
    void SetSaveFiles(std::optional<std::vector<SteamAppSaveFile>> saveFiles);
    void SetSizeOnDisk(std::int64_t size);
    void SetIsWatchDownloading(bool downloading);
    // Takes a manifest's download state (CopyDownloadState), raising SizeOnDiskChanged when the
    // size changed; false when nothing changed.
    bool CopyDownloadState(const SteamApp& source);
    // Puts back the previous edit's originals, then applies the edit (SteamApp::ApplyAppInfoEdit),
    // raising what changed, IsEdited and DisplayName.
    void ApplyAppInfoEdit(const SteamAppEdit& edit);

    bool IsEdited() const noexcept { return app_.IsEdited; }
    bool IsWatchDownloading() const noexcept { return app_.IsWatchDownloading; }
    std::int64_t SizeOnDisk() const noexcept { return app_.SizeOnDisk; }
    // The localised name in the current Steam language (SetCurrentSteamLanguage), else the name.
    QString DisplayName() const;
    // The mount point of the file system that holds InstalledDir (the Linux counterpart of a
    // drive); nullopt when InstalledDir is empty or not absolute.
    std::optional<std::string> InstalledDrive() const;
    // Orders by Name in the current locale's collation; negative, 0 or positive.
    int CompareTo(const SteamAppObject& other) const;

    // The process-wide Steam language of the display names ("english" until set): a fixed value,
    // or a source asked on each use (the host gives the UI's current Steam language).
    static void SetCurrentSteamLanguage(std::string language);
    static void SetSteamLanguageSource(std::function<std::string()> source);
    static std::string CurrentSteamLanguage();

    // Starts (true), stops (false) or toggles (nullopt) the idle child. Starting while it runs
    // gives the running process without a notification; stopping kills the child with its
    // process group and waits for it. The process now running, or null.
    QProcess* SetIdleProcessRunning(std::optional<bool> run);
    QProcess* Process() const;
    // The idle child's arguments after the program: "-clt app -silence -id <app id>".
    static QStringList IdleArguments(std::uint32_t appId);
    // A per-app child's arguments: "-clt app <switch> -id <app id>", the switch "-achievement"
    // for mode 1, "-cloudmanager" for mode 2 and "-silence" (idling) for any other mode.
    static QStringList ChildArguments(std::uint32_t appId, std::int32_t mode);
    // Starts a per-app child of this program: the arguments above, "SteamAppId" in its
    // environment (the child binds to Steam as that app; nothing is written into the program's
    // folder) and a process group of its own. Null when it could not start.
    static std::unique_ptr<QProcess> StartChild(std::uint32_t appId, std::int32_t mode);
    // The launcher of every app's idle child; the default starts this program with IdleArguments,
    // "SteamAppId" in its environment and a process group of its own.
    static void SetIdleLauncher(IdleLauncher launcher);

signals:
    void NameChanged();
    void SortAsChanged();
    void DisplayNameChanged();
    void LaunchItemsChanged();
    void SaveFilesChanged();
    void SizeOnDiskChanged();
    void IsEditedChanged();
    void IsWatchDownloadingChanged();
    void ProcessChanged();

private:
    QString QName() const { return QString::fromStdString(app_.Name); }
    QString QSortAs() const { return QString::fromStdString(app_.SortAs); }
    QString QDisplayName() const { return DisplayName(); }

    SteamApp app_;
    mutable std::mutex processLock_;
    std::unique_ptr<QProcess> process_;
};

// The mount point of the file system holding the path (walking up while the device stays the
// same); nullopt for a relative or empty path. A missing path is judged by its nearest existing
// folder.
std::optional<std::string> MountPointOf(const std::string& path);
// How long an idle child has to end after SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds ProcessEndGrace{5000};
// Ends the process and its process group (when it leads one): SIGTERM, a wait of at most
// `grace`, then SIGKILL and a wait for the end.
void KillProcessTree(QProcess& process, std::chrono::milliseconds grace = ProcessEndGrace);
// Sends SIGTERM to the process and its group without waiting (several children asked at once
// then share one grace period).
void AskProcessTreeToEnd(QProcess& process);

} // namespace Veyra::SteamClient
