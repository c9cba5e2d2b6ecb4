// SPDX-License-Identifier: GPL-3.0-or-later
// The cloud backup of the authenticators on the maker's web service, as the pages use it: the
// web-service client implements it in production, tests script it. UI thread.
#pragma once

#include "web-service/models/AccountRecords.h"
#include "web-service/models/ApiRsp.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator {

// The cloud backup of the authenticators on the maker's web service.
class IAuthenticatorCloudBackup
{
public:
    virtual ~IAuthenticatorCloudBackup() = default;
    using CloudList =
        Veyra::Zentrix::WebService::ApiRsp<std::vector<Veyra::Zentrix::WebService::UserAuthenticatorResponse>>;
    using PushResult = Veyra::Zentrix::WebService::ApiRsp<Veyra::Zentrix::WebService::UserAuthenticatorPushResponse>;
    using DeletedList = Veyra::Zentrix::WebService::ApiRsp<
        std::vector<Veyra::Zentrix::WebService::UserAuthenticatorDeleteBackupResponse>>;
    virtual QCoro::Task<CloudList> GetAuthenticators() = 0;
    virtual QCoro::Task<PushResult>
    SyncAuthenticatorsToCloud(Veyra::Zentrix::WebService::UserAuthenticatorPushRequest request) = 0;
    virtual QCoro::Task<DeletedList> GetAuthenticatorDeleteBackups() = 0;
    virtual QCoro::Task<Veyra::Zentrix::WebService::ApiRsp<>> RecoverAuthenticatorsFromDeleteBackups(
        Veyra::Zentrix::WebService::UserAuthenticatorDeleteBackupRecoverRequest request) = 0;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
