// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/DeviceInfo.h"
#include "common/core/utils/FilePicker.h"

#include "common/base/system/NetworkRoutes.h"
#include "common/core/common/Ioc.h"
#include "common/core/utils/Browser.h"

#include <QFile>
#include <QNetworkInformation>
#include <QSysInfo>

namespace Veyra::Common {

namespace {

// Describes the machine from what Linux exposes: DMI files, os-release and the host name for the
// device, Qt's network information or the kernel's routes for reachability. DeviceType is derived
// from Model, and Idiom from FormFactor's text. The DMI files are read through a replaceable
// reader, by default this function, which gives a null text for a file it cannot open; os-release
// is opened directly. TryAddEssentials registers these services with the browser, e-mail,
// permission and file picker ones, leaving earlier registrations by the host in place.
QString ReadFirstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QString();
    }
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

} // namespace

// An empty reader is replaced by the default, so read_ can be called without a check in the
// methods below.
DeviceInfoPlatformServiceImpl::DeviceInfoPlatformServiceImpl(FileReader read)
    : read_(read ? std::move(read) : FileReader(&ReadFirstLine))
{
}

QString DeviceInfoPlatformServiceImpl::Model() const
{
    return read_(QStringLiteral("/sys/class/dmi/id/product_name"));
}

QString DeviceInfoPlatformServiceImpl::Manufacturer() const
{
    return read_(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
}

QString DeviceInfoPlatformServiceImpl::Name() const
{
    return QSysInfo::machineHostName();
}

QString DeviceInfoPlatformServiceImpl::VersionString() const
{
    // Not read through read_, which yields just a first line, while the wanted key may stand on
    // any line. A reader given for tests therefore has no effect here.
    QFile file(QStringLiteral("/etc/os-release"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
            if (line.startsWith(QLatin1String("VERSION_ID="))) {
                // 11 is the length of "VERSION_ID=". The value may be quoted: VERSION_ID="24.04"
                // gives 24.04.
                QString value = line.mid(11);
                value.remove(QLatin1Char('"'));
                return value;
            }
        }
    }
    // Reached when os-release cannot be opened or has no VERSION_ID line; the kernel's version
    // stands in.
    return QSysInfo::kernelVersion();
}

Veyra::Common::DeviceType DeviceInfoPlatformServiceImpl::DeviceType() const
{
    const QString product = Model();
    return product.contains(QLatin1String("Virtual"), Qt::CaseInsensitive) || product == QLatin1String("HMV domU")
               ? Veyra::Common::DeviceType::Virtual
               : Veyra::Common::DeviceType::Physical;
}

QString DeviceInfoPlatformServiceImpl::FormFactor() const
{
    bool ok = false;
    // A missing or non-numeric file leaves ok false and so counts as a desktop. A file holding 31
    // gives "Tablet".
    const int chassis = read_(QStringLiteral("/sys/class/dmi/id/chassis_type")).toInt(&ok);
    // SMBIOS chassis types 30 tablet, 31 convertible, 32 detachable.
    if (ok && (chassis == 30 || chassis == 31 || chassis == 32)) {
        return QStringLiteral("Tablet");
    }
    return QStringLiteral("Desktop");
}

// The comparison is exact and case-sensitive, so "tablet" gives Unknown. FormFactor in this class
// produces only "Tablet" and "Desktop"; the other names matter to direct callers.
DeviceIdiom DeviceInfoPlatformServiceImpl::IdiomFromFormFactor(const QString& formFactor)
{
    if (formFactor == QLatin1String("Phone")) {
        return DeviceIdiom::Phone;
    }
    if (formFactor == QLatin1String("Tablet")) {
        return DeviceIdiom::Tablet;
    }
    if (formFactor == QLatin1String("Desktop")) {
        return DeviceIdiom::Desktop;
    }
    if (formFactor == QLatin1String("TV")) {
        return DeviceIdiom::TV;
    }
    if (formFactor == QLatin1String("Watch")) {
        return DeviceIdiom::Watch;
    }
    return DeviceIdiom::Unknown;
}

DeviceIdiom DeviceInfoPlatformServiceImpl::Idiom() const
{
    return IdiomFromFormFactor(FormFactor());
}

int ConnectivityPlatformServiceImpl::NetworkAccess() const
{
    QNetworkInformation* information = QNetworkInformation::instance();
    // instance() stays null until a backend has been loaded. Once that succeeds, later calls skip
    // the loading; while it fails, each call tries again and then falls back to the routes.
    if (!information && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        information = QNetworkInformation::instance();
    }
    if (!information) {
        // No network manager: the kernel's routes tell none and local; a default route proves
        // no more than that.
        switch (ReadRouteReach()) {
        case RouteReach::None:
            return 1;
        case RouteReach::Local:
            return 2;
        case RouteReach::Default:
            break;
        }
        return 0;
    }
    // Translates Qt's states to the interface's scale. Unknown leaves the switch and ends in 0,
    // undetermined, as does a default route without a backend.
    switch (information->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return 1;
    case QNetworkInformation::Reachability::Local:
        return 2;
    case QNetworkInformation::Reachability::Site:
        return 3;
    case QNetworkInformation::Reachability::Online:
        return 4;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return 0;
}

DeviceIdiom DeviceInfo::Idiom()
{
    // With no service registered the result is Unknown rather than a failure.
    if (auto service = Ioc::Get_Nullable<IDeviceInfoPlatformService>()) {
        const DeviceIdiom idiom = service->Idiom();
        if (idiom != DeviceIdiom::Unknown) {
            return idiom;
        }
    }
    return DeviceIdiom::Unknown;
}

ClientOSPlatform DeviceInfo::Platform()
{
    // No store packages or UWP here: the client reports what it runs on.
    return ClientOSPlatform::Linux;
}

void TryAddEssentials(ServiceCollection& services)
{
    // From here on OpenAnalysis answers Browser for web links, and opening them needs an
    // IBrowserPlatformService from Ioc. The flag is set even if the host registered its own
    // service.
    Essentials::SetSupported(true);
    services.TryAddSingleton<IBrowserPlatformService, BrowserPlatformServiceImpl>();
    services.TryAddSingleton<IConnectivityPlatformService, ConnectivityPlatformServiceImpl>();
    // Built without a reader, so the real DMI files are used.
    services.TryAddSingleton<IDeviceInfoPlatformService>(
        [](IServiceProvider&) { return std::make_shared<DeviceInfoPlatformServiceImpl>(); });
    services.TryAddSingleton<IEmailPlatformService, EmailPlatformServiceImpl>();
    services.TryAddSingleton<IFilePickerPlatformService>(
        [](IServiceProvider&) { return std::make_shared<FilePickerPlatformServiceImpl>(); });
    services.TryAddSingleton<IPermissionsPlatformService, PermissionsPlatformServiceImpl>();
    // The preferences come from the host (the settings database) in every process; there is no
    // second store to fall back to.
    services.TryAddSingleton<IOpenFileDialogService>([](IServiceProvider& provider) {
        // The dialogs are taken from whichever picker is registered, so a host that supplies its
        // own picker supplies its dialogs too. The lookup runs when the dialog service is
        // resolved, not during registration.
        return provider.GetRequiredService<IFilePickerPlatformService>()->OpenFileDialogService();
    });
    services.TryAddSingleton<ISaveFileDialogService>([](IServiceProvider& provider) {
        return provider.GetRequiredService<IFilePickerPlatformService>()->SaveFileDialogService();
    });
    // Shares the registered picker object under a second interface instead of creating another
    // picker.
    services.TryAddSingleton<IInternalFilePickerPlatformService>([](IServiceProvider& provider) {
        return std::static_pointer_cast<IInternalFilePickerPlatformService>(
            provider.GetRequiredService<IFilePickerPlatformService>());
    });
}

} // namespace Veyra::Common
