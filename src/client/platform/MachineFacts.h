// SPDX-License-Identifier: GPL-3.0-or-later
// Facts about this machine that pages show or use: the system's name and version (the about
// page), the user's well-known folders, and the programs that open a text file for the user.
//
// Any thread; the system version is read once per process.
#pragma once

#include "client/settings/SettingsEnums.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>

namespace Veyra::Zentrix::Client {

// The system's name and version: ProductName is os-release's PRETTY_NAME (else NAME, else
// "Linux"), Version its VERSION_ID (else VERSION, else BUILD_ID for rolling releases, else
// empty), UpdateBuildRevision the running kernel's patch level (the third number of the kernel
// release, 0 when there is none).
struct WinNTCurrentVersion {
    QString ProductName;
    std::int32_t UpdateBuildRevision = 0;
    QString Version;

    bool operator==(const WinNTCurrentVersion&) const = default;
};

// The well-known folders by the numbers callers use for them. Folders without a counterpart here
// (the program-files and system folders among them) have the empty path.
enum class SpecialFolder : std::int32_t {
    Desktop = 0,
    Programs = 2,
    MyDocuments = 5,
    Startup = 7,
    StartMenu = 11,
    MyMusic = 13,
    MyVideos = 14,
    DesktopDirectory = 16,
    Fonts = 20,
    ApplicationData = 26,
    LocalApplicationData = 28,
    InternetCache = 32,
    CommonApplicationData = 35,
    Windows = 36,
    System = 37,
    ProgramFiles = 38,
    MyPictures = 39,
    UserProfile = 40,
    ProgramFilesX86 = 42,
};

class MachineFacts
{
public:
    MachineFacts() = delete;

    // Read from /etc/os-release (else /usr/lib/os-release) and uname, once.
    static WinNTCurrentVersion GetWinNTCurrentVersion();
    // The same over given texts: the os-release file's contents and the kernel release.
    static WinNTCurrentVersion ParseWinNTCurrentVersion(std::string_view osRelease, std::string_view kernelRelease);

    // The folder's path, from the XDG base and user directories (and the home folder); empty for
    // a folder without a counterpart or an unknown number.
    static QString GetFolderPath(SpecialFolder folder);

    // The program of a built-in text viewer, searched in `searchPaths` (empty: PATH): VSCode is
    // "code"; Notepad is the first desktop text editor found, else "xdg-open" (the user's
    // application for the file's type). None when not installed; none for an unknown viewer.
    static std::optional<QString> GetFileName(TextReaderProvider viewer, const QStringList& searchPaths = {});

    // Opens a text file for the user with the program that the TextReaderProvider setting
    // chooses (see GeneralSettings::OpenTextFile): the path is the program's only argument (made
    // absolute when it could read as an option). Nothing is reported to the caller; a program that
    // does not start is logged (tag "PlatformS") and the next choice is tried.
    static void OpenFileByTextReader(const QString& path);
};

} // namespace Veyra::Zentrix::Client
