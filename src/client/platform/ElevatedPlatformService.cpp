// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/ElevatedPlatformService.h"

#include "client/platform/CpuScheduling.h"
#include "client/platform/DesktopEntries.h"

#include "common/base/platform-values/ProcessStartInfo.h"
#include "common/base/serialization/CompactSerializer.h"
#include "common/base/system/File.h"
#include "common/core/common/Log.h"
#include "common/core/common/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <span>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString ElevatedLogTag = QStringLiteral("IPCPlatformService");

bool Inside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// The roots among `candidates` that are existing folders owned by `ownerUid`, resolved.
QStringList OwnedFolders(const QStringList& candidates, unsigned ownerUid)
{
    QStringList folders;
    for (const QString& root : candidates) {
        if (root.isEmpty() || !QDir::isAbsolutePath(root)) {
            continue;
        }
        const QString canonical = QFileInfo(root).canonicalFilePath();
        struct stat owner = {};
        if (!canonical.isEmpty() && canonical != QLatin1String("/") &&
            ::stat(QFile::encodeName(canonical).constData(), &owner) == 0 && S_ISDIR(owner.st_mode) &&
            owner.st_uid == ownerUid) {
            folders.append(canonical);
        }
    }
    return folders;
}

QString HomeOf(unsigned uid)
{
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr && entry->pw_dir != nullptr ? QFile::decodeName(entry->pw_dir) : QString();
}

// UTF-8 is the only text form here: no code page, or 65001.
bool Utf8CodePage(std::optional<std::int32_t> codePage)
{
    return !codePage || *codePage == 65001;
}

QString CodePageText(std::optional<std::int32_t> codePage)
{
    return codePage ? QString::number(*codePage) : QString();
}

QString DecodeUtf8(const std::string& bytes)
{
    std::string_view view(bytes);
    if (view.starts_with("\xEF\xBB\xBF")) {
        view.remove_prefix(3);
    }
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// A program that only root may change: it and every folder above it owned by root and not
// writable by group or others.
bool OnlyRootMayChange(const QString& path)
{
    QString current = path;
    while (!current.isEmpty()) {
        struct stat info = {};
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0 || info.st_uid != 0 ||
            (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            return false;
        }
        if (current == QLatin1String("/")) {
            return true;
        }
        current = QFileInfo(current).path();
    }
    return false;
}

} // namespace

std::shared_ptr<ElevatedPlatformService> ElevatedPlatformService::WithOwnRights()
{
    auto service = std::make_shared<ElevatedPlatformService>(QStringList{}, ::geteuid(), ::getppid());
    service->ownRights_ = true;
    return service;
}

ElevatedPlatformService::ElevatedPlatformService(QStringList roots, unsigned ownerUid, qint64 parentPid)
    : roots_(OwnedFolders(roots, ownerUid)), ownerUid_(ownerUid), parentPid_(parentPid)
{
    shortcutRoots_ = roots_;
    if (const QString home = HomeOf(ownerUid); !home.isEmpty()) {
        shortcutRoots_ += OwnedFolders(
            {home + QStringLiteral("/.local/share/applications"), home + QStringLiteral("/Desktop")}, ownerUid);
    }
}

std::optional<QString> ElevatedPlatformService::Admit(const QString& path, unsigned* ownerUid, unsigned* ownerGid,
                                                      bool allowRoot) const
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(u'\0'))) {
        return std::nullopt;
    }
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || info.fileName().isEmpty()) {
        return std::nullopt;
    }
    QString resolved = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + info.fileName();
    // A folder is worked in, not replaced: a link as its last component is followed here, so
    // that it is the link's target that must lie inside a root.
    if (allowRoot && QFileInfo(resolved).isSymLink()) {
        resolved = QFileInfo(resolved).canonicalFilePath();
        if (resolved.isEmpty()) {
            return std::nullopt;
        }
    }
    if (ownRights_) {
        *ownerUid = ::geteuid();
        *ownerGid = ::getegid();
        return resolved;
    }
    for (const QString& root : roots_) {
        if (Inside(resolved, root) && (allowRoot || resolved != root)) {
            struct stat owner = {};
            if (::stat(QFile::encodeName(root).constData(), &owner) != 0) {
                return std::nullopt;
            }
            *ownerUid = owner.st_uid;
            *ownerGid = owner.st_gid;
            return resolved;
        }
    }
    return std::nullopt;
}

bool ElevatedPlatformService::RunInside(const QString& path, const char* operation,
                                        const std::function<bool(const QByteArray& resolved)>& work,
                                        bool allowRoot) const
{
    unsigned uid = 0;
    unsigned gid = 0;
    const auto admitted = Admit(path, &uid, &gid, allowRoot);
    if (!admitted) {
        Log::Warn(ElevatedLogTag,
                  QLatin1String(operation) + QStringLiteral(" refused outside the program's folders: ") + path);
        return false;
    }
    const QByteArray native = QFile::encodeName(*admitted);
    return RunWithFileSystemIdentity(uid, gid, [&] { return work(native); });
}

QCoro::Task<bool> ElevatedPlatformService::SetUpdatePackageInfo(QString folder, QByteArray digest)
{
    unsigned uid = 0;
    unsigned gid = 0;
    const auto admitted = Admit(folder, &uid, &gid);
    if (!admitted || (digest.size() != 32 && digest.size() != 48)) {
        Log::Warn(ElevatedLogTag, QStringLiteral("SetUpdatePackageInfo refused: ") + folder);
        co_return false;
    }
    pendingUpdate_ = std::make_pair(*admitted, digest);
    co_return true;
}

QCoro::Task<bool> ElevatedPlatformService::IsCertificateInstalled(QByteArray)
{
    throw std::runtime_error("Certificates are managed by the accelerator process.");
    co_return false;
}

QCoro::Task<std::optional<bool>> ElevatedPlatformService::InstallRootCertificate(QByteArray)
{
    throw std::runtime_error("Certificates are managed by the accelerator process.");
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> ElevatedPlatformService::RemoveCertificate(QByteArray)
{
    throw std::runtime_error("Certificates are managed by the accelerator process.");
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::int32_t>> ElevatedPlatformService::SetCpuSchedulingAsync(CpuSchedulingRequest request)
{
    const std::int32_t result = CpuScheduling::Apply(request, ownerUid_, parentPid_);
    if (result == CpuScheduling::Refused) {
        Log::Warn(ElevatedLogTag,
                  QStringLiteral("SetCpuSchedulingAsync refused for process %1").arg(request.ProcessId));
    }
    co_return result;
}

bool ElevatedPlatformService::EnsureFolder(const QString& folder) const
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        return false;
    }
    QString existing = QDir::cleanPath(folder);
    while (!QFileInfo(existing).exists() && existing != QLatin1String("/")) {
        existing = QFileInfo(existing).path();
    }
    unsigned uid = 0;
    unsigned gid = 0;
    const auto admitted = Admit(existing, &uid, &gid, true);
    if (!admitted || !QFileInfo(*admitted).isDir()) {
        return false;
    }
    // The missing part holds no links (it does not exist yet); what the user makes meanwhile is
    // followed only with the user's rights.
    const QString missing = QDir::cleanPath(folder).mid(existing == QLatin1String("/") ? 0 : existing.size());
    return RunWithFileSystemIdentity(uid, gid, [&] { return QDir().mkpath(*admitted + missing); });
}

QCoro::Task<bool> ElevatedPlatformService::CopyFile(QString source, QString destination, bool overwrite)
{
    unsigned sourceUid = 0;
    unsigned sourceGid = 0;
    const auto from = Admit(source, &sourceUid, &sourceGid);
    if (!from) {
        Log::Warn(ElevatedLogTag, QStringLiteral("CopyFile refused outside the program's folders: ") + source);
        co_return false;
    }
    // A missing source copies nothing; a missing destination folder is made.
    if (!QFileInfo::exists(*from)) {
        co_return true;
    }
    if (!destination.isEmpty() && QDir::isAbsolutePath(destination)) {
        EnsureFolder(QFileInfo(QDir::cleanPath(destination)).path());
    }
    co_return RunInside(destination, "CopyFile", [&](const QByteArray& to) {
        return RunWithFileSystemIdentity(sourceUid, sourceGid, [&] {
            Veyra::Common::RegularFileOptions options;
            options.NoFollow = true;
            const std::string fromNative = QFile::encodeName(*from).toStdString();
            auto bytes = Veyra::Common::ReadRegularFile(fromNative, options);
            if (!bytes) {
                // A missing source copies nothing.
                return !QFileInfo::exists(*from);
            }
            if (!overwrite && QFileInfo::exists(QFile::decodeName(to))) {
                return true;
            }
            return Veyra::Common::ReplaceFileAtomically(to.toStdString(), bytes.Value()).Ok();
        });
    });
}

QCoro::Task<bool> ElevatedPlatformService::CopyFilesRecursive(QString sourceFolder, QString destinationFolder,
                                                              bool overwrite)
{
    unsigned uid = 0;
    unsigned gid = 0;
    const auto from = Admit(sourceFolder, &uid, &gid, true);
    if (!from) {
        Log::Warn(ElevatedLogTag,
                  QStringLiteral("CopyFilesRecursive refused outside the program's folders: ") + sourceFolder);
        co_return false;
    }
    EnsureFolder(destinationFolder);
    co_return RunInside(
        destinationFolder, "CopyFilesRecursive",
        [&](const QByteArray& toNative) {
            const QString to = QFile::decodeName(toNative);
            if (!QDir().mkpath(to)) {
                return false;
            }
            const QString source = *from;
            bool ok = true;
            // Links are not followed and not copied: a link names something outside the folder.
            QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString entry = it.next();
                const QFileInfo info = it.fileInfo();
                if (info.isSymLink()) {
                    continue;
                }
                const QString target = to + entry.mid(source.size());
                if (info.isDir()) {
                    ok = QDir().mkpath(target) && ok;
                } else if (info.isFile() && (overwrite || !QFileInfo::exists(target))) {
                    Veyra::Common::RegularFileOptions options;
                    options.NoFollow = true;
                    auto bytes = Veyra::Common::ReadRegularFile(QFile::encodeName(entry).toStdString(), options);
                    ok = bytes &&
                         Veyra::Common::ReplaceFileAtomically(QFile::encodeName(target).toStdString(), bytes.Value())
                             .Ok() &&
                         ok;
                }
            }
            return ok;
        },
        true);
}

std::optional<QString> ElevatedPlatformService::ReadText(const QString& path, std::optional<std::int32_t> codePage,
                                                         const char* operation) const
{
    if (!Utf8CodePage(codePage)) {
        Log::Warn(ElevatedLogTag,
                  QLatin1String(operation) + QStringLiteral(" refused code page ") + CodePageText(codePage));
        return std::nullopt;
    }
    std::optional<QString> text;
    RunInside(path, operation, [&](const QByteArray& resolved) {
        Veyra::Common::RegularFileOptions options;
        options.NoFollow = true;
        auto bytes = Veyra::Common::ReadRegularFile(resolved.toStdString(), options);
        if (bytes) {
            text = DecodeUtf8(bytes.Value());
        }
        return bytes.Ok();
    });
    return text;
}

QCoro::Task<std::optional<QString>> ElevatedPlatformService::ReadAllText(QString path,
                                                                         std::optional<std::int32_t> codePage)
{
    co_return ReadText(path, codePage, "ReadAllText");
}

QCoro::Task<std::optional<QString>>
ElevatedPlatformService::ReadAllTextAsync(QString path, std::optional<std::int32_t> codePage, bool cancelled)
{
    if (cancelled) {
        co_return std::nullopt;
    }
    co_return ReadText(path, codePage, "ReadAllTextAsync");
}

QCoro::Task<bool> ElevatedPlatformService::FileTryDelete(QString path)
{
    co_return RunInside(path, "FileTryDelete", [](const QByteArray& resolved) {
        return ::unlink(resolved.constData()) == 0 || errno == ENOENT;
    });
}

QCoro::Task<bool> ElevatedPlatformService::WriteAllBytes(QString path, QByteArray contents)
{
    co_return RunInside(path, "WriteAllBytes", [&](const QByteArray& resolved) {
        const auto written = Veyra::Common::ReplaceFileAtomically(
            resolved.toStdString(), std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
        if (!written) {
            Log::Warn(ElevatedLogTag, QString::fromStdString(written.Error().Message));
        }
        return written.Ok();
    });
}

QCoro::Task<bool> ElevatedPlatformService::WriteAllBytesAsync(QString path, QByteArray contents, bool cancelled)
{
    if (cancelled) {
        co_return false;
    }
    co_return co_await WriteAllBytes(std::move(path), std::move(contents));
}

bool ElevatedPlatformService::WriteText(const QString& path, const QString& contents,
                                        std::optional<std::int32_t> codePage, const char* operation)
{
    if (!Utf8CodePage(codePage)) {
        Log::Warn(ElevatedLogTag,
                  QLatin1String(operation) + QStringLiteral(" refused code page ") + CodePageText(codePage));
        return false;
    }
    const QByteArray bytes = contents.toUtf8();
    return RunInside(path, operation, [&](const QByteArray& resolved) {
        const auto written = Veyra::Common::ReplaceFileAtomically(
            resolved.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!written) {
            Log::Warn(ElevatedLogTag, QString::fromStdString(written.Error().Message));
        }
        return written.Ok();
    });
}

QCoro::Task<bool> ElevatedPlatformService::WriteAllText(QString path, QString contents,
                                                        std::optional<std::int32_t> codePage)
{
    co_return WriteText(path, contents, codePage, "WriteAllText");
}

QCoro::Task<bool> ElevatedPlatformService::WriteAllTextAsync(QString path, QString contents,
                                                             std::optional<std::int32_t> codePage, bool cancelled)
{
    co_return !cancelled && WriteText(path, contents, codePage, "WriteAllTextAsync");
}

QCoro::Task<bool> ElevatedPlatformService::WriteAllLines(QString path, QStringList lines,
                                                         std::optional<std::int32_t> codePage)
{
    QString text;
    for (const QString& line : lines) {
        text += line + QLatin1Char('\n');
    }
    co_return WriteText(path, text, codePage, "WriteAllLines");
}

QCoro::Task<bool> ElevatedPlatformService::WriteAllLinesAsync(QString path, QStringList lines,
                                                              std::optional<std::int32_t> codePage, bool cancelled)
{
    if (cancelled) {
        co_return false;
    }
    co_return co_await WriteAllLines(std::move(path), std::move(lines), codePage);
}

std::optional<QString> ElevatedPlatformService::SearchFile(const QByteArray& resolved, const QString& pattern) const
{
    const QRegularExpression expression(pattern);
    if (!expression.isValid()) {
        return std::nullopt;
    }
    Veyra::Common::RegularFileOptions options;
    options.NoFollow = true;
    auto bytes = Veyra::Common::ReadRegularFile(resolved.toStdString(), options);
    if (!bytes) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = expression.match(DecodeUtf8(bytes.Value()));
    return match.hasMatch() ? match.captured(0) : QString(QLatin1String(""));
}

QCoro::Task<std::optional<QString>> ElevatedPlatformService::RegexSearchFile(QString path, QString pattern)
{
    std::optional<QString> found;
    RunInside(path, "RegexSearchFile", [&](const QByteArray& resolved) {
        found = SearchFile(resolved, pattern);
        return found.has_value();
    });
    co_return found;
}

QCoro::Task<std::optional<QString>> ElevatedPlatformService::RegexSearchFolder(QString folder, QString pattern,
                                                                               QString filePattern)
{
    std::optional<QString> found;
    RunInside(
        folder, "RegexSearchFolder",
        [&](const QByteArray& resolved) {
            const QDir dir(QFile::decodeName(resolved));
            found = QString(QLatin1String(""));
            const QFileInfoList files = dir.entryInfoList({filePattern.isEmpty() ? QStringLiteral("*") : filePattern},
                                                          QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
            for (const QFileInfo& file : files) {
                if (file.isSymLink()) {
                    continue;
                }
                const auto match = SearchFile(QFile::encodeName(file.absoluteFilePath()), pattern);
                if (match && !match->isEmpty()) {
                    found = match;
                    break;
                }
            }
            return true;
        },
        true);
    co_return found;
}

QCoro::Task<std::optional<std::int32_t>> ElevatedPlatformService::StartProcessRegeditCoreIPCAsync(QString methodName,
                                                                                                  QString value,
                                                                                                  QString contents,
                                                                                                  std::int32_t)
{
    static_cast<void>(contents);
    if (value == QLatin1String("True") || value == QLatin1String("False")) {
        const bool on = value == QLatin1String("True");
        if (methodName == QLatin1String("SetAsSystemProxyAsync")) {
            systemProxy_ = on;
        } else if (methodName == QLatin1String("SetAsSystemPACProxyAsync")) {
            systemPacProxy_ = on;
        }
    }
    Log::Warn(ElevatedLogTag, QStringLiteral("StartProcessRegeditCoreIPCAsync: registry scripts cannot be imported "
                                             "on this system; nothing was imported."));
    co_return std::nullopt;
}

bool ElevatedPlatformService::WithUserRegistry(const char* operation, const std::function<bool()>& work) const
{
    if (ownRights_) {
        return work();
    }
    if (roots_.isEmpty()) {
        Log::Warn(ElevatedLogTag, QLatin1String(operation) + QStringLiteral(" refused: no data folder of the user"));
        return false;
    }
    // The stand-in of the user's data folder and the user's own Steam registry, never root's.
    Veyra::Common::Registry::SetStoreDirectory(QDir(roots_.front()).filePath(QStringLiteral("Registry")));
    if (const QString home = HomeOf(ownerUid_); !home.isEmpty()) {
        Veyra::Common::Registry::SetSteamRegistryFile(home + QStringLiteral("/.steam/registry.vdf"));
    }
    struct stat owner = {};
    if (::stat(QFile::encodeName(roots_.front()).constData(), &owner) != 0) {
        return false;
    }
    return RunWithFileSystemIdentity(owner.st_uid, owner.st_gid, work);
}

QCoro::Task<std::optional<QString>> ElevatedPlatformService::ReadRegistryKey(QString path,
                                                                             Veyra::Common::RegistryView view)
{
    std::optional<QString> text;
    WithUserRegistry("ReadRegistryKey", [&] {
        if (const auto value = Veyra::Common::Registry::ReadRegistryKey(path, view)) {
            text = value->ToText();
        }
        return true;
    });
    co_return text;
}

QCoro::Task<bool> ElevatedPlatformService::SetRegistryKey(QString path, Veyra::Common::RegistryView view, QString value)
{
    co_return WithUserRegistry("SetRegistryKey",
                               [&] { return Veyra::Common::Registry::SetRegistryKey(path, view, value); });
}

QCoro::Task<bool> ElevatedPlatformService::DeleteRegistryKey(QString path, Veyra::Common::RegistryView view)
{
    co_return WithUserRegistry("DeleteRegistryKey",
                               [&] { return Veyra::Common::Registry::DeleteRegistryKey(path, view); });
}

QCoro::Task<bool> ElevatedPlatformService::SetBootAutoStart(bool, QString name, std::optional<bool>)
{
    Log::Warn(ElevatedLogTag,
              QStringLiteral("SetBootAutoStart refused: start at logon belongs to the user's session (") + name +
                  QLatin1Char(')'));
    co_return false;
}

bool ElevatedPlatformService::AllowedProgram(const QString& program) const
{
    const QString resolved = QFileInfo(program).canonicalFilePath();
    if (resolved.isEmpty() || !QFileInfo(resolved).isExecutable()) {
        return false;
    }
    if (extraPrograms_.contains(resolved)) {
        return true;
    }
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString modules = QFileInfo(own).path() + QStringLiteral("/modules/");
    if (resolved != own && !resolved.startsWith(modules)) {
        return false;
    }
    // As root, only a program that no user could have replaced.
    return ::geteuid() != 0 || OnlyRootMayChange(resolved);
}

QCoro::Task<std::optional<std::int64_t>>
ElevatedPlatformService::StartProcessAsAdministratorAsync(QByteArray startParameters)
{
    Veyra::Common::ProcessStartInfoPackable parameters;
    try {
        parameters = Veyra::Common::CompactSerializer::Deserialize<Veyra::Common::ProcessStartInfoPackable>(
            std::as_bytes(std::span(startParameters.constData(), static_cast<std::size_t>(startParameters.size()))));
    } catch (const std::exception&) {
        Log::Warn(ElevatedLogTag, QStringLiteral("StartProcessAsAdministratorAsync: unreadable start parameters"));
        co_return std::nullopt;
    }
    const QString program = QString::fromStdString(parameters.FileName.value_or(std::string()));
    if (program.isEmpty() || !AllowedProgram(program)) {
        Log::Warn(ElevatedLogTag, QStringLiteral("StartProcessAsAdministratorAsync refused: ") + program);
        co_return std::nullopt;
    }
    // An argument vector only: a text of arguments would need a shell's splitting.
    if (parameters.Arguments && !parameters.Arguments->empty()) {
        Log::Warn(ElevatedLogTag, QStringLiteral("StartProcessAsAdministratorAsync refused an argument text"));
        co_return std::nullopt;
    }
    QStringList arguments;
    for (const std::string& argument : parameters.ArgumentList.value_or(std::vector<std::string>{})) {
        arguments.append(QString::fromStdString(argument));
    }
    // The caller's environment is not taken: it could steer a root program (LD_PRELOAD and the
    // like). The program runs in its own folder.
    qint64 pid = 0;
    if (!QProcess::startDetached(QFileInfo(program).canonicalFilePath(), arguments,
                                 QFileInfo(QFileInfo(program).canonicalFilePath()).path(), &pid)) {
        co_return std::int64_t{0};
    }
    co_return pid;
}

QCoro::Task<std::optional<bool>> ElevatedPlatformService::KillProcesses(QStringList names)
{
    // No process is ended because of its name: a name says nothing about which program runs
    // (anyone can call a program "steam"). The Steam client is ended by the Steam integration,
    // which knows its install folder.
    Log::Error(ElevatedLogTag, QStringLiteral("KillSteamProcess fail: processes are not ended by name (") +
                                   names.join(QStringLiteral(", ")) + QLatin1Char(')'));
    co_return std::nullopt;
}

QCoro::Task<bool> ElevatedPlatformService::CreateShortcut(QString pathLink, QString targetPath, QString arguments,
                                                          QString description, QString hotKey, QString iconLocation,
                                                          QString workingDirectory)
{
    if (pathLink.isEmpty() || !QDir::isAbsolutePath(pathLink)) {
        co_return false;
    }
    const QString folder = QFileInfo(QFileInfo(QDir::cleanPath(pathLink)).absolutePath()).canonicalFilePath();
    if (ownRights_) {
        co_return !folder.isEmpty() && DesktopEntries::CreateShortcut(pathLink, targetPath, arguments, description,
                                                                      hotKey, iconLocation, workingDirectory);
    }
    for (const QString& root : shortcutRoots_) {
        if (!folder.isEmpty() && Inside(folder, root)) {
            struct stat owner = {};
            if (::stat(QFile::encodeName(root).constData(), &owner) != 0) {
                co_return false;
            }
            const QString link = folder + QLatin1Char('/') + QFileInfo(pathLink).fileName();
            co_return RunWithFileSystemIdentity(owner.st_uid, owner.st_gid, [&] {
                return DesktopEntries::CreateShortcut(link, targetPath, arguments, description, hotKey, iconLocation,
                                                      workingDirectory);
            });
        }
    }
    Log::Warn(ElevatedLogTag, QStringLiteral("CreateShortcut refused outside the user's folders: ") + pathLink);
    co_return false;
}

} // namespace Veyra::Zentrix::Client
