// SPDX-License-Identifier: GPL-3.0-or-later
// The time sources of the authenticator kinds (VovOzoz::TimeSources), over the network: Steam's
// two-factor time query, the "Date" header of a public web server for the Google-style kinds, and
// Battle.net's mobile time service per region.
//
// The kinds call a source synchronously from Sync(), which a view may reach on the UI thread, so
// no source ever waits for the network: each answers from a cache of the last server clock
// offset and starts a refresh in the background when the cache is empty or older than MaxAge.
// Until a first answer arrives a source knows nothing (the kinds change nothing and ask again
// with their next code). A failed refresh is handed to the next caller once, as the failure of
// its synchronisation, so that the kind's own quiet window and offset rules apply; the cached
// offset of that source is dropped with it.
//
// Threads: the sources may be called from any thread; the requests run on the event loop of the
// thread that created the object. Destroying the object cancels the requests in flight (their
// answers are dropped); Uninstall() first if it was installed.
#pragma once

#include "plugins/authenticator/core/SteamClient.h"

#include "common/core/http/HttpMessageHandler.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Plugins::Authenticator {

class AuthenticatorTimeSources
{
public:
    // The site read for its "Date" header (its root page only has to answer). Every source is read
    // over HTTPS, so that nobody on the way can move the codes' clock.
    static constexpr const char* DefaultGoogleTimeUrl = "https://www.google.com/";
    static constexpr const char* BattleNetInternationalUrl = "https://mobile-service.blizzard.com";
    static constexpr const char* BattleNetChinaUrl = "https://mobile-service.battlenet.com.cn";

    struct Options {
        // Steam's hosts and handler builder for the time query (only WebApi is used).
        VovOzoz::SteamClient::Options Steam;
        QUrl GoogleTimeUrl = QUrl(QString::fromLatin1(DefaultGoogleTimeUrl));
        QUrl BattleNetInternational = QUrl(QString::fromLatin1(BattleNetInternationalUrl));
        QUrl BattleNetChina = QUrl(QString::fromLatin1(BattleNetChinaUrl));
        // The handler of the Google and Battle.net requests (no cookies, no redirects followed:
        // a redirect is a failed answer); the libcurl handler when empty.
        std::function<std::shared_ptr<Veyra::Common::HttpMessageHandler>()> MakeHandler;
        // Local Unix time in milliseconds; the authenticators' clock when empty.
        std::function<std::int64_t()> UnixMilliseconds;
        // A cached offset older than this is refreshed (it is still answered meanwhile).
        std::chrono::milliseconds MaxAge = std::chrono::minutes(30);
        // A Google or Battle.net clock further than this from the local one is refused (a failed
        // answer): such an answer is wrong, not a clock to follow.
        std::chrono::milliseconds MaxOffset = std::chrono::minutes(5);
    };

    AuthenticatorTimeSources();
    explicit AuthenticatorTimeSources(Options options);
    ~AuthenticatorTimeSources();
    AuthenticatorTimeSources(const AuthenticatorTimeSources&) = delete;
    AuthenticatorTimeSources& operator=(const AuthenticatorTimeSources&) = delete;

    // Installs the three sources for every authenticator of the process.
    void Install();
    // Removes them again (no synchronisation afterwards).
    static void Uninstall();
    VovOzoz::TimeSources Sources();

    // The region's base address: its first two characters upper-cased; "CN" is China, every other
    // region (US, EU, KR or unknown) the international service.
    QUrl BattleNetMobileUrl(const std::string& region) const;

    // The Google answer's clock: the first "Date" value as an HTTP date (RFC 1123, RFC 850 or
    // asctime form) in Unix milliseconds; nothing when it does not parse.
    static std::optional<std::int64_t> ParseHttpDate(const QByteArray& value);

    // True while no refresh is in flight (for tests).
    bool IsIdle() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
