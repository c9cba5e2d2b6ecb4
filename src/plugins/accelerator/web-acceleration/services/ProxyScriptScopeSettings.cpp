// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/services/ProxyScriptScopeSettings.h"

#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

// The listeners, shared with the property subscriptions so that a change arriving while this
// object goes away finds an empty list rather than a dangling one.
struct ProxyScriptScopeSettings::State {
    std::mutex mutex;
    std::vector<std::pair<std::size_t, Listener>> listeners;
    std::size_t last = 0;

    void Raise(std::string_view key)
    {
        std::vector<std::pair<std::size_t, Listener>> copy;
        {
            std::lock_guard lock(mutex);
            copy = listeners;
        }
        for (const auto& [token, listener] : copy)
            listener(key);
    }
};

ProxyScriptScopeSettings::ProxyScriptScopeSettings() : state_(std::make_shared<State>())
{
    const std::weak_ptr<State> weak = state_;
    const auto tell = [weak](std::string_view key) {
        return [weak, key](const auto&) {
            if (auto state = weak.lock())
                state->Raise(key);
        };
    };
    subscriptions_.push_back(ProxySettings::IsEnableScript().Subscribe(tell("IsEnableScript")));
    subscriptions_.push_back(ProxySettings::IsAutoCheckScriptUpdate().Subscribe(tell("IsAutoCheckScriptUpdate")));
    subscriptions_.push_back(ProxySettings::OnlyEnableProxyScript().Subscribe(tell("OnlyEnableProxyScript")));
    subscriptions_.push_back(ProxySettings::ScriptInjectScopeMode().Subscribe(tell("ScriptInjectScopeMode")));
    subscriptions_.push_back(ProxySettings::ScriptUserAgentPresets().Subscribe(tell("ScriptUserAgentPresets")));
    subscriptions_.push_back(ProxySettings::ScriptCustomUserAgents().Subscribe(tell("ScriptCustomUserAgents")));
}

ProxyScriptScopeSettings::~ProxyScriptScopeSettings() = default;

bool ProxyScriptScopeSettings::IsEnableScript() const
{
    return ProxySettings::IsEnableScript().Value();
}
void ProxyScriptScopeSettings::SetIsEnableScript(bool value)
{
    ProxySettings::IsEnableScript().SetValue(value);
}
bool ProxyScriptScopeSettings::IsAutoCheckScriptUpdate() const
{
    return ProxySettings::IsAutoCheckScriptUpdate().Value();
}
void ProxyScriptScopeSettings::SetIsAutoCheckScriptUpdate(bool value)
{
    ProxySettings::IsAutoCheckScriptUpdate().SetValue(value);
}
bool ProxyScriptScopeSettings::OnlyEnableProxyScript() const
{
    return ProxySettings::OnlyEnableProxyScript().Value();
}
void ProxyScriptScopeSettings::SetOnlyEnableProxyScript(bool value)
{
    ProxySettings::OnlyEnableProxyScript().SetValue(value);
}
std::uint8_t ProxyScriptScopeSettings::ScriptInjectScopeMode() const
{
    return static_cast<std::uint8_t>(ProxySettings::ScriptInjectScopeMode().Value());
}
void ProxyScriptScopeSettings::SetScriptInjectScopeMode(std::uint8_t value)
{
    ProxySettings::ScriptInjectScopeMode().SetValue(static_cast<Accelerator::ScriptInjectScopeMode>(value));
}
std::uint32_t ProxyScriptScopeSettings::ScriptUserAgentPresets() const
{
    return static_cast<std::uint32_t>(ProxySettings::ScriptUserAgentPresets().Value());
}
void ProxyScriptScopeSettings::SetScriptUserAgentPresets(std::uint32_t value)
{
    ProxySettings::ScriptUserAgentPresets().SetValue(static_cast<ScriptUserAgentPreset>(value));
}
std::optional<std::string> ProxyScriptScopeSettings::ScriptCustomUserAgents() const
{
    const auto value = ProxySettings::ScriptCustomUserAgents().Value();
    if (!value)
        return std::nullopt;
    return value->toStdString();
}
void ProxyScriptScopeSettings::SetScriptCustomUserAgents(std::optional<std::string> value)
{
    ProxySettings::ScriptCustomUserAgents().SetValue(value ? std::optional<QString>(QString::fromStdString(*value))
                                                           : std::nullopt);
}
void ProxyScriptScopeSettings::MigrateScriptScope()
{
    ProxySettings::MigrateScriptScope();
}

std::size_t ProxyScriptScopeSettings::Subscribe(Listener listener)
{
    std::lock_guard lock(state_->mutex);
    state_->listeners.emplace_back(++state_->last, std::move(listener));
    return state_->last;
}

void ProxyScriptScopeSettings::Unsubscribe(std::size_t token)
{
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->listeners, [token](const auto& e) { return e.first == token; });
}

void ProxyScriptScopeSettings::Raise(std::string_view key)
{
    state_->Raise(key);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
