// SPDX-License-Identifier: GPL-3.0-or-later
// What the Steam guard tests share: tokens made for a fixed clock, a vault in memory whose rows
// change bytes whenever an entry changes, scripted dialogs, and the services bundle pointed at
// the local Steam stand-in.
#pragma once

#include "plugins/authenticator/steam-guard/SteamGuardServices.h"

#include "authenticator-library/AuthenticatorValue.h"
#include "steam-client/web/SteamSessionService.h"
#include "ui-kit/texts/Strings.h"

#include "MemorySecureStorage.h"
#include "RecordingToast.h"
#include "SteamMobileStandIn.h"

#include <QByteArray>
#include <QLocale>

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace SteamGuardTest {

using namespace Veyra::Zentrix::Plugins::Authenticator;
using namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard;

constexpr std::int64_t Now = 1'800'000'000; // the injected clock, Unix seconds
constexpr std::uint64_t SteamId = 76561198000000042ULL;

inline std::string Base64Url(const std::string& text)
{
    return QByteArray::fromStdString(text)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

inline std::string Token(std::vector<std::string> audience, std::int64_t exp = Now + 3600,
                         std::uint64_t subject = SteamId)
{
    nlohmann::json payload = {{"sub", std::to_string(subject)}, {"exp", exp}, {"aud", audience}};
    return Base64Url(R"({"alg":"EdDSA"})") + "." + Base64Url(payload.dump()) + ".c2ln";
}

inline std::shared_ptr<SteamAuthenticator> SteamEntryValue(std::uint64_t steamId = SteamId,
                                                           std::string account = "alice")
{
    auto value = std::make_shared<SteamAuthenticator>();
    const QByteArray secret = QByteArray::fromBase64("9sJB2FDKpws8kgRQSK+jnOBRJmo=");
    value->SetSecretKey(std::vector<std::uint8_t>(secret.begin(), secret.end()));
    nlohmann::json data = {{"account_name", account},
                           {"revocation_code", "R12345"},
                           {"identity_secret", "AAECAwQFBgcICQoLDA0ODxAREhM="},
                           {"shared_secret", "x"}};
    if (steamId)
        data["steamid"] = std::to_string(steamId);
    value->SteamData = data.dump();
    value->DeviceId = "android:0000";
    return value;
}

inline std::string SessionText(const std::string& access, const std::string& refresh, std::uint64_t steamId = SteamId)
{
    Veyra::Zentrix::Models::SteamSession session;
    session.SteamID = steamId;
    session.AccessToken = access;
    session.RefreshToken = refresh;
    session.SessionID = "0123456789abcdef01234567";
    return session.ToJson();
}

// The vault: entries kept as objects; a row's bytes are a digest of the entry's fields, so that
// any change of a stored entry changes its row.
class MemoryVault final : public ISteamGuardVault
{
public:
    std::vector<Entry> entries;
    std::deque<bool> saveResults; // empty: every save succeeds
    bool unlock = true;
    int saves = 0;

    static QByteArray Digest(const Entry& entry)
    {
        std::string bytes = entry.Name;
        if (auto steam = std::dynamic_pointer_cast<SteamAuthenticator>(entry.Value)) {
            bytes += "|" + steam->SteamData.value_or("") + "|" + steam->SessionData.value_or("") + "|" +
                     steam->Serial.value_or("");
        }
        return QByteArray::fromStdString(bytes);
    }

    QCoro::Task<std::vector<AccountPlatformAuthenticator>> GetAllSourceAsync() override
    {
        std::vector<AccountPlatformAuthenticator> rows;
        for (const Entry& entry : entries) {
            AccountPlatformAuthenticator row;
            row.Id = entry.Id;
            row.Value = stored.count(entry.Id) ? stored[entry.Id] : Digest(entry);
            rows.push_back(row);
        }
        co_return rows;
    }
    QCoro::Task<OpenedEntries> ReadAuthorizedVaultAsync(std::vector<AccountPlatformAuthenticator>) override
    {
        OpenedEntries opened;
        opened.Success = unlock;
        if (unlock)
            opened.Entries = entries;
        co_return opened;
    }
    QCoro::Task<std::optional<std::uint16_t>> SaveAuthenticatorAsync(Entry entry) override
    {
        ++saves;
        const bool ok = saveResults.empty() || saveResults.front();
        if (!saveResults.empty())
            saveResults.pop_front();
        if (!ok)
            co_return std::nullopt;
        if (entry.Id == 0)
            entry.Id = ++lastId;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.Id == entry.Id; });
        if (it == entries.end())
            entries.push_back(entry);
        else
            *it = entry;
        stored[entry.Id] = Digest(entry);
        co_return entry.Id;
    }
    // Puts an entry in as if it had been stored earlier.
    Entry& Add(std::string name, std::shared_ptr<SteamAuthenticator> value)
    {
        Entry entry;
        entry.Id = ++lastId;
        entry.Name = std::move(name);
        entry.Value = std::move(value);
        entries.push_back(entry);
        stored[entry.Id] = Digest(entry);
        return entries.back();
    }
    // Marks an entry's stored row as rewritten.
    void Touch(std::uint16_t id) { stored[id] += "*"; }

private:
    std::uint16_t lastId = 0;
    std::map<std::uint16_t, QByteArray> stored;
};

class ScriptedPrompts final : public ISteamGuardPrompts
{
public:
    std::deque<bool> answers; // empty: confirmed
    std::vector<std::pair<QString, QString>> asked;
    std::vector<QString> messages;

    QCoro::Task<bool> ConfirmAsync(QString title, QString content) override
    {
        asked.push_back({title, content});
        const bool answer = answers.empty() || answers.front();
        if (!answers.empty())
            answers.pop_front();
        co_return answer;
    }
    QCoro::Task<> ShowMessageAsync(QString, QString content) override
    {
        messages.push_back(content);
        co_return;
    }
};

struct GuardFixture {
    GuardFixture()
    {
        Veyra::Zentrix::Client::Resources::Strings::SetCulture(QLocale(QStringLiteral("en")));
        services->Hosts = steam.Hosts();
        services->Vault = vault;
        services->Prompts = prompts;
        services->Toast = toast;
        services->UnixNow = [] { return Now; };
        services->Clients = std::make_shared<SteamGuardClients>(steam.ClientOptions());
        auto storage = std::make_shared<LumoraTest::MemorySecureStorage>();
        Veyra::SteamClient::SteamSessionServiceImpl::Options sessionOptions;
        sessionOptions.Hosts = steam.Hosts();
        services->Sessions = std::make_shared<Veyra::SteamClient::SteamSessionServiceImpl>(storage, sessionOptions);
        Veyra::SteamClient::SteamAccountService::Options accountOptions;
        accountOptions.Hosts = steam.Hosts();
        accountOptions.UnixNow = [] { return Now; };
        accountOptions.Culture = [] { return std::string("en"); };
        accountOptions.Wait = [](std::chrono::milliseconds, Veyra::Common::CancellationToken) -> QCoro::Task<> {
            co_return;
        };
        services->Accounts =
            std::make_shared<Veyra::SteamClient::SteamAccountService>(services->Sessions, accountOptions);
        services->Wait = [](std::chrono::milliseconds, Veyra::Common::CancellationToken) -> QCoro::Task<> {
            co_return;
        };
    }
    ~GuardFixture() { Veyra::Zentrix::Client::Resources::Strings::SetCulture(std::nullopt); }

    std::vector<QString> Toasts(Veyra::Common::ToastIcon icon) const
    {
        std::vector<QString> found;
        for (const auto& [kind, text] : toast->shown)
            if (kind == icon)
                found.push_back(text);
        return found;
    }

    LumoraTest::SteamMobileStandIn steam;
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<LumoraTest::RecordingToast> toast = std::make_shared<LumoraTest::RecordingToast>();
    std::shared_ptr<SteamGuardServices> services = std::make_shared<SteamGuardServices>();
};

} // namespace SteamGuardTest
