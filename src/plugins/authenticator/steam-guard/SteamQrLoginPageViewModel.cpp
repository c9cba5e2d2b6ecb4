// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamQrLoginPageViewModel.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/PropertyValue.h"

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

QString QrScanFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ScreenCaptureNotSupportedException&) {
        return GuardText(u"L10nAuthIdle_Text047", u"Screen QR scanning needs an X11 desktop session or the "
                                                  u"desktop's screenshot portal. Open an image of the QR code or "
                                                  u"paste the sign-in link instead.");
    } catch (const ScreenCaptureException& error) {
        return FillText(GuardText(u"L10nAuthIdle_Text088", u"Screen capture failed (error {0}). Try again on an "
                                                           u"unlocked local desktop."),
                        {QString::number(error.Code())});
    } catch (...) {
        return GuardText(u"L10nAuthIdle_Text091",
                         u"Checking the Trade Confirmations session or scanning the screen failed. Check your network "
                         u"and application dependencies. This page will not ask you to sign in again.");
    }
}

} // namespace

SteamQrLoginPageViewModel::SteamQrLoginPageViewModel(std::shared_ptr<SteamGuardServices> services, Entry entry,
                                                     std::shared_ptr<SteamLoginQrScreenScanner> scanner,
                                                     QObject* parent)
    : QObject(parent), services_(std::move(services)), entry_(std::move(entry)), scanner_(std::move(scanner))
{
    authenticator_ = std::dynamic_pointer_cast<SteamAuthenticator>(entry_.Value);
    if (!authenticator_)
        throw Veyra::Common::ArgumentException("A Steam authenticator is required.", "item");
    SetTitle(GuardText(u"L10nAuthIdle_Text072", u"Scan a QR code to sign in to Steam"));
    status_ = GuardText(u"L10nAuthIdle_Text032", u"Ready. Scan a QR code on your screen.");
    ValidateSavedSession();
}

SteamQrLoginPageViewModel::~SteamQrLoginPageViewModel()
{
    Dispose();
    alive_.End();
}

void SteamQrLoginPageViewModel::Dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    source_.Cancel();
    accessToken_.reset();
    snapshot_.reset();
}

void SteamQrLoginPageViewModel::OnClosing(bool& cancel)
{
    if (!cancel && !disposed_)
        source_.Cancel();
}

bool SteamQrLoginPageViewModel::IsScreenCaptureSupported() const
{
    return scanner_ && scanner_->IsSupported();
}

QStringList SteamQrLoginPageViewModel::ChallengeNames() const
{
    QStringList names;
    for (const auto& challenge : challenges_)
        names.push_back(QString::number(challenge.ClientId));
    return names;
}

int SteamQrLoginPageViewModel::SelectedIndex() const
{
    for (std::size_t i = 0; i < challenges_.size(); ++i)
        if (selected_ && challenges_[i] == *selected_)
            return static_cast<int>(i);
    return -1;
}

void SteamQrLoginPageViewModel::SetSelectedIndex(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < challenges_.size())
        SetSelectedChallenge(challenges_[static_cast<std::size_t>(index)]);
    else
        SetSelectedChallenge(std::nullopt);
}

void SteamQrLoginPageViewModel::SetSelectedChallenge(std::optional<SteamLoginQrChallenge> challenge)
{
    if (challenge == selected_)
        return;
    selected_ = challenge;
    ClearReview();
}

void SteamQrLoginPageViewModel::SetPersistentLogin(bool value)
{
    if (Veyra::Common::SetProperty(persistent_, value)) {
        emit Changed();
    }
}

bool SteamQrLoginPageViewModel::CanApprove() const
{
    return !isBusy_ && !isApproved_ && hasSavedSession_ && details_ && reviewed_ && reviewed_ == selected_;
}

QString SteamQrLoginPageViewModel::SteamId() const
{
    const auto id = authenticator_->SteamId64();
    return id && *id > 0 ? QString::number(*id) : GuardText(u"L10nAuthIdle_Text031", u"SteamID missing");
}

QString SteamQrLoginPageViewModel::AccountName() const
{
    const auto name = authenticator_->AccountName();
    return name && !name->empty() ? QString::fromStdString(*name)
                                  : GuardText(u"L10nAuthIdle_Text030", u"Unnamed Steam account");
}

void SteamQrLoginPageViewModel::SetStatus(QString text)
{
    status_ = std::move(text);
    emit Changed();
}

void SteamQrLoginPageViewModel::SetBusy(bool value)
{
    isBusy_ = value;
    emit Changed();
}

bool SteamQrLoginPageViewModel::ValidateSavedSession()
{
    hasSavedSession_ = SteamQrLoginSession::TryGetSession(*authenticator_, services_->Now()).has_value();
    if (!hasSavedSession_)
        InvalidateSession(GuardText(u"L10nAuthIdle_Text008",
                                    u"Scanning a QR code on the screen requires a valid app session. In this "
                                    u"authenticator's Trade Confirmations, select Simulate app sign-in and enable "
                                    u"Remember login."));
    emit Changed();
    return hasSavedSession_;
}

void SteamQrLoginPageViewModel::InvalidateSession(const QString& text)
{
    accessToken_.reset();
    snapshot_.reset();
    hasSavedSession_ = false;
    ClearReview();
    SetStatus(text);
}

void SteamQrLoginPageViewModel::ClearReview()
{
    reviewed_.reset();
    details_.reset();
    isApproved_ = false;
    persistent_ = false;
    emit Changed();
}

QCoro::Task<bool> SteamQrLoginPageViewModel::EnsureSavedAccessTokenAsync()
{
    if (!ValidateSavedSession())
        co_return false;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto token = source_.Token();
    auto access = co_await SteamQrLoginSession::GetAccessTokenAsync(authenticator_, services_, token);
    if (!alive)
        co_return false;
    token.ThrowIfCancellationRequested();
    accessToken_ = access;
    if (access) {
        snapshot_ = authenticator_->SessionData;
        co_return true;
    }
    InvalidateSession(GuardText(u"L10nAuthIdle_Text009", u"The saved app session has expired. Sign in again and save "
                                                         u"the app session in this authenticator's Trade "
                                                         u"Confirmations."));
    co_return false;
}

QCoro::Task<> SteamQrLoginPageViewModel::ScanScreenAsync()
{
    return ReadCodesAsync(
        [this](Veyra::Common::CancellationToken token) -> QCoro::Task<std::vector<SteamLoginQrChallenge>> {
            SetStatus(GuardText(u"L10nAuthIdle_Text083",
                                u"Scanning the screen… Do not close or refresh the Steam login QR code."));
            co_return co_await scanner_->ScanAsync(token);
        },
        &QrScanFailureText);
}

QCoro::Task<> SteamQrLoginPageViewModel::ScanImageFileAsync(QString path)
{
    return ReadCodesAsync(
        [this, path](Veyra::Common::CancellationToken token) -> QCoro::Task<std::vector<SteamLoginQrChallenge>> {
            co_return scanner_->ScanImageFile(path, token);
        },
        [](const std::exception_ptr&) {
            return GuardText(u"L10nAuthIdle_SteamQrImageUnreadable",
                             u"The file could not be read as an image. Choose a screenshot or photo of the QR code.");
        });
}

QCoro::Task<> SteamQrLoginPageViewModel::UseLinkAsync(QString text)
{
    return ReadCodesAsync(
        [this, text](Veyra::Common::CancellationToken) -> QCoro::Task<std::vector<SteamLoginQrChallenge>> {
            std::vector<SteamLoginQrChallenge> found;
            if (auto challenge = scanner_->ParseLink(text))
                found.push_back(*challenge);
            co_return found;
        },
        &QrScanFailureText);
}

QCoro::Task<> SteamQrLoginPageViewModel::ReadCodesAsync(Finder find, FailureText failureText)
{
    if (isBusy_ || disposed_ || !ValidateSavedSession())
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto token = source_.Token();
    SetBusy(true);
    ClearReview();
    challenges_.clear();
    selected_.reset();
    try {
        SetStatus(GuardText(u"L10nAuthIdle_Text082", u"Checking the saved Trade Confirmations session…"));
        if (co_await EnsureSavedAccessTokenAsync()) {
            auto found = co_await find(token);
            if (!alive)
                co_return;
            token.ThrowIfCancellationRequested();
            co_await TakeFound(std::move(found));
        }
    } catch (...) {
        if (!alive)
            co_return;
        const auto failure = std::current_exception();
        if (!(IsCancellation(failure) && token.IsCancellationRequested()))
            SetStatus(failureText(failure));
    }
    if (alive)
        SetBusy(false);
}

QCoro::Task<> SteamQrLoginPageViewModel::TakeFound(std::vector<SteamLoginQrChallenge> found)
{
    challenges_ = std::move(found);
    selected_ = challenges_.empty() ? std::nullopt : std::optional(challenges_.front());
    emit Changed();
    if (challenges_.empty()) {
        SetStatus(GuardText(u"L10nAuthIdle_Text084", u"No Steam login QR code found. Display the entire QR code "
                                                     u"without other windows covering it, then try again."));
        co_return;
    }
    if (challenges_.size() > 1) {
        SetStatus(GuardText(u"L10nAuthIdle_Text086", u"Multiple Steam login QR codes found. Select the request to "
                                                     u"confirm, then read its device information."));
        co_return;
    }
    SetStatus(GuardText(u"L10nAuthIdle_Text085", u"QR code detected. Reading target device information…"));
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto token = source_.Token();
    try {
        co_await ReviewSelectedAsync();
    } catch (...) {
        if (!alive)
            co_return;
        if (IsCancellation(std::current_exception()) && token.IsCancellationRequested())
            co_return;
        ClearReview();
        SetStatus(GuardText(u"L10nAuthIdle_Text087",
                            u"QR code detected, but the login request could not be read. Refresh the QR code and "
                            u"retry. If the Trade Confirmations session has expired, sign in there again first."));
    }
}

QCoro::Task<> SteamQrLoginPageViewModel::ReviewSelectedAsync()
{
    const auto challenge = selected_;
    ClearReview();
    if (!challenge)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    if (!co_await EnsureSavedAccessTokenAsync())
        co_return;
    const auto token = source_.Token();
    auto info = co_await services_->Accounts->GetQrAuthSessionInfoAsync(*accessToken_, *challenge, token);
    if (!alive)
        co_return;
    token.ThrowIfCancellationRequested();
    if (selected_ != challenge || authenticator_->SessionData != snapshot_)
        co_return;
    details_ = std::make_unique<SteamQrLoginRequestDetails>(info, *challenge);
    reviewed_ = challenge;
    SetStatus(GuardText(u"L10nAuthIdle_Text093", u"Review the login request below. It will be approved only when "
                                                 u"you click Confirm Steam login. Close the window if you did not "
                                                 u"initiate it."));
}

QCoro::Task<> SteamQrLoginPageViewModel::ReviewAsync()
{
    if (isBusy_ || disposed_ || !selected_ || !ValidateSavedSession())
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto token = source_.Token();
    SetBusy(true);
    try {
        co_await ReviewSelectedAsync();
    } catch (...) {
        if (!alive)
            co_return;
        if (!(IsCancellation(std::current_exception()) && token.IsCancellationRequested())) {
            ClearReview();
            SetStatus(GuardText(u"L10nAuthIdle_Text092", u"The login request could not be read. The QR code may have "
                                                         u"expired. Refresh it; if the session has expired, sign in to "
                                                         u"Trade Confirmations again."));
        }
    }
    if (alive)
        SetBusy(false);
}

QCoro::Task<> SteamQrLoginPageViewModel::ApproveAsync()
{
    return SendAnswerAsync(true);
}

QCoro::Task<> SteamQrLoginPageViewModel::DenyAsync()
{
    return SendAnswerAsync(false);
}

QCoro::Task<> SteamQrLoginPageViewModel::SendAnswerAsync(bool approve)
{
    const auto steamId = authenticator_->SteamId64();
    if (!CanApprove() || disposed_ || !steamId || *steamId < 1 || !authenticator_->SecretKey ||
        authenticator_->SecretKey->empty())
        co_return;
    if (authenticator_->SessionData != snapshot_) {
        ClearReview();
        SetStatus(GuardText(u"L10nAuthIdle_Text094", u"The Trade Confirmations session has changed. Read the login "
                                                     u"request again before confirming."));
        co_return;
    }
    const auto challenge = *reviewed_;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto token = source_.Token();
    SetBusy(true);
    try {
        if (co_await EnsureSavedAccessTokenAsync() && reviewed_ == challenge && selected_ == challenge) {
            co_await services_->Accounts->ApproveQrAuthSessionAsync(
                *accessToken_, challenge, *steamId, *authenticator_->SecretKey, persistent_, approve, token);
            if (!alive)
                co_return;
            token.ThrowIfCancellationRequested();
            if (reviewed_ == challenge && selected_ == challenge) {
                reviewed_.reset();
                if (approve) {
                    isApproved_ = true;
                    SetStatus(
                        GuardText(u"L10nAuthIdle_Text095",
                                  u"Login confirmed. Return to the Steam client or website to check the result."));
                    if (Close)
                        Close(true);
                } else {
                    details_.reset();
                    SetStatus(
                        GuardText(u"L10nAuthIdle_SteamQrDenied",
                                  u"Login request denied. The device that showed the QR code was not signed in."));
                }
            }
        }
    } catch (...) {
        if (!alive)
            co_return;
        if (!(IsCancellation(std::current_exception()) && token.IsCancellationRequested())) {
            ClearReview();
            SetStatus(GuardText(u"L10nAuthIdle_Text096", u"Login confirmation failed. The QR code may have expired. "
                                                         u"Scan again; if the session has expired, sign in to Trade "
                                                         u"Confirmations again."));
        }
    }
    if (alive)
        SetBusy(false);
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
