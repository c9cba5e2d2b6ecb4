// SPDX-License-Identifier: GPL-3.0-or-later
// The file members that the elevated process serves to the main process. They act only on paths
// inside the program's own folders (the roots given at construction): a path is resolved (links
// and "..") and refused unless it lies inside a root. When this process is root, each operation
// runs with the file-system identity of the root folder's owner, so a link planted in the user's
// folder cannot lead a write to a file that the user could not write.
//
// Thread: any; each call is synchronous inside its task.
#pragma once

#include "ipc/IpcRemoteInterfaces.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::Client {

class ElevatedPlatformService final : public IPCPlatformService
{
public:
    // Roots not owned by `ownerUid` (the main process's user) are ignored.
    ElevatedPlatformService(QStringList roots, unsigned ownerUid);

    QCoro::Task<std::optional<QString>> ReadAllText(QString path) override;
    QCoro::Task<bool> FileTryDelete(QString path) override;
    QCoro::Task<bool> WriteAllText(QString path, QString contents) override;
    QCoro::Task<bool> WriteAllBytes(QString path, QByteArray contents) override;

    // The resolved path when `path` is absolute and lies inside one of the roots (its folder
    // must exist); none otherwise. `owner` gets the uid and gid of that root.
    std::optional<QString> Admit(const QString& path, unsigned* ownerUid, unsigned* ownerGid) const;

private:
    // Admits `path`, logs a refusal under `operation`, and runs `work` on the resolved path with
    // the root folder owner's file-system identity.
    bool RunInside(const QString& path, const char* operation,
                   const std::function<bool(const QByteArray& resolved)>& work) const;

    QStringList roots_;
};

// Runs `work` with the file-system uid and gid set to the given ones when this process is root
// (restored afterwards); as any other user it just runs `work`.
bool RunWithFileSystemIdentity(unsigned uid, unsigned gid, const std::function<bool()>& work);

} // namespace Veyra::Zentrix::Client
