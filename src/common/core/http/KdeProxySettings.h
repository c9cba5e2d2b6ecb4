// SPDX-License-Identifier: GPL-3.0-or-later
// KDE's proxy settings: the "Proxy Settings" group of kioslaverc, which KDE's programs obey, read
// as KDE's configuration library reads it (the administrator's files, then the user's own over
// them unless locked; see ReadCascade) and written in the user's own file. ProxyType 0 is no
// proxy, 1 a manual proxy (httpProxy, httpsProxy, socksProxy, each "scheme://host port" or
// "scheme://host:port", and the NoProxyFor list, "," separated, which ReversedException "true"
// turns into the list of hosts that do use the proxy), 2 a configuration script ("Proxy Config
// Script"), 3 automatic detection, 4 the environment (the three proxy keys and NoProxyFor then
// name environment variables).
//
// The file is read non-blocking and must be a regular file; it is written by replacing it in one
// step, every line outside the keys written kept as it was. Values are read and written with
// KDE's escapes ("\s", "\t", "\n", "\r", "\\", "\xNN"). Plain functions; any thread.
#pragma once

#include "common/core/http/SystemProxy.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace Veyra::Common::KdeProxy {

// The keys that the system proxy switch changes and puts back.
const QStringList& SwitchedKeys();

// True in a KDE session (XDG_CURRENT_DESKTOP names KDE), whose programs obey these settings.
bool IsSession();

// $XDG_CONFIG_HOME/kioslaverc (~/.config/kioslaverc).
QString FilePath();

// The administrator's files, as KDE's configuration library finds them: kioslaverc in each folder
// of $XDG_CONFIG_DIRS (else /etc/xdg), the most important first.
QStringList SystemFilePaths();

// The group as KDE's programs see it: the system files read from the least important to the most
// important, then `userPath`, each later file's keys over the earlier ones, except where an
// earlier file locks them ("[$i]" after the group's header or at the file's start, or "key[$i]"
// for one key): then a later file's values for them are ignored.
struct Cascade {
    std::map<QString, QString> Group;
    // The file whose lock keeps the whole group (a later file's values for it are ignored).
    std::optional<QString> LockedIn;
};
// None (with the reason in `error`) when one of the files exists but cannot be read or is no
// regular file; missing files count as empty.
std::optional<Cascade> ReadCascade(const QStringList& systemPaths, const QString& userPath, QString* error = nullptr);

// The settings of the cascade of SystemFilePaths() and FilePath() (ToProxySettings).
std::optional<ProxySettings> ReadSessionSettings(const std::function<QString(const char*)>& getenv,
                                                 QString* error = nullptr);

// The system file that locks the group for the person's own file, if any: a change of FilePath()
// then has no effect on KDE's programs.
std::optional<QString> LockedBySystem();

// The group's keys and their values as the file gives them (a key given twice: the later one);
// the file's other groups and localised keys ("key[de]") are left out.
std::map<QString, QString> ParseGroup(QStringView text);

// ParseGroup, with the keys that the file locks one by one ("key[$i]=...").
std::map<QString, QString> ParseGroup(QStringView text, std::set<QString>* lockedKeys);

// True when the group (or the whole file) is marked immutable ("[$i]"), which KDE's programs
// honour by ignoring any change.
bool IsLocked(QStringView text);

// Values to write: a text (possibly empty) sets the key, none removes it.
using Values = std::map<QString, std::optional<QString>>;

// `text` with each key of `values` set in its place (new keys at the end of the group) or
// removed; every other line stays as it was. The group is added at the end of the file when it
// is missing.
QString WithValues(QStringView text, const Values& values);

// The settings as the program's proxy reader takes them, read as KDE documents them: "http=" and
// "https=" entries in Proxy, the SOCKS proxy in SocksProxy (UseProxy stays false with that
// alone), NoProxyFor as the ";"-separated bypass list (with ReversedException "true" the list of
// the only hosts that use the proxy: BypassReversed, and no proxy when the list is empty), the
// script in AutoConfigUrl (a plain path as a file address), automatic detection in AutoDetect.
// A group without a manual proxy, script or detection gives no proxy.
ProxySettings ToProxySettings(const std::map<QString, QString>& group,
                              const std::function<QString(const char*)>& getenv);

// The group as the file at `path` holds it now; empty when there is no file; none (with the
// reason in `error`) when it cannot be read or is no regular file.
std::optional<std::map<QString, QString>> ReadGroup(const QString& path, QString* error = nullptr);
// Sets or removes `values` in the file at `path` (created 0600 when missing; a link is followed
// to the file it names); false (with the reason) when it cannot be read, is locked, or cannot be
// replaced.
bool WriteValues(const QString& path, const Values& values, QString* error = nullptr);

} // namespace Veyra::Common::KdeProxy
