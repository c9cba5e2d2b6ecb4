// SPDX-License-Identifier: GPL-3.0-or-later
// The exclusive file lock over flock(2).
#include "startup/ExclusiveFileLock.h"

#include "system/Exceptions.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

ExclusiveFileLock::~ExclusiveFileLock()
{
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::Acquire(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int descriptor = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        throw Veyra::Common::IOException("Cannot open the lock file '" + path.toStdString() +
                                         "': " + std::strerror(errno));
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw Veyra::Common::IOException("The lock file '" + path.toStdString() +
                                         "' is held by another process: " + std::strerror(error));
    }
    return std::unique_ptr<ExclusiveFileLock>(new ExclusiveFileLock(descriptor));
}

} // namespace Veyra::Zentrix::Client
