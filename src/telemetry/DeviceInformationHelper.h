// SPDX-License-Identifier: GPL-3.0-or-later
// The device record stamped on every telemetry log: the computer (DMI), the system (os-release,
// kernel release), the user's locale and standard time-zone offset, the primary screen and the
// program's version. Every source can be given for tests; the defaults read the running system.
// Any thread (the channel builds the record once, off the UI thread).
#pragma once

#include "telemetry/LogRecords.h"

#include "common/core/utils/DeviceInfo.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Veyra::Telemetry {

class DeviceInformationHelper
{
public:
    static constexpr const char* SdkName = "appcenter.qt.linux";
    static constexpr const char* SdkVersion = "5.0.6.1+0000000000000000000000000000000000000000";
    static constexpr const char* OsName = "LINUX";
    static constexpr const char* AppVersion = "3.4.0";
    static constexpr const char* AppBuild = "3.4.0.0";

    struct Sources {
        std::shared_ptr<Veyra::Common::IDeviceInfoPlatformService> Platform;
        // The primary screen's pixel size, when the desktop UI knows one.
        std::function<std::optional<QSize>()> ScreenSize;
        // A locale name such as "en_US" or "en-US".
        std::function<QString()> Locale;
        // The local zone's offset from UTC without daylight saving, in seconds.
        std::function<int()> StandardOffsetSeconds;
        std::function<QString()> KernelRelease;
    };

    explicit DeviceInformationHelper(Sources sources = {});

    Device GetDeviceInformation() const;

    // Blank texts and the firmware's placeholders give no value.
    static std::optional<std::string> CleanModel(const QString& model);
    static std::optional<std::string> CleanOemName(const QString& manufacturer);
    // Whole minutes, cut toward zero.
    static int OffsetMinutes(int seconds) { return seconds / 60; }
    // "en_US" becomes "en-US".
    static std::string LocaleName(const QString& name);

private:
    Sources sources_;
};

} // namespace Veyra::Telemetry
