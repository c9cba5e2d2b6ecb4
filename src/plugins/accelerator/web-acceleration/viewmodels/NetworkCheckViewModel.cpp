// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/viewmodels/NetworkCheckViewModel.h"

#include "plugins/accelerator/web-acceleration/viewmodels/DnsListEditorViewModel.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/TaskExtensions.h"
#include "plugin-api/PluginTexts.h"
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>

#include "common/core/common/SignalWait.h"

#include <QTimer>
#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

QString NetText(QStringView key, QStringView english)
{
    return PluginTexts::Get(key, english);
}

QString AddressOf(const std::optional<StunEndPoint>& endPoint)
{
    return endPoint ? QString::fromStdString(endPoint->Address) : QStringLiteral("Unknown");
}

} // namespace

NetworkCheckControlViewModel::NetworkCheckControlViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies))
{
    if (!deps_.Schedule) {
        deps_.Schedule = [](std::chrono::milliseconds delay, std::function<void()> action) {
            QTimer::singleShot(delay, std::move(action));
        };
    }
    natLevel_ = NetText(u"L10nAccel_131", u"Unknown");
    natTypeTip_ = NetText(u"L10nAccel_132", u"Unknown type");
    selectedStun_ = StunServers[0];
    if (!deps_.ConnectTime) {
        deps_.ConnectTime = [](QHostAddress address, quint16 port) -> QCoro::Task<std::optional<std::int64_t>> {
            QTcpSocket socket;
            QElapsedTimer elapsed;
            elapsed.start();
            socket.connectToHost(address, port);
            const auto connected =
                co_await Veyra::Common::WaitForSignal(&socket, &QAbstractSocket::connected, std::chrono::seconds(3));
            if (!connected.has_value()) {
                co_return std::nullopt;
            }
            const std::int64_t ms = elapsed.elapsed();
            socket.abort();
            co_return ms;
        };
    }
    if (deps_.RunIpv6AtStart) {
        ipv6Check();
    }
}

NetworkCheckControlViewModel::~NetworkCheckControlViewModel()
{
    alive_.End();
}

QString NetworkCheckControlViewModel::text(const QString& key, const QString& english) const
{
    return PluginTexts::Get(key, english);
}

template <typename T>
void NetworkCheckControlViewModel::Set(T& field, T value)
{
    if (Veyra::Common::SetProperty(field, std::move(value))) {
        emit Changed();
    }
}

void NetworkCheckControlViewModel::SetSelectedStunAddress(const QString& value)
{
    Set(selectedStun_, value);
}

void NetworkCheckControlViewModel::SetDomainPendingTest(const QString& value)
{
    Set(domain_, value);
}

bool NetworkCheckControlViewModel::CanCheckDns() const
{
    static const QRegularExpression domainPattern(QStringLiteral("^[^/]+\\.[^/]{2,}$"));
    return domain_.isEmpty() || domainPattern.match(domain_).hasMatch();
}

std::pair<QString, QString> NetworkCheckControlViewModel::GetNatText(int natType)
{
    switch (static_cast<NatType>(natType)) {
    case NatType::OpenInternet:
    case NatType::FullCone:
        return {
            NetText(u"L10nAccel_133", u"Open NAT"),
            NetText(u"L10nAccel_134", u"You can play and host multiplayer games with users who have any NAT type.")};
    case NatType::SymmetricUdpFirewall:
    case NatType::RestrictedCone:
    case NatType::PortRestrictedCone:
        return {NetText(u"L10nAccel_135", u"Moderate NAT"),
                NetText(u"L10nAccel_136", u"You can play multiplayer games with some users, but you will usually not "
                                          u"be selected as the host.")};
    case NatType::UdpBlocked:
    case NatType::Symmetric:
        return {NetText(u"L10nAccel_137", u"Strict NAT"),
                NetText(u"L10nAccel_138", u"You can only play multiplayer games with users who have an open NAT. You "
                                          u"cannot be selected as the host.")};
    default:
        return {NetText(u"L10nAccel_139", u"NAT unavailable"),
                NetText(u"L10nAccel_140", u"If NAT is unavailable, you cannot use party chat or connect to multiplayer "
                                          u"games in some Xbox games.")};
    }
}

QCoro::Task<NATFetchResult> NetworkCheckControlViewModel::NatCheckCoreAsync()
{
    auto stunTask = deps_.Tester->TestStunClient3489Async(selectedStun_);
    const std::optional<StunClassicResult> stun = co_await std::move(stunTask);
    auto pingTask = deps_.Tester->TestOpenUrlAsync(ConnectivityUrl);
    const UrlTimingResult ping = co_await std::move(pingTask);
    const int code = stun ? static_cast<int>(stun->NatType) : 0;
    auto [level, tip] = GetNatText(code);
    NATFetchResult result{AddressOf(stun ? stun->PublicEndPoint : std::nullopt),
                          AddressOf(stun ? stun->LocalEndPoint : std::nullopt), level, tip, ping.Success};
    co_return result;
}

QCoro::Task<std::optional<NATFetchResult>> NetworkCheckControlViewModel::NatCheckAsync()
{
    if (natChecking_) {
        co_return std::nullopt;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    Set(natChecking_, true);
    // Both marks hide while a test runs; after it exactly one shows.
    Set(pingOk_, false);
    Set(pingError_, false);
    NATFetchResult result;
    try {
        auto core = NatCheckCoreAsync();
        result = co_await std::move(core);
    } catch (...) {
        result = NATFetchResult{};
    }
    if (!alive) {
        co_return result;
    }
    Set(publicEndPoint_, result.PublicEndPoint);
    Set(localEndPoint_, result.LocalEndPoint);
    Set(natLevel_, result.NATLevel);
    Set(natTypeTip_, result.NATTypeTip);
    Set(pingOk_, result.PingResult);
    Set(pingError_, !result.PingResult);
    Set(natChecking_, false);
    co_return result;
}

QCoro::Task<> NetworkCheckControlViewModel::DnsCheckAsync()
{
    if (dnsChecking_ || !CanCheckDns()) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    Set(dnsChecking_, true);
    const QString domain = domain_.isEmpty() ? DefaultDomain : domain_;
    ProxySettings::MigrateDnsServerList();
    auto& setting = ProxySettings::ProxyMasterDns();
    QStringList entries = DnsListEditorViewModel::Split(setting.Value().value_or(QString()));
    if (entries.isEmpty()) {
        entries = DnsListEditorViewModel::Split(setting.Default().value_or(QString()));
    }
    Set(dnsDelay_, QString());
    Set(dnsResult_, QString());

    Common::CancellationTokenSource overall;
    deps_.Schedule(DnsOverallLimit, [overall]() mutable { overall.Cancel(); });
    bool anyTimedOut = false;
    bool answered = false;
    for (const QString& entry : entries) {
        try {
            Accelerator::DnsTestResult result;
            if (entry.size() >= 8 && entry.left(8).compare(QLatin1String("https://"), Qt::CaseInsensitive) == 0) {
                auto query = deps_.Tester->TestDNSOverHttpsAsync(domain, entry, DnsRecordType::A, overall.Token());
                result = co_await std::move(query);
            } else {
                const QString server = entry.compare(QLatin1String(SystemDefaultDnsServer), Qt::CaseInsensitive) == 0
                                           ? QString::fromLatin1(SystemDefaultDnsServer)
                                           : entry;
                auto query = deps_.Tester->TestDNSAsync(domain, server, 53, DnsRecordType::A, overall.Token());
                result = co_await std::move(query);
            }
            if (!alive) {
                co_return;
            }
            if (!result.Addresses.empty()) {
                Set(dnsDelay_, QString(QString::number(result.ElapsedMilliseconds) + QStringLiteral("ms ")));
                Set(dnsResult_, NetText(u"L10nAccel_141", u"{0} (server: {1})")
                                    .replace(QLatin1String("{0}"), result.Addresses.front().toString())
                                    .replace(QLatin1String("{1}"), entry));
                answered = true;
                break;
            }
        } catch (const Common::OperationCanceledException&) {
            if (!alive) {
                co_return;
            }
            if (overall.IsCancellationRequested()) {
                Set(dnsResult_, NetText(u"L10nAccel_142", u"DNS test overall timeout (testing: {0})")
                                    .replace(QLatin1String("{0}"), entry));
                answered = true;
                break;
            }
            anyTimedOut = true;
        } catch (const std::exception& error) {
            if (!alive) {
                co_return;
            }
            if (deps_.LogError) {
                deps_.LogError(QStringLiteral("NetworkCheckControlViewModel"), QString::fromUtf8(error.what()));
            }
        }
    }
    if (!answered) {
        Set(dnsResult_, anyTimedOut ? NetText(u"L10nAccel_143", u"All DNS server tests failed or timed out")
                                    : NetText(u"L10nAccel_144", u"All DNS server tests failed"));
    }
    Set(dnsChecking_, false);
}

QCoro::Task<> NetworkCheckControlViewModel::Ipv6CheckAsync()
{
    if (ipv6Checking_) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    Set(ipv6Checking_, true);
    std::optional<QString> address;
    try {
        if (deps_.QueryIpv6) {
            auto query = deps_.QueryIpv6();
            address = co_await std::move(query);
        }
    } catch (...) {
        address.reset();
    }
    if (!alive) {
        co_return;
    }
    // Only an IPv6 literal counts: the echo's text is outside input.
    QHostAddress parsed;
    const bool supported =
        address && parsed.setAddress(address->trimmed()) && parsed.protocol() == QAbstractSocket::IPv6Protocol;
    Set(ipv6Supported_, supported);
    Set(ipv6Address_, supported ? address->trimmed() : QString());
    Set(ipv6Checking_, false);
}

QCoro::Task<> NetworkCheckControlViewModel::SpeedTestAsync(QString domain)
{
    domain = domain.trimmed();
    if (speedTesting_ || domain.isEmpty()) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    Set(speedTesting_, true);
    Set(speedResult_, QString());
    timings_.clear();
    emit Changed();
    ProxySettings::MigrateDnsServerList();
    auto& setting = ProxySettings::ProxyMasterDns();
    QStringList entries = DnsListEditorViewModel::Split(setting.Value().value_or(QString()));
    if (entries.isEmpty()) {
        entries = DnsListEditorViewModel::Split(setting.Default().value_or(QString()));
    }
    Common::CancellationTokenSource overall;
    deps_.Schedule(DnsOverallLimit, [overall]() mutable { overall.Cancel(); });
    std::vector<UpstreamTiming> timings;
    for (const QString& entry : entries) {
        if (overall.IsCancellationRequested()) {
            break;
        }
        try {
            Accelerator::DnsTestResult result;
            if (entry.size() >= 8 && entry.left(8).compare(QLatin1String("https://"), Qt::CaseInsensitive) == 0) {
                auto query = deps_.Tester->TestDNSOverHttpsAsync(domain, entry, DnsRecordType::A, overall.Token());
                result = co_await std::move(query);
            } else {
                const QString server = entry.compare(QLatin1String(SystemDefaultDnsServer), Qt::CaseInsensitive) == 0
                                           ? QString::fromLatin1(SystemDefaultDnsServer)
                                           : entry;
                auto query = deps_.Tester->TestDNSAsync(domain, server, 53, DnsRecordType::A, overall.Token());
                result = co_await std::move(query);
            }
            for (const QHostAddress& address : result.Addresses) {
                const QString text = address.toString();
                if (std::none_of(timings.begin(), timings.end(),
                                 [&](const UpstreamTiming& timing) { return timing.Address == text; })) {
                    timings.push_back(UpstreamTiming{text, entry, std::nullopt});
                }
            }
        } catch (const std::exception&) {
            // A server that fails or times out adds no address.
        }
        if (!alive) {
            co_return;
        }
    }
    for (UpstreamTiming& timing : timings) {
        auto connect = deps_.ConnectTime(QHostAddress(timing.Address), 443);
        timing.Milliseconds = co_await std::move(connect);
        if (!alive) {
            co_return;
        }
    }
    // Fastest first; unreachable addresses last.
    std::stable_sort(timings.begin(), timings.end(), [](const UpstreamTiming& a, const UpstreamTiming& b) {
        return a.Milliseconds.has_value() != b.Milliseconds.has_value()
                   ? a.Milliseconds.has_value()
                   : a.Milliseconds.value_or(0) < b.Milliseconds.value_or(0);
    });
    timings_ = std::move(timings);
    if (!timings_.empty() && timings_.front().Milliseconds) {
        Set(speedResult_, NetText(u"L10nAccel_SpeedFastest", u"Fastest: {0} ({1} ms, via {2})")
                              .replace(QLatin1String("{0}"), timings_.front().Address)
                              .replace(QLatin1String("{1}"), QString::number(*timings_.front().Milliseconds))
                              .replace(QLatin1String("{2}"), timings_.front().Server));
    } else {
        Set(speedResult_, timings_.empty()
                              ? NetText(u"L10nAccel_144", u"All DNS server tests failed")
                              : NetText(u"L10nAccel_SpeedNoneReachable", u"No resolved address could be reached"));
    }
    Set(speedTesting_, false);
    emit Changed();
}

QVariantList NetworkCheckControlViewModel::SpeedTestRows() const
{
    QVariantList rows;
    for (const UpstreamTiming& timing : timings_) {
        QVariantMap row;
        row.insert(QStringLiteral("address"), timing.Address);
        row.insert(QStringLiteral("server"), timing.Server);
        // Worded as the fastest line words its time, in the language of the tables.
        row.insert(QStringLiteral("delay"),
                   timing.Milliseconds ? NetText(u"L10nAccel_SpeedDelay", u"{0} ms")
                                             .replace(QLatin1String("{0}"), QString::number(*timing.Milliseconds))
                                       : NetText(u"L10nAccel_SpeedTimeout", u"Timeout"));
        rows.push_back(row);
    }
    return rows;
}

void NetworkCheckControlViewModel::speedTest(const QString& domain)
{
    Common::TaskExtensions::ForgetAndDispose(SpeedTestAsync(domain));
}

void NetworkCheckControlViewModel::natCheck()
{
    Common::TaskExtensions::ForgetAndDispose(NatCheckAsync());
}

void NetworkCheckControlViewModel::dnsCheck()
{
    Common::TaskExtensions::ForgetAndDispose(DnsCheckAsync());
}

void NetworkCheckControlViewModel::ipv6Check()
{
    Common::TaskExtensions::ForgetAndDispose(Ipv6CheckAsync());
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
