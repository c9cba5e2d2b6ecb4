// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/services/NetworkTestService.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/HttpMessages.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include "common/core/common/SignalWait.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

const QString Tag = QStringLiteral("NetworkTestService");
// The largest DNS message (and the most a STUN answer needs).
constexpr qint64 MaxMessageBytes = 65535;
constexpr std::chrono::milliseconds ServerLookupTimeout{10000};

using Accept = std::function<bool(const QNetworkDatagram&)>;

std::span<const std::byte> BytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::byte*>(data.constData()), static_cast<std::size_t>(data.size())};
}

QByteArray ToByteArray(const std::vector<std::byte>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool IsSystemDefault(const QString& server)
{
    return server.compare(QLatin1String(SystemDefaultDnsServer), Qt::CaseInsensitive) == 0;
}

// The first datagram that `accept` takes before `deadline`; none at the deadline.
QCoro::Task<std::optional<QNetworkDatagram>> ReceiveAsync(QUdpSocket* socket, QDeadlineTimer deadline,
                                                          const Accept& accept, Common::CancellationToken token)
{
    while (true) {
        while (socket->hasPendingDatagrams()) {
            QNetworkDatagram datagram = socket->receiveDatagram(MaxMessageBytes);
            if (datagram.isValid() && accept(datagram))
                co_return datagram;
        }
        token.ThrowIfCancellationRequested();
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            co_return std::nullopt;
        co_await Common::WaitForSignal(socket, &QUdpSocket::readyRead, std::chrono::milliseconds(remaining));
    }
}

// The system resolver's answer within `timeout` (OperationCanceledException after it).
QCoro::Task<QHostInfo> LookupAsync(QString host, std::chrono::milliseconds timeout)
{
    auto done = std::make_shared<Common::TaskCompletionSource<QHostInfo>>();
    auto guard = std::make_unique<QObject>();
    // Completions are posted so that the waiting coroutine never resumes inside a slot of `guard`.
    const int id = QHostInfo::lookupHost(host, guard.get(), [done](const QHostInfo& info) {
        QTimer::singleShot(0, [done, info] { done->TrySetResult(info); });
    });
    QTimer::singleShot(timeout, guard.get(), [done, host, timeout] {
        QTimer::singleShot(0, [done, host, timeout] {
            done->TrySetException(std::make_exception_ptr(Common::OperationCanceledException(
                "Resolving " + host.toStdString() + " took longer than " + std::to_string(timeout.count()) + " ms.")));
        });
    });
    auto task = done->Task();
    std::exception_ptr failure;
    QHostInfo info;
    try {
        info = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QHostInfo::abortHostLookup(id);
        std::rethrow_exception(failure);
    }
    co_return info;
}

std::vector<QHostAddress> ToAddresses(const std::vector<std::string>& texts)
{
    std::vector<QHostAddress> addresses;
    for (const auto& text : texts)
        addresses.emplace_back(QString::fromStdString(text));
    return addresses;
}

DnsTestResult ReadResponse(const QByteArray& body, std::uint16_t id, std::int64_t elapsed)
{
    const DnsQueryUdpResponse response(BytesOf(body));
    for (const auto& line : response.Diagnostics)
        Common::Log::Error(Tag, QString::fromStdString(line));
    ValidateDnsResponse(response, id);
    return DnsTestResult{ToAddresses(response.GetAddresses()), elapsed};
}

Common::CurlHttpHandlerOptions DirectHandlerOptions(const QByteArray& caPem)
{
    Common::CurlHttpHandlerOptions options;
    options.CaCertificatesPem = caPem;
    return options;
}

} // namespace

NetworkTestService::NetworkTestService(NetworkTestOptions options) : options_(std::move(options)) {}
NetworkTestService::~NetworkTestService() = default;

QCoro::Task<UrlTimingResult> NetworkTestService::TestOpenUrlAsync(QString url, HttpClientProvider provider,
                                                                  Common::CancellationToken token)
{
    UrlTimingResult result;
    try {
        std::shared_ptr<Common::HttpClient> client = provider ? provider() : nullptr;
        if (!client) {
            client = std::make_shared<Common::HttpClient>(
                std::make_shared<Common::CurlHttpHandler>(DirectHandlerOptions(options_.CaCertificatesPem)));
            client->SetTimeout(options_.PageTimeout);
        }
        const QUrl address(url);
        QElapsedTimer watch;
        watch.start();
        const Common::HttpResponsePtr response = co_await client->GetAsync(address, token);
        result = UrlTimingResult{true, watch.elapsed()};
    } catch (...) {
        Common::Log::Error(Tag, std::current_exception(), QStringLiteral("测试打开 URL 异常"));
        result = UrlTimingResult{};
    }
    co_return result;
}

QCoro::Task<std::optional<StunClassicResult>>
NetworkTestService::TestStunClient3489Async(std::optional<QString> server, std::optional<quint16> port,
                                            std::optional<IpEndPoint> localEndPoint, Common::CancellationToken token)
{
    std::optional<StunClassicResult> result;
    try {
        const QString host = server.value_or(options_.DefaultStunServer);
        std::unique_ptr<StunClient3489> client =
            co_await GetStunClient3489Async(host, port.value_or(NetworkTestOptions::DefaultStunPort), localEndPoint);
        co_await client->QueryAsync(token);
        result = client->ClassicStunResult();
    } catch (...) {
        Common::Log::Error(Tag, std::current_exception(), QStringLiteral("TestStunClient3489Async 异常"));
        result.reset();
    }
    co_return result;
}

QCoro::Task<std::unique_ptr<StunClient3489>>
NetworkTestService::GetStunClient3489Async(QString server, quint16 port, std::optional<IpEndPoint> localEndPoint)
{
    const IpEndPoint endPoint = co_await GetServerIPEndPointAsync(server, port);
    const IpEndPoint local = localEndPoint.value_or(IpEndPoint{QHostAddress(QHostAddress::AnyIPv4), 0});
    auto client = std::make_unique<StunClient3489>(endPoint, local, options_.StunReceiveTimeout);
    QString error;
    if (!client->Bind(&error))
        throw Common::IOException("The STUN client cannot use its local end point: " + error.toStdString());
    co_return client;
}

QCoro::Task<IpEndPoint> NetworkTestService::GetServerIPEndPointAsync(QString host, quint16 port)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        co_return IpEndPoint{literal, port};
    const QHostInfo info = co_await LookupAsync(host, ServerLookupTimeout);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        throw Common::IOException("The host " + host.toStdString() +
                                  " has no address: " + info.errorString().toStdString());
    co_return IpEndPoint{info.addresses().constFirst(), port};
}

QCoro::Task<DnsTestResult> NetworkTestService::TestDNSAsync(QString testName, QString dnsServer, quint16 port,
                                                            DnsRecordType type, Common::CancellationToken token)
{
    if (IsSystemDefault(dnsServer)) {
        const ProxyMode mode = options_.ProxyModeValue ? options_.ProxyModeValue() : ProxyMode::Hosts;
        if (mode == ProxyMode::DNSIntercept || mode == ProxyMode::Hosts) {
            // The system resolver would read the hosts file that points the accelerated names at
            // this machine: ask the fallback resolvers; an empty answer moves on, a failure ends.
            for (const QString& fallback : options_.FallbackResolvers) {
                DnsTestResult result = co_await TestDNSAsync(testName, fallback, port, type, token);
                if (!result.Addresses.empty())
                    co_return result;
            }
            co_return DnsTestResult{};
        }
        token.ThrowIfCancellationRequested();
        QElapsedTimer watch;
        watch.start();
        const QHostInfo info = co_await LookupAsync(testName, options_.DnsTimeout);
        token.ThrowIfCancellationRequested();
        if (info.error() != QHostInfo::NoError)
            throw Common::IOException("The system resolver failed for " + testName.toStdString() + ": " +
                                      info.errorString().toStdString());
        const QList<QHostAddress> found = info.addresses();
        co_return DnsTestResult{std::vector<QHostAddress>(found.begin(), found.end()), watch.elapsed()};
    }
    QHostAddress server;
    if (!server.setAddress(dnsServer))
        throw Common::ArgumentException("The DNS server must be an IP address or \"System Default\".", "dnsServer");
    co_return co_await QueryUdpAsync(testName, server, port, type, token);
}

QCoro::Task<DnsTestResult> NetworkTestService::QueryUdpAsync(QString testName, QHostAddress server, quint16 port,
                                                             DnsRecordType type, Common::CancellationToken token)
{
    token.ThrowIfCancellationRequested();
    const std::vector<std::byte> query = CreateDnsQuery(testName.toStdString(), type);
    const std::uint16_t id = DnsQueryUdpRequest(query).QueryId;
    QUdpSocket socket;
    const bool ipv6 = server.protocol() == QAbstractSocket::IPv6Protocol;
    if (!socket.bind(QHostAddress(ipv6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4), 0))
        throw Common::IOException("A UDP socket cannot be opened: " + socket.errorString().toStdString());
    QElapsedTimer watch;
    watch.start();
    if (socket.writeDatagram(ToByteArray(query), server, port) < 0)
        throw Common::IOException("The DNS query cannot be sent: " + socket.errorString().toStdString());
    // Only the server that was asked may answer.
    const Accept fromServer = [&server, port](const QNetworkDatagram& datagram) {
        return datagram.senderPort() == port &&
               QHostAddress(datagram.senderAddress()).isEqual(server, QHostAddress::TolerantConversion);
    };
    const QDeadlineTimer deadline(options_.DnsTimeout);
    const std::optional<QNetworkDatagram> answer = co_await ReceiveAsync(&socket, deadline, fromServer, token);
    if (!answer)
        throw Common::OperationCanceledException("The DNS server " + server.toString().toStdString() +
                                                 " did not answer within " +
                                                 std::to_string(options_.DnsTimeout.count()) + " ms.");
    co_return ReadResponse(answer->data(), id, watch.elapsed());
}

QCoro::Task<DnsTestResult> NetworkTestService::TestDNSOverHttpsAsync(QString testName, QString dohServer,
                                                                     DnsRecordType type,
                                                                     Common::CancellationToken token)
{
    const QUrl uri(dohServer, QUrl::StrictMode);
    if (!uri.isValid() || uri.isRelative() || uri.host().isEmpty() ||
        uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw Common::ArgumentException("DoH server must be an HTTPS URI.", "dohServer");
    Common::CurlHttpHandlerOptions handlerOptions = DirectHandlerOptions(options_.CaCertificatesPem);
    handlerOptions.UseCookies = false;
    handlerOptions.UseProxy = false;
    Common::HttpClient client(std::make_shared<Common::CurlHttpHandler>(handlerOptions));
    client.SetTimeout(options_.DnsTimeout);
    client.SetMaxResponseContentBufferSize(MaxMessageBytes);

    const std::vector<std::byte> query = CreateDnsQuery(testName.toStdString(), type);
    const std::uint16_t id = DnsQueryUdpRequest(query).QueryId;
    auto request = std::make_shared<Common::HttpRequestMessage>(QByteArrayLiteral("POST"), uri);
    request->Headers.Set(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/dns-message"));
    request->Headers.Set(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/dns-message"));
    request->Content = ToByteArray(query);
    QElapsedTimer watch;
    watch.start();
    const Common::HttpResponsePtr response = co_await client.SendAsync(request, token);
    response->EnsureSuccessStatusCode();
    co_return ReadResponse(response->Content, id, watch.elapsed());
}

StunClient3489::StunClient3489(IpEndPoint server, IpEndPoint local, std::chrono::milliseconds receiveTimeout)
    : server_(std::move(server)), local_(std::move(local)), timeout_(receiveTimeout),
      socket_(std::make_unique<QUdpSocket>())
{
}

StunClient3489::~StunClient3489() = default;

bool StunClient3489::Bind(QString* error)
{
    if (!socket_->bind(local_.Address, local_.Port)) {
        if (error)
            *error = socket_->errorString();
        return false;
    }
    result_.LocalEndPoint = StunEndPoint{socket_->localAddress().toString().toStdString(), socket_->localPort()};
    return true;
}

QCoro::Task<std::optional<StunBindingResponse>>
StunClient3489::RequestAsync(IpEndPoint to, bool changeIp, bool changePort, Common::CancellationToken token)
{
    StunTransactionId id{};
    for (auto& b : id)
        b = static_cast<std::byte>(QRandomGenerator::system()->bounded(256));
    const QByteArray request = ToByteArray(StunMessage::CreateBindingRequest(id, changeIp, changePort));
    if (socket_->writeDatagram(request, to.Address, to.Port) < 0)
        throw Common::IOException("The STUN request cannot be sent: " + socket_->errorString().toStdString());
    std::optional<StunBindingResponse> parsed;
    // An answer is recognised by its transaction id: answers to change requests come from
    // another address by design.
    const Accept matching = [&parsed, &id](const QNetworkDatagram& datagram) {
        const QByteArray data = datagram.data();
        parsed = StunMessage::ParseBindingResponse(BytesOf(data), id);
        return parsed.has_value();
    };
    const QDeadlineTimer deadline(timeout_);
    const std::optional<QNetworkDatagram> answer = co_await ReceiveAsync(socket_.get(), deadline, matching, token);
    if (!answer)
        co_return std::nullopt;
    co_return parsed;
}

QCoro::Task<> StunClient3489::QueryAsync(Common::CancellationToken token)
{
    const auto first = co_await RequestAsync(server_, false, false, token);
    if (!first) {
        result_.NatType = NatType::UdpBlocked;
        co_return;
    }
    result_.PublicEndPoint = first->MappedAddress;
    if (!first->MappedAddress) {
        result_.NatType = NatType::Unknown;
        co_return;
    }
    const auto& changed = first->ChangedAddress;
    const QHostAddress changedAddress(changed ? QString::fromStdString(changed->Address) : QString());
    if (!changed || changedAddress.isNull() || changedAddress.isEqual(server_.Address) ||
        changed->Port == server_.Port) {
        result_.NatType = NatType::UnsupportedServer;
        co_return;
    }
    const bool direct = result_.LocalEndPoint && *first->MappedAddress == *result_.LocalEndPoint;
    const auto second = co_await RequestAsync(server_, true, true, token);
    if (direct) {
        result_.NatType = second ? NatType::OpenInternet : NatType::SymmetricUdpFirewall;
        co_return;
    }
    if (second) {
        result_.NatType = NatType::FullCone;
        co_return;
    }
    // Named, not a temporary: GCC 12 mishandles temporaries with destructors in co_await operands.
    const IpEndPoint changedServer{changedAddress, changed->Port};
    const auto third = co_await RequestAsync(changedServer, false, false, token);
    if (!third || !third->MappedAddress) {
        result_.NatType = NatType::Unknown;
        co_return;
    }
    if (!(*third->MappedAddress == *first->MappedAddress)) {
        result_.NatType = NatType::Symmetric;
        co_return;
    }
    const auto fourth = co_await RequestAsync(server_, false, true, token);
    result_.NatType = fourth ? NatType::RestrictedCone : NatType::PortRestrictedCone;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
