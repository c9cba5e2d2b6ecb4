// SPDX-License-Identifier: GPL-3.0-or-later
// Switching this user's system proxy and PAC address on Linux: the registry stand-in's Internet
// Settings values ("ProxyEnable", "ProxyOverride", "proxyServer", "AutoConfigURL", which the
// program's own proxy reader takes), and GNOME's proxy settings through `gsettings` where the
// desktop has them. Proxy settings belong to the user's session, so this runs in the main process
// (no elevation); what it switched on it switches off again at exit, restoring the values that
// were there before.
//
// A switch reports false when a setting did not take (written and read back).
//
// Thread: the main thread; `gsettings` runs as a child process with an argument vector.
#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

namespace Veyra::Zentrix::Client {

class SystemProxyService
{
public:
    // `noProxy`: the hosts that bypass the proxy (SystemProxyScripts::NoProxyHostNames).
    explicit SystemProxyService(QStringList noProxy);

    QCoro::Task<bool> SetAsSystemProxyAsync(bool on, QString address, int port);
    QCoro::Task<bool> SetAsSystemPACProxyAsync(bool on, QString pacAddress);
    // Switches off what this object switched on.
    QCoro::Task<> RestoreAtExitAsync();

    // The user's desktop proxy settings as they were before this object changed them (as they
    // are now when it changed nothing), in gsettings' text forms by "<schema> <key>"; empty
    // without GNOME's proxy settings, none when they cannot be read. A caller that must undo a
    // change after a crash keeps these before it switches anything on.
    std::optional<std::map<QString, QString>> CaptureSettings();
    // After a crash of an earlier run: switches the proxy and the PAC address off and puts back
    // the settings that CaptureSettings gave then. False when a setting did not take.
    QCoro::Task<bool> RestoreCapturedAsync(std::map<QString, QString> captured);

    bool SystemProxyOn() const { return proxyOn_; }
    bool PacOn() const { return pacOn_; }

    // The registry stand-in path of a value under Internet Settings.
    static QString InternetSettingsPath(const QString& valueName);

private:
    struct Saved {
        std::map<QString, QString> values; // "<schema> <key>" -> GVariant text
    };
    bool HasGnomeProxySettings();
    std::optional<QString> Get(const QString& schema, const QString& key);
    bool Set(const QString& schema, const QString& key, const QString& value);
    bool Save(const QStringList& keys);
    bool RestoreSaved();

    QStringList noProxy_;
    bool proxyOn_ = false;
    bool pacOn_ = false;
    std::optional<bool> gnome_;
    std::optional<Saved> saved_;
};

} // namespace Veyra::Zentrix::Client
