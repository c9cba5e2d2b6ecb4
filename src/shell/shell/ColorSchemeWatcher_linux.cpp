// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ColorSchemeWatcher.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

ColorSchemeWatcher::ColorSchemeWatcher(QObject* parent)
    : ColorSchemeWatcher(
          QStringLiteral("gsettings"),
          {QStringLiteral("monitor"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")},
          parent)
{
}

ColorSchemeWatcher::ColorSchemeWatcher(QString program, QStringList arguments, QObject* parent)
    : QObject(parent), program_(std::move(program)), arguments_(std::move(arguments))
{
}

ColorSchemeWatcher::~ColorSchemeWatcher()
{
    Stop();
}

LightOrDark ColorSchemeWatcher::ParseMonitorLine(const QString& line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0 || line.left(colon).trimmed() != QLatin1String("color-scheme")) {
        return LightOrDark::Unknown;
    }
    return DesktopOperations::ParseColorScheme(line.mid(colon + 1));
}

void ColorSchemeWatcher::Start()
{
    if (IsRunning()) {
        return;
    }
    pending_.clear();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setStandardInputFile(QProcess::nullDevice());
    connect(process_.get(), &QProcess::readyReadStandardOutput, this, &ColorSchemeWatcher::ReadLines);
    // The monitor ends with us, however we end (a killed program leaves no watcher behind).
    const pid_t parent = ::getpid();
    process_->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(0);
        }
    });
    process_->start(program_, arguments_, QIODevice::ReadOnly);
}

void ColorSchemeWatcher::Stop()
{
    if (process_ == nullptr) {
        return;
    }
    process_->disconnect(this);
    // Our own child, by its handle: it is told to end and then reaped.
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(2000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    process_.reset();
}

bool ColorSchemeWatcher::IsRunning() const
{
    return process_ != nullptr && process_->state() != QProcess::NotRunning;
}

void ColorSchemeWatcher::ReadLines()
{
    pending_ += process_->readAllStandardOutput();
    // A line longer than any the monitor writes is dropped rather than kept growing.
    if (pending_.size() > 4096 && !pending_.contains('\n')) {
        pending_.clear();
        return;
    }
    qsizetype end = 0;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        const LightOrDark scheme = ParseMonitorLine(line);
        if (scheme != LightOrDark::Unknown) {
            emit Changed(scheme == LightOrDark::Light);
        }
    }
}

} // namespace Veyra::Zentrix::Client
