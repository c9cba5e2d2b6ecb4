// SPDX-License-Identifier: GPL-3.0-or-later
// The localised texts of the web service's responses (family Veyra.Zentrix.Strings of the
// web-service primitives) and of the primitives' update and account messages (family
// Veyra.Zentrix.Strings of the primitives), each with one accessor per key. Lookups follow the
// process's UI culture (Veyra::Common::Texts::UICulture), which the language chosen at start sets;
// texts are UTF-8. Any thread.
#pragma once

#include "web-service/models/ApiRspCode.h"

#include "common/base/texts/TextFamily.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One accessor per key of a family's accessor list, in the UI culture.
#define LUMORA_TEXT(name, id)                                                                                          \
    static std::string name()                                                                                          \
    {                                                                                                                  \
        return std::string(Veyra::Common::Texts::CurrentText(ResourceManager(), id));                                  \
    }

namespace Veyra::Zentrix::MicroServices::Primitives::R {

class Strings
{
public:
    Strings() = delete;
    static const Veyra::Common::Texts::TextFamily& ResourceManager();

#include "ResponseStringsTable.inc"
};

} // namespace Veyra::Zentrix::MicroServices::Primitives::R

namespace Veyra::Zentrix::R {

class Strings
{
public:
    Strings() = delete;
    static const Veyra::Common::Texts::TextFamily& ResourceManager();

#include "PrimitivesStringsTable.inc"
};

} // namespace Veyra::Zentrix::R

#undef LUMORA_TEXT

namespace Veyra::Zentrix::WebService {

// The fixed text of a code, as the key of the table that holds it: no family (and no key) for 200
// and 1007, which have no text; none for a code without a fixed text. The one list of those codes,
// for the localised message below and for the envelope's English texts.
struct FixedResponseText {
    const Veyra::Common::Texts::TextFamily* Family = nullptr;
    std::string_view Key;
};
std::optional<FixedResponseText> FixedResponseTextOf(ApiRspCode code);

// The message shown for a response: empty for 200 and 1007; the fixed text of 401, 502, 1010,
// 1015, 1018, 1019 and 1021; any other code formatted with {0} = the code and {1} = the
// response's own message, by `format` when given, else "ClientError__" (1006) or "ServerError__"
// when the response has a message and "ClientError_" or "ServerError_" when it has none. A format
// that cannot take the two values falls back to the standard text.
std::string GetResponseMessage(ApiRspCode code, std::string_view responseMessage,
                               std::optional<std::string_view> format = std::nullopt);

// What a data text of the service's records is, in words of the UI culture ("the list of sites"
// for MatchDomainNames, "the update's address" for DownloadUrl); none for a member without words.
std::optional<std::string> DataTextWords(std::string_view member);

// The refusal of an answer for an over-long data text: AnswerValueTooLong_ with the member in
// words, or AnswerValueTooLong for a member without words. The member's name is for the log.
std::string AnswerValueTooLongMessage(std::string_view member);

// The text of an update failure code: 0 DownloadUpdateFail, 1 UpdatePackVerificationFail, 2
// UpdatePackCacheHashInvalidDeleteFileFail_ with {0} = cachedPackagePath, 3 UpdateEnumOutOfRange,
// 4 UpdateUnpackFail. Throws ArgumentOutOfRangeException for any other code.
std::string GetUpdateFailureMessage(int code, std::string_view cachedPackagePath = {});

} // namespace Veyra::Zentrix::WebService
