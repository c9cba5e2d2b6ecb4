// SPDX-License-Identifier: GPL-3.0-or-later
// The probes of the network check: the time to load a web page, the NAT type by classic STUN
// (RFC 3489), and the resolution of a name through one DNS server - over UDP, through the system
// resolver, or over DNS-over-HTTPS (RFC 8484). Each probe owns its sockets and clients for the
// call only; the service keeps no state and probes may overlap.
//
// Safety: a UDP answer counts only when it comes from the address and port that were asked (other
// datagrams are ignored until the time limit), bodies and datagrams are capped at the size of a
// DNS message, and DNS-over-HTTPS goes directly (no proxy, no cookies) to https servers only.
//
// Thread: call on a thread with an event loop; results come back there.
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"
#include "plugins/accelerator/web-acceleration/records/DnsMessage.h"
#include "plugins/accelerator/web-acceleration/records/StunMessage.h"

#include "common/core/common/CancellationToken.h"
#include "common/core/http/HttpClient.h"

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct UrlTimingResult {
    bool Success = false;
    std::optional<std::int64_t> ElapsedMilliseconds;
};

struct DnsTestResult {
    std::vector<QHostAddress> Addresses;
    std::int64_t ElapsedMilliseconds = 0;
};

struct StunClassicResult {
    Accelerator::NatType NatType = Accelerator::NatType::Unknown;
    std::optional<StunEndPoint> PublicEndPoint;
    std::optional<StunEndPoint> LocalEndPoint;
};

struct IpEndPoint {
    QHostAddress Address;
    quint16 Port = 0;
};

using HttpClientProvider = std::function<std::shared_ptr<Common::HttpClient>()>;

struct NetworkTestOptions {
    // A public server that answers classic RFC 3489 change requests.
    QString DefaultStunServer = QStringLiteral("stun.stunprotocol.org");
    static constexpr quint16 DefaultStunPort = 3478;
    // The effective proxy mode (ProxySettings' ProxyModeValue); Hosts when not given.
    std::function<ProxyMode()> ProxyModeValue;
    // Resolvers asked instead of the system resolver in the Hosts and DNSIntercept modes, where
    // the hosts file points the accelerated names back at this machine.
    std::array<QString, 2> FallbackResolvers{QStringLiteral("119.29.29.29"), QStringLiteral("182.254.116.116")};
    // Trusted instead of the system's authorities for DNS-over-HTTPS and page timing (tests).
    QByteArray CaCertificatesPem;
    std::chrono::milliseconds DnsTimeout{3000};
    std::chrono::milliseconds StunReceiveTimeout{3000};
    std::chrono::milliseconds PageTimeout{30000};
};

// The text that stands for the system resolver in a DNS server list.
inline constexpr const char* SystemDefaultDnsServer = "System Default";

class INetworkTestService
{
public:
    virtual ~INetworkTestService() = default;
    // Never fails: (true, ms) for any response, whatever its status; (false, none) on failure,
    // logged under "NetworkTestService".
    virtual QCoro::Task<UrlTimingResult> TestOpenUrlAsync(QString url, HttpClientProvider provider = {},
                                                          Common::CancellationToken token = {}) = 0;
    // Never fails: none when the test could not run (logged).
    virtual QCoro::Task<std::optional<StunClassicResult>>
    TestStunClient3489Async(std::optional<QString> server = std::nullopt, std::optional<quint16> port = std::nullopt,
                            std::optional<IpEndPoint> localEndPoint = std::nullopt,
                            Common::CancellationToken token = {}) = 0;
    // `dnsServer`: an IPv4 or IPv6 literal, or "System Default" in any letter case. Fails with
    // ArgumentException for another text, OperationCanceledException after the time limit or
    // when `token` is cancelled, the DNS codec's failures and the validation's IOException.
    virtual QCoro::Task<DnsTestResult> TestDNSAsync(QString testName, QString dnsServer, quint16 port,
                                                    DnsRecordType type, Common::CancellationToken token = {}) = 0;
    // `dohServer`: an absolute https URI, used as it is. Fails with ArgumentException "DoH server
    // must be an HTTPS URI." (parameter "dohServer") before any network activity, on HTTP failures
    // (a status that is not a success included), cancellation, codec and validation failures.
    virtual QCoro::Task<DnsTestResult> TestDNSOverHttpsAsync(QString testName, QString dohServer, DnsRecordType type,
                                                             Common::CancellationToken token = {}) = 0;
};

class StunClient3489;

class NetworkTestService final : public INetworkTestService
{
public:
    explicit NetworkTestService(NetworkTestOptions options = {});
    ~NetworkTestService() override;

    QCoro::Task<UrlTimingResult> TestOpenUrlAsync(QString url, HttpClientProvider provider = {},
                                                  Common::CancellationToken token = {}) override;
    QCoro::Task<std::optional<StunClassicResult>>
    TestStunClient3489Async(std::optional<QString> server = std::nullopt, std::optional<quint16> port = std::nullopt,
                            std::optional<IpEndPoint> localEndPoint = std::nullopt,
                            Common::CancellationToken token = {}) override;
    QCoro::Task<DnsTestResult> TestDNSAsync(QString testName, QString dnsServer, quint16 port, DnsRecordType type,
                                            Common::CancellationToken token = {}) override;
    QCoro::Task<DnsTestResult> TestDNSOverHttpsAsync(QString testName, QString dohServer, DnsRecordType type,
                                                     Common::CancellationToken token = {}) override;

    // A STUN client for the server's first address, bound to `localEndPoint` (any address, port
    // 0 when not given). Fails when the host does not resolve or a socket cannot be bound.
    QCoro::Task<std::unique_ptr<StunClient3489>> GetStunClient3489Async(QString server, quint16 port,
                                                                        std::optional<IpEndPoint> localEndPoint);
    // The first address of the host by the system resolver, with `port`; fails when there is none.
    static QCoro::Task<IpEndPoint> GetServerIPEndPointAsync(QString host, quint16 port);

private:
    QCoro::Task<DnsTestResult> QueryUdpAsync(QString testName, QHostAddress server, quint16 port, DnsRecordType type,
                                             Common::CancellationToken token);

    NetworkTestOptions options_;
};

// The classic NAT discovery of RFC 3489 over one UDP socket: test I, test II (change address and
// port), test I against the changed address, test III (change port).
class StunClient3489
{
public:
    StunClient3489(IpEndPoint server, IpEndPoint local, std::chrono::milliseconds receiveTimeout);
    ~StunClient3489();

    // False when the local end point cannot be bound.
    bool Bind(QString* error);
    QCoro::Task<> QueryAsync(Common::CancellationToken token = {});
    const StunClassicResult& ClassicStunResult() const { return result_; }

private:
    QCoro::Task<std::optional<StunBindingResponse>> RequestAsync(IpEndPoint to, bool changeIp, bool changePort,
                                                                 Common::CancellationToken token);

    IpEndPoint server_;
    IpEndPoint local_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<QUdpSocket> socket_;
    StunClassicResult result_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
