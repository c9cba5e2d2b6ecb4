// SPDX-License-Identifier: GPL-3.0-or-later
// NumberFormatInfo: the invariant culture and the process-wide current one.
#include "common/base/system/NumberFormatInfo.h"

#include <mutex>

namespace Veyra::Common {

namespace {

// Holds the invariant culture and the shared current one. Function-local statics build each object
// on first use, and Current and SetCurrent reach the slot under the same mutex.
std::mutex& CurrentMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const NumberFormatInfo>& CurrentSlot()
{
    static std::shared_ptr<const NumberFormatInfo> current = std::make_shared<const NumberFormatInfo>();
    return current;
}

} // namespace

const NumberFormatInfo& NumberFormatInfo::Invariant()
{
    static const NumberFormatInfo invariant;
    return invariant;
}

std::shared_ptr<const NumberFormatInfo> NumberFormatInfo::Current()
{
    std::lock_guard lock(CurrentMutex());
    return CurrentSlot();
}

void NumberFormatInfo::SetCurrent(NumberFormatInfo info)
{
    // Built before the lock is taken, which keeps the allocation out of the locked part.
    auto next = std::make_shared<const NumberFormatInfo>(std::move(info));
    std::lock_guard lock(CurrentMutex());
    CurrentSlot() = std::move(next);
}

} // namespace Veyra::Common
