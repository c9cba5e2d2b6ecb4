// SPDX-License-Identifier: GPL-3.0-or-later
// A small HTTP/1.1 server on 127.0.0.1 with a port of the system's choice, for tests of HTTP
// clients. Runs on the thread that creates it (the test's event loop); each connection carries
// one request and is closed after the reply. A route answers from a function; a reply marked
// Hold is never sent (for time-out tests) until the server is destroyed, one marked HoldAfter
// sends its head and that many bytes of its body and then nothing more, and one with a delay is
// sent that much later. Given a TLS
// configuration (a certificate and key), it speaks HTTPS instead, for clients that must verify
// their peer against a test authority.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace LumoraTest {

struct HttpTestRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray Header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
};

struct HttpTestReply {
    int status = 200;
    QByteArray reason = "OK";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hold = false;
    // The Content-Length sent, when it is not the body's: more than the body makes the
    // connection close early, as a broken transfer does.
    std::optional<qsizetype> declaredLength;
    // Sends the head and only this many bytes of the body, then keeps the connection open
    // without sending more (a transfer that stalls halfway).
    std::optional<qsizetype> holdAfter;
    // Sends the reply only after this many milliseconds (a service that is slow to answer).
    std::optional<int> delayMs;
};

// A reply of `bytes` as a download server gives it: "Accept-Ranges: bytes" and the ETag `tag`; a
// "Range: bytes=N-" whose If-Range is the tag (or that has none) is answered 206 from byte N,
// anything else 200 with every byte.
inline HttpTestReply RangedReply(const HttpTestRequest& request, const QByteArray& bytes, const QByteArray& tag)
{
    HttpTestReply reply;
    reply.headers.append(std::pair<QByteArray, QByteArray>("Accept-Ranges", "bytes"));
    reply.headers.append(std::pair<QByteArray, QByteArray>("ETag", tag));
    reply.body = bytes;
    const QByteArray range = request.Header("Range");
    const QByteArray ifRange = request.Header("If-Range");
    bool ok = false;
    const qsizetype from =
        range.startsWith("bytes=") && range.endsWith('-') ? range.mid(6).chopped(1).toLongLong(&ok) : 0;
    if (ok && from >= 0 && from < bytes.size() && (ifRange.isEmpty() || ifRange == tag)) {
        reply.status = 206;
        reply.reason = "Partial Content";
        reply.headers.append(std::pair<QByteArray, QByteArray>(
            "Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(bytes.size() - 1) + '/' +
                                 QByteArray::number(bytes.size())));
        reply.body = bytes.mid(from);
    }
    return reply;
}

class LocalHttpServer
{
public:
    using Route = std::function<HttpTestReply(const HttpTestRequest&)>;

    // `address`: another loopback address than 127.0.0.1 stands for another host.
    explicit LocalHttpServer(std::optional<QSslConfiguration> tls = std::nullopt,
                             const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
        : address_(address.toString().toLatin1())
    {
        if (tls) {
            auto secure = std::make_unique<QSslServer>();
            secure->setSslConfiguration(*tls);
            server_ = std::move(secure);
            scheme_ = "https";
        } else {
            server_ = std::make_unique<QTcpServer>();
        }
        server_->listen(address, 0);
        // A TLS connection is handed out once its handshake is done.
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] { Accept(); });
    }

    quint16 Port() const { return server_->serverPort(); }
    QByteArray Base() const { return scheme_ + "://" + address_ + ':' + QByteArray::number(Port()); }
    QUrl Url(const char* path) const { return QUrl(QString::fromLatin1(Base() + path)); }

    // The route of a path (the target without its query); unknown paths answer 404, or go to
    // the route given to Otherwise.
    void On(const QByteArray& path, Route route) { routes_[path] = std::move(route); }
    void Otherwise(Route route) { otherwise_ = std::move(route); }
    // Told of each request before it is answered.
    void Observe(std::function<void(const HttpTestRequest&)> observer) { observer_ = std::move(observer); }

    const std::vector<HttpTestRequest>& Requests() const { return requests_; }
    int Hits(const QByteArray& path) const
    {
        int hits = 0;
        for (const HttpTestRequest& request : requests_) {
            if (request.target.split('?').value(0) == path) {
                ++hits;
            }
        }
        return hits;
    }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        bool answered = false;
    };

    void Accept()
    {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            connections_.push_back(connection);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { Read(*connection); });
        }
    }

    void Read(Connection& connection)
    {
        if (connection.answered || !connection.socket) {
            return;
        }
        connection.buffer += connection.socket->readAll();
        const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        HttpTestRequest request;
        const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
        }
        const qsizetype length = request.Header("Content-Length").toLongLong();
        if (connection.buffer.size() - (end + 4) < length) {
            return;
        }
        request.body = connection.buffer.mid(end + 4, length);
        connection.answered = true;
        requests_.push_back(request);
        if (observer_) {
            observer_(request);
        }
        const auto route = routes_.find(request.target.split('?').value(0));
        HttpTestReply reply;
        if (route == routes_.end() && otherwise_) {
            reply = otherwise_(request);
        } else if (route == routes_.end()) {
            reply.status = 404;
            reply.reason = "Not Found";
            reply.body = "not found";
        } else {
            reply = route->second(request);
        }
        if (reply.hold) {
            return;
        }
        QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
        for (const auto& [name, value] : reply.headers) {
            bytes += name + ": " + value + "\r\n";
        }
        bytes += "Content-Length: " + QByteArray::number(reply.declaredLength.value_or(reply.body.size())) +
                 "\r\nConnection: close\r\n\r\n";
        if (request.method != "HEAD") {
            bytes += reply.holdAfter ? reply.body.left(*reply.holdAfter) : reply.body;
        }
        const auto send = [socket = connection.socket, bytes, close = !reply.holdAfter] {
            if (socket) {
                socket->write(bytes);
                if (close) {
                    socket->disconnectFromHost();
                }
            }
        };
        if (reply.delayMs) {
            QTimer::singleShot(*reply.delayMs, connection.socket, send);
        } else {
            send();
        }
    }

    std::unique_ptr<QTcpServer> server_;
    QByteArray address_;
    QByteArray scheme_ = "http";
    std::map<QByteArray, Route> routes_;
    Route otherwise_;
    std::function<void(const HttpTestRequest&)> observer_;
    std::vector<HttpTestRequest> requests_;
    std::vector<std::shared_ptr<Connection>> connections_;
};

} // namespace LumoraTest
