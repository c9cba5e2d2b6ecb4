// SPDX-License-Identifier: GPL-3.0-or-later
// The per-app child's windows: the achievements window and the cloud-file window of one app,
// showing the app and what the Steam client bridge reports for it, read only (the bridge binds
// to Steam as that app when the window loads). The empty saves page of the game-save backup, and
// the library frame's report of a section page that failed.
// UI thread.
#pragma once

#include <QObject>
#include <QVariantList>

namespace Veyra::SteamClient::Bridge {
class ISteamworksLocalApiService;
}

namespace Veyra::Zentrix::Plugins::GameList {

class AppWindowViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int appId READ AppId CONSTANT)
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(bool isConnected READ IsConnected NOTIFY Changed)
    Q_PROPERTY(QString statusText READ StatusText NOTIFY Changed)
    Q_PROPERTY(QString installDir READ InstallDir NOTIFY Changed)
    Q_PROPERTY(QString gameLanguage READ GameLanguage NOTIFY Changed)
    Q_PROPERTY(QVariantList files READ Files NOTIFY Changed)

public:
    // mode 1 achievements, 2 cloud files.
    AppWindowViewModel(int appId, int mode, SteamClient::Bridge::ISteamworksLocalApiService* api,
                       QObject* parent = nullptr);

    int AppId() const { return appId_; }
    int Mode() const { return mode_; }
    QString Title() const;
    bool IsConnected() const { return connected_; }
    QString StatusText() const { return status_; }
    QString InstallDir() const { return installDir_; }
    QString GameLanguage() const { return language_; }
    // Cloud files as {name, size, persisted}; empty for the achievements window.
    QVariantList Files() const { return files_; }

    // Binds to Steam as the app and reads what the window shows; false when Steam refused.
    Q_INVOKABLE bool load();

signals:
    void Changed();

private:
    int appId_;
    int mode_;
    SteamClient::Bridge::ISteamworksLocalApiService* api_;
    bool connected_ = false;
    QString status_;
    QString installDir_;
    QString language_;
    QVariantList files_;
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
