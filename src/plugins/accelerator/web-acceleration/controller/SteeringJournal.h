// SPDX-License-Identifier: GPL-3.0-or-later
// The journal of the steering that a start puts in place: it is written (atomically) before the
// hosts file or the user's proxy settings are changed and removed once the change is undone. A
// journal found at the next start means that the program ended while steered (a crash, a kill,
// a power loss): the controller undoes what it names before anything else.
//
// File: "SteeringJournal.json" in the plugin's data folder, one JSON object:
//   {"mode": "Hosts" | "System" | "PAC", "hosts": bool, "proxy": {"<schema> <key>": "<value>"},
//    "proxyCaptured": bool, "pid": n, "hostsEntries": {"<domain>": "<address>"},
//    "hostsBackups": ["#<n> <line>", ...]}
// "proxy" holds the user's desktop proxy settings as they were before the change (gsettings'
// text forms), "proxyCaptured" whether they were read.
//
// Thread: any; one writer at a time (the controller's UI thread).
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct SteeringRecord {
    ProxyMode Mode = ProxyMode::Hosts;
    // The program's block is (or may be) in the hosts file.
    bool Hosts = false;
    // The entries written into the hosts file's block: they tell the program's lines from the
    // person's where a marker of the block is gone. Left out of a journal too large to read back.
    std::map<QString, QString> HostsEntries;
    // The backup lines the block's update wrote (the person's lines kept aside): found by that
    // record where every marker is gone. Left out with the entries.
    QStringList HostsBackups;
    // The user's proxy settings before the change.
    bool ProxyCaptured = false;
    std::map<QString, QString> ProxySettings;
    qint64 ProcessId = 0;
};

class SteeringJournal
{
public:
    static constexpr const char* FileName = "SteeringJournal.json";

    explicit SteeringJournal(QString path) : path_(std::move(path)) {}

    const QString& Path() const { return path_; }
    // False with `error` set when the journal could not be written (the change must not be made
    // then).
    bool Write(const SteeringRecord& record, QString* error) const;
    // The journal's record; none when there is none. A journal that cannot be read or parsed is
    // none with `error` set (and kept for inspection).
    std::optional<SteeringRecord> Read(QString* error) const;
    bool Exists() const;
    // The record of a journal's bytes; none with `error` set for anything that is not one.
    static std::optional<SteeringRecord> Parse(std::string_view bytes, QString* error);
    // Removes the journal; false with `error` set when it stays.
    bool Clear(QString* error) const;

private:
    QString path_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
