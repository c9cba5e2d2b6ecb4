// SPDX-License-Identifier: GPL-3.0-or-later
// Device information (from DMI and os-release here), internet reachability, the platform the
// client reports, and the essentials registration that installs these services unless the host
// has its own. Any thread.
#pragma once

#include "common/core/common/ClientOSPlatform.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/utils/EssentialsServices.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace Veyra::Common {

enum class DeviceType : std::int32_t { Unknown = 0, Physical = 1, Virtual = 2 };

class IDeviceInfoPlatformService
{
public:
    virtual ~IDeviceInfoPlatformService() = default;
    virtual QString Model() const = 0;
    virtual QString Manufacturer() const = 0;
    virtual QString Name() const = 0;
    virtual QString VersionString() const = 0;
    virtual Veyra::Common::DeviceType DeviceType() const = 0;
    virtual bool IsUWP() const = 0;
    virtual bool IsWinUI() const = 0;
    virtual DeviceIdiom Idiom() const = 0;
};

// What the system tells: /sys/class/dmi/id (product_name, sys_vendor, chassis_type), the host
// name, os-release's VERSION_ID. A reader of those files can be given for tests.
class DeviceInfoPlatformServiceImpl : public IDeviceInfoPlatformService
{
public:
    // (file path) -> its first line, or "" when missing.
    using FileReader = std::function<QString(const QString& path)>;
    explicit DeviceInfoPlatformServiceImpl(FileReader read = {});

    QString Model() const override;
    QString Manufacturer() const override;
    QString Name() const override;
    QString VersionString() const override;
    Veyra::Common::DeviceType DeviceType() const override;
    bool IsUWP() const override { return false; }
    bool IsWinUI() const override { return false; }
    DeviceIdiom Idiom() const override;

    // The form factor's text: "Tablet" for tablet, convertible and detachable chassis, else
    // "Desktop".
    QString FormFactor() const;
    static DeviceIdiom IdiomFromFormFactor(const QString& formFactor);

private:
    FileReader read_;
};

// Internet reachability: 0 undetermined, 1 none, 2 local network only, 3 limited, 4 internet.
class IConnectivityPlatformService
{
public:
    virtual ~IConnectivityPlatformService() = default;
    virtual int NetworkAccess() const = 0;
};

// Qt's network information backend (NetworkManager); without one, the kernel's routing tables.
class ConnectivityPlatformServiceImpl final : public IConnectivityPlatformService
{
public:
    int NetworkAccess() const override;
};

class DeviceInfo
{
public:
    DeviceInfo() = delete;
    static DeviceIdiom Idiom();
    // Linux here, computed once.
    static ClientOSPlatform Platform();
};

// Sets Essentials::IsSupported and registers, each unless registered already: the browser,
// connectivity, device-information, e-mail and permissions services. The clipboard needs a UI
// and is registered by the host for UI processes.
void TryAddEssentials(ServiceCollection& services);

// The same, with the host's application-version service first.
template <typename TApplicationVersionServiceImpl>
void TryAddEssentials(ServiceCollection& services)
{
    services.TryAddSingleton<IApplicationVersionService, TApplicationVersionServiceImpl>();
    TryAddEssentials(services);
}

} // namespace Veyra::Common
