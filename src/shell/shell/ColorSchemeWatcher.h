// SPDX-License-Identifier: GPL-3.0-or-later
// Follows the desktop's light or dark preference while the program follows the system theme:
// a long-running `gsettings monitor` of GNOME's colour-scheme key (an argument vector, no
// shell) whose lines report each change. Where the desktop has no such key the monitor ends at
// once and nothing is reported.
//
// Threads: UI thread.
#pragma once

#include "host/platform/DesktopOperations.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QProcess;

namespace Veyra::Zentrix::Client {

class ColorSchemeWatcher : public QObject
{
    Q_OBJECT

public:
    // `program` and `arguments`: the monitor to run (gsettings by default; tests give their own).
    explicit ColorSchemeWatcher(QObject* parent = nullptr);
    ColorSchemeWatcher(QString program, QStringList arguments, QObject* parent = nullptr);
    ~ColorSchemeWatcher() override;

    void Start();
    void Stop();
    bool IsRunning() const;

    // One line of the monitor ("color-scheme: 'prefer-dark'"); Unknown for any other line.
    static LightOrDark ParseMonitorLine(const QString& line);

signals:
    void Changed(bool light);

private:
    void ReadLines();

    QString program_;
    QStringList arguments_;
    std::unique_ptr<QProcess> process_;
    QByteArray pending_;
};

} // namespace Veyra::Zentrix::Client
