// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entry files (freedesktop.org): start at logon as an XDG autostart entry, the "lmr://"
// scheme as a handler of x-scheme-handler/lmr, and the launcher with its actions. Files are
// written atomically; the folders are XDG_CONFIG_HOME / XDG_DATA_HOME when absolute, else
// ~/.config and ~/.local/share.
//
// Every value is written in the entry syntax (line breaks and backslashes escaped) and every
// Exec argument quoted, so no text of a caller can add a key or a command.
//
// Thread: any; synchronous file work.
#pragma once

#include "plugin-api/DesktopEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Veyra::Zentrix::Client::DesktopEntries {

QString ConfigHome();
QString DataHome();

// What every entry of the program shows: its display name and icon, and the launcher's place in
// the application menu.
inline constexpr const char* DisplayName = "Zentra Dadodev";
inline constexpr const char* LauncherCategories = "Game;Utility;";
// The program's icon as a file the desktop can read, "<data>/icons/hicolor/256x256/apps/lumora.png",
// copied from `picture` (the one the executable carries) when missing or different; the path, or
// empty when it could not be written.
QString InstallIcon(const QString& picture);
// That file's path once it exists, else empty.
QString IconFile();

// Removes what writes of these entries that were killed halfway left beside them (their temporary
// files, in the folder of each entry and of the file a linked entry ends in): of the launcher, the
// "lmr:" handler, mimeapps.list, the icon and "<config>/autostart/<autoStartName>.desktop". For
// the one instance of the program, before it writes them again. How many were removed.
int RemoveKilledWrites(const QString& autoStartName);

// "<config>/autostart/<baseName>.desktop" running "<executable> -clt c -silence"; removed when
// `on` is false. With `on`, written when `rewrite` (the switch was just turned on), or when the
// entry is missing or starts another program: an entry that starts this one (through env(1) too)
// is the person's as it stands, with their Exec environment, their delays and the desktop's own
// off (X-GNOME-Autostart-enabled=false, Hidden=true). False, with the reason in `error`, when the
// file could not be written or removed.
// The name of the program's own start-at-logon entry.
inline constexpr const char* AutoStartName = "Lumora";
QString AutoStartPath(const QString& baseName);
bool SetBootAutoStart(bool on, const QString& baseName, const QString& executable, const QString& baseFolder,
                      bool rewrite = true, QString* error = nullptr);

// "<data>/applications/lumora-url-handler.desktop" opening "lmr:" links with the executable, and
// the default for x-scheme-handler/lmr in "<config>/mimeapps.list" (other lines kept as they
// are). Unregistering removes both; the default only while it names our handler.
inline constexpr const char* SchemeHandlerFile = "lumora-url-handler.desktop";
bool RegisterUrlScheme(const QString& executable);
bool UnregisterUrlScheme();
// The mimeapps.list bytes with `mimeType` set to `desktopFile` in [Default Applications], or
// taken out when `desktopFile` is empty: the one line of the type changes in its place (or is
// added first in the section, the section at the end), every other byte stays as it was - a
// comment in another encoding than UTF-8 too.
QByteArray WithDefaultApplication(const QByteArray& mimeApps, const QString& mimeType, const QString& desktopFile);
// The first desktop file that [Default Applications] of a mimeapps.list text names for
// `mimeType` (a value may list several, separated by ";"); empty when none.
QString DefaultApplication(const QString& mimeApps, const QString& mimeType);
// The program of a desktop entry text: the first argument of the Exec line of [Desktop Entry],
// unescaped and unquoted; empty when there is none or it is malformed.
QString ExecProgram(const QString& desktopEntry);

// The program that opens "<scheme>:" links: the default handler of x-scheme-handler/<scheme>
// (mimeapps.list of the config home, of /etc/xdg, then of the applications folders), looked up
// in the applications folders of the data home and of XDG_DATA_DIRS, and resolved through PATH
// when its Exec names a bare program. Empty when there is none.
QString QueryProtocolExecutable(const QString& scheme);
// Removes our "lmr:" handler (as UnregisterUrlScheme) when the absolute program it names no
// longer exists; true when it removed it.
bool CleanupStaleUrlScheme();
// Whether "lmr:" links reach the running program: the registered program is not empty and is
// the same file as `processPath`.
bool CanCustomUrlSchemeActivateCurrentApp(const QString& processPath, const QString& registeredExecutable);

// The program's launcher with desktop actions (the menu of its icon in the dock or the
// application menu): "Actions=" in the entry and one "[Desktop Action <Id>]" group each, whose
// Exec runs the entry's program with the action's arguments (each quoted). Ids keep only
// letters, digits and "-".
struct Action {
    QString Id;
    QString Name;
    QStringList Arguments;
    QString Icon;
};
QString BuildWithActions(const Entry& entry, const std::vector<Action>& actions);
// "<data>/applications/lumora.desktop": the user's copy of the launcher, which the desktop takes
// in place of the installed one. Its display name, icon and categories are always the program's.
inline constexpr const char* LauncherFile = "lumora.desktop";
bool WriteLauncher(const Entry& entry, const std::vector<Action>& actions);
// The application menu's launcher of `executable`: written when it is missing or the program it
// starts (through env(1) too) no longer exists; any other launcher is kept as it is.
bool EnsureLauncher(const QString& executable);
// The ids of the launcher's actions that are the program's (the saved Steam accounts):
// "quick-start-1", "quick-start-2", ...
inline constexpr const char* AccountActionIds = "quick-start-";
// The launcher text with the actions whose ids begin with `ourIds` replaced by `actions`, each
// running `program`: their ids in "Actions=" (the person's own ids kept, in their order) and their
// "[Desktop Action ...]" groups (at the end); every other line, byte and line end as it was.
QByteArray WithActions(const QByteArray& launcher, const QString& program, const std::vector<Action>& actions,
                       const QString& ourIds);
// The launcher with these actions: a launcher that starts a program that is there (the person's,
// edited or not) keeps its lines and gets only the actions changed (WithActions); a missing one or
// one whose program is gone is written anew with them. False when it could not be written.
bool UpdateLauncherActions(const QString& executable, const std::vector<Action>& actions);

} // namespace Veyra::Zentrix::Client::DesktopEntries
