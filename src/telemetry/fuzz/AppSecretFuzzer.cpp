// SPDX-License-Identifier: GPL-3.0-or-later
// The app secret as the settings file gives it (a file in the user's data folder that anything
// may have written). Reading it gives a secret to send, or an AppCenterException; a secret that
// was read is never longer than the text it came from plus the parts the reading adds.
#include "telemetry/AppCenter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Veyra::Telemetry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::string secret = AppCenter::GetSecretAndTargetForPlatform(text, AppCenter::PlatformIdentifier);
        // "appsecret=" + ";" + "target=" are the only parts the reading adds.
        if (secret.size() > text.size() + 18)
            std::abort();
    } catch (const AppCenterException&) {
    }
    return 0;
}
