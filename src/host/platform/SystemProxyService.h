// SPDX-License-Identifier: GPL-3.0-or-later
// Switching this user's system proxy and PAC address: GNOME's proxy settings
// (org.gnome.system.proxy) through `gsettings`, the settings the desktop and its browsers obey and
// the program's own proxy reader follows, and in a KDE session KDE's own (the proxy group of
// kioslaverc, KdeProxySettings.h). Proxy settings belong to the user's session, so this
// runs in the main process (no elevation). What is switched on is kept here in memory (and, by
// the web acceleration controller, in its steering journal); it is switched off again at exit,
// restoring the values that were there before.
//
// A switch reports false when a setting did not take (written and read back, or kioslaverc not
// replaced: unreadable, no regular file, or locked); switching on where gsettings or its proxy
// schema is missing outside a KDE session reports false, as nothing would obey it. LastProblem
// then says which desktop's settings could not be set and why. In a KDE session GNOME's
// settings are switched too where they can be kept; where they cannot (no settings service,
// such as dconf, answers) KDE's alone are, which KDE's programs follow, and the log says so.
//
// Thread: the main thread; `gsettings` runs as a child process with an argument vector.
#pragma once

#include "common/core/http/KdeProxySettings.h"
#include "plugin-api/ISystemProxy.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <optional>

namespace Veyra::Zentrix::Client {

class SystemProxyService final : public ISystemProxy
{
public:
    // `noProxy`: the hosts that bypass the proxy (NoProxyHostNames).
    explicit SystemProxyService(QStringList noProxy);

    // "10.*", "172.16.*" ... "172.31.*", "192.168.*", then the web service's API host and its
    // shop API host (each left out while empty).
    static QStringList NoProxyHostNames(const QString& apiHost, const QString& shopApiHost);

    // Switching on keeps the person's own bypass entries (BypassList).
    QCoro::Task<bool> SetAsSystemProxyAsync(bool on, QString address, int port) override;
    QCoro::Task<bool> SetAsSystemPACProxyAsync(bool on, QString pacAddress) override;
    QString LastProblem() const override { return problem_; }
    // The bypass list while the proxy is on: the person's entries as they were, then
    // "localhost", "127.0.0.0/8" and "::1" (our own proxy is never asked for itself), then
    // `ours`; each once, compared without regard to case.
    static QStringList BypassList(const QStringList& persons, const QStringList& ours);
    // The strings of a GVariant string-array text as gsettings prints it ("['a', 'b']",
    // "@as []"); empty for anything else.
    static QStringList ParseVariantStrings(const QString& text);
    // Switches off what this object switched on.
    QCoro::Task<> RestoreAtExitAsync();
    // The same at once, for an end without an event loop: every gsettings child together gets
    // `limit` at most (a desktop settings service that hangs does not hold the end up).
    bool RestoreAtOnce(std::chrono::milliseconds limit) override;

    // The user's desktop proxy settings as they were before this object changed them (as they
    // are now when it changed nothing), in gsettings' text forms by "<schema> <key>" and, in a
    // KDE session, "kioslaverc" and kioslaverc's keys that are there by "kioslaverc <key>";
    // empty without either, none when they cannot be read. A caller that must undo a
    // change after a crash keeps these before it switches anything on.
    std::optional<std::map<QString, QString>> CaptureSettings() override;
    // After a crash of an earlier run: switches the proxy and the PAC address off and puts back
    // the settings that CaptureSettings gave then. False when a setting did not take.
    QCoro::Task<bool> RestoreCapturedAsync(std::map<QString, QString> captured) override;

    bool SystemProxyOn() const { return proxyOn_; }
    bool PacOn() const { return pacOn_; }

private:
    struct Saved {
        std::map<QString, QString> values; // "<schema> <key>" -> GVariant text
    };
    // Which desktops' settings a switch writes; Usable false when nothing this desktop obeys
    // could be written (said in the log when switching on).
    struct Desktops {
        bool Gnome = false;
        bool Kde = false;
        bool Usable = false;
    };
    Desktops DesktopsToSwitch(bool on, const char* what);
    // The switches themselves; they run to their end before they return.
    bool SwitchProxy(bool on, const QString& address, int port);
    bool SwitchPac(bool on, const QString& pacAddress);
    bool RestoreSwitched();
    // How long a gsettings child may take: 10 s, or what is left of RestoreAtOnce's limit.
    int WaitLimit() const;
    static bool IsKdeSession();
    // Sets (or, for an empty value, removes) keys of kioslaverc's proxy group.
    bool KdeWrite(const Common::KdeProxy::Values& values);
    bool KdeSave();
    bool KdeRestore();
    bool HasGnomeProxySettings();
    std::optional<QString> Get(const QString& schema, const QString& key);
    // False when gsettings failed or did not keep the value; gnomeError_ says why.
    bool Set(const QString& schema, const QString& key, const QString& value);
    // After GNOME's part of a switch on failed: in a KDE session GNOME's settings are left
    // alone from now on (true: KDE's alone go on), elsewhere the problem is kept (false).
    bool GnomeSwitchFailed(const Desktops& desktops, const char* what);
    // After KDE's part of a switch on: keeps the problem when kioslaverc was not written.
    void KdeSwitched(bool written);
    bool Save(const QStringList& keys);
    bool RestoreSaved();

    QStringList noProxy_;
    bool proxyOn_ = false;
    bool pacOn_ = false;
    std::optional<bool> gnome_;
    std::optional<Saved> saved_;
    std::optional<Common::KdeProxy::Values> kdeSaved_; // kioslaverc's proxy keys; none: not there
    QString gnomeError_; // why the last gsettings write did not take
    QString kdeError_; // why the last kioslaverc read or write failed
    QString problem_; // the person's sentence for the last switch on that failed
    std::optional<QDeadlineTimer> deadline_; // while RestoreAtOnce runs
};

} // namespace Veyra::Zentrix::Client
