// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/AuthenticatorTimeSources.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/SteamWebRecords.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/HttpClient.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <map>
#include <mutex>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Common::HttpClient;
using Veyra::Zentrix::Models::AuthenticatorClock;

namespace {

constexpr const char* SteamKey = "steam";
constexpr const char* GoogleKey = "google";
constexpr std::chrono::seconds GoogleTimeout{5};
constexpr std::chrono::seconds BattleNetTimeout{20};
constexpr std::int64_t TimeAnswerLimit = 1024 * 1024;

// "{status}: {reason}" of an answer that is not 200.
void RequireOk(const Veyra::Common::HttpResponseMessage& response)
{
    if (response.StatusCode != 200)
        throw VovOzoz::VovOzozInvalidRequestException(std::to_string(response.StatusCode) + ": " +
                                                      response.ReasonPhrase.toStdString());
}

QUrl MobileUrlOf(const AuthenticatorTimeSources::Options& options, const std::string& region)
{
    const QString key = QString::fromStdString(region).toUpper().left(2);
    return key == QLatin1String("CN") ? options.BattleNetChina : options.BattleNetInternational;
}

} // namespace

struct AuthenticatorTimeSources::State {
    struct Slot {
        bool Answered = false;
        std::optional<std::int64_t> Offset; // server minus local, ms; none: answered without a time
        std::int64_t At = 0;
        std::exception_ptr Failure;
        bool InFlight = false;
    };

    Options Settings;
    std::unique_ptr<QObject> Context; // lives on the creating thread; requests start there
    mutable std::mutex Mutex;
    std::map<std::string, Slot> Slots;
    int Running = 0;
    bool Stopped = false;

    VovOzoz::SteamAuthenticator SteamOwner; // the time query's client needs an owner; never read
    std::unique_ptr<VovOzoz::SteamClient> Steam;
    std::shared_ptr<HttpClient> Google;
    std::shared_ptr<HttpClient> BattleNet;

    std::int64_t Now() const
    {
        return Settings.UnixMilliseconds ? Settings.UnixMilliseconds() : AuthenticatorClock::NowUnixMilliseconds();
    }

    std::shared_ptr<HttpClient> MakeClient(std::chrono::milliseconds timeout) const
    {
        std::shared_ptr<Veyra::Common::HttpMessageHandler> handler;
        if (Settings.MakeHandler) {
            handler = Settings.MakeHandler();
        } else {
            Veyra::Common::CurlHttpHandlerOptions options;
            options.UseCookies = false;
            options.AllowAutoRedirect = false;
            handler = std::make_shared<Veyra::Common::CurlHttpHandler>(std::move(options));
        }
        auto client = std::make_shared<HttpClient>(std::move(handler));
        client->SetTimeout(timeout);
        client->SetMaxResponseContentBufferSize(TimeAnswerLimit);
        return client;
    }

    // Called by the sources on any thread: the cached clock, a failure handed over once, or
    // nothing; starts a refresh when needed.
    std::optional<std::int64_t> Ask(const std::string& key,
                                    std::function<QCoro::Task<std::optional<std::int64_t>>(State&)> fetch,
                                    const std::shared_ptr<State>& self)
    {
        std::unique_lock lock(Mutex);
        Slot& slot = Slots[key];
        if (slot.Failure) {
            const std::exception_ptr failure = std::exchange(slot.Failure, nullptr);
            lock.unlock();
            std::rethrow_exception(failure);
        }
        const std::int64_t now = Now();
        const bool fresh = slot.Answered && now - slot.At < Settings.MaxAge.count();
        if (!fresh && !slot.InFlight && !Stopped) {
            slot.InFlight = true;
            ++Running;
            std::weak_ptr<State> weak = self;
            QMetaObject::invokeMethod(
                Context.get(),
                [weak, key, fetch = std::move(fetch)]() mutable { Refresh(weak, key, std::move(fetch)); },
                Qt::QueuedConnection);
        }
        if (slot.Answered && slot.Offset)
            return now + *slot.Offset;
        return std::nullopt;
    }

    static void Refresh(std::weak_ptr<State> weak, std::string key,
                        std::function<QCoro::Task<std::optional<std::int64_t>>(State&)> fetch)
    {
        auto state = weak.lock();
        if (!state)
            return;
        Run(std::move(state), std::move(key), std::move(fetch));
    }

    // Runs on the context's thread; the state is kept alive until the answer is stored.
    static QCoro::Task<> Run(std::shared_ptr<State> state, std::string key,
                             std::function<QCoro::Task<std::optional<std::int64_t>>(State&)> fetch)
    {
        std::optional<std::int64_t> server;
        std::exception_ptr failure;
        try {
            auto task = fetch(*state);
            server = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(state->Mutex);
        Slot& slot = state->Slots[key];
        slot.InFlight = false;
        --state->Running;
        if (state->Stopped)
            co_return;
        const std::int64_t now = state->Now();
        if (failure) {
            slot.Answered = false;
            slot.Offset.reset();
            slot.Failure = failure;
        } else {
            slot.Answered = true;
            slot.Offset = server ? std::optional<std::int64_t>(*server - now) : std::nullopt;
            slot.At = now;
            slot.Failure = nullptr;
        }
    }

    static QCoro::Task<std::optional<std::int64_t>> FetchSteam(State& state)
    {
        if (!state.Steam) {
            state.Steam = std::make_unique<VovOzoz::SteamClient>(state.SteamOwner, state.Settings.Steam);
            state.Steam->SessionSet(Veyra::Zentrix::Models::SteamSession{});
        }
        const std::string answer = co_await state.Steam->TwoFAQueryTime();
        const std::int64_t server = Veyra::Zentrix::Models::SteamSyncStruct::ServerTimeMilliseconds(answer);
        co_return server;
    }

    static void RequireNear(State& state, std::optional<std::int64_t> server)
    {
        if (!server)
            return;
        const std::int64_t offset = *server - state.Now();
        if (offset > state.Settings.MaxOffset.count() || -offset > state.Settings.MaxOffset.count())
            throw VovOzoz::VovOzozInvalidSyncResponseException(
                "The time server's clock differs from this computer's by more than the allowed offset.");
    }

    static QCoro::Task<std::optional<std::int64_t>> FetchGoogle(State& state)
    {
        if (!state.Google)
            state.Google = state.MakeClient(GoogleTimeout);
        const std::shared_ptr<HttpClient> client = state.Google;
        auto response = co_await client->GetAsync(state.Settings.GoogleTimeUrl);
        RequireOk(*response);
        const auto date = response->Headers.Value("Date");
        if (!date)
            throw VovOzoz::VovOzozInvalidSyncResponseException("The time server's answer has no Date header.");
        const std::optional<std::int64_t> server = ParseHttpDate(*date);
        RequireNear(state, server);
        co_return server;
    }

    static QCoro::Task<std::optional<std::int64_t>> FetchBattleNet(State& state, QUrl base)
    {
        if (!state.BattleNet)
            state.BattleNet = state.MakeClient(BattleNetTimeout);
        const std::shared_ptr<HttpClient> client = state.BattleNet;
        QUrl url = base;
        url.setPath(url.path() + QStringLiteral("/enrollment/time.htm"));
        auto response = co_await client->GetAsync(url);
        RequireOk(*response);
        const QByteArray& body = response->Content;
        const std::int64_t server = VovOzoz::BattleNetAuthenticator::ReadTimeBody(
            std::span(reinterpret_cast<const std::uint8_t*>(body.constData()), static_cast<std::size_t>(body.size())));
        RequireNear(state, server);
        co_return server;
    }
};

AuthenticatorTimeSources::AuthenticatorTimeSources() : AuthenticatorTimeSources(Options()) {}

AuthenticatorTimeSources::AuthenticatorTimeSources(Options options) : state_(std::make_shared<State>())
{
    state_->Settings = std::move(options);
    state_->Context = std::make_unique<QObject>();
}

AuthenticatorTimeSources::~AuthenticatorTimeSources()
{
    {
        std::lock_guard lock(state_->Mutex);
        state_->Stopped = true;
    }
    // Queued refreshes die with the context; running ones fail at once and store nothing.
    state_->Context.reset();
    if (state_->Steam)
        state_->Steam->ClearSession();
    for (const auto& client : {state_->Google, state_->BattleNet})
        if (client)
            client->Dispose();
}

VovOzoz::TimeSources AuthenticatorTimeSources::Sources()
{
    const std::weak_ptr<State> weak = state_;
    VovOzoz::TimeSources sources;
    sources.Steam = [weak](VovOzoz::SteamAuthenticator&) -> std::optional<std::int64_t> {
        // Steam's clock is the same for every account: one cache for all.
        auto state = weak.lock();
        if (!state)
            return std::nullopt;
        return state->Ask(SteamKey, &State::FetchSteam, state);
    };
    sources.Google = [weak]() -> std::optional<std::int64_t> {
        auto state = weak.lock();
        if (!state)
            return std::nullopt;
        return state->Ask(GoogleKey, &State::FetchGoogle, state);
    };
    sources.BattleNet = [weak](const std::string& region) -> std::optional<std::int64_t> {
        auto state = weak.lock();
        if (!state)
            return std::nullopt;
        const QUrl base = MobileUrlOf(state->Settings, region);
        return state->Ask(
            "battlenet " + base.toString().toStdString(), [base](State& s) { return State::FetchBattleNet(s, base); },
            state);
    };
    return sources;
}

void AuthenticatorTimeSources::Install()
{
    VovOzoz::TimeSources::Install(Sources());
}

void AuthenticatorTimeSources::Uninstall()
{
    VovOzoz::TimeSources::Install({});
}

QUrl AuthenticatorTimeSources::BattleNetMobileUrl(const std::string& region) const
{
    return MobileUrlOf(state_->Settings, region);
}

std::optional<std::int64_t> AuthenticatorTimeSources::ParseHttpDate(const QByteArray& value)
{
    const QString text = QString::fromLatin1(value.trimmed()).simplified();
    QDateTime parsed = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!parsed.isValid()) {
        const QLocale c = QLocale::c();
        // RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") and
        // asctime ("Sun Nov 6 08:49:37 1994"), all in UTC.
        for (const char* format :
             {"ddd, dd MMM yyyy HH:mm:ss 'GMT'", "dddd, dd-MMM-yy HH:mm:ss 'GMT'", "ddd MMM d HH:mm:ss yyyy"}) {
            parsed = c.toDateTime(text, QString::fromLatin1(format));
            if (parsed.isValid()) {
                parsed.setTimeZone(QTimeZone::utc());
                if (parsed.date().year() < 1970)
                    parsed = parsed.addYears(100);
                break;
            }
        }
    }
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

bool AuthenticatorTimeSources::IsIdle() const
{
    std::lock_guard lock(state_->Mutex);
    return state_->Running == 0;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
