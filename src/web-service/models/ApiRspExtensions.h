// SPDX-License-Identifier: GPL-3.0-or-later
// The user texts of the envelope's codes and of an envelope, in English (the texts of other
// languages are resource data of the host; GetResponseMessage gives them in the UI culture, from
// the same tables). Stateless; any thread.
#pragma once

#include "web-service/models/ApiRsp.h"

#include <string>
#include <string_view>

namespace Veyra::Zentrix::WebService {

class ApiRspExtensions
{
public:
    ApiRspExtensions() = delete;

    // The fixed text of a code that has one (200 and 1007 give ""), ignoring both arguments;
    // otherwise `errorFormat` when not blank, else "Client Error {0}" (1006) or "Server-side
    // error {0}", with " - {1}" when `errorAppendText` is not blank; {0} is the code's number and
    // {1} the append text. A format that names {1} needs a non-blank append text.
    static std::string GetMessage(ApiRspCode code, std::string_view errorAppendText = {},
                                  std::string_view errorFormat = {});

    // The service's message when it is not blank; for an envelope of a local failure (1006 with
    // the failure) "The request to the service failed" (the failure's own words are for the log);
    // otherwise the text of the code.
    static std::string GetMessage(const ApiRsp<>& rsp, std::string_view errorAppendText = {},
                                  std::string_view errorFormat = {});
    template <class T>
    requires(!std::is_void_v<T>) static std::string
        GetMessage(const ApiRsp<T>& rsp, std::string_view errorAppendText = {}, std::string_view errorFormat = {})
    {
        return TypedMessage(rsp, errorAppendText, errorFormat);
    }

private:
    static std::string TypedMessage(const ApiRsp<>& rsp, std::string_view errorAppendText,
                                    std::string_view errorFormat);
};

} // namespace Veyra::Zentrix::WebService
