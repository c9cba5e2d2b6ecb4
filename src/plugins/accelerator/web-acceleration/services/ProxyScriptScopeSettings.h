// SPDX-License-Identifier: GPL-3.0-or-later
// The script keys of the accelerator's settings class as the script screens and services use
// them: reads and writes go to ProxySettings (and so to its file), and every change of one of the
// six keys, whoever made it, is told to the listeners with the key's name, on the writing thread.
#pragma once

#include "plugins/accelerator/user-scripts/services/ScriptScopeSettings.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ProxyScriptScopeSettings final : public IScriptScopeSettings
{
public:
    ProxyScriptScopeSettings();
    ~ProxyScriptScopeSettings() override;
    ProxyScriptScopeSettings(const ProxyScriptScopeSettings&) = delete;
    ProxyScriptScopeSettings& operator=(const ProxyScriptScopeSettings&) = delete;

    bool IsEnableScript() const override;
    void SetIsEnableScript(bool value) override;
    bool IsAutoCheckScriptUpdate() const override;
    void SetIsAutoCheckScriptUpdate(bool value) override;
    bool OnlyEnableProxyScript() const override;
    void SetOnlyEnableProxyScript(bool value) override;
    std::uint8_t ScriptInjectScopeMode() const override;
    void SetScriptInjectScopeMode(std::uint8_t value) override;
    std::uint32_t ScriptUserAgentPresets() const override;
    void SetScriptUserAgentPresets(std::uint32_t value) override;
    std::optional<std::string> ScriptCustomUserAgents() const override;
    void SetScriptCustomUserAgents(std::optional<std::string> value) override;
    void MigrateScriptScope() override;

    std::size_t Subscribe(Listener listener) override;
    void Unsubscribe(std::size_t token) override;

private:
    void Raise(std::string_view key);

    struct State;
    std::shared_ptr<State> state_;
    std::vector<std::shared_ptr<void>> subscriptions_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
