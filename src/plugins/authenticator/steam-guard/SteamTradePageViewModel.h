// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmations window of one Steam authenticator: signs the account in (the authenticator
// gives the Steam Guard codes), keeps the session in the authenticator's web client and, when the
// user keeps the sign-in, in the entry's stored session; lists the pending mobile confirmations
// (at most MaxListed at a time) and accepts or rejects one or the selected ones. Once signed in,
// the account's confirmation poller runs (its settings are chosen here) until the account logs
// out.
//
// Every accept and every reject is confirmed by the user in a dialog that shows what it acts on
// (type, headline, summary lines and Steam's warnings); a batch that Steam refuses as a whole is
// sent again one by one and reports how many really succeeded and failed. What an answer did is
// said on the page itself ("Accepted: …", "Declined: …"), where it belongs, not in a notice that
// would stay over the next page.
//
// Threads: UI thread; operations are coroutines of its event loop, guarded by the busy flags.
#pragma once

#include "plugins/authenticator/steam-guard/SteamGuardServices.h"
#include "plugins/authenticator/steam-guard/SteamTradeConfirmationModel.h"

#include "common/core/common/LifetimeGuard.h"
#include "ui-kit/steam-login/SteamLoginViewModel.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QObject>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

class SteamTradePageViewModel : public QObject, public Veyra::Zentrix::Client::WindowViewModel
{
    Q_OBJECT
    Q_PROPERTY(QObject* login READ LoginObject CONSTANT)
    Q_PROPERTY(int loginModeIndex READ LoginModeIndex WRITE SetLoginModeIndex NOTIFY LoginModeIndexChanged)
    Q_PROPERTY(bool rememberLogin READ RememberLogin WRITE SetRememberLogin NOTIFY RememberLoginChanged)
    Q_PROPERTY(QString loginStatus READ LoginStatusText NOTIFY LoginStatusChanged)
    Q_PROPERTY(bool isLogged READ IsLogged NOTIFY StateChanged)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY StateChanged)
    Q_PROPERTY(bool hasLoadedConfirmations READ HasLoadedConfirmations NOTIFY StateChanged)
    Q_PROPERTY(QString confirmationLoadError READ ConfirmationLoadErrorText NOTIFY StateChanged)
    Q_PROPERTY(bool isOperatingConfirmations READ IsOperatingConfirmations NOTIFY StateChanged)
    Q_PROPERTY(bool canChangeConfirmations READ CanChangeConfirmations NOTIFY StateChanged)
    Q_PROPERTY(QVariant selectedAll READ SelectedAllValue NOTIFY SelectedAllChanged)
    Q_PROPERTY(QVariantList confirmations READ ConfirmationObjects NOTIFY ConfirmationsChanged)
    Q_PROPERTY(int confirmationCount READ ConfirmationCount NOTIFY ConfirmationsChanged)
    // How many Steam lists: more than MaxListed are not all shown at once.
    Q_PROPERTY(int listedCount READ ListedCount NOTIFY ConfirmationsChanged)
    Q_PROPERTY(int maxListed READ MaxListedCount CONSTANT)
    Q_PROPERTY(QString accountName READ AccountName CONSTANT)
    Q_PROPERTY(int pollSeconds READ PollSeconds NOTIFY PollerChanged)
    Q_PROPERTY(int pollAction READ PollAction NOTIFY PollerChanged)
    // What the last accept or reject did; `answerFailed` when some of it did not go through.
    Q_PROPERTY(QString answerStatus READ AnswerStatus NOTIFY AnswerStatusChanged)
    Q_PROPERTY(bool answerFailed READ AnswerFailed NOTIFY AnswerStatusChanged)

public:
    using ConfirmationPtr = std::shared_ptr<SteamTradeConfirmationModel>;
    // The most confirmations shown at a time, in Steam's order; the others wait for a refresh
    // after these are answered (a list of thousands would hold up the window).
    static constexpr std::size_t MaxListed = 100;

    // The entry's value must be a Steam authenticator; any other value closes the window at once.
    SteamTradePageViewModel(std::shared_ptr<SteamGuardServices> services, Entry entry, QObject* parent = nullptr);
    ~SteamTradePageViewModel() override;

    QObject* LoginObject() const { return login_.get(); }
    Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel& Login() const { return *login_; }
    int LoginModeIndex() const;
    void SetLoginModeIndex(int value);
    bool RememberLogin() const noexcept { return rememberLogin_; }
    void SetRememberLogin(bool value);
    const std::optional<QString>& LoginStatus() const noexcept { return loginStatus_; }
    QString LoginStatusText() const { return loginStatus_.value_or(QString()); }
    bool IsLogged() const noexcept { return isLogged_; }
    bool IsLoading() const noexcept { return isLoading_; }
    bool HasLoadedConfirmations() const noexcept { return hasLoaded_; }
    const std::optional<QString>& ConfirmationLoadError() const noexcept { return loadError_; }
    QString ConfirmationLoadErrorText() const { return loadError_.value_or(QString()); }
    bool IsOperatingConfirmations() const noexcept { return isOperating_; }
    bool CanChangeConfirmations() const;
    // True, false, or none when some are selected.
    std::optional<bool> SelectedAll() const noexcept { return selectedAll_; }
    QVariant SelectedAllValue() const { return selectedAll_ ? QVariant(*selectedAll_) : QVariant(); }
    const std::vector<ConfirmationPtr>& Confirmations() const noexcept { return confirmations_; }
    QVariantList ConfirmationObjects() const;
    int ConfirmationCount() const { return static_cast<int>(confirmations_.size()); }
    int ListedCount() const { return static_cast<int>(listedIds_.size()); }
    static int MaxListedCount() { return static_cast<int>(MaxListed); }
    QString AccountName() const;
    const Entry& EntryValue() const noexcept { return entry_; }
    const QString& AnswerStatus() const noexcept { return answerStatus_; }
    bool AnswerFailed() const noexcept { return answerFailed_; }

    QCoro::Task<> InitializeAsync();
    QCoro::Task<> Refresh();
    QCoro::Task<> Logout();
    void SelectAllCommand();
    QCoro::Task<> ConfirmAllTrade() { return OperationAllTrade(true); }
    QCoro::Task<> CancelAllTrade() { return OperationAllTrade(false); }
    QCoro::Task<> ConfirmTrade(SteamTradeConfirmationModel* confirmation);
    QCoro::Task<> CancelTrade(SteamTradeConfirmationModel* confirmation);
    // The sign-in form's completion: checks the account, installs and (when kept) stores the session.
    QCoro::Task<> CompleteLoginAsync(std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState> state);
    // The sign-in form's automatic Steam Guard code.
    QCoro::Task<std::optional<QString>>
    AutomaticCodeAsync(std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState> state);

    Q_INVOKABLE void refresh() { StartGuardTask(Refresh()); }
    Q_INVOKABLE void logout() { StartGuardTask(Logout()); }
    Q_INVOKABLE void selectAll() { SelectAllCommand(); }
    Q_INVOKABLE void confirmAll() { StartGuardTask(ConfirmAllTrade()); }
    Q_INVOKABLE void cancelAll() { StartGuardTask(CancelAllTrade()); }
    // The confirmation poller of signed-in accounts: its period in seconds (0: off) and its
    // action (notify, accept, accept silently); a change is kept and restarts this account's.
    int PollSeconds() const;
    int PollAction() const;
    Q_INVOKABLE void setPoller(int seconds, int action) { SetPoller(seconds, action); }
    void SetPoller(int seconds, int action);
    Q_INVOKABLE void confirmTrade(QObject* item);
    Q_INVOKABLE void cancelTrade(QObject* item);

    void OnClosing(bool& cancel) override;
    void Dispose();

signals:
    void LoginModeIndexChanged();
    void RememberLoginChanged();
    void LoginStatusChanged();
    void StateChanged();
    void SelectedAllChanged();
    void ConfirmationsChanged();
    void PollerChanged();
    void AnswerStatusChanged();

private:
    QCoro::Task<bool> CheckAndRefreshToken(Veyra::Common::CancellationToken token);
    QCoro::Task<> GetConfirmations(Veyra::Common::CancellationToken token, bool checkToken);
    void RequireSteamLogin();
    void StartPoller();
    void ResetConfirmations();
    QCoro::Task<> OperationTrade(bool accept, ConfirmationPtr confirmation);
    QCoro::Task<> OperationAllTrade(bool accept);
    // Steam's answer to one request for the confirmations; none when cancelled or not allowed.
    QCoro::Task<std::optional<bool>> SendTradeStatus(bool accept, std::vector<ConfirmationPtr> confirmations);
    QCoro::Task<bool> ChangeTradeStatus(bool accept, std::vector<ConfirmationPtr> confirmations);
    ConfirmationPtr Find(const SteamTradeConfirmationModel* confirmation) const;
    QString Describe(const SteamTradeConfirmationModel& confirmation) const;
    VovOzoz::SteamClient* Client() const;
    void SetLoginStatus(std::optional<QString> text);
    void SetAnswerStatus(QString text, bool failed);
    void SetFlag(bool& flag, bool value);
    void RecomputeSelectedAll();
    void SetConfirmations(std::vector<ConfirmationPtr> confirmations);
    void ForgetListed(const std::vector<ConfirmationPtr>& answered);

    std::shared_ptr<SteamGuardServices> services_;
    Entry entry_;
    std::shared_ptr<SteamAuthenticator> authenticator_;
    std::unique_ptr<Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel> login_;
    Veyra::Common::CancellationTokenSource pageSource_;
    std::shared_ptr<Veyra::Common::CancellationTokenSource> operationSource_;
    bool loggingOut_ = false;
    bool rememberLogin_ = true;
    std::optional<QString> loginStatus_;
    bool isLogged_ = false;
    bool isLoading_ = false;
    bool hasLoaded_ = false;
    std::optional<QString> loadError_;
    bool isOperating_ = false;
    std::optional<bool> selectedAll_ = false;
    std::vector<ConfirmationPtr> confirmations_;
    // The ids of all Steam lists, the shown ones first.
    std::vector<std::string> listedIds_;
    QString answerStatus_;
    bool answerFailed_ = false;
    bool disposed_ = false;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
