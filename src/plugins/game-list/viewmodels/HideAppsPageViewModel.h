// SPDX-License-Identifier: GPL-3.0-or-later
// The hidden apps: the entries of the library setting HideGameList, each shown again on request
// (removed from the setting and the library reloaded). Follows outside changes of the setting.
// UI thread.
#pragma once

#include <QObject>
#include <QVariantList>

#include <memory>

namespace Veyra::Common {
class IDisposable;
}

namespace Veyra::Zentrix::Plugins::GameList {

class HideAppsPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList hideApps READ HideApps NOTIFY HideAppsChanged)
    Q_PROPERTY(bool isEmpty READ IsEmpty NOTIFY HideAppsChanged)

public:
    explicit HideAppsPageViewModel(QObject* parent = nullptr);
    ~HideAppsPageViewModel() override;

    // {appId, name} per hidden app, in the setting's order (the name, else the id).
    QVariantList HideApps() const { return apps_; }
    bool IsEmpty() const { return apps_.isEmpty(); }

    Q_INVOKABLE void refresh();
    // Shows the app in the library again.
    Q_INVOKABLE void removeHideApp(int appId);

signals:
    void HideAppsChanged();

private:
    QVariantList apps_;
    std::shared_ptr<Veyra::Common::IDisposable> subscription_;
};

} // namespace Veyra::Zentrix::Plugins::GameList
