// SPDX-License-Identifier: GPL-3.0-or-later
// The message-box prompts a person can switch off ("don't ask again"), and where those choices
// live. The keys are stored in the host's UI settings by name and by number: both stay as they
// are. The host registers a DontPromptStore over its UI settings in the service container; a
// plugin's message box takes it from there (none: nothing is remembered).
//
// Thread: the UI thread.
#pragma once

#include <cstdint>
#include <functional>

namespace Veyra::Zentrix::Client {

// 0 is a prompt without a key.
enum class DontPromptType : std::int32_t {
    Undefined = 0,
    UnLockAchievement = 1,
    Donate = 2,
    ResetHostsFile = 3,
    SaveEditAppInfo = 4,
    AndroidCertificateTrustTip = 5,
};

struct DontPromptStore {
    std::function<bool(DontPromptType)> Contains;
    std::function<void(DontPromptType)> Add;
};

} // namespace Veyra::Zentrix::Client
