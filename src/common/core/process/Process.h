// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs and opening documents or links, reading other processes' command lines, and
// the TCP port checks of the listening services. Programs are always started with an argument
// vector, never through a shell line; "through the shell" here means handing a document or link
// to the desktop's opener (xdg-open), which picks the handler by type. Any thread.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Common {

struct ProcessStartRequest {
    QString FileName;
    QStringList Arguments;
    // Hand the file or link to the desktop's opener instead of starting it.
    bool UseShellExecute = false;
    QString WorkingDirectory;
    // Set in the new process's environment, overriding inherited values.
    std::vector<std::pair<QString, QString>> Environment;
};

class Process
{
public:
    Process() = delete;

    // The id of the started process, or nothing for an empty file name or a failed start through
    // the opener. A program given by a path that names an existing file starts in that file's
    // folder unless a working directory is given. When a direct start fails, it is tried once
    // more through the opener. Failures of that second start propagate as IOException.
    static std::optional<qint64> Start(const ProcessStartRequest& request);
    // The same for arguments given as one command text, split by SplitArguments (no shell sees
    // it); an empty text gives no arguments.
    static std::optional<qint64> Start(const QString& fileName, const QString& arguments, bool useShellExecute = false);

    // Splits a command text into arguments the way the programs of the original platform read
    // their command line: blanks and tabs separate arguments outside double quotes; a double
    // quote opens or closes a quoted part (two double quotes inside one stand for one literal
    // double quote); backslashes are literal unless they precede a double quote, where each
    // pair gives one backslash and an odd one makes the quote literal. Nothing is expanded.
    static QStringList SplitArguments(const QString& arguments);

    // Opens the target with the desktop's opener. False, with the failure text passed to the
    // callback, when it could not be started.
    static bool OpenCoreByProcess(const QString& target, const std::function<void(const QString&)>& onError = {});

    // The opener's program (tests point it elsewhere); "xdg-open" by default.
    static void SetOpenerForTesting(QString program);
};

class ProcessCommandLine
{
public:
    ProcessCommandLine() = delete;
    // The arguments a process was started with (from /proc/<pid>/cmdline), the program first.
    // IOException when the process does not exist or cannot be read.
    static QStringList ReadArguments(qint64 processId);
    // The same as one line: arguments with blanks or quotes are quoted.
    static QString Read(qint64 processId);
};

class SocketHelper
{
public:
    SocketHelper() = delete;
    // True when a TCP listener cannot be opened on the address and port (also for an address
    // or port that cannot be used at all). Nothing is accepted in between.
    static bool IsUsePort(const QHostAddress& address, int port);
    // A TCP socket listening on the address and port (SO_REUSEADDR, close-on-exec) with the
    // given backlog, or -1 with errno set.
    static int Listen(const QHostAddress& address, std::uint16_t port, int backlog);
    // The process that owns a TCP socket (listening or connected, IPv4 first, then IPv6) whose
    // local port is the low 16 bits of `port`; nothing when none is found or the owner is a
    // process whose descriptors this user cannot read.
    static std::optional<qint64> GetProcessByTcpPort(int port);
};

class IPAddresses
{
public:
    IPAddresses() = delete;
    // "127.0.0.1" and "localhost" (any case) give 127.0.0.1; any other text an IPv4 or IPv6
    // address in standard notation, or nothing.
    static std::optional<QHostAddress> TryParse(const QString& text);
};

} // namespace Veyra::Common
