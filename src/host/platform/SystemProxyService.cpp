// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/SystemProxyService.h"

#include "common/base/hosts-file/HostsFile.h"

#include "common/core/common/Log.h"
#include "common/core/http/KdeProxySettings.h"
#include "ui-kit/texts/Strings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;
namespace KdeProxy = Veyra::Common::KdeProxy;

namespace {

const QString ProxyLogTag = QStringLiteral("WindowsPlatformS");
const QString ProxySchema = QStringLiteral("org.gnome.system.proxy");
const QString HttpSchema = QStringLiteral("org.gnome.system.proxy.http");
const QString HttpsSchema = QStringLiteral("org.gnome.system.proxy.https");

// A GVariant text literal of a string.
QString VariantString(const QString& text)
{
    // Only backslash and single quote are escaped, so it's becomes 'it\'s'. Control characters
    // pass through unchanged, which is why SwitchPac and BypassList check for them before text
    // gets here.
    QString quoted = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

// An empty list gives "[]", while gsettings prints an empty array as "@as []". Set compares arrays
// after parsing, so the two forms count as equal.
QString VariantStrings(const QStringList& texts)
{
    QStringList items;
    for (const QString& text : texts) {
        items.append(VariantString(text));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// gsettings' own message from its standard error: the last line, without GLib's
// "(process:123): dconf-WARNING **: 12:00:00.000: " prefix.
QString GsettingsMessage(const QByteArray& standardError)
{
    // Nothing on standard error gives an empty string, which Get and Set take as the cue to use
    // QProcess's own error text instead.
    const QStringList lines = QString::fromUtf8(standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return {};
    }
    static const QRegularExpression prefix(QStringLiteral("^\\(.*\\): [\\w-]+ \\*\\*: [\\d:.]+: "));
    return lines.back().trimmed().remove(prefix);
}

// Tab, line break and DEL count as control characters; an ordinary space (0x20) and non-ASCII
// letters do not.
bool HasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// KDE's keys in a capture: "kioslaverc <key>".
const QString KdeEntryPrefix = QStringLiteral("kioslaverc ");

// Each entry is a schema and a key with one space between them; Save, RestoreSaved and
// CaptureSettings split on that space, so neither part may contain one. The list is also the
// filter for what RestoreCapturedAsync accepts. It is built from the schema constants at start-up
// and has to stay below them in this source file.
const QStringList SavedKeys{
    ProxySchema + QStringLiteral(" mode"),
    ProxySchema + QStringLiteral(" ignore-hosts"),
    ProxySchema + QStringLiteral(" autoconfig-url"),
    HttpSchema + QStringLiteral(" host"),
    HttpSchema + QStringLiteral(" port"),
    HttpsSchema + QStringLiteral(" host"),
    HttpsSchema + QStringLiteral(" port"),
};

} // namespace

// The flags proxyOn_ and pacOn_ say what is switched on, while saved_ and kdeSaved_ hold the
// values from before the first switch. The proxy and the PAC address share those saved values:
// switching one off while the other is on only changes the mode, and the person's values come back
// when the second goes off.
SystemProxyService::SystemProxyService(QStringList noProxy) : noProxy_(std::move(noProxy)) {}

QStringList SystemProxyService::NoProxyHostNames(const QString& apiHost, const QString& shopApiHost)
{
    QStringList hosts{QStringLiteral("10.*")};
    for (int octet = 16; octet <= 31; ++octet) {
        hosts.append(QStringLiteral("172.%1.*").arg(octet));
    }
    hosts.append(QStringLiteral("192.168.*"));
    for (const QString* host : {&apiHost, &shopApiHost}) {
        if (!host->isEmpty()) {
            hosts.append(*host);
        }
    }
    return hosts;
}

QStringList SystemProxyService::BypassList(const QStringList& persons, const QStringList& ours)
{
    QStringList list;
    const auto add = [&list](const QString& entry) {
        const QString trimmed = entry.trimmed();
        // Entries that are blank or hold a control character are left out silently, so one bad
        // entry does not stop the switch.
        if (!trimmed.isEmpty() && !HasControlCharacter(trimmed) && !list.contains(trimmed, Qt::CaseInsensitive)) {
            list.append(trimmed);
        }
    };
    for (const QString& entry : persons) {
        add(entry);
    }
    for (const char* loopback : {"localhost", "127.0.0.0/8", "::1"}) {
        add(QLatin1String(loopback));
    }
    for (const QString& entry : ours) {
        add(entry);
    }
    return list;
}

QStringList SystemProxyService::ParseVariantStrings(const QString& text)
{
    QString rest = text.trimmed();
    // GVariant text puts the type in front of an empty array, as its elements cannot show it: "@as
    // []" becomes "[]" here and then gives no items.
    if (rest.startsWith(QLatin1String("@as"))) {
        rest = rest.mid(3).trimmed();
    }
    if (!rest.startsWith(QLatin1Char('[')) || !rest.endsWith(QLatin1Char(']'))) {
        return {};
    }
    QStringList items;
    qsizetype i = 1;
    // `end` is the index of the closing bracket, and reaching it inside a string means the quote
    // was not closed. For "['a']" end is 4 and the closing quote is found at 3; for "['a]" end is
    // 3 and the scan runs into it, so the whole text is rejected.
    const qsizetype end = rest.size() - 1;
    while (i < end) {
        const QChar c = rest[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char(',')) {
            ++i;
            continue;
        }
        if (c != QLatin1Char('\'') && c != QLatin1Char('"')) {
            return {};
        }
        QString item;
        ++i;
        while (i < end && rest[i] != c) {
            // A backslash is skipped and the character after it is taken as it stands, so \' does
            // not end the string. This undoes what VariantString adds.
            if (rest[i] == QLatin1Char('\\') && i + 1 < end) {
                ++i;
            }
            item += rest[i++];
        }
        if (i >= end) {
            return {}; // unterminated
        }
        ++i;
        items.append(item);
    }
    return items;
}

bool SystemProxyService::HasGnomeProxySettings()
{
    // The answer is found once and kept, so a gsettings that appears later goes unnoticed by this
    // object. Reading `mode` as well as finding the program catches a desktop where gsettings is
    // installed but the schema is not. GnomeSwitchFailed also sets this to false to keep GNOME out
    // of later switches.
    if (!gnome_) {
        gnome_ = !QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() &&
                 Get(ProxySchema, QStringLiteral("mode")).has_value();
    }
    return *gnome_;
}

std::optional<QString> SystemProxyService::Get(const QString& schema, const QString& key)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    // A child that does not start, runs out of time, crashes or ends with an error code is treated
    // the same way: no value, and the reason in gnomeError_. The wait blocks the calling thread
    // for up to WaitLimit.
    if (!process.waitForFinished(WaitLimit()) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        const QString message = GsettingsMessage(process.readAllStandardError());
        gnomeError_ = QStringLiteral("gsettings get ") + schema + QLatin1Char(' ') + key + QStringLiteral(": ") +
                      (message.isEmpty() ? process.errorString() : message);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool SystemProxyService::Set(const QString& schema, const QString& key, const QString& value)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value});
    const bool ran =
        process.waitForFinished(WaitLimit()) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QString message = GsettingsMessage(process.readAllStandardError());
    if (!ran) {
        gnomeError_ = message.isEmpty() ? process.errorString() : message;
        Log::Warn(ProxyLogTag, QStringLiteral("gsettings set ") + schema + QLatin1Char(' ') + key +
                                   QStringLiteral(" failed: ") + gnomeError_);
        return false;
    }
    // The exit code alone does not prove that the value was stored, so it is read back. A failed
    // read gives no value, which compares unequal to the one written and so counts as not kept.
    const std::optional<QString> read = Get(schema, key);
    // A string array may come back quoted otherwise ("it's" for 'it\'s').
    const bool kept = read && value.startsWith(QLatin1Char('['))
                          ? ParseVariantStrings(*read) == ParseVariantStrings(value)
                          : read == value;
    if (!kept) {
        // gsettings ends well where no settings service stores the value (dconf's missing).
        const QString notKept = Resources::Strings::GetString(u"L10nAccel_GnomeProxyNotKept").value_or(QString());
        gnomeError_ =
            message.isEmpty() ? notKept : Resources::Strings::Format(u"Format_LabelValue__", notKept, message);
        Log::Warn(ProxyLogTag,
                  QStringLiteral("gsettings set ") + schema + QLatin1Char(' ') + key +
                      QStringLiteral(" did not keep the value: ") +
                      (message.isEmpty() ? QStringLiteral("read back ") + read.value_or(QString()) : message));
    }
    return kept;
}

bool SystemProxyService::Save(const QStringList& keys)
{
    // The first capture wins. When PAC is switched on after the proxy, the live settings are
    // already ours, and saving them again would lose the person's values.
    if (saved_) {
        return true;
    }
    // Values are gathered in a local first, so a failed read halfway leaves saved_ empty rather
    // than partly filled.
    Saved saved;
    for (const QString& entry : keys) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        const auto value = Get(parts[0], parts[1]);
        if (!value) {
            return false;
        }
        saved.values[entry] = *value;
    }
    saved_ = std::move(saved);
    return true;
}

bool SystemProxyService::RestoreSaved()
{
    if (!saved_) {
        return true;
    }
    // Set stands before `&& all` in the loop, so every key is tried even after one has failed. The
    // saved values are dropped only when all were kept; otherwise they stay for another attempt.
    bool all = true;
    for (const auto& [entry, value] : saved_->values) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        // Values read back in gsettings' own text form can be set as they are, except that a
        // number prints as plain digits, which `set` reads just the same. Each is read back: a
        // settings service that is gone (dconf without its session bus) takes nothing, and
        // gsettings ends well all the same.
        all = Set(parts[0], parts[1], value) && all;
    }
    if (all) {
        saved_.reset();
    }
    return all;
}

bool SystemProxyService::IsKdeSession()
{
    // The variable can hold several names separated by colons, so KDE is searched for anywhere in
    // it, in any case.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive);
}

bool SystemProxyService::KdeWrite(const KdeProxy::Values& values)
{
    QString error;
    // When the file could not be written, the signal below is not sent and the reason stays in
    // kdeError_ for KdeSwitched.
    if (!KdeProxy::WriteValues(KdeProxy::FilePath(), values, &error)) {
        kdeError_ = error;
        Log::Error(ProxyLogTag, QStringLiteral("KDE's proxy settings were not changed: ") + error);
        return false;
    }
    // KDE's running programs read the file again when told so.
    QDBusMessage reparse =
        QDBusMessage::createSignal(QStringLiteral("/KIO/Scheduler"), QStringLiteral("org.kde.KIO.Scheduler"),
                                   QStringLiteral("reparseSlaveConfiguration"));
    reparse << QString();
    // The signal is sent without waiting for an answer, and its outcome does not change the
    // result: the file has been written by then.
    QDBusConnection::sessionBus().send(reparse);
    return true;
}

bool SystemProxyService::KdeSave()
{
    // Ours would be written in vain where the administrator's file locks the group: KDE's
    // programs keep its values. (Putting the person's values back is never refused.)
    if (const std::optional<QString> locked = KdeProxy::LockedBySystem()) {
        kdeError_ = Resources::Strings::Format(u"L10nAccel_SystemProxyLocked_", *locked);
        Log::Error(ProxyLogTag, QStringLiteral("KDE's proxy settings were not changed: the administrator's %1 "
                                               "locks them ([$i]), and KDE's programs keep its values.")
                                    .arg(*locked));
        return false;
    }
    // As in Save, the first capture is kept. The lock is checked before this, so a lock that
    // appears after the first switch still refuses the next one.
    if (kdeSaved_) {
        return true;
    }
    QString error;
    const auto group = KdeProxy::ReadGroup(KdeProxy::FilePath(), &error);
    if (!group) {
        kdeError_ = error;
        Log::Error(ProxyLogTag, QStringLiteral("KDE's proxy settings cannot be read: ") + error);
        return false;
    }
    // Every switched key gets an entry, and one that was not in the file is kept as nullopt.
    // KdeRestore can then remove it again rather than leave our value behind.
    KdeProxy::Values values;
    for (const QString& key : KdeProxy::SwitchedKeys()) {
        const auto found = group->find(key);
        values[key] = found == group->end() ? std::nullopt : std::optional<QString>(found->second);
    }
    kdeSaved_ = std::move(values);
    return true;
}

bool SystemProxyService::KdeRestore()
{
    if (!kdeSaved_) {
        return true;
    }
    // A failed write leaves kdeSaved_ in place, so a later switch off can try again.
    if (!KdeWrite(*kdeSaved_)) {
        return false;
    }
    kdeSaved_.reset();
    return true;
}

SystemProxyService::Desktops SystemProxyService::DesktopsToSwitch(bool on, const char* what)
{
    Desktops desktops;
    desktops.Gnome = HasGnomeProxySettings();
    // KDE's programs read kioslaverc, not GNOME's keys. Settings kept from a KDE session are put
    // back whatever the session is now.
    desktops.Kde = IsKdeSession() || kdeSaved_.has_value();
    QString missing;
    if (!desktops.Gnome && !desktops.Kde) {
        missing = QStringLiteral("no desktop proxy settings (gsettings org.gnome.system.proxy, or KDE's kioslaverc) "
                                 "to switch");
    }
    // Only a switch on clears or sets the problem here; switching off leaves the last sentence for
    // LastProblem to return.
    if (on) {
        problem_.clear();
    }
    if (!missing.isEmpty() && on) {
        problem_ = Resources::Strings::GetString(u"L10nAccel_NoDesktopProxySettings").value_or(QString());
        Log::Error(ProxyLogTag, QLatin1String(what) + QStringLiteral(" Error: ") + missing + QLatin1Char('.'));
    }
    desktops.Usable = missing.isEmpty();
    return desktops;
}

void SystemProxyService::KdeSwitched(bool written)
{
    if (!written) {
        problem_ = Resources::Strings::Format(u"L10nAccel_KdeProxyNotSet__", KdeProxy::FilePath(), kdeError_);
    }
}

bool SystemProxyService::GnomeSwitchFailed(const Desktops& desktops, const char* what)
{
    // The result is used as the new `ok` of GNOME's part. Outside KDE the failure stands; in a KDE
    // session true lets the switch go on and succeed through kioslaverc alone.
    if (!desktops.Kde) {
        problem_ = Resources::Strings::Format(u"L10nAccel_GnomeProxyNotSet_", gnomeError_);
        return false;
    }
    // KDE's programs follow KDE's settings; GNOME's have nothing here to keep ours.
    Log::Warn(ProxyLogTag, QLatin1String(what) + QStringLiteral(": GNOME's proxy settings could not be set (") +
                               gnomeError_ +
                               QStringLiteral("); KDE's programs follow KDE's proxy settings, which are switched "
                                              "alone from now on."));
    // The warning is written before this call because the restore runs Set, which can overwrite
    // gnomeError_. Whatever the restore achieves, the saved values are then dropped and gnome_
    // turns false, so later switches pass GNOME by.
    RestoreSaved();
    saved_.reset();
    gnome_ = false;
    return true;
}

QCoro::Task<bool> SystemProxyService::SetAsSystemProxyAsync(bool on, QString address, int port)
{
    // Nothing is awaited, so the whole switch happens within this call. RestoreSwitched calls
    // SwitchProxy directly, which is how RestoreAtOnce works without an event loop.
    co_return SwitchProxy(on, address, port);
}

QCoro::Task<bool> SystemProxyService::SetAsSystemPACProxyAsync(bool on, QString pacAddress)
{
    co_return SwitchPac(on, pacAddress);
}

bool SystemProxyService::SwitchProxy(bool on, const QString& address, int port)
{
    // The address and port are checked only for a switch on. Switching off ignores them, so
    // callers pass an empty address with 0 or -1.
    if (on && (!HostsFile::IsValidAddress(address.toStdString()) || port < 0 || port > 65535)) {
        Log::Error(ProxyLogTag, QStringLiteral("SetAsSystemProxyAsync Error: not an address and port."));
        return false;
    }
    if (HasControlCharacter(noProxy_.join(QLatin1Char(';')))) {
        return false;
    }
    const Desktops desktops = DesktopsToSwitch(on, "SetAsSystemProxyAsync");
    // With no desktop settings to write, switching on fails, but switching off succeeds because
    // there is nothing to undo.
    if (!desktops.Usable) {
        proxyOn_ = false;
        return !on;
    }
    // The flag is set before the first write and stays set when a write fails. RestoreSwitched
    // therefore also undoes a switch that was only half made.
    proxyOn_ = on;
    bool ok = true;
    if (desktops.Gnome) {
        if (on) {
            // Saving has to come before the first Set. If it fails, saved_ may be empty, so the
            // next line must not look into it and no key is written.
            ok = Save(SavedKeys);
            // The person's entries come from the saved values and not from the live list, which
            // after an earlier switch on already contains ours.
            const QStringList persons =
                ok ? ParseVariantStrings(saved_->values[ProxySchema + QStringLiteral(" ignore-hosts")]) : QStringList();
            // The mode is written last, so the desktop turns to the manual proxy only once host,
            // port and bypass list are in place. The chain stops at the first key that does not
            // take.
            ok = ok && Set(HttpSchema, QStringLiteral("host"), VariantString(address)) &&
                 Set(HttpSchema, QStringLiteral("port"), QString::number(port)) &&
                 Set(HttpsSchema, QStringLiteral("host"), VariantString(address)) &&
                 Set(HttpsSchema, QStringLiteral("port"), QString::number(port)) &&
                 Set(ProxySchema, QStringLiteral("ignore-hosts"), VariantStrings(BypassList(persons, noProxy_))) &&
                 Set(ProxySchema, QStringLiteral("mode"), VariantString(QStringLiteral("manual")));
            ok = ok || GnomeSwitchFailed(desktops, "SetAsSystemProxyAsync");
        } else if (pacOn_) {
            // The PAC address is still on, so only the mode goes back to it; autoconfig-url was
            // written by SwitchPac. The saved values stay until PAC is switched off too.
            ok = Set(ProxySchema, QStringLiteral("mode"), VariantString(QStringLiteral("auto")));
        } else {
            ok = RestoreSaved();
        }
    }
    if (desktops.Kde) {
        // kioslaverc: ProxyType 1 is a manual proxy, 2 a configuration script; a proxy is
        // written as "http://<address> <port>". A SOCKS proxy of theirs would take what the
        // HTTP one does not, and a reversed list would send only the bypassed hosts to us.
        const QString proxy = QStringLiteral("http://%1 %2").arg(address).arg(port);
        if (on) {
            const bool saved = KdeSave();
            QStringList persons;
            // In a reversed list the person's entries name the hosts that do use the proxy. Taking
            // them over as bypass entries would turn their meaning round, so they are left out,
            // and the saved values bring them back later. Testing `saved` first keeps an empty
            // kdeSaved_ from being read.
            if (saved && (*kdeSaved_)[QStringLiteral("ReversedException")].value_or(QString()).compare(
                             QLatin1String("true"), Qt::CaseInsensitive) != 0) {
                persons = (*kdeSaved_)[QStringLiteral("NoProxyFor")].value_or(QString()).split(QLatin1Char(','),
                                                                                               Qt::SkipEmptyParts);
            }
            // All keys go into one write, so the running programs are told to read the file again
            // once, when the set is complete.
            const bool written =
                saved && KdeWrite({{QStringLiteral("httpProxy"), proxy},
                                   {QStringLiteral("httpsProxy"), proxy},
                                   {QStringLiteral("socksProxy"), QString()},
                                   {QStringLiteral("ReversedException"), QStringLiteral("false")},
                                   {QStringLiteral("NoProxyFor"), BypassList(persons, noProxy_).join(QLatin1Char(','))},
                                   {QStringLiteral("ProxyType"), QStringLiteral("1")}});
            KdeSwitched(written);
            ok = written && ok;
        } else if (pacOn_) {
            ok = KdeWrite({{QStringLiteral("ProxyType"), QStringLiteral("2")}}) && ok;
        } else {
            // The KDE call stands before `&& ok` so that it runs even when GNOME's part has
            // failed.
            ok = KdeRestore() && ok;
        }
    }
    if (!ok) {
        Log::Error(ProxyLogTag, QStringLiteral("SetAsSystemProxyAsync Error"));
    }
    return ok;
}

bool SystemProxyService::SwitchPac(bool on, const QString& pacAddress)
{
    if (on && (pacAddress.isEmpty() || HasControlCharacter(pacAddress))) {
        Log::Error(ProxyLogTag, QStringLiteral("SetAsSystemPACProxyAsync Error: not a PAC address."));
        return false;
    }
    const Desktops desktops = DesktopsToSwitch(on, "SetAsSystemPACProxyAsync");
    if (!desktops.Usable) {
        pacOn_ = false;
        return !on;
    }
    // PAC takes over while the proxy is on: the mode becomes auto, but proxyOn_ and the proxy's
    // host and port stay, ready for PAC to be switched off.
    pacOn_ = on;
    bool ok = true;
    if (desktops.Gnome) {
        if (on) {
            // The address is written before the mode, so auto mode does not start with an older
            // script address.
            ok = Save(SavedKeys) && Set(ProxySchema, QStringLiteral("autoconfig-url"), VariantString(pacAddress)) &&
                 Set(ProxySchema, QStringLiteral("mode"), VariantString(QStringLiteral("auto")));
            ok = ok || GnomeSwitchFailed(desktops, "SetAsSystemPACProxyAsync");
        } else if (proxyOn_) {
            // The proxy is still on and its host and port are still stored, so changing the mode
            // alone brings it back.
            ok = Set(ProxySchema, QStringLiteral("mode"), VariantString(QStringLiteral("manual")));
        } else {
            ok = RestoreSaved();
        }
    }
    if (desktops.Kde) {
        if (on) {
            // KdeSave comes first: it refuses a locked group and records the person's values
            // before they are overwritten.
            const bool written = KdeSave() && KdeWrite({{QStringLiteral("Proxy Config Script"), pacAddress},
                                                        {QStringLiteral("ProxyType"), QStringLiteral("2")}});
            KdeSwitched(written);
            ok = written && ok;
        } else if (proxyOn_) {
            ok = KdeWrite({{QStringLiteral("ProxyType"), QStringLiteral("1")}}) && ok;
        } else {
            ok = KdeRestore() && ok;
        }
    }
    if (!ok) {
        Log::Error(ProxyLogTag, QStringLiteral("SetAsSystemPACProxyAsync Error"));
    }
    return ok;
}

std::optional<std::map<QString, QString>> SystemProxyService::CaptureSettings()
{
    std::map<QString, QString> values;
    // Once something has been switched, the live settings are ours, so the answer comes from the
    // saved values. Otherwise the settings are read now, without filling saved_.
    if (saved_) {
        values = saved_->values;
    } else if (HasGnomeProxySettings()) {
        for (const QString& entry : SavedKeys) {
            const QStringList parts = entry.split(QLatin1Char(' '));
            const auto value = Get(parts[0], parts[1]);
            // One unreadable key makes the whole capture fail, so a caller cannot mistake a
            // partial set for a full one.
            if (!value) {
                return std::nullopt;
            }
            values[entry] = *value;
        }
    }
    if (IsKdeSession() || kdeSaved_) {
        KdeProxy::Values kde;
        if (kdeSaved_) {
            kde = *kdeSaved_;
        } else {
            QString error;
            const auto group = KdeProxy::ReadGroup(KdeProxy::FilePath(), &error);
            if (!group) {
                Log::Error(ProxyLogTag, QStringLiteral("KDE's proxy settings cannot be read: ") + error);
                return std::nullopt;
            }
            for (const auto& [key, value] : *group) {
                if (KdeProxy::SwitchedKeys().contains(key)) {
                    kde[key] = value;
                }
            }
        }
        // The bare "kioslaverc" entry marks that KDE's settings were captured, even if none of the
        // keys existed. Without it, RestoreCapturedAsync could not tell "no keys were there" from
        // "KDE was not looked at".
        values[KdeEntryPrefix.trimmed()] = QString();
        for (const auto& [key, value] : kde) {
            // Keys that were not there are left out of the capture; RestoreCapturedAsync reads
            // their absence as a request to remove them.
            if (value) {
                values[KdeEntryPrefix + key] = *value;
            }
        }
    }
    return values;
}

QCoro::Task<bool> SystemProxyService::RestoreCapturedAsync(std::map<QString, QString> captured)
{
    // Only the keys this class switches are ever put back.
    std::map<QString, QString> known;
    std::optional<KdeProxy::Values> kde;
    if (captured.contains(KdeEntryPrefix.trimmed())) {
        // Keys of theirs that were not there are removed again.
        kde.emplace();
        // Every switched key starts as "remove", and the captured ones then replace that. A
        // capture with only "kioslaverc" and "kioslaverc ProxyType" = 0 sets ProxyType to 0 and
        // removes the others.
        for (const QString& key : KdeProxy::SwitchedKeys()) {
            (*kde)[key] = std::nullopt;
        }
    }
    // Entries with unknown keys are skipped, as are GNOME values with control characters, since
    // the map comes from the caller.
    for (const auto& [entry, value] : captured) {
        if (SavedKeys.contains(entry) && !HasControlCharacter(value)) {
            known[entry] = value;
        } else if (kde && entry.startsWith(KdeEntryPrefix) &&
                   KdeProxy::SwitchedKeys().contains(entry.mid(KdeEntryPrefix.size()))) {
            (*kde)[entry.mid(KdeEntryPrefix.size())] = value;
        }
    }
    // The captured values take the place of saved_, as if this object had made the switch itself,
    // so the ordinary switch off puts them back. Without any usable entry, saved_ is left as it
    // is.
    if (!known.empty()) {
        saved_ = Saved{std::move(known)};
    }
    if (kde) {
        kdeSaved_ = std::move(kde);
    }
    // Both flags must be off before the calls below; with one still set, a switch off would only
    // change the mode instead of restoring the values.
    proxyOn_ = false;
    pacOn_ = false;
    const bool proxy = co_await SetAsSystemProxyAsync(false, QString(), -1);
    // The first call already restores everything when all goes well, and this one then finds
    // nothing saved. If some values did not take, it tries them again, but the result stays false
    // because both calls must succeed.
    const bool pac = co_await SetAsSystemPACProxyAsync(false, QString());
    co_return proxy&& pac;
}

QCoro::Task<> SystemProxyService::RestoreAtExitAsync()
{
    RestoreSwitched();
    co_return;
}

bool SystemProxyService::RestoreAtOnce(std::chrono::milliseconds limit)
{
    // While the deadline is set, WaitLimit shortens the wait for each gsettings child. It is
    // cleared again right after, so later switches get the full 10 s.
    deadline_ = QDeadlineTimer(limit);
    const bool restored = RestoreSwitched();
    deadline_.reset();
    if (!restored) {
        Log::Error(ProxyLogTag, QStringLiteral("The desktop's proxy settings could not all be put back at once (within "
                                               "%1 ms); the next start puts them back.")
                                    .arg(limit.count()));
    }
    return restored;
}

bool SystemProxyService::RestoreSwitched()
{
    bool restored = true;
    // With both on, switching the proxy off sets the mode to auto because pacOn_ is still true;
    // switching PAC off then finds proxyOn_ false and restores the saved values. PAC is switched
    // off even if the first step failed.
    if (proxyOn_) {
        restored = SwitchProxy(false, QString(), 0);
    }
    if (pacOn_) {
        restored = SwitchPac(false, QString()) && restored;
    }
    return restored;
}

int SystemProxyService::WaitLimit() const
{
    constexpr qint64 Longest = 10000;
    if (!deadline_) {
        return int(Longest);
    }
    // All children share one deadline: of a 3000 ms limit, 1800 ms are left after 1200 ms, and a
    // 30000 ms limit still allows a single child 10000 ms. The lower bound keeps out negative
    // values, which waitForFinished can take as no limit.
    return int(std::clamp<qint64>(deadline_->remainingTime(), 0, Longest));
}

} // namespace Veyra::Zentrix::Client
