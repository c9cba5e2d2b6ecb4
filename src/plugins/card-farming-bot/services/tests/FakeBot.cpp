// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the card-farming bot program (ArchiSteamFarm), for the process tests and the
// journeys. It listens where "config/IPC.config" beside it says, as the bot program reads that
// file: on every endpoint under "Kestrel.Endpoints", whatever its name, whose "Url" is plain HTTP
// (a loopback address, "localhost", or "*" for all addresses). It serves the bot's IPC endpoints
// (GET /Api/ASF, POST /Api/ASF/Exit, /Api/Bot/{names} with "ASF" for all bots, POST
// /Api/Command) with two bots ("alpha", "beta", each with a Steam id and an avatar hash);
// DELETE /Api/Bot/{name} removes the bot. "fake-bot.bots.json" beside it, when there, holds the
// bots in place of those two (the object GET /Api/Bot/ASF answers as its Result).
//
// Authentication as the bot program does it: when "config/ASF.json" sets "IPCPassword", every
// request must bring the password in the "Authentication" header (or a "password" query value).
// With "IPCPasswordFormat" 0 (PlainText) it is compared as it is; with 1 (SCrypt) or 2 (Pbkdf2)
// the configured value is the Base64 of a 32-byte hash of the password's UTF-8 bytes, salted with
// the crypt key (the environment variable ASF_CRYPTKEY, as the bot program takes it, else its
// default "ArchiSteamFarm"): scrypt with
// N 8192, r 8, p 1, or PBKDF2-HMAC-SHA256 with 10000 rounds. A missing or wrong password is
// answered 401; after 5 of them every request is answered 403 (the bot program bans the address
// for an hour).
//
// It records its arguments in "args.txt", the SHA-256 (hex) of the crypt key it got in
// "cryptkey.sha256" (when it got one; never the key itself) and every request in "requests.log" (method, path,
// Authentication header, body). "fake-bot.mode" beside it holds one switch: fail (replies Success
// false with 400), empty (empty bodies), malformed (broken JSON), slowexit (answers Exit but keeps
// running), nolisten (never opens its port), stderr (writes a line on its error stream), old (a
// release whose GET /Api/ASF has no "Service" member), banned (every request answered 403, as after
// five wrong passwords). Console: two lines, then the prompt "Enter
// command: " without a line end; a line typed on its standard input is answered with "Got input:
// <line>". "fake-bot.flood" beside it, holding "<lines> <width>", makes it write that many lines of
// that many characters (a line feed included; each begins "flood <n> <b>not bold</b> ", the last
// is "flood end") at once after the prompt, on a thread of their own, and then note in
// "flood.txt" the seconds its write took (the time the program took to read them all).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A release older than the "Service" member.
const char* OldStateJson = R"({"BuildVariant":"linux-x64","CanUpdate":false,"GlobalConfig":{"CommandPrefix":"!"},)"
                           R"("MemoryUsage":1024,"ProcessStartTime":"2026-12-28T00:00:00Z","Version":"4.3.1.0"})";

const char* StateJson =
    R"({"BuildVariant":"linux-x64","CanUpdate":false,"GlobalConfig":{"CommandPrefix":"!","IPCPassword":"x"},)"
    R"("MemoryUsage":1024,"ProcessStartTime":"2026-12-28T00:00:00Z","Service":false,"Version":"5.5.0.11"})";

// The bot program's IPC password hash of `password` (Base64), or empty for an unknown format.
QByteArray HashPassword(int format, const QByteArray& password, const QByteArray& salt)
{
    unsigned char hash[32];
    const auto* in = reinterpret_cast<const unsigned char*>(salt.constData());
    bool done = false;
    if (format == 1) {
        done =
            EVP_PBE_scrypt(password.constData(), static_cast<std::size_t>(password.size()), in,
                           static_cast<std::size_t>(salt.size()), 8192, 8, 1, 64 * 1024 * 1024, hash, sizeof hash) == 1;
    } else if (format == 2) {
        done = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()), in,
                                 static_cast<int>(salt.size()), 10000, EVP_sha256(), sizeof hash, hash) == 1;
    }
    return done ? QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toBase64() : QByteArray();
}

class FakeBot
{
public:
    FakeBot(QByteArray mode, QByteArray cryptKey)
        : mode_(std::move(mode).trimmed()), cryptKey_(std::move(cryptKey)),
          bots_(QJsonDocument::fromJson(BotsJson).object())
    {
        const QByteArray bots = ReadFile(QStringLiteral("fake-bot.bots.json"));
        if (!bots.isEmpty()) {
            bots_ = QJsonDocument::fromJson(bots).object();
        }
        const QJsonObject config = QJsonDocument::fromJson(ReadFile(QStringLiteral("config/ASF.json"))).object();
        password_ = config.value(u"IPCPassword"_qs).toString().toUtf8();
        const QJsonValue format = config.value(u"IPCPasswordFormat"_qs);
        const QString name = format.toString();
        format_ = format.isDouble() ? format.toInt() : name == u"SCrypt"_qs ? 1 : name == u"Pbkdf2"_qs ? 2 : 0;
    }

    bool Listen()
    {
        const QJsonObject endpoints = QJsonDocument::fromJson(ReadFile(QStringLiteral("config/IPC.config")))
                                          .object()
                                          .value(u"Kestrel"_qs)
                                          .toObject()
                                          .value(u"Endpoints"_qs)
                                          .toObject();
        if (mode_ == "nolisten") {
            return true;
        }
        for (auto it = endpoints.begin(); it != endpoints.end(); ++it) {
            QString text = it.value().toObject().value(u"Url"_qs).toString();
            text.replace(u"//*:"_qs, u"//0.0.0.0:"_qs);
            const QUrl url(text);
            if (url.scheme() != u"http"_qs || url.port() <= 0) {
                continue;
            }
            const QString host = url.host();
            const QHostAddress address =
                host == u"localhost"_qs ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
            if (address.isNull()) {
                continue;
            }
            auto server = std::make_unique<QTcpServer>();
            QTcpServer* listening = server.get();
            QObject::connect(listening, &QTcpServer::newConnection, [this, listening] { Accept(*listening); });
            if (server->listen(address, static_cast<quint16>(url.port()))) {
                servers_.push_back(std::move(server));
            }
        }
        return !servers_.empty();
    }

    bool Authorized(const QByteArray& given) const
    {
        if (password_.isEmpty()) {
            return true;
        }
        if (given.isEmpty()) {
            return false;
        }
        if (format_ == 0) {
            return given == password_;
        }
        return HashPassword(format_, given, cryptKey_.isEmpty() ? QByteArray("ArchiSteamFarm") : cryptKey_) ==
               password_;
    }

private:
    void Accept(QTcpServer& server)
    {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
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

    void Answer(QTcpSocket* socket, const QByteArray& method, QByteArray path, const QByteArray& auth,
                const QByteArray& body)
    {
        Append(QStringLiteral("requests.log"), method + ' ' + path + " auth=" + auth + ' ' + body + '\n');
        int status = 200;
        QByteArray reply;
        const QUrl target(QString::fromUtf8(path));
        const QByteArray given =
            auth.isEmpty() ? QUrlQuery(target).queryItemValue(u"password"_qs, QUrl::FullyDecoded).toUtf8() : auth;
        path = target.path().toUtf8();
        if (failures_ >= 5 || mode_ == "banned") {
            status = 403;
            reply = R"({"Message":"Forbidden: too many failed authorization attempts","Success":false})";
        } else if (!Authorized(given)) {
            ++failures_;
            status = 401;
        } else if (path == "/Api/ASF" && method == "GET") {
            reply = QByteArray(R"({"Result":)") + (mode_ == "old" ? OldStateJson : StateJson) +
                    R"(,"Message":"OK","Success":true})";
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
        if ((path != "/Api/ASF" || method != "GET") && status < 401) {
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
    QByteArray cryptKey_;
    QByteArray password_;
    int format_ = 0;
    int failures_ = 0;
    QJsonObject bots_;
    std::vector<std::unique_ptr<QTcpServer>> servers_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Append(QStringLiteral("args.txt"), app.arguments().mid(1).join(u'\n').toUtf8() + '\n');
    const QByteArray mode = ReadFile(QStringLiteral("fake-bot.mode"));
    const QByteArray key = qgetenv("ASF_CRYPTKEY");
    if (!key.isEmpty()) {
        Append(QStringLiteral("cryptkey.sha256"),
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex() + '\n');
    }
    FakeBot bot(mode, key);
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
    std::thread flood;
    if (const QList<QByteArray> size = ReadFile(QStringLiteral("fake-bot.flood")).simplified().split(' ');
        size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 40) {
        const int lines = size[0].toInt();
        const int width = size[1].toInt();
        flood = std::thread([lines, width] {
            QByteArray text;
            text.reserve(static_cast<qsizetype>(lines) * width);
            for (int i = 0; i < lines; ++i) {
                QByteArray line =
                    (i + 1 == lines ? QByteArray("flood end") : "flood " + QByteArray::number(i) + " <b>not bold</b> ");
                line = line.leftJustified(width - 1, 'x', true) + '\n';
                text += line;
            }
            const auto started = std::chrono::steady_clock::now();
            qsizetype at = 0;
            while (at < text.size()) {
                const ssize_t n =
                    ::write(STDOUT_FILENO, text.constData() + at, static_cast<std::size_t>(text.size() - at));
                if (n <= 0) {
                    return;
                }
                at += n;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            Append(QStringLiteral("flood.txt"), QByteArray::number(seconds, 'f', 3) + '\n');
        });
        flood.detach();
    }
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
