// SPDX-License-Identifier: GPL-3.0-or-later
// A list of library apps for the views: one row per app with its display name, type, install,
// size, cloud and edit state and its artwork addresses. Holds the app objects it shows; follows
// their changes. UI thread.
#pragma once

#include "steam-client/local/SteamAppObject.h"

#include <QAbstractListModel>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameList {

class GameAppListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ Count NOTIFY CountChanged)

public:
    using AppPtr = std::shared_ptr<SteamClient::SteamAppObject>;
    enum Roles {
        AppIdRole = Qt::UserRole + 1,
        NameRole,
        TypeNameRole,
        InstalledRole,
        SizeTextRole,
        CloudRole,
        EditedRole,
        HeaderImageRole,
        GridImageRole,
        InstalledDriveRole,
        IdlingRole,
        WatchedRole,
        DownloadTextRole,
        StageTextRole,
    };

    explicit GameAppListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shows these apps: rows of unchanged order are refreshed in place, anything else resets.
    void SetApps(std::vector<AppPtr> apps);
    const std::vector<AppPtr>& Apps() const { return apps_; }
    AppPtr At(int row) const;
    int Count() const { return static_cast<int>(apps_.size()); }
    // The row of the app changed.
    void Refresh(std::uint32_t appId);

    // "0 B", else the size in steps of 1024 with up to two decimals and its unit ("1.5 GB").
    static QString FormatSize(std::int64_t bytes);
    // The file system an app lies on as its size badge names it: the mount point, or nothing for
    // the root file system (where everything lies that was not put on a disk of its own; a lone
    // "/" beside the size would read as a fraction) and for an app without a folder.
    static QString DriveLabel(const std::optional<std::string>& mountPoint);
    // The localised name of an app type ("Games" for Game).
    static QString TypeName(SteamClient::SteamAppType type);
    // The artwork address of the app: Steam's local library-cache file when there is one, else
    // its CDN address.
    static QString ImageUrl(const SteamClient::SteamApp& app, bool header);

signals:
    void CountChanged();

private:
    void Watch(const AppPtr& app);

    std::vector<AppPtr> apps_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace Veyra::Zentrix::Plugins::GameList
