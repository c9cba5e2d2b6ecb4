// SPDX-License-Identifier: GPL-3.0-or-later
// The one set of settings properties of a settings class (GeneralSettings, UISettings,
// SteamSettings): TProperties holds one property per key and is created, with its handlers, on
// first use, which must come after the class was loaded and its monitor registered.
#pragma once

#include <memory>
#include <mutex>

namespace Veyra::Zentrix::Client {

template <typename TProperties>
class SettingsPropertySet
{
public:
    SettingsPropertySet() = delete;

    // Safe from any thread; every call gets the same object (until ResetForTesting).
    static TProperties& Get()
    {
        State& state = TheState();
        std::lock_guard lock(state.Mutex);
        if (!state.Value) {
            state.Value = std::make_unique<TProperties>();
        }
        return *state.Value;
    }

    // Tests only: drops the properties (outside the lock), so that the next use creates them again.
    static void ResetForTesting()
    {
        std::unique_ptr<TProperties> old;
        State& state = TheState();
        {
            std::lock_guard lock(state.Mutex);
            old = std::move(state.Value);
        }
    }

private:
    struct State {
        std::mutex Mutex;
        std::unique_ptr<TProperties> Value;
    };

    static State& TheState()
    {
        static State state;
        return state;
    }
};

} // namespace Veyra::Zentrix::Client
