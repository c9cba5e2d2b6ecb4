// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamGuardServices.h"

#include "plugins/authenticator/steam-guard/SteamGuardTokens.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/Log.h"
#include "ui-kit/texts/Strings.h"

#include <QTimer>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

SteamGuardClients::SteamGuardClients(VovOzoz::SteamClient::Options options) : options_(std::move(options)) {}

SteamGuardClients::~SteamGuardClients() = default;

VovOzoz::SteamClient& SteamGuardClients::GetClient(const std::shared_ptr<SteamAuthenticator>& authenticator,
                                                   const std::optional<QString>& language)
{
    std::lock_guard lock(mutex_);
    // Clients of collected authenticators go first: their owner reference is dangling.
    std::erase_if(slots_, [](const Slot& slot) { return slot.Owner.expired(); });
    Slot* found = nullptr;
    for (Slot& slot : slots_)
        if (slot.Address == authenticator.get())
            found = &slot;
    if (!found) {
        slots_.push_back(
            {authenticator, authenticator.get(), std::make_unique<VovOzoz::SteamClient>(*authenticator, options_)});
        found = &slots_.back();
    }
    VovOzoz::SteamClient& client = *found->Client;
    const auto& session = client.Session();
    const bool signedIn = session && session->AccessToken && !session->AccessToken->empty();
    if (!signedIn && authenticator->SessionData && !authenticator->SessionData->empty()) {
        try {
            auto stored = Veyra::Zentrix::Models::SteamSession::FromJson(*authenticator->SessionData);
            if (language)
                stored.Language = language->toStdString();
            client.SessionSet(std::move(stored));
        } catch (const std::exception&) {
            // Unreadable stored text: the client stays signed out; the callers judge the text.
        }
    } else if (language && session && session->Language != language->toStdString()) {
        auto relabelled = *session;
        relabelled.Language = language->toStdString();
        client.SessionSet(std::move(relabelled));
    }
    return client;
}

void SteamGuardClients::LogoutAll()
{
    std::lock_guard lock(mutex_);
    for (Slot& slot : slots_)
        slot.Client->Logout();
}

std::int64_t SteamGuardServices::Now() const
{
    return UnixNow ? UnixNow() : SystemUnixSeconds();
}

QString SteamGuardServices::Language() const
{
    return SteamLanguage ? SteamLanguage() : QStringLiteral("english");
}

void SteamGuardServices::ShowToast(Veyra::Common::ToastIcon icon, const QString& text) const
{
    if (Toast && !text.isEmpty())
        Toast->Show(icon, text);
}

void SteamGuardServices::LogAndShow(const std::exception_ptr& failure, const QString& caller) const
{
    if (IsCancellation(failure))
        return;
    auto toast = Toast;
    Veyra::Common::ExceptionExtensions::LogAndShowCore(
        failure,
        [toast](const QString& text) {
            if (toast && !text.isEmpty())
                toast->Show(Veyra::Common::ToastIcon::Error, text);
        },
        QStringLiteral("Toast"), nullptr, Veyra::Common::LogLevel::Error, caller, {}, std::nullopt);
}

bool IsCancellation(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Veyra::Common::OperationCanceledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

void StartGuardTask(QCoro::Task<> task)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            Veyra::Common::Log::Error(QStringLiteral("SteamGuard"), std::current_exception(),
                                      QStringLiteral("A Steam guard operation failed."));
        }
    }(std::move(task));
}

QString GuardText(QStringView key, QStringView english)
{
    if (auto text = Veyra::Zentrix::Client::Resources::Strings::GetString(key))
        return *text;
    return english.toString();
}

QString GuardCountText(QStringView key, std::uint64_t count, QStringView englishOne, QStringView englishOther)
{
    if (auto text = Veyra::Zentrix::Client::Resources::Strings::GetCountString(key, count))
        return *text;
    return (count == 1 ? englishOne : englishOther).toString();
}

QString FillText(QString text, const QStringList& arguments)
{
    // One pass, so that an argument holding "{1}" is not filled again.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype close = text.indexOf(QLatin1Char('}'), i);
        if (text[i] == QLatin1Char('{') && close > i + 1) {
            bool ok = false;
            const int index = text.mid(i + 1, close - i - 1).toInt(&ok);
            if (ok && index >= 0 && index < arguments.size()) {
                out += arguments[index];
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
