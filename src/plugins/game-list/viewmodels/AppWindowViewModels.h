// SPDX-License-Identifier: GPL-3.0-or-later
// The per-app child's windows: the achievements window (achievements and stats of the app's stats
// schema with their state from the Steam client) and the cloud-file window (the app's Steam Cloud
// files, each of which can be downloaded) of one app; the bridge binds to Steam as that app when
// the window loads. Neither changes anything in Steam. The empty saves page of the game-save backup, and
// the library frame's report of a section page that failed.
// UI thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <vector>

namespace Veyra::SteamClient::Bridge {
class ISteamworksLocalApiService;
}

namespace Veyra::Zentrix::Plugins::GameList {

class AppWindowViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int appId READ AppId CONSTANT)
    Q_PROPERTY(int mode READ Mode CONSTANT)
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(bool isConnected READ IsConnected NOTIFY Changed)
    Q_PROPERTY(QString statusText READ StatusText NOTIFY Changed)
    Q_PROPERTY(QString installDir READ InstallDir NOTIFY Changed)
    Q_PROPERTY(QString gameLanguage READ GameLanguage NOTIFY Changed)
    Q_PROPERTY(QVariantList files READ Files NOTIFY Changed)
    Q_PROPERTY(QVariantList achievements READ Achievements NOTIFY Changed)
    Q_PROPERTY(QVariantList stats READ Stats NOTIFY Changed)
    Q_PROPERTY(QString summaryText READ SummaryText NOTIFY Changed)
    Q_PROPERTY(QString downloadText READ DownloadText NOTIFY DownloadTextChanged)

public:
    // mode 1 achievements, 2 cloud files.
    AppWindowViewModel(int appId, int mode, SteamClient::Bridge::ISteamworksLocalApiService* api,
                       QObject* parent = nullptr);
    ~AppWindowViewModel() override;

    // How many times (every PollIntervalMs) the window asks the client for the stats reply.
    static constexpr int StatsPolls = 100;
    static constexpr int PollIntervalMs = 100;

    int AppId() const { return appId_; }
    int Mode() const { return mode_; }
    QString Title() const;
    bool IsConnected() const { return connected_; }
    QString StatusText() const { return status_; }
    QString InstallDir() const { return installDir_; }
    QString GameLanguage() const { return language_; }
    // Cloud files as {name, size (text), bytes, date (text), persisted}; empty for the
    // achievements window.
    QVariantList Files() const { return files_; }
    // Achievements as {id, name, description, achieved, hidden, unlockTime (text, empty when
    // none), iconUrl, protected, set}, in the schema's order.
    QVariantList Achievements() const;
    // Integer and float stats as {id, name, value (text), extra}.
    QVariantList Stats() const;
    // "3 of 10 achievements unlocked"; empty without achievements.
    QString SummaryText() const;
    QString DownloadText() const { return downloadText_; }

    // The folder downloaded cloud files go to ("<Downloads>/Steam Cloud/<app id>" by default).
    void SetDownloadFolder(QString folder) { downloadFolder_ = std::move(folder); }
    QString DownloadFolder() const;

    // Binds to Steam as the app and reads what the window shows; false when Steam refused. The
    // achievements come from the app's stats schema at once, their state from the client (again
    // when its stats reply arrives).
    Q_INVOKABLE bool load();
    // Saves the cloud file of the row into the download folder (never over another file: a
    // taken name gets " (2)", " (3)" ... before its extension); the path, or empty on failure.
    Q_INVOKABLE QString download(int row);

    // Asks the client for its callbacks once (what the poll timer does).
    void PumpForTesting();

signals:
    void Changed();
    void DownloadTextChanged();

private:
    void LoadAchievements();
    void FillAchievementState();
    void Pump();

    int appId_;
    int mode_;
    SteamClient::Bridge::ISteamworksLocalApiService* api_;
    bool connected_ = false;
    bool statsCallback_ = false;
    int pollsLeft_ = 0;
    QString status_;
    QString installDir_;
    QString language_;
    QVariantList files_;
    // The achievements and stats, as the bridge's records.
    struct Records;
    std::unique_ptr<Records> records_;
    QString downloadFolder_;
    QString downloadText_;
    QTimer poll_;
};

// What the library frame reports when a section's page cannot be made: the failure is logged
// under "MainFramePage" and an error toast tells the user; the chosen tab stays chosen.
class MainFrameFaults : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    Q_INVOKABLE void pageFailed(const QString& page, const QString& reason);
};

class GameSavesPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList saves READ Saves CONSTANT)
    Q_PROPERTY(QString emptyText READ EmptyText CONSTANT)

public:
    using QObject::QObject;
    QVariantList Saves() const { return {}; }
    QString EmptyText() const;
};

} // namespace Veyra::Zentrix::Plugins::GameList
