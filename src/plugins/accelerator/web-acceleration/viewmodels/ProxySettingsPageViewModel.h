// SPDX-License-Identifier: GPL-3.0-or-later
// The proxy settings page: every control edits a ProxySettings property at once (saved by the
// settings framework); this view model adds the suggested listening addresses, the warning
// before listening on every interface, and the reset of the local proxy's settings.
//
// Listening on 0.0.0.0 (or any address that is not a loopback one) opens the local proxy, which
// carries the user's accelerated traffic, to the whole network: such an address is only stored
// after the user confirms the warning. The loopback address is offered first and is what a reset
// restores.
//
// Thread: the UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "common/core/toast/ToastIcon.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

class ProxySettingsWindowViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(QStringList systemProxyIps READ SystemProxyIps CONSTANT)
    Q_PROPERTY(QString systemProxyIp READ SystemProxyIp NOTIFY SettingsChanged)
    Q_PROPERTY(QString pendingAddress READ PendingAddress NOTIFY PendingAddressChanged)
    Q_PROPERTY(bool confirmationNeeded READ ConfirmationNeeded NOTIFY PendingAddressChanged)
    Q_PROPERTY(bool exposed READ Exposed NOTIFY SettingsChanged)
    Q_PROPERTY(int systemProxyPort READ SystemProxyPort WRITE SetSystemProxyPort NOTIFY SettingsChanged)
    Q_PROPERTY(
        bool programStartupRunProxy READ ProgramStartupRunProxy WRITE SetProgramStartupRunProxy NOTIFY SettingsChanged)
    Q_PROPERTY(
        bool enableHttpProxyToHttps READ EnableHttpProxyToHttps WRITE SetEnableHttpProxyToHttps NOTIFY SettingsChanged)
    Q_PROPERTY(bool proxyBeforeDnsCheck READ ProxyBeforeDnsCheck WRITE SetProxyBeforeDnsCheck NOTIFY SettingsChanged)
    Q_PROPERTY(
        bool onlyEnableProxyScript READ OnlyEnableProxyScript WRITE SetOnlyEnableProxyScript NOTIFY SettingsChanged)
    Q_PROPERTY(bool twoLevelAgentEnable READ TwoLevelAgentEnable WRITE SetTwoLevelAgentEnable NOTIFY SettingsChanged)
    Q_PROPERTY(
        int twoLevelAgentProxyType READ TwoLevelAgentProxyType WRITE SetTwoLevelAgentProxyType NOTIFY SettingsChanged)
    Q_PROPERTY(QString twoLevelAgentIp READ TwoLevelAgentIp WRITE SetTwoLevelAgentIp NOTIFY SettingsChanged)
    Q_PROPERTY(int twoLevelAgentPort READ TwoLevelAgentPort WRITE SetTwoLevelAgentPort NOTIFY SettingsChanged)
    Q_PROPERTY(
        QString twoLevelAgentUserName READ TwoLevelAgentUserName WRITE SetTwoLevelAgentUserName NOTIFY SettingsChanged)
    Q_PROPERTY(
        QString twoLevelAgentPassword READ TwoLevelAgentPassword WRITE SetTwoLevelAgentPassword NOTIFY SettingsChanged)

public:
    static constexpr const char* LoopbackAddress = "127.0.0.1";
    static constexpr const char* AnyAddress = "0.0.0.0";

    explicit ProxySettingsWindowViewModel(std::function<void(Common::ToastIcon, const QString&)> toast,
                                          QObject* parent = nullptr);

    QString Title() const;
    // Loopback first.
    QStringList SystemProxyIps() const { return {QLatin1String(LoopbackAddress), QLatin1String(AnyAddress)}; }
    QString SystemProxyIp() const;
    // True when the address reaches beyond this machine (every interface, or a LAN address).
    static bool IsExposedAddress(const QString& address);
    bool Exposed() const { return IsExposedAddress(SystemProxyIp()); }
    const QString& PendingAddress() const { return pending_; }
    bool ConfirmationNeeded() const { return !pending_.isEmpty(); }

    // A loopback address is stored at once; any other waits for confirmExposedAddress.
    Q_INVOKABLE void requestSystemProxyIp(const QString& address);
    Q_INVOKABLE void confirmExposedAddress();
    Q_INVOKABLE void cancelExposedAddress();
    // Resets the listening address (to loopback), the DNS list, the port and the three start
    // switches, saves once and confirms with a toast.
    Q_INVOKABLE void resetSettings();
    Q_INVOKABLE QString text(const QString& key, const QString& english) const;

    int SystemProxyPort() const;
    void SetSystemProxyPort(int value);
    bool ProgramStartupRunProxy() const;
    void SetProgramStartupRunProxy(bool value);
    bool EnableHttpProxyToHttps() const;
    void SetEnableHttpProxyToHttps(bool value);
    bool ProxyBeforeDnsCheck() const;
    void SetProxyBeforeDnsCheck(bool value);
    bool OnlyEnableProxyScript() const;
    void SetOnlyEnableProxyScript(bool value);
    bool TwoLevelAgentEnable() const;
    void SetTwoLevelAgentEnable(bool value);
    int TwoLevelAgentProxyType() const;
    void SetTwoLevelAgentProxyType(int value);
    QString TwoLevelAgentIp() const;
    void SetTwoLevelAgentIp(const QString& value);
    int TwoLevelAgentPort() const;
    void SetTwoLevelAgentPort(int value);
    QString TwoLevelAgentUserName() const;
    void SetTwoLevelAgentUserName(const QString& value);
    QString TwoLevelAgentPassword() const;
    void SetTwoLevelAgentPassword(const QString& value);

signals:
    void SettingsChanged();
    void PendingAddressChanged();

private:
    void StoreAddress(const QString& address);

    std::function<void(Common::ToastIcon, const QString&)> toast_;
    QString pending_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
