// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the journeys' stand-in programs. A stand-in serves on 127.0.0.1 only, says
// "READY <port>" on its standard output once it listens, and reports every request it receives
// as one line "REQUEST <json>" (method, path, headers, body in Base64, and what the stand-in
// read from it) before it answers. It ends on SIGTERM or SIGINT, when its standard input ends,
// and when the process that started it dies. Its standard input carries commands, one a line:
// "SYNC <n>" is answered with "SYNCED <n>" once every earlier line is out, so the harness
// knows it has seen every request answered so far; a program may take commands of its own.
#pragma once

#include "LocalHttpServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace LumoraWorld {

// One line on the standard output, written at once.
inline void Say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The JSON form of a request as the stand-ins report it; `read` is what the stand-in made of it.
inline QJsonObject RequestJson(const LumoraTest::HttpTestRequest& request, const QJsonObject& read = {})
{
    QJsonArray headers;
    for (const auto& [name, value] : request.headers) {
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    }
    QJsonObject json{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                     {QStringLiteral("path"), QString::fromLatin1(request.target)},
                     {QStringLiteral("headers"), headers},
                     {QStringLiteral("body"), QString::fromLatin1(request.body.toBase64())}};
    if (!read.isEmpty()) {
        json.insert(QStringLiteral("read"), read);
    }
    return json;
}

inline void Report(const LumoraTest::HttpTestRequest& request, const QJsonObject& read = {})
{
    Say("REQUEST " + QJsonDocument(RequestJson(request, read)).toJson(QJsonDocument::Compact));
}

// Blocks the ending signals before any thread exists, so that they arrive through the signal
// descriptor of StandInProgram. Call first in main.
inline void BlockEndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    // Ends with the harness even when it is killed.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        std::_Exit(0);
    }
}

class StandInProgram
{
public:
    using Command = std::function<QByteArray(const QByteArray& argument)>;

    explicit StandInProgram(QCoreApplication& app) : app_(app)
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        signals_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
        if (signals_ >= 0) {
            signalNotifier_ = std::make_unique<QSocketNotifier>(signals_, QSocketNotifier::Read);
            QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, &app_, [this] { app_.quit(); });
        }
        input_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input_.get(), &QSocketNotifier::activated, &app_, [this] { ReadInput(); });
        On("SYNC", [](const QByteArray& n) -> QByteArray { return "SYNCED " + n; });
    }
    ~StandInProgram()
    {
        if (signals_ >= 0) {
            ::close(signals_);
        }
    }
    StandInProgram(const StandInProgram&) = delete;
    StandInProgram& operator=(const StandInProgram&) = delete;

    // A command of the standard input: its answer line (none when empty).
    void On(const QByteArray& verb, Command command) { commands_[verb] = std::move(command); }

    static void Ready(quint16 port) { Say("READY " + QByteArray::number(port)); }

private:
    void ReadInput()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input_->setEnabled(false);
            app_.quit();
            return;
        }
        pending_.append(chunk, n);
        qsizetype newline;
        while ((newline = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.left(newline).trimmed();
            pending_.remove(0, newline + 1);
            const qsizetype space = line.indexOf(' ');
            const QByteArray verb = space < 0 ? line : line.left(space);
            const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1);
            const auto found = commands_.find(verb);
            const QByteArray answer = found == commands_.end() ? "UNKNOWN " + verb : found->second(argument);
            if (!answer.isEmpty()) {
                Say(answer);
            }
        }
    }

    QCoreApplication& app_;
    int signals_ = -1;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
    std::unique_ptr<QSocketNotifier> input_;
    QByteArray pending_;
    std::map<QByteArray, Command> commands_;
};

} // namespace LumoraWorld
