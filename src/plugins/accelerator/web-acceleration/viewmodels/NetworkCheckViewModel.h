// SPDX-License-Identifier: GPL-3.0-or-later
// The network check of the accelerator page: the NAT type by classic STUN followed by a
// connectivity probe, the resolution of one domain over the accelerator's DNS servers (plain DNS
// or DNS over HTTPS per entry, tried in order until one answers, 15 s in all), and the public
// IPv6 address from the web service's echo. The three tests are independent; each runs at most
// once at a time and writes only its own properties. The IPv6 test runs once at construction.
//
// Thread: the UI thread; the probes resume there.
#pragma once

#include "common/core/common/LifetimeGuard.h"
#include "plugins/accelerator/web-acceleration/services/NetworkTestService.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct NATFetchResult {
    QString PublicEndPoint;
    QString LocalEndPoint;
    QString NATLevel;
    QString NATTypeTip;
    bool PingResult = false;
    friend bool operator==(const NATFetchResult&, const NATFetchResult&) = default;
};

class NetworkCheckControlViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString defaultTestDomain READ DefaultTestDomain CONSTANT)
    Q_PROPERTY(QStringList stunAddress READ StunAddressList CONSTANT)
    Q_PROPERTY(QString selectedSTUNAddress READ SelectedStunAddress WRITE SetSelectedStunAddress NOTIFY Changed)
    Q_PROPERTY(QString natLevel READ NatLevel NOTIFY Changed)
    Q_PROPERTY(QString natTypeTip READ NatTypeTip NOTIFY Changed)
    Q_PROPERTY(QString publicEndPoint READ PublicEndPoint NOTIFY Changed)
    Q_PROPERTY(QString localEndPoint READ LocalEndPoint NOTIFY Changed)
    Q_PROPERTY(bool pingOkVisible READ PingOkVisible NOTIFY Changed)
    Q_PROPERTY(bool pingErrorVisible READ PingErrorVisible NOTIFY Changed)
    Q_PROPERTY(bool isNATChecking READ IsNatChecking NOTIFY Changed)
    Q_PROPERTY(bool isDNSChecking READ IsDnsChecking NOTIFY Changed)
    Q_PROPERTY(bool isIPv6Checking READ IsIpv6Checking NOTIFY Changed)
    Q_PROPERTY(QString domainPendingTest READ DomainPendingTest WRITE SetDomainPendingTest NOTIFY Changed)
    Q_PROPERTY(bool canCheckDns READ CanCheckDns NOTIFY Changed)
    Q_PROPERTY(QString dnsTestDelay READ DnsTestDelay NOTIFY Changed)
    Q_PROPERTY(QString dnsTestResult READ DnsTestResult NOTIFY Changed)
    Q_PROPERTY(QString ipv6Address READ Ipv6Address NOTIFY Changed)
    Q_PROPERTY(bool isSupportIPv6 READ IsSupportIpv6 NOTIFY Changed)
    Q_PROPERTY(bool isSpeedTesting READ IsSpeedTesting NOTIFY Changed)
    Q_PROPERTY(QString speedTestResult READ SpeedTestResult NOTIFY Changed)
    Q_PROPERTY(QVariantList speedTestRows READ SpeedTestRows NOTIFY Changed)

public:
    struct Dependencies {
        std::shared_ptr<INetworkTestService> Tester;
        // The public IPv6 address from the web service's echo; none when it gave none.
        std::function<QCoro::Task<std::optional<QString>>()> QueryIpv6;
        // Runs `action` once after `delay` (the DNS test's overall limit); a QTimer by default.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> action)> Schedule;
        std::function<void(const QString& tag, const QString& message)> LogError;
        bool RunIpv6AtStart = true;
        // The time to open a TCP connection to an address (the upstream speed test); none when
        // it could not be opened. A QTcpSocket with a 3 s limit by default.
        std::function<QCoro::Task<std::optional<std::int64_t>>(QHostAddress address, quint16 port)> ConnectTime;
    };

    // One address of the upstream speed test: where it came from and its connect time.
    struct UpstreamTiming {
        QString Address;
        QString Server;
        std::optional<std::int64_t> Milliseconds;
    };

    static constexpr std::chrono::seconds DnsOverallLimit{15};
    static inline const QString DefaultDomain = QStringLiteral("store.steampowered.com");
    static inline const QString ConnectivityUrl = QStringLiteral("https://www.baidu.com/");
    static inline const std::array<QString, 3> StunServers{
        QStringLiteral("stun.stunprotocol.org"), QStringLiteral("stun.miwifi.com"), QStringLiteral("stun.qq.com")};

    explicit NetworkCheckControlViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~NetworkCheckControlViewModel() override;

    QString DefaultTestDomain() const { return DefaultDomain; }
    QStringList StunAddressList() const { return {StunServers.begin(), StunServers.end()}; }
    const QString& SelectedStunAddress() const { return selectedStun_; }
    void SetSelectedStunAddress(const QString& value);
    const QString& NatLevel() const { return natLevel_; }
    const QString& NatTypeTip() const { return natTypeTip_; }
    const QString& PublicEndPoint() const { return publicEndPoint_; }
    const QString& LocalEndPoint() const { return localEndPoint_; }
    bool PingOkVisible() const { return pingOk_; }
    bool PingErrorVisible() const { return pingError_; }
    bool IsNatChecking() const { return natChecking_; }
    bool IsDnsChecking() const { return dnsChecking_; }
    bool IsIpv6Checking() const { return ipv6Checking_; }
    const QString& DomainPendingTest() const { return domain_; }
    void SetDomainPendingTest(const QString& value);
    // Empty, or no slash and a dot with one character before it and two after it.
    bool CanCheckDns() const;
    const QString& DnsTestDelay() const { return dnsDelay_; }
    const QString& DnsTestResult() const { return dnsResult_; }
    const QString& Ipv6Address() const { return ipv6Address_; }
    bool IsSupportIpv6() const { return ipv6Supported_; }
    bool IsSpeedTesting() const { return speedTesting_; }
    const QString& SpeedTestResult() const { return speedResult_; }
    const std::vector<UpstreamTiming>& SpeedTestTimings() const { return timings_; }
    QVariantList SpeedTestRows() const;

    // (level, tip) of a NAT type code.
    static std::pair<QString, QString> GetNatText(int natType);

    // The commands; each does nothing while it runs already.
    QCoro::Task<std::optional<NATFetchResult>> NatCheckAsync();
    QCoro::Task<> DnsCheckAsync();
    QCoro::Task<> Ipv6CheckAsync();
    // The DNS and IP speed test of one project's domain: every DNS server's answer is collected,
    // each distinct address is timed on port 443 and the fastest is shown.
    QCoro::Task<> SpeedTestAsync(QString domain);
    Q_INVOKABLE void speedTest(const QString& domain);
    Q_INVOKABLE void natCheck();
    Q_INVOKABLE void dnsCheck();
    Q_INVOKABLE void ipv6Check();
    Q_INVOKABLE QString text(const QString& key, const QString& english) const;

signals:
    void Changed();

private:
    QCoro::Task<NATFetchResult> NatCheckCoreAsync();
    template <typename T>
    void Set(T& field, T value);

    Dependencies deps_;
    QString selectedStun_;
    QString natLevel_;
    QString natTypeTip_;
    QString publicEndPoint_;
    QString localEndPoint_;
    bool pingOk_ = false;
    bool pingError_ = false;
    bool natChecking_ = false;
    bool dnsChecking_ = false;
    bool ipv6Checking_ = false;
    QString domain_;
    QString dnsDelay_;
    QString dnsResult_;
    QString ipv6Address_;
    bool ipv6Supported_ = false;
    bool speedTesting_ = false;
    QString speedResult_;
    std::vector<UpstreamTiming> timings_;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
