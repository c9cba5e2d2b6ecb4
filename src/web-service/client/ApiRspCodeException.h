// SPDX-License-Identifier: GPL-3.0-or-later
// A failure that already knows the response code it stands for: the request pipeline turns it
// into an envelope with exactly that code (and the failure's text as its message, when any).
#pragma once

#include "web-service/models/ApiRspCode.h"

#include "common/base/system/Exceptions.h"

#include <string>
#include <utility>

namespace Veyra::Zentrix::WebService {

class ApiRspCodeException : public Common::Exception
{
public:
    explicit ApiRspCodeException(ApiRspCode code, std::string message = {})
        : Common::Exception(std::move(message)), code_(code)
    {
    }

    ApiRspCode Code() const noexcept { return code_; }

private:
    ApiRspCode code_;
};

} // namespace Veyra::Zentrix::WebService
