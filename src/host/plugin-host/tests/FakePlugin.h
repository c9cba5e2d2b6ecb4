// SPDX-License-Identifier: GPL-3.0-or-later
// A configurable plugin for the plugin host's tests.
#pragma once

#include "plugin-api/PluginBase.h"

#include "common/core/common/TaskCompletionSource.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace PluginTest {

class FakePlugin final : public Veyra::Zentrix::Plugins::Abstractions::PluginBase<FakePlugin>
{
public:
    QString name = QStringLiteral("Fake");
    Veyra::Common::Guid id;
    bool valid = true;
    std::optional<QString> error;
    std::optional<QString> author;
    std::optional<QString> nameResourceKey;
    std::optional<QString> assemblyLocation;
    std::string typeFullName = "Veyra.Zentrix.Plugins.Plugin";
    std::string moduleName = "Test.Plugins.Fake";
    // Awaited by OnInitializeAsync when set; throws when failInitialize is set.
    std::function<QCoro::Task<>()> initialize;
    bool failInitialize = false;
    std::atomic<int> initializeStarted{0};
    std::atomic<int> initializeCompleted{0};

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override { return {}; }
    std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginSettingsEntry> GetConfiguration(bool) override
    {
        return {};
    }
    bool HasValue(std::optional<QString>& e) const override
    {
        e = error;
        return valid;
    }
    QCoro::Task<> OnInitializeAsync() override
    {
        ++initializeStarted;
        if (initialize) {
            co_await initialize();
        }
        if (failInitialize) {
            throw Veyra::Common::InvalidOperationException("start-up failed");
        }
        ++initializeCompleted;
    }

    Veyra::Common::Guid Id() const override { return id; }
    QString Name() const override { return name + QStringLiteral(" display"); }
    std::optional<QString> NameResourceKey() const override { return nameResourceKey; }
    QString UniqueEnglishName() const override { return name; }
    std::optional<QString> AuthorOriginalString() const override { return author; }
    QString AssemblyLocation() const override
    {
        return assemblyLocation ? *assemblyLocation : PluginBase<FakePlugin>::AssemblyLocation();
    }

protected:
    std::string_view EntryTypeFullName() const override { return typeFullName; }
    std::string_view EntryModuleName() const override { return moduleName; }
};

inline std::shared_ptr<FakePlugin> MakeFake(const QString& name, int idNumber = 99)
{
    auto plugin = std::make_shared<FakePlugin>();
    plugin->name = name;
    plugin->id = Veyra::Common::Guid(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(idNumber));
    return plugin;
}

} // namespace PluginTest
