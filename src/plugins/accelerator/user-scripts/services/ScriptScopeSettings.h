// SPDX-License-Identifier: GPL-3.0-or-later
// The script keys of the accelerator's settings as the script screens use them: the feature
// switches, the injection scope (mode, preset flags, custom rules) and the one-time migration of
// the older Steam-browser-only switch. A write of an equal value does nothing; any other write
// stores the value and tells the listeners at once, on the writing thread, naming the key.
// MemoryScriptScopeSettings keeps them in memory (tests, and until the settings file's class is
// bound to this interface).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

class IScriptScopeSettings
{
public:
    using Listener = std::function<void(std::string_view key)>;
    virtual ~IScriptScopeSettings() = default;

    virtual bool IsEnableScript() const = 0;
    virtual void SetIsEnableScript(bool value) = 0;
    virtual bool IsAutoCheckScriptUpdate() const = 0;
    virtual void SetIsAutoCheckScriptUpdate(bool value) = 0;
    virtual bool OnlyEnableProxyScript() const = 0;
    virtual void SetOnlyEnableProxyScript(bool value) = 0;
    virtual std::uint8_t ScriptInjectScopeMode() const = 0;
    virtual void SetScriptInjectScopeMode(std::uint8_t value) = 0;
    virtual std::uint32_t ScriptUserAgentPresets() const = 0;
    virtual void SetScriptUserAgentPresets(std::uint32_t value) = 0;
    virtual std::optional<std::string> ScriptCustomUserAgents() const = 0;
    virtual void SetScriptCustomUserAgents(std::optional<std::string> value) = 0;
    // Once only: the older switch becomes the Steam-browser preset in the selected scope.
    virtual void MigrateScriptScope() = 0;

    virtual std::size_t Subscribe(Listener listener) = 0;
    virtual void Unsubscribe(std::size_t token) = 0;
};

class MemoryScriptScopeSettings final : public IScriptScopeSettings
{
public:
    bool IsEnableScript() const override { return enable_; }
    void SetIsEnableScript(bool value) override { Store(enable_, value, "IsEnableScript"); }
    bool IsAutoCheckScriptUpdate() const override { return autoCheck_; }
    void SetIsAutoCheckScriptUpdate(bool value) override { Store(autoCheck_, value, "IsAutoCheckScriptUpdate"); }
    bool OnlyEnableProxyScript() const override { return onlyProxy_; }
    void SetOnlyEnableProxyScript(bool value) override { Store(onlyProxy_, value, "OnlyEnableProxyScript"); }
    std::uint8_t ScriptInjectScopeMode() const override { return mode_; }
    void SetScriptInjectScopeMode(std::uint8_t value) override { Store(mode_, value, "ScriptInjectScopeMode"); }
    std::uint32_t ScriptUserAgentPresets() const override { return presets_; }
    void SetScriptUserAgentPresets(std::uint32_t value) override { Store(presets_, value, "ScriptUserAgentPresets"); }
    std::optional<std::string> ScriptCustomUserAgents() const override { return custom_; }
    void SetScriptCustomUserAgents(std::optional<std::string> value) override
    {
        Store(custom_, std::move(value), "ScriptCustomUserAgents");
    }
    void MigrateScriptScope() override
    {
        if (migrated_)
            return;
        if (onlySteamBrowser_) {
            SetScriptUserAgentPresets(1);
            SetScriptInjectScopeMode(1);
        }
        migrated_ = true;
    }
    // The older switch, as a settings file of an earlier version holds it.
    void SetIsOnlyWorkSteamBrowser(bool value) { onlySteamBrowser_ = value; }

    std::size_t Subscribe(Listener listener) override
    {
        listeners_.emplace_back(++last_, std::move(listener));
        return last_;
    }
    void Unsubscribe(std::size_t token) override
    {
        std::erase_if(listeners_, [token](const auto& e) { return e.first == token; });
    }

private:
    template <class T>
    void Store(T& slot, T value, std::string_view key)
    {
        if (slot == value)
            return;
        slot = std::move(value);
        const auto listeners = listeners_;
        for (const auto& [token, listener] : listeners)
            listener(key);
    }

    bool enable_ = false;
    bool autoCheck_ = true;
    bool onlyProxy_ = false;
    std::uint8_t mode_ = 0;
    std::uint32_t presets_ = 0;
    std::optional<std::string> custom_;
    bool migrated_ = false;
    bool onlySteamBrowser_ = false;
    std::size_t last_ = 0;
    std::vector<std::pair<std::size_t, Listener>> listeners_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
