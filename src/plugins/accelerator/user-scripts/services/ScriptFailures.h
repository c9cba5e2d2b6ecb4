// SPDX-License-Identifier: GPL-3.0-or-later
// How the script services tell a cancellation that their caller asked for (passed on) from any
// other failure (reported), and the message of a caught failure.
#pragma once

#include "common/base/system/Exceptions.h"
#include "common/core/common/CancellationToken.h"

#include <exception>
#include <string>

namespace Veyra::Zentrix::Plugins::Accelerator {

// A cancellation failure while the caller's token is cancelled.
inline bool IsCancelledBy(const std::exception_ptr& failure, const Common::CancellationToken& token)
{
    if (!failure || !token.IsCancellationRequested())
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const Common::OperationCanceledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Passes on a cancellation that the caller asked for.
inline void RethrowIfCancelledBy(const std::exception_ptr& failure, const Common::CancellationToken& token)
{
    if (IsCancelledBy(failure, token))
        std::rethrow_exception(failure);
}

inline std::string FailureMessage(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
