// SPDX-License-Identifier: GPL-3.0-or-later
// The bot settings page's view of the plugin settings: every property reads and writes the
// setting (which saves itself). The port is kept within 1..65535 and the console's sizes
// within their ranges, so a typed value cannot make the bot unreachable. UI thread.
#pragma once

#include <QObject>
#include <QString>

namespace Veyra::Zentrix::UI::ViewModels {

class VUZSettingsPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString exePath READ ExePath WRITE SetExePath NOTIFY Changed)
    Q_PROPERTY(bool autoRun READ AutoRun WRITE SetAutoRun NOTIFY Changed)
    Q_PROPERTY(bool checkExe READ CheckExe WRITE SetCheckExe NOTIFY Changed)
    Q_PROPERTY(int port READ Port WRITE SetPort NOTIFY Changed)
    Q_PROPERTY(bool portRandom READ PortRandom WRITE SetPortRandom NOTIFY Changed)
    Q_PROPERTY(int consoleMaxLine READ ConsoleMaxLine WRITE SetConsoleMaxLine NOTIFY Changed)
    Q_PROPERTY(int consoleFontSize READ ConsoleFontSize WRITE SetConsoleFontSize NOTIFY Changed)
    // The bot service whose folders the page opens; null until set.
    Q_PROPERTY(QObject* service READ Service CONSTANT)

public:
    using QObject::QObject;

    QString ExePath() const;
    void SetExePath(const QString& path);
    bool AutoRun() const;
    void SetAutoRun(bool value);
    bool CheckExe() const;
    void SetCheckExe(bool value);
    int Port() const;
    void SetPort(int value);
    bool PortRandom() const;
    void SetPortRandom(bool value);
    int ConsoleMaxLine() const;
    void SetConsoleMaxLine(int value);
    int ConsoleFontSize() const;
    void SetConsoleFontSize(int value);
    QObject* Service() const { return service_; }
    // Set once, before a view binds the page.
    void SetService(QObject* service) { service_ = service; }

signals:
    void Changed();

private:
    QObject* service_ = nullptr;
};

} // namespace Veyra::Zentrix::UI::ViewModels
