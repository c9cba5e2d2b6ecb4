// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamAuthenticatorIdentity.h"

#include "plugins/authenticator/core/SecretText.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"

#include "authenticator-library/JsonText.h"
#include "authenticator-library/SecretMemory.h"

#include <QClipboard>
#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

[[noreturn]] void Mismatch(QStringView key, QStringView english)
{
    throw Veyra::Common::InvalidOperationException(GuardText(key, english).toStdString());
}

std::uint64_t OwnSteamId(const SteamAuthenticator& authenticator)
{
    return authenticator.SteamId64().value_or(0);
}

// Real Steam data is a kilobyte or two: larger data is not laid out in the page's box.
constexpr std::size_t MostShownSteamData = 64 * 1024;
// Indenting adds up to two spaces a level to every line: what grows past this is shown as stored.
constexpr std::size_t MostIndentedSteamData = 256 * 1024;

// The data indented when it reads as JSON within the readers' depth, else as it is stored. The
// parsed and the indented texts wipe themselves.
QString ShownSteamData(const std::string& data)
{
    if (data.size() > MostShownSteamData)
        return GuardText(u"Auth_SteamDataTooLarge",
                         u"The Steam data is too large to be shown here (more than 64 KiB).");
    const auto parsed = VovOzoz::JsonText::ParseOrDiscarded<VovOzoz::SecretJson>(data);
    if (!parsed.is_discarded()) {
        const auto dumped = VovOzoz::JsonText::Write(parsed, 2);
        if (dumped.size() <= MostIndentedSteamData)
            return QString::fromUtf8(dumped.data(), static_cast<qsizetype>(dumped.size()));
    }
    return QString::fromUtf8(data.data(), static_cast<qsizetype>(data.size()));
}

} // namespace

void SteamAuthenticatorIdentity::ValidateCredentialAccount(const SteamAuthenticator& authenticator,
                                                           const Veyra::SteamClient::Models::SteamLoginState& state)
{
    if (state.SteamId == 0)
        Mismatch(u"L10nAuthIdle_Text001", u"Steam did not return a valid account ID. Please sign in again.");
    const std::uint64_t own = OwnSteamId(authenticator);
    if (own > 0 && own != state.SteamId)
        Mismatch(u"L10nAuthIdle_Text002", u"The signed-in account does not match this authenticator's SteamID. Use "
                                          u"the Steam account associated with this authenticator.");
    const QString account = QString::fromStdString(authenticator.AccountName().value_or("")).trimmed();
    if (!account.isEmpty()) {
        const bool same = state.Username &&
                          QString::fromStdString(*state.Username).trimmed().compare(account, Qt::CaseInsensitive) == 0;
        if (!same)
            Mismatch(u"L10nAuthIdle_Text003", u"The signed-in account name does not match this authenticator. Use the "
                                              u"Steam account associated with this authenticator.");
    }
    if (own == 0 && account.isEmpty())
        Mismatch(u"L10nAuthIdle_Text004",
                 u"This authenticator has no SteamID or account name, so the signed-in account cannot be verified.");
}

void SteamAuthenticatorIdentity::ConfirmAuthenticatedAccount(SteamAuthenticator& authenticator,
                                                             const Veyra::SteamClient::Models::SteamLoginState& state,
                                                             bool usedAutomaticCode)
{
    if (!state.Success || state.SteamId == 0)
        Mismatch(u"L10nAuthIdle_Text005",
                 u"The signed-in account does not match this authenticator. No login session was saved.");
    const std::uint64_t own = OwnSteamId(authenticator);
    if (own > 0) {
        if (own != state.SteamId)
            Mismatch(u"L10nAuthIdle_Text005",
                     u"The signed-in account does not match this authenticator. No login session was saved.");
        return;
    }
    if (!usedAutomaticCode)
        Mismatch(u"L10nAuthIdle_Text006", u"This authenticator has no SteamID. Sign in with your account and password "
                                          u"and automatically verify the current authenticator, then try again.");
    // Read within the depth every reader of the data keeps to, so that writing it back cannot
    // recurse without bound; data that cannot be read is refused, not written over.
    // The data holds the secrets: it is read in place and written in wiping memory.
    auto data = VovOzoz::JsonText::ParseOrDiscarded<VovOzoz::SecretJson>(
        authenticator.SteamData ? std::string_view(*authenticator.SteamData) : std::string_view("{}"));
    if (!data.is_object())
        Mismatch(u"L10nAuthIdle_Text007", u"The authenticator data format is invalid. The SteamID cannot be saved.");
    ValidateCredentialAccount(authenticator, state);
    data["steamid"] = state.SteamId;
    const auto dumped = VovOzoz::JsonText::Write(data);
    VovOzoz::WipeString(authenticator.SteamData);
    authenticator.SteamData = std::string(dumped.data(), dumped.size());
}

SteamDetailPageViewModel::SteamDetailPageViewModel(const Entry& entry, std::function<QCoro::Task<bool>()> authorize,
                                                   QObject* parent)
    : QObject(parent), authenticator_(std::dynamic_pointer_cast<SteamAuthenticator>(entry.Value)),
      authorize_(std::move(authorize))
{
    if (!authenticator_)
        return;
    hasDeviceId_ = authenticator_->DeviceId && !authenticator_->DeviceId->empty();
    hasSteamData_ = authenticator_->SteamData && !authenticator_->SteamData->empty();
    hasRecoverCode_ = hasSteamData_ && authenticator_->SteamData->find("revocation_code") != std::string::npos;
}

SteamDetailPageViewModel::~SteamDetailPageViewModel()
{
    alive_.End();
    Forget();
}

void SteamDetailPageViewModel::Load()
{
    if (!authenticator_)
        return;
    try {
        // No copy of the data is left unwiped on the way (the parsed and the indented text wipe
        // themselves).
        std::string data = authenticator_->SteamData.value_or("");
        if (std::all_of(data.begin(), data.end(), [](unsigned char c) { return std::isspace(c) != 0; })) {
            steamData_ = QString::fromStdString(data);
        } else {
            steamData_ = ShownSteamData(data);
        }
        VovOzoz::WipeString(data);
        auto code = authenticator_->RecoveryCode().value_or("");
        recoverCode_ = QString::fromStdString(code);
        VovOzoz::WipeString(code);
        deviceId_ = QString::fromStdString(authenticator_->DeviceId.value_or(""));
    } catch (const std::exception&) {
        Veyra::Common::Log::Error(QStringLiteral("Toast"), std::current_exception(), QStringLiteral(".ctor Error"));
    }
}

void SteamDetailPageViewModel::Forget()
{
    // Overwritten where no one else holds them any more (the page has stopped showing them).
    for (auto* text : {&deviceId_, &recoverCode_, &steamData_})
        WipeText(*text);
}

void SteamDetailPageViewModel::WipeShown()
{
    closed_ = true;
    if (revealed_) {
        revealed_ = false;
        emit RevealedChanged();
    }
    // A shown value (or a part of it) copied or selected on the page: this program still offers
    // it to other programs, and holds it.
    if (auto* clipboard =
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr) {
        for (const auto mode : {QClipboard::Clipboard, QClipboard::Selection}) {
            if (mode == QClipboard::Clipboard ? !clipboard->ownsClipboard() : !clipboard->ownsSelection())
                continue;
            QString held = clipboard->text(mode);
            if (!held.isEmpty() &&
                (deviceId_.contains(held) || recoverCode_.contains(held) || steamData_.contains(held)))
                clipboard->clear(mode);
            WipeText(held);
        }
    }
    Forget();
}

QCoro::Task<void> SteamDetailPageViewModel::ToggleRevealAsync()
{
    if (asking_ || closed_)
        co_return;
    if (revealed_) {
        revealed_ = false;
        Forget();
        emit RevealedChanged();
        co_return;
    }
    if (authorize_) {
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        asking_ = true;
        const bool allowed = co_await authorize_();
        if (!alive)
            co_return;
        asking_ = false;
        if (!allowed || closed_)
            co_return;
    }
    Load();
    revealed_ = true;
    emit RevealedChanged();
}

QString SteamDetailPageViewModel::Title() const
{
    return GuardText(u"LocalAuth_ShowAuthInfo", u"View your Authenticator detailed data");
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
