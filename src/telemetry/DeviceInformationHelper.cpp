// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/DeviceInformationHelper.h"

#include <QDateTime>
#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>

namespace Veyra::Telemetry {

// Fills a Device record from replaceable sources. The constructor puts a default in place of each
// source left empty, so GetDeviceInformation calls them without a check. Sources are read anew on
// each GetDeviceInformation call; the helper caches no record, and the static cleaners turn raw
// texts into field values.
DeviceInformationHelper::DeviceInformationHelper(Sources sources) : sources_(std::move(sources))
{
    if (!sources_.Platform)
        sources_.Platform = std::make_shared<Veyra::Common::DeviceInfoPlatformServiceImpl>();
    if (!sources_.ScreenSize)
        sources_.ScreenSize = [] { return std::optional<QSize>(); };
    if (!sources_.Locale)
        sources_.Locale = [] { return QLocale::system().name(); };
    if (!sources_.StandardOffsetSeconds) {
        sources_.StandardOffsetSeconds = [] {
            return QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTimeUtc());
        };
    }
    if (!sources_.KernelRelease)
        sources_.KernelRelease = [] { return QSysInfo::kernelVersion(); };
}

std::optional<std::string> DeviceInformationHelper::CleanModel(const QString& model)
{
    // Trimming comes first, so a text of blanks counts as empty and a padded placeholder still
    // matches. The comparison is exact and case-sensitive.
    const QString text = model.trimmed();
    if (text.isEmpty() || text == QLatin1String("System Product Name"))
        return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> DeviceInformationHelper::CleanOemName(const QString& manufacturer)
{
    const QString text = manufacturer.trimmed();
    if (text.isEmpty() || text == QLatin1String("System manufacturer"))
        return std::nullopt;
    return text.toStdString();
}

std::string DeviceInformationHelper::LocaleName(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('_'), QLatin1Char('-'));
    return text.toStdString();
}

Device DeviceInformationHelper::GetDeviceInformation() const
{
    Device device;
    device.SdkName = SdkName;
    device.SdkVersion = SdkVersion;
    device.Model = CleanModel(sources_.Platform->Model());
    device.OemName = CleanOemName(sources_.Platform->Manufacturer());
    device.OsName = OsName;
    device.OsVersion = sources_.Platform->VersionString().toStdString();
    device.Locale = LocaleName(sources_.Locale());
    // Seconds become whole minutes: 3600 gives 60, and -12600 gives -210.
    device.TimeZoneOffset = OffsetMinutes(sources_.StandardOffsetSeconds());
    // An unknown screen, or a size with a negative side such as a default QSize, leaves the field
    // unset; 1920 by 1080 gives "1920x1080".
    if (auto size = sources_.ScreenSize(); size && size->isValid())
        device.ScreenSize = std::to_string(size->width()) + "x" + std::to_string(size->height());
    device.AppVersion = AppVersion;
    device.AppBuild = AppBuild;
    device.OsBuild = sources_.KernelRelease().toStdString();
    device.AppNamespace = "Veyra.Zentrix.Client";
    return device;
}

} // namespace Veyra::Telemetry
