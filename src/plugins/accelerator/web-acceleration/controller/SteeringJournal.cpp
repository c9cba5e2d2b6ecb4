// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/SteeringJournal.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/File.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {
constexpr std::size_t MaxJournalBytes = 8 * 1024 * 1024;
}

bool SteeringJournal::Write(const SteeringRecord& record, QString* error) const
{
    nlohmann::json proxy = nlohmann::json::object();
    for (const auto& [key, value] : record.ProxySettings) {
        proxy[key.toStdString()] = value.toStdString();
    }
    nlohmann::json json = {{"mode", ToString(record.Mode)},
                           {"hosts", record.Hosts},
                           {"proxyCaptured", record.ProxyCaptured},
                           {"proxy", proxy},
                           {"pid", record.ProcessId}};
    if (!record.HostsEntries.empty()) {
        nlohmann::json entries = nlohmann::json::object();
        for (const auto& [domain, address] : record.HostsEntries) {
            entries[domain.toStdString()] = address.toStdString();
        }
        json["hostsEntries"] = std::move(entries);
    }
    if (!record.HostsBackups.isEmpty()) {
        nlohmann::json backups = nlohmann::json::array();
        for (const QString& line : record.HostsBackups) {
            backups.push_back(line.toStdString());
        }
        json["hostsBackups"] = std::move(backups);
    }
    std::string text = json.dump(1) + "\n";
    if (text.size() > MaxJournalBytes) {
        // Never more than the next start reads back: without the entries the hosts block is still
        // found by its markers.
        json.erase("hostsEntries");
        json.erase("hostsBackups");
        text = json.dump(1) + "\n";
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    Veyra::Common::AtomicReplaceOptions options;
    options.Mode = 0600;
    const auto written = Veyra::Common::ReplaceFileAtomically(path_.toStdString(), text, options);
    if (!written) {
        *error = QString::fromStdString(written.Error().Message);
        return false;
    }
    return true;
}

bool SteeringJournal::Exists() const
{
    return QFileInfo::exists(path_);
}

std::optional<SteeringRecord> SteeringJournal::Read(QString* error) const
{
    Veyra::Common::RegularFileOptions options;
    options.NoFollow = true;
    options.MaxSize = MaxJournalBytes;
    const auto bytes = Veyra::Common::ReadRegularFile(path_.toStdString(), options);
    if (!bytes) {
        if (bytes.Errno() != ENOENT) {
            *error = QString::fromStdString(bytes.Error().Message);
        }
        return std::nullopt;
    }
    return Parse(bytes.Value(), error);
}

std::optional<SteeringRecord> SteeringJournal::Parse(std::string_view bytes, QString* error)
{
    try {
        const nlohmann::json json = Veyra::Common::ParseJsonWithin<nlohmann::json>(bytes, Veyra::Common::JsonReadDepth);
        SteeringRecord record;
        const std::optional<ProxyMode> mode = ParseProxyMode(json.at("mode").get<std::string>());
        if (!mode) {
            *error = QStringLiteral("The steering journal names an unknown mode.");
            return std::nullopt;
        }
        record.Mode = *mode;
        record.Hosts = json.value("hosts", false);
        record.ProxyCaptured = json.value("proxyCaptured", false);
        if (const auto pid = json.find("pid"); pid != json.end()) {
            // A number too large for a process id, or with a fraction, is damage, not an id.
            if (!pid->is_number_integer()) {
                *error = QStringLiteral("The steering journal is damaged: its process id is not a whole number.");
                return std::nullopt;
            }
            record.ProcessId = pid->get<qint64>();
        }
        if (const auto entries = json.find("hostsEntries"); entries != json.end() && entries->is_object()) {
            for (const auto& [domain, address] : entries->items()) {
                if (address.is_string()) {
                    record.HostsEntries[QString::fromStdString(domain)] =
                        QString::fromStdString(address.get<std::string>());
                }
            }
        }
        if (const auto backups = json.find("hostsBackups"); backups != json.end() && backups->is_array()) {
            for (const auto& line : *backups) {
                if (line.is_string()) {
                    record.HostsBackups.append(QString::fromStdString(line.get<std::string>()));
                }
            }
        }
        if (const auto proxy = json.find("proxy"); proxy != json.end() && proxy->is_object()) {
            for (const auto& [key, value] : proxy->items()) {
                record.ProxySettings[QString::fromStdString(key)] = QString::fromStdString(value.get<std::string>());
            }
        }
        return record;
    } catch (const std::exception& e) {
        *error = QStringLiteral("The steering journal is damaged: ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

bool SteeringJournal::Clear(QString* error) const
{
    if (std::remove(path_.toLocal8Bit().constData()) != 0 && errno != ENOENT) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
