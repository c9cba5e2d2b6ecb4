// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/ClientHttpPlatformHelperService.h"

#include "common/base/system/File.h"
#include "common/base/system/NetworkRoutes.h"
#include "common/base/system/RandomText.h"
#include "common/core/security/CryptoPrimitives.h"

#include <QNetworkInformation>

namespace Veyra::Zentrix::WebService {

QString ClientHttpPlatformHelperService::LinuxUserAgent()
{
    return QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/110.0.0.0 Safari/537.36");
}

ClientHttpPlatformHelperService::ClientHttpPlatformHelperService(std::function<QString()> acceptLanguage)
    : acceptLanguage_(std::move(acceptLanguage))
{
}

QString ClientHttpPlatformHelperService::AcceptLanguage() const
{
    return acceptLanguage_ ? acceptLanguage_() : QString();
}

bool ClientHttpPlatformHelperService::IsConnected() const
{
    static std::once_flag loaded;
    std::call_once(loaded,
                   [] { QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability); });
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (information == nullptr) {
        // No network manager: the kernel's routes tell whether there is a network at all.
        return Common::ReadRouteReach() != Common::RouteReach::None;
    }
    const QNetworkInformation::Reachability reachability = information->reachability();
    return reachability == QNetworkInformation::Reachability::Online ||
           reachability == QNetworkInformation::Reachability::Unknown;
}

WebServiceDeviceIds::WebServiceDeviceIds(std::shared_ptr<Common::IPreferencesPlatformService> preferences,
                                         QString machineIdPath)
    : preferences_(std::move(preferences)), machineIdPath_(std::move(machineIdPath))
{
}

DeviceIdentifiers WebServiceDeviceIds::Get()
{
    std::lock_guard lock(mutex_);
    DeviceIdentifiers ids;
    const QString keyG = QStringLiteral("KEY_DEVICE_ID_G");
    const QString keyR = QStringLiteral("KEY_DEVICE_ID_R");
    if (preferences_) {
        const QString storedG = preferences_->PlatformGet<QString>(keyG, QString());
        if (!Common::Guid::TryParse(storedG.toStdString(), ids.G) || ids.G.IsEmpty()) {
            ids.G = Common::Guid::NewGuid();
            preferences_->PlatformSet<QString>(keyG, QString::fromStdString(ids.G.ToString('D')));
        }
        const QString storedR = preferences_->PlatformGet<QString>(keyR, QString());
        if (storedR.size() == 7) {
            ids.R = storedR.toStdString();
        } else {
            ids.R = Common::RandomText::GenerateRandomString(7, Common::RandomText::Alphanumeric);
            preferences_->PlatformSet<QString>(keyR, QString::fromStdString(ids.R));
        }
    }
    Common::RegularFileOptions options;
    options.MaxSize = 4096;
    const Common::FileResult<std::string> machine = Common::ReadRegularFile(machineIdPath_.toStdString(), options);
    if (machine && !QByteArray::fromStdString(machine.Value()).trimmed().isEmpty()) {
        ids.N = Common::CryptoPrimitives::Sha256(QByteArray::fromStdString(machine.Value()).trimmed())
                    .toHex()
                    .left(32)
                    .toStdString();
    }
    return ids;
}

} // namespace Veyra::Zentrix::WebService
