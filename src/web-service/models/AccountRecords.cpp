// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of the account and authenticator-cloud records, compiled here once, and their
// computed members.
#include "web-service/models/AccountRecords.h"

#include "common/base/serialization/RecordCodecDefinitions.h"
#include "common/base/system/Exceptions.h"

#include <algorithm>

namespace Veyra::Zentrix::WebService {

int IdentityUserInfoDTO::AgeYears(DateTime today) const
{
    if (CalcAge)
        return *CalcAge;
    if (!BirthDate)
        return 0;
    const std::int64_t days = (today.Date().Ticks() - BirthDate->Date().Ticks()) / Common::TimeSpan::TicksPerDay;
    const auto years = static_cast<std::int64_t>(static_cast<double>(days) / 365.2425);
    return static_cast<int>(std::clamp<std::int64_t>(years, 0, 122));
}

std::string IdentityUserInfoDTO::Age(DateTime today) const
{
    return std::to_string(AgeYears(today)) + " years old";
}

template <class UserRecord>
Guid LoginOrRegisterResponseOf<UserRecord>::UserId() const
{
    if (!User)
        throw Common::ArgumentNullException("User");
    return User->Id;
}

template struct LoginOrRegisterResponseOf<IdentityUserInfoDTO>;
template struct LoginOrRegisterResponseOf<IdentityUserInfoDTO_v1>;

bool ThirdPartyLoginRequest::ExplicitHasValue() const
{
    return SKey && !SKey->empty() && !IsBlankText(AccessToken) && AccessTokenExpires.UtcTicks() != 0 &&
           !IsBlankText(SKeyPadding) && !IsBlankText(Version);
}

} // namespace Veyra::Zentrix::WebService

LUMORA_ACCOUNT_RECORDS(LUMORA_INSTANTIATE_WEB_RECORD)
LUMORA_ACCOUNT_BINARY_RECORDS(LUMORA_INSTANTIATE_WEB_BINARY_RECORD)
