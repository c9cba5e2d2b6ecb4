// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/steam-idle-card/page/IdleCardPageViewModel.h"

#include "ui-kit/steam-login/SteamLoginViewModel.h"

#include "common/base/system/Exceptions.h"
#include "plugin-api/PluginTexts.h"

#include "common/core/common/SignalWait.h"

#include <algorithm>
#include <charconv>

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

using Veyra::Common::Decimal;
using SteamBadge = Veyra::SteamClient::Badge;
using Veyra::SteamClient::Models::SteamLoginState;
using Veyra::SteamClient::Models::SteamSession;
using Veyra::Zentrix::Plugins::PluginTexts;
using Veyra::Zentrix::Settings::SteamIdleSettings;

namespace {

// Sums price × cards exactly: every price is brought to the largest scale among them (at most
// 10 digits) as a 128-bit integer.
class PriceSum
{
public:
    // The pair is only stored here, because the common scale is not known until the last price has
    // been added.
    void Add(const Decimal& price, std::int32_t cards) { terms_.emplace_back(price, cards); }
    // With 1.5 × 2 and 0.25 × 3 the scale is 2, the sum is 150 × 2 + 25 × 3 = 375, and the text
    // handed to Parse is "3.75". No floating point is involved, so no binary rounding creeps into
    // the money. With no terms the scale and the sum stay 0 and the result is 0.
    Decimal Total() const
    {
        int scale = 0;
        for (const auto& [price, cards] : terms_) {
            scale = std::max(scale, std::min(price.Scale(), 10));
        }
        __int128 sum = 0;
        for (const auto& [price, cards] : terms_) {
            // The magnitude carries no sign and is joined from its upper part and its low 64 bits;
            // the sign is applied when the term is added to the sum.
            __int128 magnitude = (static_cast<__int128>(price.High()) << 64) | price.Low();
            for (int s = price.Scale(); s < scale; ++s) {
                magnitude *= 10;
            }
            // Runs only for a price with more than ten decimals. The integer division drops the
            // extra digits without rounding.
            for (int s = price.Scale(); s > scale; --s) {
                magnitude /= 10;
            }
            sum += (price.IsNegative() ? -magnitude : magnitude) * cards;
        }
        const bool negative = sum < 0;
        unsigned __int128 rest = static_cast<unsigned __int128>(negative ? -sum : sum);
        std::string digits;
        // The digits come out lowest first, so each is put at the front. The do-while writes one
        // digit even for a zero sum, which keeps the text from being empty.
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
            rest /= 10;
        } while (rest != 0);
        // Pads until at least one digit stands before the point: a sum of 5 at scale 2 grows from
        // "5" to "005" and becomes "0.05".
        while (digits.size() <= static_cast<std::size_t>(scale)) {
            digits.insert(digits.begin(), '0');
        }
        // At scale 0 the text is a whole number and gets no point.
        if (scale > 0) {
            digits.insert(digits.end() - scale, '.');
        }
        return Decimal::Parse((negative ? "-" : "") + digits);
    }

private:
    std::vector<std::pair<Decimal, std::int32_t>> terms_;
};

// The whole text has to be one decimal number that fits 64 bits. "123x" fails because the parse
// stops before the end, and a number that is too large fails through the error code.
std::optional<std::uint64_t> ParseSteamId(const std::string& text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

// An absent text, an empty one and one of whitespace alone all count as blank; all_of is true for
// an empty range. The unsigned char parameter keeps isspace defined for bytes above 127.
bool IsBlank(const std::optional<std::string>& text)
{
    return !text || std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

} // namespace

// ---- the list ----

IdleGameListModel::IdleGameListModel(std::function<const std::vector<IdleGame>&()> rows, const IIdleAppHost& host,
                                     QObject* parent)
    : QAbstractListModel(parent), rows_(std::move(rows)), host_(host)
{
}

// The list is flat, so a valid parent, which is a row, has no children. The rows are fetched
// through the callback on every call, since the page switches between two lists as a run starts
// and ends.
int IdleGameListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_().size());
}

QVariant IdleGameListModel::data(const QModelIndex& index, int role) const
{
    const std::vector<IdleGame>& rows = rows_();
    // The index is checked against the list of this moment, which may be shorter than the one the
    // index was made for. An empty value is returned instead of reading past the end.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows.size()) {
        return {};
    }
    const IdleGame& game = rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case AppIdRole:
        return game.AppId;
    case Qt::DisplayRole:
    case NameRole:
        return game.Name;
    case HoursRole:
        return game.HoursPlayed;
    case CardsRole:
        return game.CardsRemaining;
    case RunningRole:
        // Asked from the host at the time of reading and not kept in the row, so a child that
        // starts or ends shows up once the view reads the row again.
        return host_.IsIdleAppRunning(game.AppId);
    case ExcludedRole:
        return game.Blacklisted || game.Private;
    case BlacklistedRole:
        return game.Blacklisted;
    case PrivateRole:
        return game.Private;
    default:
        return {};
    }
}

QHash<int, QByteArray> IdleGameListModel::roleNames() const
{
    return {{AppIdRole, "appId"},
            {NameRole, "name"},
            {HoursRole, "hoursPlayed"},
            {CardsRole, "cardsRemaining"},
            {RunningRole, "running"},
            {ExcludedRole, "excluded"},
            {BlacklistedRole, "blacklisted"},
            {PrivateRole, "privateGame"}};
}

// The model owns no rows, so the empty pair just makes the views drop what they have read and ask
// for the count and the data again.
void IdleGameListModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// ---- the run ----

IdleCardPageViewModel::IdleCardPageViewModel(IdleRunner& runner, IIdleAppHost& host,
                                             UI::ViewModels::IdleCardServices services, QObject* parent)
    : QObject(parent), TabItemViewModel(QStringLiteral("SteamIdleCard")), runner_(runner), host_(host),
      services_(std::move(services)),
      games_([this]() -> const std::vector<IdleGame>& { return runner_.RunState() ? runner_.Games() : idleGameList_; },
             host),
      loginState_(std::make_shared<SteamLoginState>())
{
    connect(&runner_, &IdleRunner::RunStateChanged, this, &IdleCardPageViewModel::refresh);
    // The closing text stays in message_ until startOrStop clears it for the next run.
    connect(&runner_, &IdleRunner::Completed, this, [this](const QString& text) {
        message_ = text;
        refresh();
    });
    connect(&runner_, &IdleRunner::Stopped, this, [this](const QString& text) {
        message_ = text;
        refresh();
    });
    // The rule and the order apply to a running run at once. Without loaded settings (a view
    // made for pictures) there is nothing to follow.
    try {
        // The subscriptions are kept because their callbacks capture this page; the destructor
        // disposes of them so that a later change of a setting cannot call into a destroyed
        // object.
        settingListeners_.push_back(
            SteamIdleSettings::IdleRule().Subscribe([this](const IdleRule& rule) { IdleRuleChange(rule); }));
        settingListeners_.push_back(SteamIdleSettings::IdleSequentital().Subscribe(
            [this](const IdleSequentital&) { IdleSequentitalChance(); }));
    } catch (const std::exception&) {
    }
}

// The lifetime flag ends first. Coroutines still waiting on a service or on the runner hold a
// watch on it and test it after resuming, before they touch the page's members.
IdleCardPageViewModel::~IdleCardPageViewModel()
{
    alive_.End();
    for (const auto& listener : settingListeners_) {
        listener->Dispose();
    }
}

// 3,725,000 ms become 3725 s and are shown as 01:02:05. Fractions of a second are cut off, and the
// hours are not wrapped at a day, so 100 hours show as 100:00:00.
QString IdleCardPageViewModel::IdleTimeText() const
{
    const std::int64_t seconds = runner_.IdleTimeMilliseconds() / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Without a run this is the total that the last badge load worked out. During a run it is summed
// afresh from the runner's own list. Excluded games are left out of both.
int IdleCardPageViewModel::CardsRemaining() const
{
    if (!runner_.RunState()) {
        return totalCardsRemaining_;
    }
    int total = 0;
    for (const IdleGame& game : runner_.Games()) {
        if (!game.Blacklisted && !game.Private) {
            total += game.CardsRemaining;
        }
    }
    return total;
}

// Counts by asking the host about each of the runner's games, so the result follows the children
// themselves and not the run state.
int IdleCardPageViewModel::RunningCount() const
{
    int running = 0;
    for (const IdleGame& game : runner_.Games()) {
        running += host_.IsIdleAppRunning(game.AppId) ? 1 : 0;
    }
    return running;
}

// Names the rule held in the runner's settings, while IdleRuleIndex reads the stored setting.
QString IdleCardPageViewModel::RuleName() const
{
    switch (runner_.Settings().Rule) {
    case IdleRule::FastMode:
        return PluginTexts::Get(u"IdleRule_FastMode", u"Fast card drop mode");
    case IdleRule::OnlyOneGame:
        return PluginTexts::Get(u"IdleRule_OnlyOneGame", u"One game at a time");
    case IdleRule::OneThenMany:
        return PluginTexts::Get(u"IdleRule_OneThenMany", u"One, then many");
    case IdleRule::ManyThenOne:
        return PluginTexts::Get(u"IdleRule_ManyThenOne", u"Many, then one");
    }
    // Reached only when the value is none of the four rules; the page then gets an empty name.
    return {};
}

// A run in progress is stopped without further checks. A start has to pass them in turn:
// CanStartIdle refuses silently, then the Steam client must run, be connected and use the same
// account, each with its own warning.
void IdleCardPageViewModel::startOrStop()
{
    if (runner_.RunState()) {
        runner_.Stop();
        refresh();
        return;
    }
    if (!CanStartIdle()) {
        return;
    }
    // A service callback that is not set skips its check, so a page wired without it can still
    // start.
    if (services_.SteamRunning && !services_.SteamRunning()) {
        if (services_.ShowWarning) {
            services_.ShowWarning(PluginTexts::Get(u"SteamNotRuning", u"Steam not launching"));
        }
        return;
    }
    if (services_.SteamConnected && !services_.SteamConnected()) {
        if (services_.ShowWarning) {
            services_.ShowWarning(
                PluginTexts::Get(u"Idle_NeedLoginSteam", u"Please log in to your Steam account first"));
        }
        return;
    }
    // Idling plays games in the Steam client's account while the drops are read from the web
    // session's badges: with two accounts the run would never see its drops.
    const std::optional<std::uint64_t> clientUser =
        services_.SteamClientUser ? services_.SteamClientUser() : std::nullopt;
    // The accounts are compared only when both are known. An id of 0 means no signed-in account,
    // and a client that reports no user does not block the start.
    if (isLogin_ && loginState_->SteamId != 0 && clientUser && *clientUser != loginState_->SteamId) {
        if (services_.ShowWarning) {
            services_.ShowWarning(SteamUserMismatchText());
        }
        return;
    }
    // Clears the text of the previous run, so that it does not stand beside the new one.
    message_.clear();
    if (services_.TrackEvent) {
        services_.TrackEvent("IdleCardRun");
    }
    // The page and the watch are passed as parameters, not captured: parameters are copied into
    // the coroutine frame, while captures would live in the temporary lambda, which is gone when
    // this statement ends and the coroutine may still be waiting. The other lambda coroutines here
    // follow the same pattern.
    [](IdleCardPageViewModel* self, Veyra::Common::LifetimeWatch alive) -> QCoro::Task<> {
        co_await self->runner_.StartAsync();
        if (alive) {
            self->refresh();
        }
    }(this, alive_.Watch());
}

// A kind that is not recognised falls through to the game's store page.
QString IdleCardPageViewModel::LinkUrl(std::uint32_t appId, const QString& kind)
{
    const QString id = QString::number(appId);
    if (kind == u"steamdb") {
        return QStringLiteral("https://steamdb.info/app/") + id;
    }
    if (kind == u"steamcardexchange") {
        return QStringLiteral("https://www.steamcardexchange.net/index.php?gamepage-appid-") + id;
    }
    if (kind == u"steam") {
        return QStringLiteral("steam://nav/games/details/") + id;
    }
    return QStringLiteral("https://store.steampowered.com/app/") + id;
}

// The id arrives signed from the page. Zero and negative values are dropped before the cast, which
// would turn -1 into 4294967295.
void IdleCardPageViewModel::openLink(int appId, const QString& kind)
{
    if (appId > 0 && services_.OpenUrl) {
        services_.OpenUrl(LinkUrl(static_cast<std::uint32_t>(appId), kind));
    }
}

// Shared by two places: a warning when startOrStop refuses to start, and an error when the sign-in
// check finds the mismatch.
QString IdleCardPageViewModel::SteamUserMismatchText()
{
    return PluginTexts::Get(
        u"SteamIdle_LoginSteamUserError",
        u"The logged in account is inconsistent with the current Steam client account, which may cause "
        u"card hanging problems.\r\nPlease log out and switch the login account to the same as the Steam "
        u"client account,\r\nor switch the Steam client login account to the same as the card hanging "
        u"account!");
}

// Looks the game up in the same list the page is showing, the runner's during a run and the page's
// own otherwise. An unknown id is ignored, and an excluded game gets a warning instead of a run.
void IdleCardPageViewModel::priorityRun(int appId)
{
    const auto id = static_cast<std::uint32_t>(appId);
    const std::vector<IdleGame>& rows = runner_.RunState() ? runner_.Games() : idleGameList_;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const IdleGame& game) { return game.AppId == id; });
    if (row == rows.end()) {
        return;
    }
    if (row->Blacklisted || row->Private) {
        if (services_.ShowWarning) {
            services_.ShowWarning(PluginTexts::Get(u"L10nAuthIdle_Text107",
                                                   u"This game is excluded from idling. Remove it from the "
                                                   u"blacklist or remove its private status first."));
        }
        return;
    }
    [](IdleCardPageViewModel* self, Veyra::Common::LifetimeWatch alive, std::uint32_t app) -> QCoro::Task<> {
        // A copy is moved into the runner, so the page keeps its own list for display and for the
        // next sort.
        std::vector<IdleGame> games = self->idleGameList_;
        QCoro::Task<bool> running = self->runner_.PriorityRunAsync(app, std::move(games));
        co_await std::move(running);
        if (alive) {
            self->refresh();
        }
    }(this, alive_.Watch(), id);
}

// Called by the settings subscription. The restart is requested whether or not a run is on, so
// what happens without one is up to RestartAsync.
void IdleCardPageViewModel::IdleRuleChange(IdleRule rule)
{
    if (rule == IdleRule::FastMode && services_.ShowInfo) {
        services_.ShowInfo(PluginTexts::Get(
            u"SteamIdle_OpenAutoNextWarning",
            u"The fast card drop mode will frequently switch card-free games. In order to prevent your friends from "
            u"being bombarded with notification messages, please remember to change your Steam online status to "
            u"invisible or offline!"));
    }
    [](IdleCardPageViewModel* self, Veyra::Common::LifetimeWatch alive) -> QCoro::Task<> {
        QCoro::Task<> restart = self->runner_.RestartAsync();
        co_await std::move(restart);
        if (alive) {
            self->refresh();
        }
    }(this, alive_.Watch());
}

// Without a run there is nothing to restart; the stored order is read again whenever SteamAppsSort
// runs next.
void IdleCardPageViewModel::IdleSequentitalChance()
{
    if (!runner_.RunState()) {
        return;
    }
    [](IdleCardPageViewModel* self, Veyra::Common::LifetimeWatch alive) -> QCoro::Task<> {
        QCoro::Task<Veyra::Common::AsyncLock::Guard> locking = self->runner_.LockAsync();
        // The guard lives until the coroutine ends, so the sort and the restart cannot interleave
        // with a blacklist change or a sign-out, which take the same lock.
        const Veyra::Common::AsyncLock::Guard guard = co_await std::move(locking);
        if (!alive) {
            co_return;
        }
        // The run state is tested again because the run may have ended while this was waiting for
        // the lock. A failed sort leaves the run on its present list.
        if (self->runner_.RunState() && self->SteamAppsSort()) {
            self->runner_.Restart(self->idleGameList_);
        }
        self->refresh();
    }(this, alive_.Watch());
}

// ---- the settings ----

namespace {

// Lets the page's getters work without loaded settings: an exception from the read becomes the
// fallback. The fallback takes the type that read returns, so both return statements agree and the
// return type can be deduced.
template <typename F>
auto ReadSetting(F read, decltype(read()) fallback)
{
    try {
        return read();
    } catch (const std::exception&) {
        return fallback; // no settings loaded
    }
}

} // namespace

// The index is the enum's number, and SetIdleRuleIndex casts it back. RuleNames has to keep its
// entries in that same order.
int IdleCardPageViewModel::IdleRuleIndex() const
{
    return ReadSetting([] { return static_cast<int>(SteamIdleSettings::IdleRule().ActualValue()); }, 0);
}

void IdleCardPageViewModel::SetIdleRuleIndex(int value)
{
    // The range check keeps out numbers that are no rule, such as the -1 of a combo box without a
    // selection. An unchanged value is dropped, so a control that writes back what it shows does
    // not set the setting and set off a restart.
    if (value >= 0 && value <= 3 && value != IdleRuleIndex()) {
        SteamIdleSettings::IdleRule().SetValue(static_cast<IdleRule>(value));
        emit Changed();
    }
}

int IdleCardPageViewModel::IdleOrderIndex() const
{
    return ReadSetting([] { return static_cast<int>(SteamIdleSettings::IdleSequentital().ActualValue()); }, 0);
}

void IdleCardPageViewModel::SetIdleOrderIndex(int value)
{
    // Same guards as for the rule. Storing a new order is what triggers IdleSequentitalChance
    // through its subscription.
    if (value >= 0 && value <= 3 && value != IdleOrderIndex()) {
        SteamIdleSettings::IdleSequentital().SetValue(static_cast<IdleSequentital>(value));
        emit Changed();
    }
}

int IdleCardPageViewModel::MaxIdleCount() const
{
    return ReadSetting([] { return SteamIdleSettings::MaxIdleCount().ActualValue(); }, 30);
}

// Out-of-range input is pulled to the nearest limit: 1 becomes 2 and 50 becomes 32. Changed is
// emitted even if the stored value stays the same, so that a control showing 50 goes back to 32.
void IdleCardPageViewModel::SetMaxIdleCount(int value)
{
    SteamIdleSettings::MaxIdleCount().SetValue(std::clamp(value, 2, 32));
    emit Changed();
}

int IdleCardPageViewModel::SwitchTime() const
{
    // The setting is stored as a double; the page works with whole numbers, so any fraction is cut
    // off here.
    return ReadSetting([] { return static_cast<int>(SteamIdleSettings::SwitchTime().ActualValue()); }, 5000);
}

// There is a lower limit but no upper one: 1000 is stored as 5000, while 60000 is kept.
void IdleCardPageViewModel::SetSwitchTime(int value)
{
    SteamIdleSettings::SwitchTime().SetValue(static_cast<double>(std::max(value, 5000)));
    emit Changed();
}

int IdleCardPageViewModel::MinRunTime() const
{
    return ReadSetting([] { return static_cast<int>(SteamIdleSettings::MinRunTime().ActualValue()); }, 2);
}

// Values below 2 are raised to 2, so 0 and negative input never reach the setting.
void IdleCardPageViewModel::SetMinRunTime(int value)
{
    SteamIdleSettings::MinRunTime().SetValue(static_cast<double>(std::max(value, 2)));
    emit Changed();
}

int IdleCardPageViewModel::RefreshBadgesTime() const
{
    return ReadSetting([] { return static_cast<int>(SteamIdleSettings::RefreshBadgesTime().ActualValue()); }, 6);
}

// The floor of 1 keeps a zero or negative interval out of the setting.
void IdleCardPageViewModel::SetRefreshBadgesTime(int value)
{
    SteamIdleSettings::RefreshBadgesTime().SetValue(static_cast<double>(std::max(value, 1)));
    emit Changed();
}

// Longer texts than those of RuleName, for choosing a rule. The position in the list is the number
// that SetIdleRuleIndex receives, so reordering the entries would select the wrong rule.
QStringList IdleCardPageViewModel::RuleNames()
{
    return {PluginTexts::Get(u"L10nAuthIdle_Text123", u"Fast card drop mode (recommended)"),
            PluginTexts::Get(u"L10nAuthIdle_Text124", u"Run in order"),
            PluginTexts::Get(u"L10nAuthIdle_Text125",
                             u"First idle games that have reached the minimum game runtime for cards, then accumulate "
                             u"playtime in parallel"),
            PluginTexts::Get(u"L10nAuthIdle_Text126",
                             u"First accumulate playtime in parallel until the minimum game runtime is reached, then "
                             u"idle for cards")};
}

// The position is the number that SetIdleOrderIndex receives, so the order of the entries is bound
// to the values of the enum.
QStringList IdleCardPageViewModel::OrderNames()
{
    return {PluginTexts::Get(u"L10nAuthIdle_Text127", u"Default (alphabetical order)"),
            PluginTexts::Get(u"L10nAuthIdle_Text128", u"Fewest cards first"),
            PluginTexts::Get(u"L10nAuthIdle_Text129", u"Most cards first"),
            PluginTexts::Get(u"L10nAuthIdle_Text130", u"Highest card value first")};
}

// The runner decides which game comes next; the page just redraws once that is done and if it
// still exists.
void IdleCardPageViewModel::runNext()
{
    [](IdleCardPageViewModel* self, Veyra::Common::LifetimeWatch alive) -> QCoro::Task<> {
        QCoro::Task<> next = self->runner_.ManualRunNextAsync();
        co_await std::move(next);
        if (alive) {
            self->refresh();
        }
    }(this, alive_.Watch());
}

// The list is reset before Changed goes out, so bindings that react to the signal already see a
// model that has told its views to read again.
void IdleCardPageViewModel::refresh()
{
    games_.Reset();
    emit Changed();
}

// ---- the session ----

QString IdleCardPageViewModel::PageLoadingText() const
{
    // The badge text is also the answer when nothing is loading, so the result has a meaning only
    // while one of the two operations is under way.
    return isCheckingLogin_ ? PluginTexts::Get(u"L10nAuthIdle_Text108", u"Checking Steam login status…")
                            : PluginTexts::Get(u"L10nAuthIdle_Text109", u"Loading badge data…");
}

// Empty until a badge request has brought the account's data, and again after signing out.
QString IdleCardPageViewModel::UserName() const
{
    return userIdleInfo_ && userIdleInfo_->UserName ? QString::fromStdString(*userIdleInfo_->UserName) : QString();
}

QString IdleCardPageViewModel::PluginSubtitle() const
{
    if (services_.PluginAuthor.isEmpty()) {
        return {};
    }
    return PluginTexts::Get(u"Plugin_Author", u"Author: {0}").replace(QStringLiteral("{0}"), services_.PluginAuthor);
}

QString IdleCardPageViewModel::PluginIconUrl() const
{
    if (services_.PluginIcon.isEmpty()) {
        return {};
    }
    // Qt reads the image's format from its bytes; the media type only marks the address as an image.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(services_.PluginIcon.toBase64());
}

QString IdleCardPageViewModel::TotalCardsAvgPriceText() const
{
    return QStringLiteral("￥") + QString::fromStdString(totalCardsAvgPrice_.ToString());
}

// Without a LogAndShow service the failure is dropped here, and the callers carry on as they would
// after reporting it.
void IdleCardPageViewModel::Report(const char* operation, const std::exception& failure, const QString& title)
{
    if (services_.LogAndShow) {
        services_.LogAndShow(operation, failure, title);
    }
}

// Returns false for a page that is already active. The sign-in check is started on the first
// activation only; the task is not awaited, since a QCoro task begins at once and runs on by
// itself.
bool IdleCardPageViewModel::Activation()
{
    if (IsActive()) {
        return false;
    }
    if (IsFirstActivation()) {
        CheckLoginAndLoadAsync();
    }
    return TabItemViewModel::Activation();
}

// The private games have to be known before the badges are loaded, because RunLoadBadges leaves
// them out of the totals. Each step tests the watch first, as the page may have gone during the
// wait before it.
QCoro::Task<> IdleCardPageViewModel::CheckLoginAndLoadAsync()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const bool signedIn = co_await CheckLoginAsync();
    if (alive && signedIn) {
        // The private games are asked once per session, before its first badge load.
        co_await RefreshPrivateGameAppIds();
    }
    if (alive && signedIn) {
        co_await LoadBadgesForPageAsync();
    }
}

// Restores the stored session or brings up the sign-in form. True means signed in, and the caller
// may go on to load badges. False is also the answer when another sign-in operation is running or
// the form is already on screen, which is what view state 0 stands for.
QCoro::Task<bool> IdleCardPageViewModel::CheckLoginAsync()
{
    if (loginOperationInProgress_ || viewState_ == 0) {
        co_return false;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // Blocks a second check or a sign-out while this one waits. Failures are caught inside this
    // method and run on to the end, where both flags are lowered again.
    loginOperationInProgress_ = true;
    isCheckingLogin_ = true;
    emit Changed();
    bool result = false;
    bool showForm = false;
    try {
        std::shared_ptr<SteamSession> session;
        if (services_.LoadSession) {
            session = co_await services_.LoadSession();
        }
        if (!alive) {
            co_return false;
        }
        if (session) {
            // A stored session whose id is not a plain number is passed over, and the sign-in
            // state stays as it was.
            if (const auto steamId = ParseSteamId(session->SteamId)) {
                loginState_->SteamId = *steamId;
                loginState_->AccessToken = session->AccessToken;
                loginState_->RefreshToken = session->RefreshToken;
                Common::CookieCollection cookies;
                // The snapshot is named: the cookie list is a view into it.
                const Common::CookieContainer snapshot = session->CookieContainer->Snapshot();
                for (const Common::Cookie& cookie : snapshot.GetAllCookies()) {
                    cookies.Add(cookie);
                }
                // The collection is filled aside and replaces the old one whole, so no cookie of
                // an earlier session remains in it.
                loginState_->Cookies = std::move(cookies);
                loginState_->Success = true;
                isLogin_ = true;
            }
        }
        // Tests the state and not the session, so an account already signed in counts even when no
        // session could be loaded.
        if (loginState_->Success) {
            const std::optional<std::uint64_t> clientUser =
                services_.SteamClientUser ? services_.SteamClientUser() : std::nullopt;
            // A mismatch is shown but does not fail the sign-in: the badges still load, and it is
            // startOrStop that refuses to idle.
            if (clientUser && *clientUser != loginState_->SteamId && services_.ShowError) {
                services_.ShowError(SteamUserMismatchText());
            }
            result = true;
        } else {
            showForm = true;
        }
    } catch (const Veyra::Common::OperationCanceledException&) {
        // A cancelled load leads to the form without an error message, unlike other failures.
        showForm = true;
    } catch (const std::exception& failure) {
        Report("CheckLoginAsync", failure);
        showForm = true;
    }
    // Nothing below may run for a destroyed page, neither the form nor the lowering of the flags.
    if (!alive) {
        co_return false;
    }
    if (showForm) {
        ShowLoginForm();
    }
    isCheckingLogin_ = false;
    loginOperationInProgress_ = false;
    emit Changed();
    co_return result;
}

// Returns early when the form is already up, so that what has been typed into it is not lost.
// Otherwise an old form is dropped and a new one built around the current sign-in state.
void IdleCardPageViewModel::ShowLoginForm()
{
    if (viewState_ == 0 && loginViewModel_) {
        return;
    }
    isLogin_ = false;
    loginViewModel_.reset();
    if (services_.MakeLogin) {
        // The form receives the shared state object itself, and OnLoginCompleted reads the outcome
        // from there. A caller that wants a blank state has to call ResetLoginState before this
        // method.
        std::unique_ptr<UI::ViewModels::SteamLoginViewModel> login = services_.MakeLogin(loginState_);
        if (services_.SavedAccountsLoader) {
            login->SavedAccountsLoader = services_.SavedAccountsLoader;
        }
        loginViewModel_ =
            std::make_unique<UI::ViewModels::IdleSteamLoginPageViewModel>(std::move(login), services_.ShowSuccess);
        // The flag passed to Close is ignored, because OnLoginCompleted looks at the shared state
        // itself. The watch covers a close that arrives after the page has gone.
        loginViewModel_->Close = [this, alive = alive_.Watch()](bool) {
            if (alive) {
                OnLoginCompleted();
            }
        };
    }
    viewState_ = 0;
    emit Changed();
}

// A form closed without a successful sign-in changes nothing and stays in place. After success the
// page leaves the form and loads in the same order as CheckLoginAndLoadAsync: private games,
// badges, then the list.
QCoro::Task<> IdleCardPageViewModel::OnLoginCompleted()
{
    if (!loginState_->Success || isLoadingBadges_) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    isLogin_ = true;
    isLoadingBadges_ = true;
    // The form's view model is kept although the view moves on: RefreshAccessTokenAsync still asks
    // it whether the sign-in is to be remembered.
    viewState_ = 1;
    emit Changed();
    co_await RefreshPrivateGameAppIds();
    if (!alive) {
        co_return;
    }
    const bool loaded = co_await LoadBadges();
    if (!alive) {
        co_return;
    }
    // On failure the list stays as it was. LoadBadges may by now have brought the form back, so
    // the view state is not touched here.
    if (loaded) {
        SteamAppsSort();
    }
    isLoadingBadges_ = false;
    emit Changed();
}

// A second request during a load is dropped, not queued. Used for the first load and for the
// reload button alike.
QCoro::Task<> IdleCardPageViewModel::LoadBadgesForPageAsync()
{
    if (isLoadingBadges_) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    isLoadingBadges_ = true;
    emit Changed();
    const bool loaded = co_await LoadBadges();
    if (!alive) {
        co_return;
    }
    if (loaded) {
        SteamAppsSort();
    }
    isLoadingBadges_ = false;
    emit Changed();
}

// Makes sure of a valid access token, then reads the badges. True means badges_ and the totals are
// new; the list of games is not rebuilt here, so callers follow up with SteamAppsSort.
QCoro::Task<bool> IdleCardPageViewModel::LoadBadges()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        const std::string accessToken = loginState_->AccessToken.value_or(std::string());
        // Without a validity service the token counts as expired, and a renewal is attempted.
        if (!services_.IsAccessTokenValid || !services_.IsAccessTokenValid(accessToken)) {
            std::optional<std::string> renewed;
            if (!IsBlank(loginState_->RefreshToken) && services_.RefreshAccessToken) {
                // The id and the token are copied before the wait, because loginState_ may be
                // replaced by another object while the request is running.
                const std::uint64_t steamId = loginState_->SteamId;
                const std::string refreshToken = *loginState_->RefreshToken;
                renewed = co_await services_.RefreshAccessToken(steamId, refreshToken);
                if (!alive) {
                    co_return false;
                }
            }
            // A missing refresh token, a missing service and a blank answer all end here: the
            // session cannot be continued, so it is forgotten and the user has to sign in again.
            if (IsBlank(renewed)) {
                if (services_.RemoveStoredSession) {
                    co_await services_.RemoveStoredSession();
                    if (!alive) {
                        co_return false;
                    }
                }
                if (services_.RemoveSession) {
                    // Has to come before ResetLoginState, which would leave no id to remove the
                    // session by.
                    services_.RemoveSession(std::to_string(loginState_->SteamId));
                }
                ResetLoginState();
                ShowLoginForm();
                co_return false;
            }
            const std::string accessToken = *renewed;
            co_await RefreshAccessTokenAsync(accessToken);
            if (!alive) {
                co_return false;
            }
        }
        // Awaited inside the try block, so that an exception thrown while the badges are read
        // reaches the handlers below.
        co_return co_await RunLoadBadges();
    } catch (const Veyra::Common::OperationCanceledException&) {
        co_return false;
    } catch (const std::exception& failure) {
        if (alive) {
            // Kept for the page until a later load succeeds or the sign-in state is reset. The
            // badges and totals of the last good load are left in place.
            badgesFailure_ = PluginTexts::Get(u"IdleCard_BadgesNotRead",
                                              u"The badges could not be read ({0}): the cards left and their value "
                                              u"are not known. Reload the badges to try again.")
                                 .replace(QStringLiteral("{0}"), QString::fromUtf8(failure.what()));
            emit Changed();
            Report("LoadBadges", failure,
                   PluginTexts::Get(u"IdleCard_BadgesNotReadTitle", u"The badges could not be read"));
        }
        co_return false;
    }
}

// The token is taken by value, so it lives in the coroutine's frame during the save. The sign-in
// state is updated first, and the host's session is then built anew from it.
QCoro::Task<> IdleCardPageViewModel::RefreshAccessTokenAsync(std::string accessToken)
{
    loginState_->AccessToken = accessToken;
    auto session = std::make_shared<SteamSession>();
    session->SteamId = std::to_string(loginState_->SteamId);
    session->AccessToken = std::move(accessToken);
    session->RefreshToken = loginState_->RefreshToken.value_or(std::string());
    session->GenerateSetCookie("steamcommunity.com", "steampowered.com");
    if (services_.AddOrSetSession) {
        services_.AddOrSetSession(session);
    }
    // With no form, the session came from the store and is saved again with its new token. After a
    // sign-in through the form it is saved only if the user chose to be remembered.
    if ((!loginViewModel_ || loginViewModel_->Login().RememberLogin()) && services_.SaveSession) {
        co_await services_.SaveSession(session);
    }
}

// Repeats the request for as long as the answer is 403 and the user supplies a PIN. Any other
// status than 200 is thrown for LoadBadges to report, while a declined PIN returns false without
// an error.
QCoro::Task<bool> IdleCardPageViewModel::RunLoadBadges()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    while (true) {
        if (!services_.GetBadges) {
            co_return false;
        }
        const std::string steamId = std::to_string(loginState_->SteamId);
        const std::string currency = Currency;
        Veyra::SteamClient::BadgesResult result = co_await services_.GetBadges(steamId, currency);
        if (!alive) {
            co_return false;
        }
        // Taken over before the status is looked at, so an error answer replaces the user data
        // too.
        userIdleInfo_ = result.Info;
        if (result.StatusCode == 403) {
            const QString title = PluginTexts::Get(
                u"Idle_NeedParentalPIN",
                u"Your account may have activated family monitoring. Please enter the PIN code to exit family "
                u"monitoring. The current operation will not affect monitoring of other devices.");
            const std::optional<QString> pin = co_await AskParentalPin(title);
            // Declining or leaving the PIN empty ends the load quietly, with the earlier badges
            // still in place.
            if (!alive || !pin || pin->isEmpty()) {
                co_return false;
            }
            const std::string pinText = pin->toStdString();
            co_await services_.UnlockParental(steamId, pinText);
            if (!alive) {
                co_return false;
            }
            // Asks for the badges again after the unlock; if the answer is still 403, the PIN
            // prompt comes back.
            continue;
        }
        if (result.StatusCode != 200) {
            const QString text =
                PluginTexts::Get(u"IdleCard_BadgesErrorStatus_", u"{0} status code: {1}")
                    .replace(QStringLiteral("{0}"),
                             PluginTexts::Get(u"Idle_GetBadgesError", u"Failed to obtain badge information"))
                    .replace(QStringLiteral("{1}"), QString::number(result.StatusCode));
            throw Veyra::Common::Exception(text.toStdString());
        }
        // A good answer without a badge list is treated as an account with no badges.
        badges_ = result.Badges.value_or(std::vector<SteamBadge>());
        badgesFailure_.clear();
        totalCardsRemaining_ = 0;
        PriceSum value;
        for (const SteamBadge& badge : badges_) {
            // Games without cards left and excluded games add nothing to either total. With 3
            // cards at 0.50 and 2 at 0.25 the page shows 5 cards worth 2.00, and a private game
            // with 4 more would not change that.
            if (badge.CardsRemaining == 0 || privateGameAppIds_.contains(badge.AppId) ||
                SteamIdleSettings::IsBlacklistedApp(badge.AppId)) {
                continue;
            }
            value.Add(badge.RegularAvgPrice, badge.CardsRemaining);
            totalCardsRemaining_ += badge.CardsRemaining;
        }
        totalCardsAvgPrice_ = value.Total();
        emit Changed();
        co_return true;
    }
}

// Uses the host's dialog if there is one. Otherwise the title is put into pinPrompt_ for the page
// to show, and the coroutine sleeps until PinAnswered is emitted. No value means that the user
// declined or the wait ended without an answer.
QCoro::Task<std::optional<QString>> IdleCardPageViewModel::AskParentalPin(QString title)
{
    if (services_.AskParentalPin) {
        std::optional<QString> pin = co_await services_.AskParentalPin(title);
        co_return pin;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    pinPrompt_ = title;
    emit Changed();
    const auto answered = co_await Veyra::Common::WaitForSignal(this, &IdleCardPageViewModel::PinAnswered);
    if (!alive || !answered) {
        co_return std::nullopt;
    }
    const std::tuple<bool, QString>& answer = *answered;
    // The prompt is cleared before the answer is examined, so that it goes away after a refusal as
    // well.
    pinPrompt_.clear();
    emit Changed();
    if (!std::get<0>(answer)) {
        co_return std::nullopt;
    }
    std::optional<QString> pin = std::get<1>(answer);
    co_return pin;
}

// Rebuilds the list of games from the loaded badges in the chosen order, without any request.
// Excluded games stay in the list with their marks. On failure it returns false and the previous
// list survives, since it is replaced only as the last step.
bool IdleCardPageViewModel::SteamAppsSort()
{
    try {
        // Sorting pointers leaves badges_ in its loaded order. They stay valid because nothing
        // changes badges_ before this method returns.
        std::vector<const SteamBadge*> rows;
        for (const SteamBadge& badge : badges_) {
            if (badge.CardsRemaining != 0) {
                rows.push_back(&badge);
            }
        }
        switch (SteamIdleSettings::IdleSequentital().ActualValue()) {
        case IdleSequentital::LeastCards:
            // The sort is stable, so games with equally many cards keep the order in which the
            // badges were loaded.
            std::stable_sort(rows.begin(), rows.end(), [](const SteamBadge* a, const SteamBadge* b) {
                return a->CardsRemaining < b->CardsRemaining;
            });
            break;
        case IdleSequentital::Mostcards:
            std::stable_sort(rows.begin(), rows.end(), [](const SteamBadge* a, const SteamBadge* b) {
                return a->CardsRemaining > b->CardsRemaining;
            });
            break;
        case IdleSequentital::Mostvalue:
            std::stable_sort(rows.begin(), rows.end(), [](const SteamBadge* a, const SteamBadge* b) {
                const double x = a->RegularAvgPrice.ToDouble();
                const double y = b->RegularAvgPrice.ToDouble();
                // A price of zero goes behind the others, so 0, 0.10 and 0.30 come out as 0.30,
                // 0.10, 0. What is compared is the price of one card, not that price times the
                // cards left.
                if (a->RegularAvgPrice.IsZero() != b->RegularAvgPrice.IsZero()) {
                    return b->RegularAvgPrice.IsZero();
                }
                return x > y;
            });
            break;
        // Keeps the order in which the badges were loaded; no sorting is done here.
        case IdleSequentital::Default:
            break;
        }
        std::vector<IdleGame> games;
        games.reserve(rows.size());
        excludedPrivateGameCount_ = 0;
        excludedBlacklistGameCount_ = 0;
        for (const SteamBadge* badge : rows) {
            IdleGame game;
            game.AppId = badge->AppId;
            game.Name = QString::fromStdString(badge->AppName);
            game.HoursPlayed = badge->HoursPlayed;
            game.CardsRemaining = badge->CardsRemaining;
            // The marks are looked up afresh at each rebuild, so calling this method is enough to
            // bring a changed blacklist into the list.
            game.Private = privateGameAppIds_.contains(badge->AppId);
            game.Blacklisted = SteamIdleSettings::IsBlacklistedApp(badge->AppId);
            excludedPrivateGameCount_ += game.Private ? 1 : 0;
            excludedBlacklistGameCount_ += game.Blacklisted ? 1 : 0;
            games.push_back(std::move(game));
        }
        // The count chooses between the singular and the plural text and then fills the
        // placeholder. With no private game the tip is empty.
        privateGameExcludeTip_ =
            excludedPrivateGameCount_ > 0
                ? PluginTexts::GetCount(u"L10nAuthIdle_PrivateExclusion",
                                        static_cast<std::uint64_t>(excludedPrivateGameCount_),
                                        u"Detected {0} private game. It will be excluded from idling automatically.",
                                        u"Detected {0} private games. These games will be excluded from idling "
                                        u"automatically.")
                      .replace(QStringLiteral("{0}"), QString::number(excludedPrivateGameCount_))
                : QString();
        idleGameList_ = std::move(games);
        refresh();
        return true;
    } catch (const std::exception& failure) {
        Report("SteamAppsSort", failure);
        return false;
    }
}

// A new object is made instead of clearing the old one, so a form that still holds the old state
// can no longer write into the page's.
void IdleCardPageViewModel::ResetLoginState()
{
    loginState_ = std::make_shared<SteamLoginState>();
    badgesFailure_.clear();
}

// One button for both directions: signed out, it runs the sign-in check and the load; signed in,
// it ends the session. It does nothing while another operation is running or the form is showing.
QCoro::Task<> IdleCardPageViewModel::LoginOrLogoutAsync()
{
    if (loginOperationInProgress_ || isCheckingLogin_ || isLoadingBadges_ || viewState_ == 0) {
        co_return;
    }
    if (!isLogin_) {
        co_await CheckLoginAndLoadAsync();
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    loginOperationInProgress_ = true;
    try {
        QCoro::Task<Veyra::Common::AsyncLock::Guard> locking = runner_.LockAsync();
        // Waits for a restart or a blacklist change in progress and keeps new ones out until the
        // session and the lists have been cleared.
        const Veyra::Common::AsyncLock::Guard guard = co_await std::move(locking);
        if (services_.RemoveStoredSession) {
            co_await services_.RemoveStoredSession();
        }
        if (alive) {
            // Idling stops before the session goes, so that no child runs without it.
            if (runner_.RunState()) {
                runner_.Stop();
            }
            if (services_.RemoveSession) {
                services_.RemoveSession(std::to_string(loginState_->SteamId));
            }
            ResetLoginState();
            userIdleInfo_.reset();
            // All data of the account goes together, so that the next one to sign in does not see
            // its games, totals or private marks.
            badges_.clear();
            idleGameList_.clear();
            privateGameAppIds_.clear();
            totalCardsRemaining_ = 0;
            totalCardsAvgPrice_ = Decimal();
            excludedBlacklistGameCount_ = 0;
            excludedPrivateGameCount_ = 0;
            privateGameExcludeTip_.clear();
            // Comes after ResetLoginState, so the new form is bound to the blank state.
            ShowLoginForm();
        }
    } catch (const Veyra::Common::OperationCanceledException&) {
    } catch (const std::exception& failure) {
        if (alive) {
            Report("LoginOrLogoutAsync", failure);
        }
    }
    // Reached after success, cancellation and failure alike, so the button works again in each
    // case.
    if (alive) {
        loginOperationInProgress_ = false;
        refresh();
    }
}

// The change waits for the runner's lock, so it cannot fall into the middle of another operation
// on the run. The id is copied into the frame and stays valid during the wait.
void IdleCardPageViewModel::ToggleBlacklistIdleGame(std::uint32_t appId)
{
    [](IdleCardPageViewModel* self, Veyra::Common::LifetimeWatch alive, std::uint32_t app) -> QCoro::Task<> {
        QCoro::Task<Veyra::Common::AsyncLock::Guard> locking = self->runner_.LockAsync();
        const Veyra::Common::AsyncLock::Guard guard = co_await std::move(locking);
        if (alive) {
            self->ToggleBlacklistLocked(app);
        }
    }(this, alive_.Watch(), appId);
}

// The caller must hold the runner's lock, which is why Restart is called directly. The name is
// stored along with the id and stays empty if the game is not in the list.
void IdleCardPageViewModel::ToggleBlacklistLocked(std::uint32_t appId)
{
    QString name;
    for (const IdleGame& game : idleGameList_) {
        if (game.AppId == appId) {
            name = game.Name;
        }
    }
    SteamIdleSettings::ToggleBlacklistedApp(appId, name);
    // The sort stands first in the condition, so the marks are renewed even without a run; the
    // restart follows only if a run is on and the sort succeeded.
    if (SteamAppsSort() && runner_.RunState()) {
        runner_.Restart(idleGameList_);
    }
    refresh();
}

// Asks which games the account has set to private. A failure is reported but not passed on, so the
// badge load that follows still takes place.
QCoro::Task<> IdleCardPageViewModel::RefreshPrivateGameAppIds()
{
    if (!services_.GetPrivateGameAppIds || loginState_->SteamId == 0) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        const std::string steamId = std::to_string(loginState_->SteamId);
        const std::pair<std::vector<std::uint32_t>, int> answer = co_await services_.GetPrivateGameAppIds(steamId);
        if (!alive) {
            co_return;
        }
        // The old set is dropped once an answer is there. A status other than 200 thus leaves no
        // game marked private, while an exception keeps the earlier set.
        privateGameAppIds_.clear();
        if (answer.second == 200) {
            privateGameAppIds_.insert(answer.first.begin(), answer.first.end());
        }
    } catch (const std::exception& failure) {
        if (alive) {
            Report("RefreshPrivateGameAppIds", failure);
        }
    }
}

IdleRunner::BadgeLoader IdleCardPageViewModel::RunnerBadgeLoader()
{
    // Not a coroutine itself: the task's frame keeps its own copy of the flag.
    return [this, alive = alive_.Watch()]() { return LoadForRunnerAsync(alive); };
}

// Loads and sorts for the runner. No value means that the load or the sort failed or the page is
// gone; an empty list means that the load worked and no game has cards left.
QCoro::Task<std::optional<std::vector<IdleGame>>>
IdleCardPageViewModel::LoadForRunnerAsync(Veyra::Common::LifetimeWatch alive)
{
    // Tested before the first use of a member, because the runner may call the loader after the
    // page has been destroyed.
    if (!alive) {
        co_return std::nullopt;
    }
    const bool loaded = co_await LoadBadges();
    if (!alive || !loaded || !SteamAppsSort()) {
        co_return std::nullopt;
    }
    // A copy: the page keeps its list (co_return of a member would move it out).
    std::vector<IdleGame> games = idleGameList_;
    co_return games;
}

// Entry point for the page: the task is started and left to run, and LoginOrLogoutAsync itself
// turns away a second click.
void IdleCardPageViewModel::loginOrLogout()
{
    LoginOrLogoutAsync();
}

// Reads the badges again but not the private games, which keep the marks from the last sign-in.
void IdleCardPageViewModel::reloadBadges()
{
    LoadBadgesForPageAsync();
}

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
