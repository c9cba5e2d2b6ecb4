// SPDX-License-Identifier: GPL-3.0-or-later
// Stored log texts read back from the pending-log store, a file in the user's data folder that
// anything may have written. Reading either gives a record or an AppCenterException, and a record
// that was read writes and reads back to the same text.
#include "telemetry/LogRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Veyra::Telemetry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        LogSerializer::AddLogType<EventLog>();
        LogSerializer::AddLogType<PageLog>();
        LogSerializer::AddLogType<StartSessionLog>();
        LogSerializer::AddLogType<StartServiceLog>();
        return true;
    }();
    static_cast<void>(registered);
    if (size > 64 * 1024)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Log> log;
    try {
        log = LogSerializer::DeserializeLog(text);
    } catch (const AppCenterException&) {
        return 0;
    }
    std::string written;
    try {
        written = LogSerializer::Serialize(*log);
    } catch (const AppCenterException&) {
        // A time stamp outside the writable range.
        return 0;
    }
    if (LogSerializer::Serialize(*LogSerializer::DeserializeLog(written)) != written)
        std::abort();
    return 0;
}
