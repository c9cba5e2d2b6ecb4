// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/process/Process.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Strings.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>

namespace Veyra::Common {

namespace {

QMutex openerMutex;
QString opener = QStringLiteral("xdg-open");

QString Opener()
{
    QMutexLocker lock(&openerMutex);
    return opener;
}

std::optional<qint64> StartDetached(const QString& program, const QStringList& arguments, const QString& directory,
                                    const std::vector<std::pair<QString, QString>>& environment, QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!directory.isEmpty()) {
        process.setWorkingDirectory(directory);
    }
    if (!environment.empty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment) {
            env.insert(name, value);
        }
        process.setProcessEnvironment(env);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error) {
            *error = process.errorString();
        }
        return std::nullopt;
    }
    return pid;
}

} // namespace

void Process::SetOpenerForTesting(QString program)
{
    QMutexLocker lock(&openerMutex);
    opener = program.isEmpty() ? QStringLiteral("xdg-open") : std::move(program);
}

QStringList Process::SplitArguments(const QString& arguments)
{
    QStringList result;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const qsizetype size = arguments.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = arguments.at(i);
        if (!quoted && (c == u' ' || c == u'\t')) {
            if (inArgument) {
                result.append(current);
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == u'\\') {
            qsizetype backslashes = 0;
            while (i < size && arguments.at(i) == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < size && arguments.at(i) == u'"') {
                current.append(QString(backslashes / 2, u'\\'));
                if (backslashes % 2 == 1) {
                    current.append(u'"');
                    ++i;
                }
            } else {
                current.append(QString(backslashes, u'\\'));
            }
            continue;
        }
        if (c == u'"') {
            if (quoted && i + 1 < size && arguments.at(i + 1) == u'"') {
                current.append(u'"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current.append(c);
        ++i;
    }
    if (inArgument) {
        result.append(current);
    }
    return result;
}

std::optional<qint64> Process::Start(const QString& fileName, const QString& arguments, bool useShellExecute)
{
    ProcessStartRequest request;
    request.FileName = fileName;
    request.Arguments = SplitArguments(arguments);
    request.UseShellExecute = useShellExecute;
    return Start(request);
}

std::optional<qint64> Process::Start(const ProcessStartRequest& request)
{
    if (request.FileName.isEmpty()) {
        return std::nullopt;
    }
    if (request.UseShellExecute) {
        QStringList arguments{request.FileName};
        return StartDetached(Opener(), arguments, request.WorkingDirectory, request.Environment, nullptr);
    }
    QString directory = request.WorkingDirectory;
    if (directory.isEmpty() && request.FileName.contains(QLatin1Char('/'))) {
        const QFileInfo file(request.FileName);
        if (file.isFile()) {
            directory = file.absolutePath();
        }
    }
    QString error;
    if (auto pid = StartDetached(request.FileName, request.Arguments, directory, request.Environment, &error)) {
        return pid;
    }
    // A document or a program that cannot be started directly: once more through the opener.
    QString openerError;
    auto pid = StartDetached(Opener(), {request.FileName}, QString(), request.Environment, &openerError);
    if (!pid) {
        throw IOException("Cannot start '" + request.FileName.toStdString() + "': " + error.toStdString());
    }
    return pid;
}

bool Process::OpenCoreByProcess(const QString& target, const std::function<void(const QString&)>& onError)
{
    QString error;
    if (StartDetached(Opener(), {target}, QString(), {}, &error)) {
        return true;
    }
    if (onError) {
        QString text = Strings::OpenCoreByProcess_Win32Exception_();
        onError(text.isEmpty() ? error : text.replace(QLatin1String("{0}"), QStringLiteral("2")));
    }
    return false;
}

QString ProcessCommandLine::Read(qint64 processId)
{
    QStringList quoted;
    for (QString argument : ReadArguments(processId)) {
        if (argument.isEmpty() || argument.contains(QLatin1Char(' ')) || argument.contains(QLatin1Char('"'))) {
            argument.replace(QLatin1String("\""), QLatin1String("\\\""));
            argument = QLatin1Char('"') + argument + QLatin1Char('"');
        }
        quoted.append(argument);
    }
    return quoted.join(QLatin1Char(' '));
}

std::optional<QHostAddress> IPAddresses::TryParse(const QString& text)
{
    if (text == QLatin1String("127.0.0.1") || text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return QHostAddress(QHostAddress::LocalHost);
    }
    QHostAddress address;
    if (!address.setAddress(text)) {
        return std::nullopt;
    }
    return address;
}

} // namespace Veyra::Common
