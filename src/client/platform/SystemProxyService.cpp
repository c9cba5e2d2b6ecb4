// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/SystemProxyService.h"

#include "client/platform/HostsFile.h"

#include "common/core/common/Log.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString ProxyLogTag = QStringLiteral("WindowsPlatformS");
const QString ProxySchema = QStringLiteral("org.gnome.system.proxy");
const QString HttpSchema = QStringLiteral("org.gnome.system.proxy.http");
const QString HttpsSchema = QStringLiteral("org.gnome.system.proxy.https");

// A GVariant text literal of a string.
QString VariantString(const QString& text)
{
    QString quoted = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

QString VariantStrings(const QStringList& texts)
{
    QStringList items;
    for (const QString& text : texts) {
        items.append(VariantString(text));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool HasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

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

bool SystemProxyService::HasGnomeProxySettings()
{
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
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool SystemProxyService::Set(const QString& schema, const QString& key, const QString& value)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value});
    const bool ran =
        process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ran) {
        Log::Warn(ProxyLogTag, QStringLiteral("gsettings set ") + schema + QLatin1Char(' ') + key +
                                   QStringLiteral(" failed: ") +
                                   QString::fromUtf8(process.readAllStandardError()).trimmed());
        return false;
    }
    return Get(schema, key) == value;
}

bool SystemProxyService::Save(const QStringList& keys)
{
    if (saved_) {
        return true;
    }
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
    bool all = true;
    for (const auto& [entry, value] : saved_->values) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        // Values read back in gsettings' own text form can be set as they are, except that a
        // number prints as plain digits, which `set` reads just the same.
        QProcess process;
        process.start(QStringLiteral("gsettings"), {QStringLiteral("set"), parts[0], parts[1], value});
        all = process.waitForFinished(10000) && process.exitCode() == 0 && all;
    }
    if (all) {
        saved_.reset();
    }
    return all;
}

QCoro::Task<bool> SystemProxyService::SetAsSystemProxyAsync(bool on, QString address, int port)
{
    if (on && (!HostsFile::IsValidAddress(address.toStdString()) || port < 0 || port > 65535)) {
        Log::Error(ProxyLogTag, QStringLiteral("SetAsSystemProxyAsync Error: not an address and port."));
        co_return false;
    }
    if (HasControlCharacter(noProxy_.join(QLatin1Char(';')))) {
        co_return false;
    }
    if (!HasGnomeProxySettings()) {
        if (on) {
            Log::Error(ProxyLogTag, QStringLiteral("SetAsSystemProxyAsync Error: no desktop proxy settings (gsettings "
                                                   "org.gnome.system.proxy) to switch."));
        }
        proxyOn_ = false;
        co_return !on;
    }
    proxyOn_ = on;
    bool ok = false;
    if (on) {
        ok = Save(SavedKeys) && Set(HttpSchema, QStringLiteral("host"), VariantString(address)) &&
             Set(HttpSchema, QStringLiteral("port"), QString::number(port)) &&
             Set(HttpsSchema, QStringLiteral("host"), VariantString(address)) &&
             Set(HttpsSchema, QStringLiteral("port"), QString::number(port)) &&
             Set(ProxySchema, QStringLiteral("ignore-hosts"), VariantStrings(noProxy_)) &&
             Set(ProxySchema, QStringLiteral("mode"), VariantString(QStringLiteral("manual")));
    } else if (pacOn_) {
        ok = Set(ProxySchema, QStringLiteral("mode"), VariantString(QStringLiteral("auto")));
    } else {
        ok = RestoreSaved();
    }
    if (!ok) {
        Log::Error(ProxyLogTag, QStringLiteral("SetAsSystemProxyAsync Error"));
    }
    co_return ok;
}

QCoro::Task<bool> SystemProxyService::SetAsSystemPACProxyAsync(bool on, QString pacAddress)
{
    if (on && (pacAddress.isEmpty() || HasControlCharacter(pacAddress))) {
        Log::Error(ProxyLogTag, QStringLiteral("SetAsSystemPACProxyAsync Error: not a PAC address."));
        co_return false;
    }
    if (!HasGnomeProxySettings()) {
        if (on) {
            Log::Error(ProxyLogTag,
                       QStringLiteral("SetAsSystemPACProxyAsync Error: no desktop proxy settings (gsettings "
                                      "org.gnome.system.proxy) to switch."));
        }
        pacOn_ = false;
        co_return !on;
    }
    pacOn_ = on;
    bool ok = false;
    if (on) {
        ok = Save(SavedKeys) && Set(ProxySchema, QStringLiteral("autoconfig-url"), VariantString(pacAddress)) &&
             Set(ProxySchema, QStringLiteral("mode"), VariantString(QStringLiteral("auto")));
    } else if (proxyOn_) {
        ok = Set(ProxySchema, QStringLiteral("mode"), VariantString(QStringLiteral("manual")));
    } else {
        ok = RestoreSaved();
    }
    if (!ok) {
        Log::Error(ProxyLogTag, QStringLiteral("SetAsSystemPACProxyAsync Error"));
    }
    co_return ok;
}

std::optional<std::map<QString, QString>> SystemProxyService::CaptureSettings()
{
    if (saved_) {
        return saved_->values;
    }
    if (!HasGnomeProxySettings()) {
        return std::map<QString, QString>();
    }
    std::map<QString, QString> values;
    for (const QString& entry : SavedKeys) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        const auto value = Get(parts[0], parts[1]);
        if (!value) {
            return std::nullopt;
        }
        values[entry] = *value;
    }
    return values;
}

QCoro::Task<bool> SystemProxyService::RestoreCapturedAsync(std::map<QString, QString> captured)
{
    // Only the keys this class switches are ever put back.
    std::map<QString, QString> known;
    for (const auto& [entry, value] : captured) {
        if (SavedKeys.contains(entry) && !HasControlCharacter(value)) {
            known[entry] = value;
        }
    }
    if (!known.empty()) {
        saved_ = Saved{std::move(known)};
    }
    proxyOn_ = false;
    pacOn_ = false;
    const bool proxy = co_await SetAsSystemProxyAsync(false, QString(), -1);
    const bool pac = co_await SetAsSystemPACProxyAsync(false, QString());
    co_return proxy&& pac;
}

QCoro::Task<> SystemProxyService::RestoreAtExitAsync()
{
    if (proxyOn_) {
        co_await SetAsSystemProxyAsync(false, QString(), 0);
    }
    if (pacOn_) {
        co_await SetAsSystemPACProxyAsync(false, QString());
    }
}

} // namespace Veyra::Zentrix::Client
