// SPDX-License-Identifier: GPL-3.0-or-later
// Where the telemetry library keeps its preferences, and the host bridge. IApplicationSettings
// reads and writes the preferences as text (booleans "True"/"False", GUIDs in their 36-character
// form); text that does not convert reads as the default, while a failure of the storage itself
// reaches the caller. UtilsImpl is the implementation in use: the host's secure storage behind one
// process-wide lock, each call waiting for the storage on a pool thread of its own (so the calling
// thread needs no event loop; never call it from the UI thread). It is also the bridge through
// which the host hands over its exit and its unhandled failures.
#pragma once

#include "common/base/system/Guid.h"
#include "common/core/repositories/ISecureStorage.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Veyra::Telemetry {

class IApplicationSettings
{
public:
    virtual ~IApplicationSettings() = default;

    virtual std::optional<QString> GetText(const QString& key) = 0;
    virtual void SetText(const QString& key, std::optional<QString> text) = 0;

    bool GetValue(const QString& key, bool defaultValue);
    std::optional<Veyra::Common::Guid> GetValue(const QString& key, std::optional<Veyra::Common::Guid> defaultValue);
    void SetValue(const QString& key, bool value);
    void SetValue(const QString& key, const Veyra::Common::Guid& value);
};

// What the core would use if no settings were installed: it cannot be used.
class DefaultApplicationSettings final : public IApplicationSettings
{
public:
    // Always fails with NotImplementedException.
    DefaultApplicationSettings();
    std::optional<QString> GetText(const QString& key) override;
    void SetText(const QString& key, std::optional<QString> text) override;
};

class IHostUtils
{
public:
    virtual ~IHostUtils() = default;
    // The operating-system name the host reports; none lets the device record use its own.
    virtual std::optional<std::string> GetOsName() const = 0;
};

class UtilsImpl final : public IApplicationSettings, public IHostUtils
{
public:
    using UnhandledExceptionCallback = std::function<void(const std::exception_ptr&)>;

    explicit UtilsImpl(std::shared_ptr<Veyra::Common::ISecureStorage> storage);

    std::optional<QString> GetText(const QString& key) override;
    void SetText(const QString& key, std::optional<QString> text) override;
    std::optional<std::string> GetOsName() const override { return std::nullopt; }

    // The host raises the exit once, at process exit; the subscribers run on the caller's thread.
    void SubscribeApplicationExit(std::function<void()> handler);
    void RaiseApplicationExit();

    // Installed by the telemetry lifecycle; invoked by the host's unhandled-failure handler.
    void SetUnhandledExceptionCallback(UnhandledExceptionCallback callback);
    void InvokeUnhandledException(const std::exception_ptr& exception);

private:
    std::shared_ptr<Veyra::Common::ISecureStorage> storage_;
    std::mutex handlersMutex_;
    std::vector<std::function<void()>> exitHandlers_;
    UnhandledExceptionCallback unhandled_;
};

} // namespace Veyra::Telemetry
