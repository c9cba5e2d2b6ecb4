// SPDX-License-Identifier: GPL-3.0-or-later
// The exclusive file lock over the system module's flock(2) lock files.
#include "host/startup/ExclusiveFileLock.h"

#include "common/base/system/Exceptions.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace Veyra::Zentrix::Client {

ExclusiveFileLock::~ExclusiveFileLock() = default;

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::Acquire(const QString& path)
{
    Veyra::Common::LockOptions options;
    options.NoFollow = true;
    options.ReadWrite = false;
    Veyra::Common::FileResult<Veyra::Common::FileLock> lock =
        Veyra::Common::LockFile(QFile::encodeName(path).toStdString(), options);
    if (!lock) {
        if (lock.Errno() == EWOULDBLOCK) {
            throw Veyra::Common::IOException("The lock file '" + path.toStdString() +
                                             "' is held by another process: " + std::strerror(EWOULDBLOCK));
        }
        throw Veyra::Common::IOException(lock.Error().Message);
    }
    return std::unique_ptr<ExclusiveFileLock>(new ExclusiveFileLock(std::move(lock).Value()));
}

} // namespace Veyra::Zentrix::Client
