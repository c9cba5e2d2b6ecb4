// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/MachineFacts.h"

#include "client/settings/GeneralSettings.h"
#include "common/base/system/File.h"

#include "common/core/common/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <charconv>
#include <string>

#include <sys/utsname.h>

namespace Veyra::Zentrix::Client {
namespace {

using Veyra::Common::Log;

// The value of one os-release assignment: quoted values lose their quotes, and inside double
// quotes a backslash takes the next character literally.
std::string OsReleaseValue(std::string_view raw)
{
    std::string value;
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) {
        value.assign(raw);
        return value;
    }
    const char quote = raw.front();
    for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) {
            ++i;
        }
        value.push_back(raw[i]);
    }
    return value;
}

std::string_view TrimmedView(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::int32_t KernelPatchLevel(std::string_view release)
{
    // major.minor.patch, then anything ("6.1.0-18-amd64", "6.6.7+rpt-rpi-v8", "5.15").
    for (int dot = 0; dot < 2; ++dot) {
        const std::size_t next = release.find('.');
        if (next == std::string_view::npos) {
            return 0;
        }
        release.remove_prefix(next + 1);
    }
    std::int32_t patch = 0;
    const auto [end, error] = std::from_chars(release.data(), release.data() + release.size(), patch);
    return error == std::errc() && end != release.data() ? patch : 0;
}

QString ReadOsRelease()
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = 64 * 1024;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (auto text = Veyra::Common::ReadRegularFile(path, options)) {
            return QString::fromStdString(text.Value());
        }
    }
    return {};
}

QString HomeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString InDataHome(const char* folder)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QLatin1String(folder));
}

} // namespace

WinNTCurrentVersion MachineFacts::ParseWinNTCurrentVersion(std::string_view osRelease, std::string_view kernelRelease)
{
    std::string prettyName, name, versionId, version, buildId;
    while (!osRelease.empty()) {
        const std::size_t end = osRelease.find('\n');
        const std::string_view line = TrimmedView(osRelease.substr(0, end));
        osRelease.remove_prefix(end == std::string_view::npos ? osRelease.size() : end + 1);
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string value = OsReleaseValue(line.substr(equals + 1));
        if (key == "PRETTY_NAME") {
            prettyName = value;
        } else if (key == "NAME") {
            name = value;
        } else if (key == "VERSION_ID") {
            versionId = value;
        } else if (key == "VERSION") {
            version = value;
        } else if (key == "BUILD_ID") {
            buildId = value;
        }
    }
    WinNTCurrentVersion result;
    result.ProductName = QString::fromStdString(!prettyName.empty() ? prettyName : !name.empty() ? name : "Linux");
    result.Version = QString::fromStdString(!versionId.empty() ? versionId : !version.empty() ? version : buildId);
    result.UpdateBuildRevision = KernelPatchLevel(kernelRelease);
    return result;
}

WinNTCurrentVersion MachineFacts::GetWinNTCurrentVersion()
{
    static const WinNTCurrentVersion version = [] {
        struct utsname names {
        };
        const std::string kernel = ::uname(&names) == 0 ? std::string(names.release) : std::string();
        return ParseWinNTCurrentVersion(ReadOsRelease().toStdString(), kernel);
    }();
    return version;
}

QString MachineFacts::GetFolderPath(SpecialFolder folder)
{
    switch (folder) {
    case SpecialFolder::Desktop:
    case SpecialFolder::DesktopDirectory:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case SpecialFolder::MyDocuments:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case SpecialFolder::MyMusic:
        return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    case SpecialFolder::MyVideos:
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    case SpecialFolder::MyPictures:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    case SpecialFolder::UserProfile:
        return HomeFolder();
    case SpecialFolder::ApplicationData:
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    case SpecialFolder::LocalApplicationData:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case SpecialFolder::InternetCache:
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    case SpecialFolder::Startup:
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("autostart"));
    case SpecialFolder::Programs:
    case SpecialFolder::StartMenu:
        return InDataHome("applications");
    case SpecialFolder::Fonts:
        return InDataHome("fonts");
    case SpecialFolder::CommonApplicationData:
        return QStringLiteral("/usr/share");
    case SpecialFolder::Windows:
    case SpecialFolder::System:
    case SpecialFolder::ProgramFiles:
    case SpecialFolder::ProgramFilesX86:
        break;
    }
    return {};
}

std::optional<QString> MachineFacts::GetFileName(TextReaderProvider viewer, const QStringList& searchPaths)
{
    const auto find = [&](const char* name) -> std::optional<QString> {
        QString found = QStandardPaths::findExecutable(QLatin1String(name), searchPaths);
        return found.isEmpty() ? std::nullopt : std::optional<QString>(std::move(found));
    };
    switch (viewer) {
    case TextReaderProvider::VSCode:
        return find("code");
    case TextReaderProvider::Notepad:
        for (const char* editor : {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "xed", "pluma"}) {
            if (auto program = find(editor)) {
                return program;
            }
        }
        return find("xdg-open");
    }
    return std::nullopt;
}

void MachineFacts::OpenFileByTextReader(const QString& path)
{
    const QString argument = path.startsWith(QLatin1Char('-')) ? QFileInfo(path).absoluteFilePath() : path;
    const std::optional<QString> userProgram =
        GeneralSettings::GetTextReaderChoice(GeneralSettings::TextReaderProvider().Value()).ProgramPath;
    GeneralSettings::OpenTextFile(
        argument, [](TextReaderProvider viewer) { return GetFileName(viewer); },
        [&](const QString& program, const QStringList& arguments) {
            if (QProcess::startDetached(program, arguments)) {
                return true;
            }
            Log::Warn(QStringLiteral("PlatformS"), program == userProgram
                                                       ? QStringLiteral("UserSettings OpenFileByTextReader Fail.")
                                                       : QStringLiteral("OpenFileByTextReader Fail."));
            return false;
        });
}

} // namespace Veyra::Zentrix::Client
