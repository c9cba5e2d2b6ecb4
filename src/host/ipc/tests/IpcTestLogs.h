// SPDX-License-Identifier: GPL-3.0-or-later
// One recording logger factory per test program, installed before anything logs.
#pragma once

#include "common/core/common/Log.h"

#include "RecordingLogger.h"

#include <memory>

namespace LumoraTest {

inline std::shared_ptr<RecordingLoggerFactory> IpcLogs()
{
    static const auto logs = [] {
        auto factory = std::make_shared<RecordingLoggerFactory>();
        Veyra::Common::Log::FactorySource = [factory] { return factory; };
        return factory;
    }();
    return logs;
}

inline bool IpcLogged(const QString& text)
{
    for (const auto& entry : IpcLogs()->Entries()) {
        if (entry.rendered.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace LumoraTest
