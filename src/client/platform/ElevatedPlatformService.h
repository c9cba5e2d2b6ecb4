// SPDX-License-Identifier: GPL-3.0-or-later
// The platform members that the elevated process serves to the main process, each limited to what
// the main process's user may touch:
// - files and folders only inside the program's own folders (the roots given at construction,
//   owned by that user): a path is resolved (links and "..") and refused unless it lies inside a
//   root; as root, each operation runs with the file-system identity of the root folder's owner,
//   so a link planted in the user's folder cannot lead a read or write to a file that the user
//   could not touch;
// - shortcuts inside those folders or the user's own applications and desktop folders;
// - the registry stand-in of the user's data folder, with the user's file-system identity;
// - CPU scheduling only for that user's processes (never this process, its parent or a process
//   below pid 5); no process is ended because of its name;
// - starting only this program's own executable (or a module beside it), never another
//   program, with this process's environment, never the caller's.
// Certificates are the accelerator's work: refused. Start at logon belongs to the user's session
// (the main process): refused here. The registry editor does not exist on this system: the
// registry-script import keeps its proxy flags and reports that nothing was imported.
//
// Every refusal is logged (tag "IPCPlatformService") and answered with the member's failure.
//
// Thread: any; each call is synchronous inside its task.
#pragma once

#include "client/ipc/IpcRemoteInterfaces.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Veyra::Zentrix::Client {

class ElevatedPlatformService final : public IPCPlatformService
{
public:
    // Roots not owned by `ownerUid` (the main process's user) are ignored. `parentPid` is the
    // main process (never ended or rescheduled here); 0 for none.
    ElevatedPlatformService(QStringList roots, unsigned ownerUid, qint64 parentPid = 0);
    // The same members acting with this process's own rights for itself (the main process's
    // local step): any path this process may touch, its own registry stand-in and shortcuts;
    // the rules on processes and programs stay.
    static std::shared_ptr<ElevatedPlatformService> WithOwnRights();

    QCoro::Task<bool> SetUpdatePackageInfo(QString folder, QByteArray digest) override;
    QCoro::Task<bool> IsCertificateInstalled(QByteArray certificate) override;
    QCoro::Task<std::optional<bool>> InstallRootCertificate(QByteArray certificate) override;
    QCoro::Task<std::optional<bool>> RemoveCertificate(QByteArray certificate) override;
    QCoro::Task<std::optional<std::int32_t>> SetCpuSchedulingAsync(CpuSchedulingRequest request) override;
    QCoro::Task<bool> CopyFile(QString source, QString destination, bool overwrite) override;
    QCoro::Task<bool> CopyFilesRecursive(QString sourceFolder, QString destinationFolder, bool overwrite) override;
    QCoro::Task<std::optional<QString>> ReadAllText(QString path, std::optional<std::int32_t> codePage) override;
    QCoro::Task<std::optional<QString>> ReadAllTextAsync(QString path, std::optional<std::int32_t> codePage,
                                                         bool cancelled) override;
    QCoro::Task<bool> FileTryDelete(QString path) override;
    QCoro::Task<bool> WriteAllText(QString path, QString contents, std::optional<std::int32_t> codePage) override;
    QCoro::Task<bool> WriteAllTextAsync(QString path, QString contents, std::optional<std::int32_t> codePage,
                                        bool cancelled) override;
    QCoro::Task<bool> WriteAllLines(QString path, QStringList lines, std::optional<std::int32_t> codePage) override;
    QCoro::Task<bool> WriteAllLinesAsync(QString path, QStringList lines, std::optional<std::int32_t> codePage,
                                         bool cancelled) override;
    QCoro::Task<bool> WriteAllBytes(QString path, QByteArray contents) override;
    QCoro::Task<bool> WriteAllBytesAsync(QString path, QByteArray contents, bool cancelled) override;
    QCoro::Task<std::optional<QString>> RegexSearchFile(QString path, QString pattern) override;
    QCoro::Task<std::optional<QString>> RegexSearchFolder(QString folder, QString pattern,
                                                          QString filePattern) override;
    QCoro::Task<std::optional<std::int32_t>>
    StartProcessRegeditCoreIPCAsync(QString methodName, QString value, QString contents, std::int32_t delayMs) override;
    QCoro::Task<std::optional<QString>> ReadRegistryKey(QString path, Veyra::Common::RegistryView view) override;
    QCoro::Task<bool> SetRegistryKey(QString path, Veyra::Common::RegistryView view, QString value) override;
    QCoro::Task<bool> DeleteRegistryKey(QString path, Veyra::Common::RegistryView view) override;
    QCoro::Task<bool> SetBootAutoStart(bool isAutoStart, QString name, std::optional<bool> flag) override;
    QCoro::Task<std::optional<std::int64_t>> StartProcessAsAdministratorAsync(QByteArray startParameters) override;
    QCoro::Task<std::optional<bool>> KillProcesses(QStringList names) override;
    QCoro::Task<bool> CreateShortcut(QString pathLink, QString targetPath, QString arguments, QString description,
                                     QString hotKey, QString iconLocation, QString workingDirectory) override;

    // The resolved path when `path` is absolute and lies inside one of the roots (its folder
    // must exist); none otherwise. `owner` gets the uid and gid of that root. With `allowRoot`
    // (a folder to work in) a root folder itself is admitted too, and a link as the last
    // component is resolved before the check.
    std::optional<QString> Admit(const QString& path, unsigned* ownerUid, unsigned* ownerGid,
                                 bool allowRoot = false) const;

    // What the registry-script import and the update hand-over kept.
    bool SystemProxyFlag() const { return systemProxy_; }
    bool SystemPacProxyFlag() const { return systemPacProxy_; }
    std::optional<std::pair<QString, QByteArray>> PendingUpdatePackage() const { return pendingUpdate_; }

    // Programs this service may start besides this program's executable and the modules beside
    // it (tests).
    void AllowProgramForTesting(const QString& program) { extraPrograms_.append(program); }

private:
    // Admits `path`, logs a refusal under `operation`, and runs `work` on the resolved path with
    // the root folder owner's file-system identity.
    bool RunInside(const QString& path, const char* operation,
                   const std::function<bool(const QByteArray& resolved)>& work, bool allowRoot = false) const;
    bool WriteText(const QString& path, const QString& contents, std::optional<std::int32_t> codePage,
                   const char* operation);
    std::optional<QString> ReadText(const QString& path, std::optional<std::int32_t> codePage,
                                    const char* operation) const;
    std::optional<QString> SearchFile(const QByteArray& resolved, const QString& pattern) const;
    bool AllowedProgram(const QString& program) const;
    // Creates `folder` and its missing parents when its nearest existing ancestor lies inside a
    // root, with that root owner's identity.
    bool EnsureFolder(const QString& folder) const;
    // Runs `work` in the user's file-system identity on the registry stand-in of the user's data
    // folder.
    bool WithUserRegistry(const char* operation, const std::function<bool()>& work) const;

    QStringList roots_;
    QStringList shortcutRoots_;
    unsigned ownerUid_ = 0;
    qint64 parentPid_ = 0;
    bool ownRights_ = false;
    bool systemProxy_ = false;
    bool systemPacProxy_ = false;
    std::optional<std::pair<QString, QByteArray>> pendingUpdate_;
    QStringList extraPrograms_;
};

// Runs `work` with the file-system uid and gid set to the given ones when this process is root
// (restored afterwards); as any other user it just runs `work`.
bool RunWithFileSystemIdentity(unsigned uid, unsigned gid, const std::function<bool()>& work);

} // namespace Veyra::Zentrix::Client
