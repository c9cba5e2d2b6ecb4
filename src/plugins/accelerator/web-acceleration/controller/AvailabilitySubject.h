// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the accelerator process is expected to come up or is up (true), or starting or
// connecting it has failed (false). A subscriber hears the current value at once and then every
// value pushed, also a repeated one. The subscription ends when its token is released.
//
// Thread: the UI thread (pushes, subscriptions and the subscribers' calls).
#pragma once

#include "plugin-api/TrayMenuItem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace Veyra::Zentrix::Plugins::Accelerator {

class AvailabilitySubject final
{
public:
    explicit AvailabilitySubject(bool initial = true);

    bool Value() const { return state_->Value; }
    void OnNext(bool value);
    Client::TraySubscription Subscribe(std::function<void(bool available)> subscriber);
    // The feed of a tray entry whose accelerator is not there yet: Preparing while it is
    // expected, Unavailable once it failed.
    static Client::TrayToggleState TrayState(bool available);

private:
    struct State {
        bool Value = true;
        std::uint64_t Next = 0;
        std::map<std::uint64_t, std::function<void(bool)>> Subscribers;
    };
    // Shared with the tokens, which may outlive the subject.
    std::shared_ptr<State> state_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
