// SPDX-License-Identifier: GPL-3.0-or-later
// The outside texts the Steam guard pages read themselves. The first input byte picks the reader:
// a token (both audiences, access and refresh), Steam's two-factor status answer, a pasted
// steam_uuid.xml, a pasted sign-in link. None may crash, hang or leak; failures are values or
// the documented exceptions.
#include "plugins/authenticator/steam-guard/SteamEnrolmentPages.h"
#include "plugins/authenticator/steam-guard/SteamGuardTokens.h"
#include "plugins/authenticator/steam-guard/SteamLoginQrScreenScanner.h"

#include "common/base/system/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0:
        for (const auto audience : {SteamTokenAudience::Web, SteamTokenAudience::Mobile})
            for (const bool refresh : {false, true})
                static_cast<void>(CheckSteamToken(text, 76561198000000042ULL, refresh, audience, 1'800'000'000));
        break;
    case 1:
        static_cast<void>(SteamLoginImportPageViewModel::ParseAuthenticatorStatus(text));
        break;
    case 2:
        try {
            static_cast<void>(SteamGuardImportPageViewModel::DeviceIdFromPreferences(QString::fromUtf8(text)));
        } catch (const Veyra::Common::FormatException&) {
        }
        break;
    default:
        static_cast<void>(
            SteamLoginQrScreenScanner("s.team", [](const auto&, auto) {}).ParseLink(QString::fromUtf8(text)));
        break;
    }
    return 0;
}
