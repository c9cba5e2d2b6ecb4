// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamTradePageViewModel.h"

#include "plugins/authenticator/steam-guard/AuthenticatorSavedSteamAccounts.h"
#include "plugins/authenticator/steam-guard/SteamAuthenticatorIdentity.h"
#include "plugins/authenticator/steam-guard/SteamConfirmationPoller.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/SteamSessionRecords.h"
#include "common/base/system/Exceptions.h"
#include "common/core/common/PropertyValue.h"

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

using Veyra::Common::CancellationToken;
using Veyra::Common::ToastIcon;
using Veyra::SteamClient::Models::SteamLoginState;

bool TradeBlank(const std::optional<std::string>& text)
{
    // Absent, empty and whitespace-only texts all count as blank, so a session whose token is " "
    // is treated like one without a token.
    return !text || QString::fromStdString(*text).trimmed().isEmpty();
}

// Texts picked by a flag, outside the coroutines (GCC 12 cannot keep a literal chosen by ?: in a
// coroutine frame).
QString DoneText(bool accept)
{
    return accept ? GuardText(u"SteamGuard_ConfirmationAccepted_", u"Accepted: {0}")
                  : GuardText(u"SteamGuard_ConfirmationDeclined_", u"Declined: {0}");
}

QString BatchTitle(bool accept)
{
    return accept ? GuardText(u"ConfirmTransaction", u"Confirming the transaction") : GuardText(u"Cancel", u"Cancel");
}

QString BatchQuestion(bool accept)
{
    return accept ? GuardText(u"ModelContent_ConfirmAllTrade",
                              u"Are you sure you want to approve all transaction quotes?\r\nYou will agree to all the "
                              u"quotation requests in the list.\r\nOnce the transaction is confirmed, it cannot be "
                              u"revoked, please choose carefully.")
                  : GuardText(u"ModelContent_CancelAllTrade", u"Are you sure you want to cancel all trade offers?");
}

QString BatchDoneText(bool accept)
{
    return accept ? GuardText(u"SteamGuard_BatchAccepted__",
                              u"{0} of the selected confirmations accepted, {1} could not be accepted")
                  : GuardText(u"SteamGuard_BatchDeclined__",
                              u"{0} of the selected confirmations declined, {1} could not be declined");
}

QString TradeNothingText(const SteamTradeConfirmationModel& confirmation)
{
    // The empty text still fills its placeholder in the ConfirmTrade question, so the texts after
    // it keep their places.
    if (!confirmation.ReceiveNoItems())
        return {};
    return FillText(GuardText(u"ModelContent_ConfirmTrade2_",
                              u"You have not yet asked {0} to select any items in exchange for your items. If {0} "
                              u"accepts this trade, you will lose the items you offered but will receive nothing."),
                    {confirmation.Headline});
}

} // namespace

// The order matters: the authenticator, the sign-in callbacks and the user name are in place
// before InitializeAsync starts at the end, because a QCoro task begins to run at once and not
// when it is first awaited.
SteamTradePageViewModel::SteamTradePageViewModel(std::shared_ptr<SteamGuardServices> services, Entry entry,
                                                 QObject* parent)
    : QObject(parent), services_(std::move(services)), entry_(std::move(entry)),
      operationSource_(std::make_shared<Veyra::Common::CancellationTokenSource>())
{
    SetTitle(GuardText(u"ConfirmTransaction", u"Confirming the transaction"));
    Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel::Options options;
    options.AccountService = services_->Accounts;
    options.SessionService = services_->Sessions;
    options.TokenPlatform = lumora::steam::k_EAuthTokenPlatformType_WebBrowser;
    // The lambda holds its own reference to the services and asks for the language when it is
    // called, instead of fixing the one in use at construction.
    options.SteamLanguage = [services = services_] { return services->Language(); };
    login_ = std::make_unique<Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel>(std::move(options));
    login_->TokenPlatform = lumora::steam::k_EAuthTokenPlatformType_WebBrowser;
    login_->TwoFactorCodeMismatchMessage =
        GuardText(u"SteamTradeLoginTwoFactorCodeMismatch",
                  u"The Steam Guard code did not match (EResult 88). Check that the selected authenticator is the one "
                  u"currently linked to this Steam account, then try again.");
    login_->LoginThrottledMessage =
        GuardText(u"SteamTradeLoginThrottled", u"Too many Steam sign-in attempts (EResult 87). Try again later.");
    // The callback captures a bare this. Dispose clears it, so that a sign-in which ends late does
    // not call into a page that is gone.
    login_->LoginSucceeded = [this](std::shared_ptr<SteamLoginState> state) { return CompleteLoginAsync(state); };

    // The cast gives null when the entry holds another kind of authenticator. Client() and
    // AccountName() answer that case with null and an empty text.
    authenticator_ = std::dynamic_pointer_cast<SteamAuthenticator>(entry_.Value);
    if (!authenticator_) {
        if (Close)
            Close(false);
        return;
    }
    // The returned client is dropped here. The call matters because it hands over the language,
    // which the later calls through Client() leave out.
    services_->Clients->GetClient(authenticator_, services_->Language());
    // While the page lives, its authenticator (and the session it signs in) is the one the saved
    // Steam accounts prefer over the stored copy.
    if (entry_.Id != 0)
        AuthenticatorSavedSteamAccounts::TrackLiveAuthenticator(entry_.Id, authenticator_);
    login_->SetUserName(QString::fromStdString(authenticator_->AccountName().value_or("")));
    login_->AutomaticGuardCodeProvider = [this](std::shared_ptr<SteamLoginState> state, CancellationToken) {
        return AutomaticCodeAsync(state);
    };
    // The provider is assigned directly, without a setter that signals, so the change is announced
    // by hand. Dispose does the same after it clears the provider.
    emit login_->ChallengeChanged();
    StartGuardTask(InitializeAsync());
}

SteamTradePageViewModel::~SteamTradePageViewModel()
{
    // Dispose still needs the members, so it runs first. Ending alive_ then makes the watches held
    // by suspended coroutines turn false, and they return at their next check without touching the
    // page.
    Dispose();
    alive_.End();
}

void SteamTradePageViewModel::Dispose()
{
    // Dispose can be called before the destructor calls it again; the second run must not untrack
    // or cancel anything twice.
    if (disposed_)
        return;
    disposed_ = true;
    // The condition mirrors the one in the constructor: an entry with Id 0 was not tracked there
    // and has nothing to release.
    if (authenticator_ && entry_.Id != 0)
        AuthenticatorSavedSteamAccounts::UntrackLiveAuthenticator(entry_.Id, authenticator_.get());
    // The two sources have different lifetimes: pageSource_ marks the end of the page for good,
    // while operationSource_ covers the requests of one sign-in and is replaced by Logout.
    pageSource_.Cancel();
    operationSource_->Cancel();
    login_->LoginSucceeded = nullptr;
    login_->AutomaticGuardCodeProvider = nullptr;
    emit login_->ChallengeChanged();
    // The rows are shared, and a suspended coroutine may keep some of them longer. Without the
    // disconnect, a late selection change would still run RecomputeSelectedAll on a disposed page.
    for (const auto& confirmation : confirmations_)
        disconnect(confirmation.get(), nullptr, this, nullptr);
}

void SteamTradePageViewModel::OnClosing(bool& cancel)
{
    // If the closing has already been refused, the page stays open, and its sign-in and requests
    // must go on.
    if (cancel)
        return;
    login_->ResetLogin();
    pageSource_.Cancel();
    operationSource_->Cancel();
}

VovOzoz::SteamClient* SteamTradePageViewModel::Client() const
{
    return authenticator_ ? &services_->Clients->GetClient(authenticator_) : nullptr;
}

QString SteamTradePageViewModel::AccountName() const
{
    return authenticator_ ? QString::fromStdString(authenticator_->AccountName().value_or("")) : QString();
}

int SteamTradePageViewModel::LoginModeIndex() const
{
    return login_->RequireMobileSession() ? 1 : 0;
}

void SteamTradePageViewModel::SetLoginModeIndex(int value)
{
    // Index 0 stands for the browser session and 1 for the mobile one; other values, such as -1
    // from a selector without a choice, are ignored.
    if (value != 0 && value != 1)
        return;
    // A sign-in that is under way keeps the mode it began with, and choosing the current mode
    // again signals nothing.
    if (login_->IsBusy() || (value == 1) == login_->RequireMobileSession())
        return;
    // The requirement and the token platform must change together. Otherwise a session demanded as
    // mobile would be requested with the browser's platform.
    login_->SetRequireMobileSession(value == 1);
    login_->TokenPlatform = value == 1 ? lumora::steam::k_EAuthTokenPlatformType_MobileApp
                                       : lumora::steam::k_EAuthTokenPlatformType_WebBrowser;
    emit LoginModeIndexChanged();
}

void SteamTradePageViewModel::SetRememberLogin(bool value)
{
    if (Veyra::Common::SetProperty(rememberLogin_, value)) {
        emit RememberLoginChanged();
    }
}

bool SteamTradePageViewModel::CanChangeConfirmations() const
{
    // Asked before a dialog opens and again in SendTradeStatus, since the state can change while
    // the dialog is open. After a failed refresh the old rows are still listed, but loadError_
    // keeps them from being answered until a load succeeds.
    return isLogged_ && hasLoaded_ && !loadError_ && !isLoading_ && !isOperating_;
}

QVariantList SteamTradePageViewModel::ConfirmationObjects() const
{
    QVariantList list;
    // The variants carry bare pointers while confirmations_ keeps the ownership. Find turns a
    // pointer that comes back from the view into a shared one.
    for (const auto& confirmation : confirmations_)
        list.push_back(QVariant::fromValue(static_cast<QObject*>(confirmation.get())));
    return list;
}

void SteamTradePageViewModel::SetLoginStatus(std::optional<QString> text)
{
    loginStatus_ = std::move(text);
    emit LoginStatusChanged();
}

void SteamTradePageViewModel::SetAnswerStatus(QString text, bool failed)
{
    // Both values are compared, so the same text with a different failed flag is still announced.
    if (answerStatus_ == text && answerFailed_ == failed)
        return;
    answerStatus_ = std::move(text);
    answerFailed_ = failed;
    emit AnswerStatusChanged();
}

void SteamTradePageViewModel::SetFlag(bool& flag, bool value)
{
    // The flags share one signal because CanChangeConfirmations is worked out from several of them
    // together.
    if (Veyra::Common::SetProperty(flag, value)) {
        emit StateChanged();
    }
}

void SteamTradePageViewModel::SetConfirmations(std::vector<ConfirmationPtr> confirmations)
{
    // SendTradeStatus passes the remaining rows back in, so a row can be in both the old and the
    // new list. Without this disconnect it would be connected twice and recompute the selection
    // twice for each change.
    for (const auto& confirmation : confirmations_)
        disconnect(confirmation.get(), nullptr, this, nullptr);
    confirmations_ = std::move(confirmations);
    for (const auto& confirmation : confirmations_)
        connect(confirmation.get(), &SteamTradeConfirmationModel::IsSelectedChanged, this,
                [this] { RecomputeSelectedAll(); });
    emit ConfirmationsChanged();
    // The new rows can change the overall selection without a row signalling: when the one
    // unselected row of three has been answered, the two left are all selected.
    RecomputeSelectedAll();
}

void SteamTradePageViewModel::ForgetListed(const std::vector<ConfirmationPtr>& answered)
{
    for (const auto& confirmation : answered) {
        // One occurrence is removed for each answered row, and an id that is not listed is passed
        // over. The ids of confirmations beyond the shown rows stay, so the poller keeps treating
        // them as seen.
        const auto id = std::find(listedIds_.begin(), listedIds_.end(), confirmation->Id.toStdString());
        if (id != listedIds_.end())
            listedIds_.erase(id);
    }
}

void SteamTradePageViewModel::RecomputeSelectedAll()
{
    std::size_t selected = 0;
    for (const auto& confirmation : confirmations_)
        selected += confirmation->IsSelected() ? 1 : 0;
    std::optional<bool> value;
    // The result has three states: with five rows, none selected gives false, five give true and
    // two give no value. Zero is tested first because an empty list would otherwise match its own
    // size and count as fully selected.
    if (selected == 0)
        value = false;
    else if (selected == confirmations_.size())
        value = true;
    if (Veyra::Common::SetProperty(selectedAll_, value)) {
        emit SelectedAllChanged();
    }
}

void SteamTradePageViewModel::SelectAllCommand()
{
    if (!CanChangeConfirmations())
        return;
    // The old state must be read before the loop, because each SetIsSelected signals and
    // RecomputeSelectedAll rewrites selectedAll_ meanwhile. A partial selection has no value and
    // counts as false, so with two of five selected the command selects all five.
    const bool v = selectedAll_.value_or(false);
    for (const auto& confirmation : confirmations_)
        confirmation->SetIsSelected(!v);
    selectedAll_ = !v;
    emit SelectedAllChanged();
}

QCoro::Task<> SteamTradePageViewModel::InitializeAsync()
{
    if (isLoading_ || disposed_)
        co_return;
    // The token is taken before the first await. Logout puts a new source in place, so a token
    // read later could belong to a different run of work.
    const auto token = operationSource_->Token();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    SetFlag(isLoading_, true);
    try {
        token.ThrowIfCancellationRequested();
        // A stored session counts when it has at least one token that is not blank and its SteamID
        // equals the authenticator's own id, which must be 1 or more. Otherwise the page stays at
        // the sign-in without a message.
        const auto& session = Client()->Session();
        const auto own = authenticator_->SteamId64();
        if (session && (!TradeBlank(session->AccessToken) || !TradeBlank(session->RefreshToken)) && own && *own >= 1 &&
            session->SteamID == *own) {
            // Set before the list is fetched, because GetConfirmations may take it back through
            // RequireSteamLogin. That is why isLogged_ is tested again before the poller starts.
            SetFlag(isLogged_, true);
            co_await GetConfirmations(token, true);
            if (alive && isLogged_)
                StartPoller();
        }
    } catch (...) {
        if (!alive)
            co_return;
        // A check that was cancelled says nothing about the session, so it neither signs out nor
        // shows a message.
        if (!token.IsCancellationRequested()) {
            SetFlag(isLogged_, false);
            SetLoginStatus(GuardText(u"L10nAuthIdle_Text099", u"Could not check the Trade Confirmations session. "
                                                              u"Check your network or sign in again."));
        }
    }
    if (alive && !token.IsCancellationRequested())
        SetFlag(isLoading_, false);
}

// True means that the client's session can be used now. False leads GetConfirmations to ask for a
// new sign-in, so it is kept for a session that is missing, foreign or expired beyond renewal, and
// for a page that is gone. A failed renewal throws instead: a broken connection must not sign the
// account out.
QCoro::Task<bool> SteamTradePageViewModel::CheckAndRefreshToken(CancellationToken token)
{
    VovOzoz::SteamClient* client = Client();
    const auto own = authenticator_->SteamId64();
    if (!client || !client->Session() || !own || *own < 1 || client->Session()->SteamID != *own)
        co_return false;
    // A copy, because the client's own session can be replaced while the renewal below is awaited.
    auto session = *client->Session();
    if (!Veyra::Zentrix::Models::IsTokenExpired(session.AccessToken, services_->Now()))
        co_return true;
    if (TradeBlank(session.RefreshToken) ||
        Veyra::Zentrix::Models::IsTokenExpired(session.RefreshToken, services_->Now()))
        co_return false;
    // The renewal suspends, and a sign-in or sign-out may replace the session meanwhile. These
    // snapshots let the result be dropped in that case instead of overwriting the newer session.
    const auto snapshotData = authenticator_->SessionData;
    const auto snapshotAccess = session.AccessToken;
    const auto snapshotRefresh = session.RefreshToken;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    std::optional<std::string> renewed;
    AuthenticatorSavedSteamAccounts saved(services_);
    // The kind of refresh token decides the way: a browser token gets its access token from a new
    // web session, the others from the account service.
    if (saved.IsBrowserRefreshToken(session.RefreshToken, session.SteamID)) {
        auto web = co_await saved.CreateWebSessionAsync(session.SteamID, std::nullopt, session.RefreshToken, token);
        renewed = web->AccessToken;
    } else {
        renewed = co_await services_->Accounts->RefreshAccessToken(session.SteamID, *session.RefreshToken);
    }
    if (!alive)
        co_return false;
    token.ThrowIfCancellationRequested();
    // The session is read again from the client, since the copy above cannot show what changed
    // during the await.
    const auto& now = Client()->Session();
    // A mismatch or a blank result throws rather than returning false, because false would make
    // the caller sign out the session that has just replaced this one.
    if (!now || now->AccessToken != snapshotAccess || now->RefreshToken != snapshotRefresh ||
        authenticator_->SessionData != snapshotData || TradeBlank(renewed))
        throw Veyra::Common::InvalidOperationException("The Steam session changed while it was renewed.");
    session.AccessToken = renewed;
    session.Language = services_->Language().toStdString();
    // The client gets the renewed session before the save, so it can be used even when the save
    // fails.
    Client()->SessionSet(session);
    // CompleteLoginAsync leaves the stored text unset when the sign-in is not to be remembered. A
    // blank text here therefore means that the renewed session stays in memory and is not written.
    if (TradeBlank(snapshotData))
        co_return true;
    authenticator_->SessionData = Client()->Session()->ToJson();
    const bool saved2 = (co_await services_->Vault->SaveAuthenticatorAsync(entry_)).has_value();
    if (!alive)
        co_return false;
    token.ThrowIfCancellationRequested();
    if (!saved2)
        SetLoginStatus(GuardText(u"L10nAuthIdle_Text100", u"The login session was renewed but could not be saved. "
                                                          u"It can still be used this time."));
    co_return true;
}

QCoro::Task<> SteamTradePageViewModel::GetConfirmations(CancellationToken token, bool checkToken)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        // Right after a sign-in the tokens are new, so CompleteLoginAsync skips this check;
        // InitializeAsync and Refresh ask for it.
        if (checkToken) {
            const bool usable = co_await CheckAndRefreshToken(token);
            if (!alive)
                co_return;
            if (!usable) {
                // Cancellation is told apart from an expired session first. The exception ends in
                // the general handler below, which stays silent for a cancelled token.
                token.ThrowIfCancellationRequested();
                RequireSteamLogin();
                co_return;
            }
        }
        token.ThrowIfCancellationRequested();
        auto records = co_await Client()->GetConfirmations();
        if (!alive)
            co_return;
        token.ThrowIfCancellationRequested();
        std::vector<ConfirmationPtr> models;
        std::vector<std::string> ids;
        ids.reserve(records.size());
        for (const auto& record : records) {
            // Rows stop at MaxListed, but the ids of all records are kept. With MaxListed rows
            // shown and ten more records, listedIds_ is ten longer than the list, and the poller
            // does not announce those ten as new.
            if (models.size() < MaxListed)
                models.push_back(std::make_shared<SteamTradeConfirmationModel>(record));
            // A record without an id still adds an empty entry, so the number of ids stays equal
            // to the number of records.
            ids.push_back(record.Id.value_or(""));
        }
        records.clear();
        listedIds_ = std::move(ids);
        // The shared pointers are copied here, not moved, because the loop below still needs the
        // rows.
        SetConfirmations(models);
        loadError_.reset();
        hasLoaded_ = true;
        emit StateChanged();
        // The picture loads run side by side and are not awaited, so the list can be used before
        // they finish. Each one handles its own failure and stops with the same token.
        for (const auto& model : models)
            StartGuardTask(model->LoadDetailsAsync(*Client(), token));
    } catch (const VovOzoz::VovOzozUnauthorisedSteamRequestException&) {
        // Steam can reject a session whose token has not yet expired by its own date. This handler
        // must come before the general one, which would report a connection problem and leave the
        // page signed in.
        if (alive && !token.IsCancellationRequested())
            RequireSteamLogin();
    } catch (...) {
        if (alive && !token.IsCancellationRequested()) {
            // The rows of the last successful load stay listed; the error keeps them from being
            // answered until a refresh succeeds.
            loadError_ = GuardText(u"L10nAuthIdle_Text103",
                                   u"Could not load pending confirmations. Check your connection and refresh.");
            emit StateChanged();
        }
    }
}

void SteamTradePageViewModel::RequireSteamLogin()
{
    if (auto* client = Client())
        client->Logout();
    // The stored text is cleared in memory; no save follows here.
    authenticator_->SessionData.reset();
    SetFlag(isLogged_, false);
    ResetConfirmations();
    SetLoginStatus(GuardText(u"LocalAuth_AuthTrade_GetError3", u"Your Steam session has expired. Sign in again."));
}

void SteamTradePageViewModel::ResetConfirmations()
{
    listedIds_.clear();
    SetConfirmations({});
    // This separates "not loaded" from "loaded and empty": StartPoller hands over the known ids
    // only when hasLoaded_ is set.
    hasLoaded_ = false;
    loadError_.reset();
    emit StateChanged();
}

QCoro::Task<> SteamTradePageViewModel::CompleteLoginAsync(std::shared_ptr<SteamLoginState> state)
{
    const auto token = operationSource_->Token();
    token.ThrowIfCancellationRequested();
    if (!authenticator_)
        throw Veyra::Common::InvalidOperationException(
            GuardText(u"L10nAuthIdle_Text101", u"This authenticator is unavailable. No login session was saved.")
                .toStdString());
    // A QR sign-in involves no typed account name to compare, so the credential check is left out.
    // The check of the authenticated account below applies to both ways.
    if (!login_->SignedInWithQrCode())
        SteamAuthenticatorIdentity::ValidateCredentialAccount(*authenticator_, *state);
    // Both checks come before the first change of state, so a sign-in they reject by throwing
    // leaves the page, the client and the stored session as they were.
    SteamAuthenticatorIdentity::ConfirmAuthenticatedAccount(*authenticator_, *state, login_->UsedAutomaticTwoFactor);
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    SetFlag(isLoading_, true);
    SetLoginStatus(std::nullopt);
    try {
        Veyra::Zentrix::Models::SteamSession session;
        session.SteamID = state->SteamId;
        session.AccessToken = state->AccessToken;
        session.RefreshToken = state->RefreshToken;
        // The first cookie named "sessionid" wins; later ones of that name are ignored. Without
        // cookies the session keeps no SessionID.
        if (state->Cookies) {
            for (const auto& cookie : *state->Cookies)
                if (cookie.Name() == "sessionid" && !session.SessionID)
                    session.SessionID = cookie.Value();
        }
        session.Language = services_->Language().toStdString();
        Client()->SessionSet(session);
        // Without rememberLogin_ the stored text is cleared, and the save below then also replaces
        // a session remembered earlier. The client keeps the new session in memory in both cases.
        authenticator_->SessionData =
            rememberLogin_ ? std::optional<std::string>(Client()->Session()->ToJson()) : std::nullopt;
        const bool saved = (co_await services_->Vault->SaveAuthenticatorAsync(entry_)).has_value();
        if (!alive)
            co_return;
        token.ThrowIfCancellationRequested();
        // A failed save is reported but does not stop the sign-in, since the session in memory can
        // still load the list.
        if (!saved)
            SetLoginStatus(GuardText(u"L10nAuthIdle_Text102",
                                     u"Signed in to Steam, but the session could not be "
                                     u"saved. Save it successfully before using QR scanning."));
        // As in InitializeAsync, the flag comes before the fetch, which may take it back if Steam
        // rejects the new session.
        SetFlag(isLogged_, true);
        co_await GetConfirmations(token, false);
        if (alive && isLogged_)
            StartPoller();
    } catch (...) {
        // A cancellation is swallowed only when this page's own token was cancelled. Other
        // failures, including a cancellation that came from elsewhere, go on to the caller.
        if (!IsCancellation(std::current_exception()) || !token.IsCancellationRequested())
            throw;
    }
    if (alive && !token.IsCancellationRequested())
        SetFlag(isLoading_, false);
}

QCoro::Task<std::optional<QString>> SteamTradePageViewModel::AutomaticCodeAsync(std::shared_ptr<SteamLoginState> state)
{
    // The account is checked before a code is made, so that a code of this authenticator is not
    // offered for the sign-in of another account.
    SteamAuthenticatorIdentity::ValidateCredentialAccount(*authenticator_, *state);
    std::string code;
    try {
        code = authenticator_->CurrentCode();
    } catch (...) {
        // The original failure travels along as the inner exception, while the message is one that
        // can be shown to the user.
        throw Veyra::Common::InvalidOperationException(
            GuardText(u"L10nAuthIdle_Text097", u"Could not get the Steam verification code from this authenticator. "
                                               u"Check the authenticator and try again.")
                .toStdString(),
            std::current_exception());
    }
    // A blank code is refused here instead of being sent to Steam, where it could only count as a
    // wrong attempt.
    if (QString::fromStdString(code).trimmed().isEmpty())
        throw Veyra::Common::InvalidOperationException(
            GuardText(u"L10nAuthIdle_Text098", u"This authenticator's Steam verification code is unavailable. Check "
                                               u"the authenticator and try again.")
                .toStdString());
    co_return QString::fromStdString(code);
}

QCoro::Task<> SteamTradePageViewModel::Refresh()
{
    // loggingOut_ also covers the time the logout question is open, so a refresh cannot begin
    // behind that dialog.
    if (!isLogged_ || isLoading_ || isOperating_ || loggingOut_ || pageSource_.IsCancellationRequested() || !Client())
        co_return;
    const auto token = operationSource_->Token();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    SetFlag(isLoading_, true);
    // Load failures do not arrive here as exceptions: GetConfirmations turns them into loadError_
    // or a request to sign in.
    co_await GetConfirmations(token, true);
    if (alive && !token.IsCancellationRequested())
        SetFlag(isLoading_, false);
}

QCoro::Task<> SteamTradePageViewModel::Logout()
{
    if (!isLogged_ || isLoading_ || isOperating_ || loggingOut_ || pageSource_.IsCancellationRequested() ||
        !authenticator_)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // Set before the question opens, so that a second logout, a refresh or an answer to a
    // confirmation is refused while it waits.
    loggingOut_ = true;
    // Records whether this call set isLoading_ itself. A declined question must not clear a flag
    // that belongs to other work.
    bool reached = false;
    try {
        const bool confirmed = co_await services_->Prompts->ConfirmAsync(
            GuardText(u"Logout", u"Log out"),
            GuardText(u"LocalAuth_LogoutTip",
                      u"Are you sure you want to log out the account information for the current token login?"));
        if (!alive)
            co_return;
        // The conditions are tested again, because the page may have begun to close or to load
        // while the question was open.
        if (confirmed && !pageSource_.IsCancellationRequested() && !isLoading_ && !isOperating_) {
            reached = true;
            SetFlag(isLoading_, true);
            // The new source is in place before the old one is cancelled, so work that begins from
            // now on gets a token that is still valid. The local pointer keeps the old source
            // alive until its Cancel has returned.
            auto old = operationSource_;
            operationSource_ = std::make_shared<Veyra::Common::CancellationTokenSource>();
            old->Cancel();
            Client()->Logout(); // ends the confirmation poller too
            // The text is cleared before the save further down, so the saved copy loses the
            // session too.
            authenticator_->SessionData.reset();
            SetFlag(isLogged_, false);
            ResetConfirmations();
            login_->ResetLogin();
            SetLoginStatus(std::nullopt);
            const bool saved = (co_await services_->Vault->SaveAuthenticatorAsync(entry_)).has_value();
            if (!alive)
                co_return;
            if (!saved && !pageSource_.IsCancellationRequested() && !isLogged_)
                SetLoginStatus(GuardText(u"L10nAuthIdle_Text102", u"Signed in to Steam, but the session could not be "
                                                                  u"saved. Save it successfully before using QR "
                                                                  u"scanning."));
        }
    } catch (...) {
        if (!alive)
            co_return;
        // The flag must be released on this path as well; otherwise later refreshes, answers and
        // logouts would be refused as long as the page lives.
        loggingOut_ = false;
        if (reached && !pageSource_.IsCancellationRequested())
            SetFlag(isLoading_, false);
        throw;
    }
    loggingOut_ = false;
    if (reached && !pageSource_.IsCancellationRequested())
        SetFlag(isLoading_, false);
}

SteamTradePageViewModel::ConfirmationPtr SteamTradePageViewModel::Find(const SteamTradeConfirmationModel* item) const
{
    // Just the addresses are compared, so a null or unlisted item gives null. The shared pointer
    // returned keeps the row alive across dialogs and requests, even if a refresh replaces the
    // list.
    for (const auto& confirmation : confirmations_)
        if (confirmation.get() == item)
            return confirmation;
    return nullptr;
}

QString SteamTradePageViewModel::Describe(const SteamTradeConfirmationModel& confirmation) const
{
    // With type name "Trade Offer", headline "bob" and the summary lines "a" and "b", the text is
    // "Trade Offer (bob)", "a" and "b" on three lines. Warnings follow after an empty line.
    QStringList lines{confirmation.TypeNameText()};
    for (const QString& line : confirmation.Summary)
        lines.push_back(line);
    QString text = lines.join(QStringLiteral("\r\n"));
    if (confirmation.Warn)
        text += QStringLiteral("\r\n\r\n") + *confirmation.Warn;
    return text;
}

void SteamTradePageViewModel::confirmTrade(QObject* item)
{
    // An object of another class becomes null in the cast; Find then has no match and the
    // coroutine ends without a dialog.
    StartGuardTask(ConfirmTrade(qobject_cast<SteamTradeConfirmationModel*>(item)));
}

void SteamTradePageViewModel::cancelTrade(QObject* item)
{
    StartGuardTask(CancelTrade(qobject_cast<SteamTradeConfirmationModel*>(item)));
}

QCoro::Task<> SteamTradePageViewModel::ConfirmTrade(SteamTradeConfirmationModel* item)
{
    // The shared pointer is taken before the first await, since the bare item may be gone once the
    // question has been answered.
    auto confirmation = Find(item);
    if (!CanChangeConfirmations() || !confirmation)
        co_return;
    QString content;
    // A trade offer gets a text of its own, with the given and the received side apart and a
    // notice when nothing is received in return.
    if (confirmation->Type == SteamTradeConfirmationModel::TradeOffer) {
        const QString nothing = TradeNothingText(*confirmation);
        content = FillText(GuardText(u"ModelContent_ConfirmTrade___",
                                     u"{0}\r\n{1}\r\n{2}\r\n\r\n{3}\r\nIf you did not create this trade, cancel it "
                                     u"immediately. Your account or computer may be compromised."),
                           {confirmation->TypeNameText() + QStringLiteral("\r\n") + confirmation->SendSummaryText(),
                            confirmation->ReceiveSummaryText(), nothing, confirmation->WarnText()});
    } else {
        // Market listings and the other kinds are shown before they are accepted, like trades.
        content = Describe(*confirmation);
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const bool consent = co_await services_->Prompts->ConfirmAsync(
        GuardText(u"ConfirmTransaction", u"Confirming the transaction"), content);
    if (!alive || !consent)
        co_return;
    co_await OperationTrade(true, confirmation);
}

QCoro::Task<> SteamTradePageViewModel::CancelTrade(SteamTradeConfirmationModel* item)
{
    auto confirmation = Find(item);
    if (!CanChangeConfirmations() || !confirmation)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // The dialog names the one confirmation it rejects.
    const bool consent =
        co_await services_->Prompts->ConfirmAsync(GuardText(u"Cancel", u"Cancel"), Describe(*confirmation));
    if (!alive || !consent)
        co_return;
    co_await OperationTrade(false, confirmation);
}

QCoro::Task<> SteamTradePageViewModel::OperationTrade(bool accept, ConfirmationPtr confirmation)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // The list is moved into the request while confirmation keeps the row alive: a success takes
    // it off the page, but its title is still needed for the message.
    std::vector<ConfirmationPtr> one(1, confirmation);
    const bool ok = co_await ChangeTradeStatus(accept, std::move(one));
    // ChangeTradeStatus has already shown a refusal, so just the success is reported here.
    if (!alive || !ok)
        co_return;
    SetAnswerStatus(FillText(DoneText(accept), {confirmation->TypeNameText()}), false);
}

QCoro::Task<> SteamTradePageViewModel::OperationAllTrade(bool accept)
{
    if (!CanChangeConfirmations())
        co_return;
    // The selection is fixed before the question opens; rows ticked or cleared while it is shown
    // do not change what is answered.
    std::vector<ConfirmationPtr> selected;
    for (const auto& confirmation : confirmations_)
        if (confirmation->IsSelected())
            selected.push_back(confirmation);
    if (selected.empty()) {
        services_->ShowToast(ToastIcon::Warning,
                             GuardText(u"LocalAuth_AuthTrade_SelectNull", u"No transaction is currently selected"));
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const bool consent = co_await services_->Prompts->ConfirmAsync(BatchTitle(accept), BatchQuestion(accept));
    if (!alive || !consent)
        co_return;
    // The list is passed as a copy because the loop below may need it again. No value means that
    // nothing was sent or the work was cancelled, and the command then ends without a report.
    const auto whole = co_await SendTradeStatus(accept, selected);
    if (!alive || !whole)
        co_return;
    std::size_t succeeded = selected.size();
    std::size_t failed = 0;
    // False also covers a request that failed with an exception. If five were selected and three
    // succeed one by one, the report says 3 and 2 and is marked as failed.
    if (!*whole) {
        // Steam refused the batch as a whole: each one on its own, so that the report is true.
        succeeded = 0;
        for (const auto& confirmation : selected) {
            std::vector<ConfirmationPtr> single(1, confirmation);
            const auto one = co_await SendTradeStatus(accept, std::move(single));
            if (!alive || !one)
                co_return;
            (*one ? succeeded : failed) += 1;
        }
    }
    SetAnswerStatus(FillText(BatchDoneText(accept), {QString::number(succeeded), QString::number(failed)}),
                    failed != 0);
}

QCoro::Task<std::optional<bool>> SteamTradePageViewModel::SendTradeStatus(bool accept,
                                                                          std::vector<ConfirmationPtr> confirmations)
{
    // The result has three states: no value when nothing was sent or the work was cancelled, false
    // when Steam refused or the request failed, true when the answer was accepted.
    // OperationAllTrade relies on the difference.
    if (!CanChangeConfirmations() || loggingOut_ || pageSource_.IsCancellationRequested() || !Client())
        co_return std::nullopt;
    // One row that is no longer listed stops the whole request: the list changed after the user
    // agreed, so the consent no longer fits it.
    for (const auto& confirmation : confirmations)
        if (!Find(confirmation.get()))
            co_return std::nullopt;
    const auto token = operationSource_->Token();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // Closes CanChangeConfirmations for the time of the request. It must come after the check
    // above, which would otherwise refuse its own call.
    SetFlag(isOperating_, true);
    std::optional<bool> result;
    try {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& confirmation : confirmations)
            pairs.push_back({confirmation->Id.toStdString(), confirmation->Nonce.toStdString()});
        const bool ok = co_await Client()->ConfirmTrade(std::move(pairs), accept);
        if (!alive)
            co_return std::nullopt;
        token.ThrowIfCancellationRequested();
        result = ok;
        // Answered rows are taken off locally, without a new fetch. After a refusal they stay and
        // can be tried again.
        if (ok) {
            std::vector<ConfirmationPtr> remaining;
            for (const auto& confirmation : confirmations_)
                if (std::find(confirmations.begin(), confirmations.end(), confirmation) == confirmations.end())
                    remaining.push_back(confirmation);
            // The ids go first, so that code reacting to ConfirmationsChanged finds the ids and
            // the rows in step.
            ForgetListed(confirmations);
            SetConfirmations(std::move(remaining));
        }
    } catch (...) {
        if (!alive)
            co_return std::nullopt;
        // A failure counts as a refusal, but a cancelled request leaves the result without a
        // value.
        if (!token.IsCancellationRequested())
            result = false;
    }
    if (!token.IsCancellationRequested())
        SetFlag(isOperating_, false);
    co_return result;
}

QCoro::Task<bool> SteamTradePageViewModel::ChangeTradeStatus(bool accept, std::vector<ConfirmationPtr> confirmations)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // The token is taken before the request, so the check afterwards looks at the source under
    // which the answer was sent.
    const auto token = operationSource_->Token();
    const auto result = co_await SendTradeStatus(accept, std::move(confirmations));
    if (!alive)
        co_return false;
    // Only a plain false is reported as an error; a request that was not sent or was cancelled
    // stays silent, and both come back to the caller as false.
    if (result && !*result && !token.IsCancellationRequested())
        SetAnswerStatus(GuardText(u"LocalAuth_AuthTrade_ConfirmError", u"Unable to confirm this transaction"), true);
    co_return result.value_or(false);
}

int SteamTradePageViewModel::PollSeconds() const
{
    return services_->PollerSettings ? services_->PollerSettings().Duration : 0;
}

int SteamTradePageViewModel::PollAction() const
{
    return services_->PollerSettings ? static_cast<int>(services_->PollerSettings().Action) : 0;
}

void SteamTradePageViewModel::SetPoller(int seconds, int action)
{
    // Negative seconds and actions outside the range from 0 to SilentAutoConfirm are ignored,
    // which keeps the cast to the enumeration below within its values.
    if (!services_->StorePollerSettings || seconds < 0 || action < 0 ||
        action > static_cast<int>(Veyra::Zentrix::Models::PollerAction::SilentAutoConfirm))
        return;
    // Unchanged settings are neither stored nor announced, and they do not restart the poller.
    if (seconds == PollSeconds() && action == PollAction())
        return;
    Veyra::Zentrix::Models::ConfirmationPoller settings;
    settings.Duration = seconds;
    settings.Action = static_cast<Veyra::Zentrix::Models::PollerAction>(action);
    // Stored before the signal, because PollSeconds and PollAction read the settings back from the
    // services.
    services_->StorePollerSettings(settings);
    emit PollerChanged();
    // While signed out the settings are just stored; the next successful sign-in starts the poller
    // with them.
    if (isLogged_)
        StartPoller();
}

void SteamTradePageViewModel::StartPoller()
{
    if (!services_->Pollers || !authenticator_ || disposed_)
        return;
    // The poller announces only what arrives after what the page lists.
    // Those Steam lists beyond the shown ones count as seen too: the page counts them.
    std::optional<std::vector<std::string>> seen;
    // Without a finished load the list is passed as no value, which differs from an empty list:
    // that one says that Steam had nothing pending.
    if (hasLoaded_)
        seen = listedIds_;
    StartGuardTask(services_->Pollers->StartAsync(authenticator_, AccountName(), std::move(seen)));
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
