// SPDX-License-Identifier: GPL-3.0-or-later
// The idle card page's view model. Its session half restores or asks for the feature's own Steam
// community session, loads the user's badges with their remaining drops and card prices, and
// turns them into the ordered list of idle-able games, blacklisted and private games flagged and
// left out of the counters. Its run half drives the idle runner: start and stop, next game, the
// run's state, idle time and dropped cards. The settings are the plugin's (SteamIdleSettings).
//
// UI thread; the runner's loops call back on it too.
#pragma once

#include "plugins/steam-idle-card/page/IdleCardServices.h"
#include "plugins/steam-idle-card/page/IdleSteamLoginPageViewModel.h"
#include "plugins/steam-idle-card/runner/IdleRunner.h"
#include "plugins/steam-idle-card/runner/SteamIdleSettings.h"

#include "common/core/common/Disposable.h"
#include "common/core/common/LifetimeGuard.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QAbstractListModel>
#include <QObject>

#include <set>

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

class IdleGameListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        AppIdRole = Qt::UserRole + 1,
        NameRole,
        HoursRole,
        CardsRole,
        RunningRole,
        ExcludedRole,
        BlacklistedRole,
        PrivateRole
    };

    IdleGameListModel(std::function<const std::vector<IdleGame>&()> rows, const IIdleAppHost& host,
                      QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset();

private:
    std::function<const std::vector<IdleGame>&()> rows_;
    const IIdleAppHost& host_;
};

class IdleCardPageViewModel : public QObject, public Veyra::Zentrix::Client::TabItemViewModel
{
    Q_OBJECT
    // The run.
    Q_PROPERTY(bool runState READ RunState NOTIFY Changed)
    Q_PROPERTY(QString idleTimeText READ IdleTimeText NOTIFY Changed)
    Q_PROPERTY(int droppedCards READ DroppedCards NOTIFY Changed)
    Q_PROPERTY(int cardsRemaining READ CardsRemaining NOTIFY Changed)
    Q_PROPERTY(int runningCount READ RunningCount NOTIFY Changed)
    Q_PROPERTY(QString ruleName READ RuleName NOTIFY Changed)
    Q_PROPERTY(QString message READ Message NOTIFY Changed)
    Q_PROPERTY(QObject* games READ GamesObject CONSTANT)
    // The session.
    Q_PROPERTY(bool isLogin READ IsLogin NOTIFY Changed)
    Q_PROPERTY(bool isPageLoading READ IsPageLoading NOTIFY Changed)
    Q_PROPERTY(QString pageLoadingText READ PageLoadingText NOTIFY Changed)
    Q_PROPERTY(bool canStartIdle READ CanStartIdle NOTIFY Changed)
    Q_PROPERTY(int viewState READ ViewState NOTIFY Changed)
    Q_PROPERTY(QObject* loginViewModel READ LoginViewModelObject NOTIFY Changed)
    Q_PROPERTY(QString userName READ UserName NOTIFY Changed)
    Q_PROPERTY(int userLevel READ UserLevel NOTIFY Changed)
    Q_PROPERTY(QString totalCardsAvgPriceText READ TotalCardsAvgPriceText NOTIFY Changed)
    Q_PROPERTY(int excludedBlacklistGameCount READ ExcludedBlacklistGameCount NOTIFY Changed)
    Q_PROPERTY(QString privateGameExcludeTip READ PrivateGameExcludeTip NOTIFY Changed)
    // The settings of idling, two-way; writes are kept within what the page offers.
    Q_PROPERTY(int idleRule READ IdleRuleIndex WRITE SetIdleRuleIndex NOTIFY Changed)
    Q_PROPERTY(int idleOrder READ IdleOrderIndex WRITE SetIdleOrderIndex NOTIFY Changed)
    Q_PROPERTY(int maxIdleCount READ MaxIdleCount WRITE SetMaxIdleCount NOTIFY Changed)
    Q_PROPERTY(int switchTime READ SwitchTime WRITE SetSwitchTime NOTIFY Changed)
    Q_PROPERTY(int minRunTime READ MinRunTime WRITE SetMinRunTime NOTIFY Changed)
    Q_PROPERTY(int refreshBadgesTime READ RefreshBadgesTime WRITE SetRefreshBadgesTime NOTIFY Changed)
    Q_PROPERTY(QStringList ruleNames READ RuleNames CONSTANT)
    Q_PROPERTY(QStringList orderNames READ OrderNames CONSTANT)
    // The family-view PIN question the page shows inline; empty when none is asked.
    Q_PROPERTY(QString pinPrompt READ PinPrompt NOTIFY Changed)
    // Said while the last badge read failed (the cards left and their value are not known then).
    Q_PROPERTY(QString badgesFailure READ BadgesFailure NOTIFY Changed)
    // The header: "Author: {0}" with the plugin's author (empty without one), and the plugin's icon
    // as an image address (empty without one).
    Q_PROPERTY(QString pluginSubtitle READ PluginSubtitle CONSTANT)
    Q_PROPERTY(QString pluginIcon READ PluginIconUrl CONSTANT)

public:
    // The card prices' currency; there is no setting for it.
    static constexpr const char* Currency = "CNY";

    IdleCardPageViewModel(IdleRunner& runner, IIdleAppHost& host, UI::ViewModels::IdleCardServices services = {},
                          QObject* parent = nullptr);
    ~IdleCardPageViewModel() override;

    // --- the run ---
    bool RunState() const { return runner_.RunState(); }
    QString IdleTimeText() const;
    int DroppedCards() const { return runner_.DroppedCards(); }
    int CardsRemaining() const;
    int RunningCount() const;
    QString RuleName() const;
    QString Message() const { return message_; }
    QObject* GamesObject() { return &games_; }

    Q_INVOKABLE void startOrStop();
    Q_INVOKABLE void runNext();
    // "Run this game first": a blacklisted or private game is refused with a warning.
    Q_INVOKABLE void priorityRun(int appId);
    // A game's page: "steamdb", "steamcardexchange", "steam" (the Steam client), else the store.
    Q_INVOKABLE void openLink(int appId, const QString& kind);
    static QString LinkUrl(std::uint32_t appId, const QString& kind);
    // "The logged in account is inconsistent with the current Steam client account, …".
    static QString SteamUserMismatchText();
    // Refreshes what the page shows (after ticks of the runner's clock).
    Q_INVOKABLE void refresh();

    // --- the session ---
    bool IsLogin() const { return isLogin_; }
    bool IsCheckingLogin() const { return isCheckingLogin_; }
    bool IsLoadingBadges() const { return isLoadingBadges_; }
    bool IsPageLoading() const { return isCheckingLogin_ || isLoadingBadges_; }
    QString PageLoadingText() const;
    bool CanStartIdle() const { return !isCheckingLogin_ && !isLoadingBadges_ && viewState_ != 0; }
    // 0: the sign-in form; 1: the idling view.
    int ViewState() const { return viewState_; }
    UI::ViewModels::IdleSteamLoginPageViewModel* LoginViewModel() const { return loginViewModel_.get(); }
    QObject* LoginViewModelObject() const { return loginViewModel_.get(); }
    const std::optional<Veyra::SteamClient::UserIdleInfo>& UserIdleInfo() const { return userIdleInfo_; }
    QString UserName() const;
    int UserLevel() const { return userIdleInfo_ ? userIdleInfo_->UserLevel : 0; }
    const std::vector<Veyra::SteamClient::Badge>& Badges() const { return badges_; }
    const std::vector<IdleGame>& IdleGameList() const { return idleGameList_; }
    int TotalCardsRemaining() const { return totalCardsRemaining_; }
    const Veyra::Common::Decimal& TotalCardsAvgPrice() const { return totalCardsAvgPrice_; }
    QString TotalCardsAvgPriceText() const;
    int ExcludedPrivateGameCount() const { return excludedPrivateGameCount_; }
    int ExcludedBlacklistGameCount() const { return excludedBlacklistGameCount_; }
    bool HasPrivateGameExcluded() const { return excludedPrivateGameCount_ > 0; }
    const QString& PrivateGameExcludeTip() const { return privateGameExcludeTip_; }
    std::set<std::uint32_t>& PrivateGameAppIds() { return privateGameAppIds_; }

    // The page became visible: the first time, the session is checked and the badges loaded.
    bool Activation() override;
    QCoro::Task<> CheckLoginAndLoadAsync();
    QCoro::Task<bool> CheckLoginAsync();
    void ShowLoginForm();
    QCoro::Task<> LoadBadgesForPageAsync();
    QCoro::Task<bool> LoadBadges();
    bool SteamAppsSort();
    QCoro::Task<> LoginOrLogoutAsync();
    void ToggleBlacklistIdleGame(std::uint32_t appId);
    // Asks which games the user marked private; a failed answer empties the set.
    QCoro::Task<> RefreshPrivateGameAppIds();

    // The runner's badge loader: the badges again, in idle order.
    IdleRunner::BadgeLoader RunnerBadgeLoader();

    Q_INVOKABLE void activate() { Activation(); }
    Q_INVOKABLE void loginOrLogout();
    Q_INVOKABLE void reloadBadges();
    Q_INVOKABLE void toggleBlacklist(int appId) { ToggleBlacklistIdleGame(static_cast<std::uint32_t>(appId)); }
    const QString& PinPrompt() const { return pinPrompt_; }
    const QString& BadgesFailure() const { return badgesFailure_; }
    QString PluginSubtitle() const;
    QString PluginIconUrl() const;

    // --- the settings ---
    int IdleRuleIndex() const;
    void SetIdleRuleIndex(int value);
    int IdleOrderIndex() const;
    void SetIdleOrderIndex(int value);
    int MaxIdleCount() const;
    void SetMaxIdleCount(int value); // 2 to 32
    int SwitchTime() const;
    void SetSwitchTime(int value); // 5000 ms and more
    int MinRunTime() const;
    void SetMinRunTime(int value); // 2 hours and more
    int RefreshBadgesTime() const;
    void SetRefreshBadgesTime(int value); // 1 minute and more
    static QStringList RuleNames();
    static QStringList OrderNames();
    Q_INVOKABLE void answerPin(const QString& pin) { emit PinAnswered(true, pin); }
    Q_INVOKABLE void cancelPin() { emit PinAnswered(false, QString()); }

signals:
    void Changed();
    void PinAnswered(bool given, const QString& pin);

private:
    QCoro::Task<bool> RunLoadBadges();
    void IdleRuleChange(IdleRule rule);
    // With the runner's lock held.
    void ToggleBlacklistLocked(std::uint32_t appId);
    void IdleSequentitalChance();
    // The services' PIN dialog, or the page's inline question.
    QCoro::Task<std::optional<QString>> AskParentalPin(QString title);
    QCoro::Task<std::optional<std::vector<IdleGame>>> LoadForRunnerAsync(Veyra::Common::LifetimeWatch alive);
    QCoro::Task<> RefreshAccessTokenAsync(std::string accessToken);
    QCoro::Task<> OnLoginCompleted();
    void ResetLoginState();
    void Report(const char* operation, const std::exception& failure, const QString& title = {});

    IdleRunner& runner_;
    IIdleAppHost& host_;
    UI::ViewModels::IdleCardServices services_;
    IdleGameListModel games_;
    QString message_;

    std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState> loginState_;
    std::unique_ptr<UI::ViewModels::IdleSteamLoginPageViewModel> loginViewModel_;
    bool isLogin_ = false;
    bool isCheckingLogin_ = true;
    bool isLoadingBadges_ = false;
    bool loginOperationInProgress_ = false;
    int viewState_ = 1;
    std::optional<Veyra::SteamClient::UserIdleInfo> userIdleInfo_;
    std::vector<Veyra::SteamClient::Badge> badges_;
    std::vector<IdleGame> idleGameList_;
    std::set<std::uint32_t> privateGameAppIds_;
    int totalCardsRemaining_ = 0;
    Veyra::Common::Decimal totalCardsAvgPrice_;
    int excludedPrivateGameCount_ = 0;
    int excludedBlacklistGameCount_ = 0;
    QString privateGameExcludeTip_;
    QString pinPrompt_;
    QString badgesFailure_;
    Veyra::Common::LifetimeGuard alive_;
    std::vector<std::shared_ptr<Veyra::Common::IDisposable>> settingListeners_;
};

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
