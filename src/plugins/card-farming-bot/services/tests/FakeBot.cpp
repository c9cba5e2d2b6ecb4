// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the card-farming bot program (ArchiSteamFarm), for the process tests and the
// journeys. It listens only on 127.0.0.1, at the port of "config/IPC.config" beside it, and serves
// the bot's IPC endpoints (GET /Api/ASF, POST /Api/ASF/Exit, /Api/Bot/{names} with "ASF" for all
// bots, POST /Api/Command) with two bots ("alpha", "beta", each with a Steam id and an avatar
// hash); DELETE /Api/Bot/{name} removes the bot. It records its arguments in "args.txt" and every request in
// "requests.log" (method, path, Authentication header, body). "fake-bot.mode" beside it holds
// one switch: fail (replies Success false with 400), empty (empty bodies), malformed (broken
// JSON), slowexit (answers Exit but keeps running), nolisten (never opens its port), stderr
// (writes a line on its error stream). Console: two lines, then the prompt "Enter command: "
// without a line end; a line typed on its standard input is answered with "Got input: <line>".
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

QString Dir()
{
    return QCoreApplication::applicationDirPath();
}

QByteArray ReadFile(const QString& name)
{
    QFile file(Dir() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Append(const QString& name, const QByteArray& bytes)
{
    QFile file(Dir() + u'/' + name);
    if (file.open(QIODevice::Append)) {
        file.write(bytes);
    }
}

void Out(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

const char* BotsJson =
    R"({"alpha":{"BotName":"alpha","KeepRunning":true,"IsConnectedAndLoggedOn":true,)"
    R"("SteamID":76561198000000001,"AvatarHash":"a1b2c3d4e5f60718293a4b5c6d7e8f9012345678",)"
    R"("Nickname":"Alpha","WalletBalance":1250,"WalletCurrency":23,"BotConfig":{"SteamPassword":"hunter2"},)"
    R"("CardsFarmer":{"Paused":false,"TimeRemaining":"01:30:00","CurrentGamesFarming":)"
    R"([{"AppID":440,"GameName":"A","CardsRemaining":3,"HoursPlayed":1.5}]}},)"
    R"("beta":{"BotName":"beta","KeepRunning":false,"RequiredInput":3,)"
    R"("SteamID":76561198000000002,"AvatarHash":"fedcba9876543210fedcba9876543210fedcba98"}})";

const char* StateJson =
    R"({"BuildVariant":"linux-x64","CanUpdate":false,"GlobalConfig":{"CommandPrefix":"!","IPCPassword":"x"},)"
    R"("MemoryUsage":1024,"ProcessStartTime":"2026-12-28T00:00:00Z","Service":false,"Version":"5.5.0.11"})";

class FakeBot
{
public:
    explicit FakeBot(QByteArray mode)
        : mode_(std::move(mode).trimmed()), bots_(QJsonDocument::fromJson(BotsJson).object())
    {
    }

    bool Listen()
    {
        const QJsonObject config = QJsonDocument::fromJson(ReadFile(QStringLiteral("config/IPC.config"))).object();
        const QString url = config.value(u"Kestrel"_qs)
                                .toObject()
                                .value(u"Endpoints"_qs)
                                .toObject()
                                .value(u"Http"_qs)
                                .toObject()
                                .value(u"Url"_qs)
                                .toString();
        const int port = QUrl(url).port();
        if (mode_ == "nolisten") {
            return true;
        }
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
        return port > 0 && server_.listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    }

private:
    void Accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
                qsizetype length = 0;
                QByteArray auth;
                for (const QByteArray& raw : lines) {
                    const QByteArray line = raw.trimmed();
                    if (line.toLower().startsWith("content-length:")) {
                        length = line.mid(15).trimmed().toLongLong();
                    } else if (line.toLower().startsWith("authentication:")) {
                        auth = line.mid(15).trimmed();
                    }
                }
                if (buffer->size() - (end + 4) < length) {
                    return;
                }
                const QByteArray body = buffer->mid(end + 4, length);
                Answer(socket, start.value(0), start.value(1), auth, body);
                delete buffer;
            });
        }
    }

    void Answer(QTcpSocket* socket, const QByteArray& method, const QByteArray& path, const QByteArray& auth,
                const QByteArray& body)
    {
        Append(QStringLiteral("requests.log"), method + ' ' + path + " auth=" + auth + ' ' + body + '\n');
        int status = 200;
        QByteArray reply;
        if (path == "/Api/ASF" && method == "GET") {
            reply = QByteArray(R"({"Result":)") + StateJson + R"(,"Message":"OK","Success":true})";
        } else if (path == "/Api/Bot/ASF" && method == "GET") {
            reply = QByteArray(R"({"Result":)") + QJsonDocument(bots_).toJson(QJsonDocument::Compact) +
                    R"(,"Message":"OK","Success":true})";
        } else if (path.startsWith("/Api/Bot/") && method == "DELETE" && mode_ != "fail") {
            const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(9)));
            status = bots_.contains(name) ? 200 : 400;
            bots_.remove(name);
            reply =
                status == 200 ? R"({"Message":"OK","Success":true})" : R"({"Message":"no such bot","Success":false})";
        } else if (path == "/Api/Command") {
            const QByteArray command = QJsonDocument::fromJson(body).object().value(u"Command"_qs).toString().toUtf8();
            reply = R"({"Result":"Response to )" + command + R"(","Message":"OK","Success":true})";
        } else if (path.startsWith("/Api/")) {
            reply = R"({"Message":"OK","Success":true})";
        } else {
            status = 404;
            reply = R"({"Message":"no such endpoint","Success":false})";
        }
        if (path != "/Api/ASF" || method != "GET") {
            if (mode_ == "fail") {
                status = 400;
                reply = R"({"Message":"bot failure","Success":false})";
            } else if (mode_ == "empty") {
                reply.clear();
            } else if (mode_ == "malformed") {
                reply = "{\"Success\": tru";
            }
        }
        QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" +
                           "Content-Length: " + QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" +
                           reply;
        socket->write(bytes);
        socket->disconnectFromHost();
        if (path == "/Api/ASF/Exit" && mode_ != "slowexit") {
            QObject::connect(socket, &QTcpSocket::disconnected, qApp, [] { QCoreApplication::exit(0); });
        }
    }

    QByteArray mode_;
    QJsonObject bots_;
    QTcpServer server_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Append(QStringLiteral("args.txt"), app.arguments().mid(1).join(u'\n').toUtf8() + '\n');
    const QByteArray mode = ReadFile(QStringLiteral("fake-bot.mode"));
    FakeBot bot(mode);
    if (!bot.Listen()) {
        std::fputs("cannot listen\n", stderr);
        return 3;
    }
    Out("Fake bot starting\r\n");
    Out("Initialized\n");
    if (mode.trimmed() == "stderr") {
        std::fputs("a warning on the error stream\n", stderr);
        std::fflush(stderr);
    }
    Out("Enter command: ");
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, n);
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            Append(QStringLiteral("stdin.txt"), line + '\n');
            Out(QByteArray("Got input: " + line + "\n").constData());
        }
    });
    return app.exec();
}
