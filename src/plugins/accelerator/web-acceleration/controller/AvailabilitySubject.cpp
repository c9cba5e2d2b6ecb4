// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/AvailabilitySubject.h"

#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

AvailabilitySubject::AvailabilitySubject(bool initial) : state_(std::make_shared<State>())
{
    state_->Value = initial;
}

void AvailabilitySubject::OnNext(bool value)
{
    const std::shared_ptr<State> state = state_;
    state->Value = value;
    // A subscriber may end its own or another subscription while it is told.
    std::vector<std::uint64_t> keys;
    keys.reserve(state->Subscribers.size());
    for (const auto& [key, subscriber] : state->Subscribers) {
        keys.push_back(key);
    }
    for (const std::uint64_t key : keys) {
        const auto found = state->Subscribers.find(key);
        if (found != state->Subscribers.end()) {
            const std::function<void(bool)> subscriber = found->second;
            subscriber(value);
        }
    }
}

Client::TraySubscription AvailabilitySubject::Subscribe(std::function<void(bool available)> subscriber)
{
    const std::uint64_t key = state_->Next++;
    state_->Subscribers.emplace(key, subscriber);
    subscriber(state_->Value);
    struct Token {
        std::weak_ptr<State> Owner;
        std::uint64_t Key = 0;
        ~Token()
        {
            if (const auto state = Owner.lock()) {
                state->Subscribers.erase(Key);
            }
        }
    };
    auto token = std::make_shared<Token>();
    token->Owner = state_;
    token->Key = key;
    return token;
}

Client::TrayToggleState AvailabilitySubject::TrayState(bool available)
{
    return available ? Client::TrayToggleState::Preparing : Client::TrayToggleState::Unavailable;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
