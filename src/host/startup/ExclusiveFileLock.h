// SPDX-License-Identifier: GPL-3.0-or-later
// A file opened for writing (created when missing) and held exclusively against every other
// process that locks the same file: the lock that serialises Steam account switches across
// processes. Released on destruction, also when the process dies.
#pragma once

#include "common/base/system/File.h"

#include <QString>

#include <memory>

namespace Veyra::Zentrix::Client {

class ExclusiveFileLock
{
public:
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // Opens and locks the file without waiting. Fails with IOException when the file cannot be
    // opened or another holder has it.
    static std::unique_ptr<ExclusiveFileLock> Acquire(const QString& path);

private:
    explicit ExclusiveFileLock(Veyra::Common::FileLock lock) : lock_(std::move(lock)) {}

    Veyra::Common::FileLock lock_;
};

} // namespace Veyra::Zentrix::Client
