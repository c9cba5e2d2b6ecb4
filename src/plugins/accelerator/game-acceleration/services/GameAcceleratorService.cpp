// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorService.h"

#include "web-service/models/CatalogueRecords.h"

#include "plugins/accelerator/game-acceleration/services/GameAcceleratorSettings.h"

#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/QStringExtensions.h"
#include "common/core/common/SignalOrGone.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/common/ThreadPoolWork.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <qcoro/qcorofuture.h>

#include "common/core/common/SignalWait.h"

#include <algorithm>
#include <climits>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

const QString ServiceTag = QStringLiteral("GameAcceleratorService");
using Veyra::Common::ToastIcon;

GameAcceleratorService*& CurrentInstance()
{
    static GameAcceleratorService* service = nullptr;
    return service;
}

std::optional<QString> OptionalName(const Tessaly::Models::Text& text)
{
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

bool SameMoment(const XunYouGameViewModel::Moment& a, const XunYouGameViewModel::Moment& b)
{
    return a.has_value() == b.has_value() && (!a || a->UtcTicks() == b->UtcTicks());
}

QString ServiceText(const char16_t* key, const char16_t* english)
{
    return GameText(key, english);
}

} // namespace

GameAcceleratorService::GameAcceleratorService(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies))
{
    if (!deps_.Now) {
        deps_.Now = [] { return Veyra::Common::DateTimeOffset::Now(); };
    }
    if (!deps_.QueryGameInfo) {
        deps_.QueryGameInfo = [](int gameId) {
            return Veyra::Common::RunOnThreadPool<std::optional<Tessaly::Models::XunYouGameInfo>>(
                [gameId] { return Tessaly::XunYouSDK::GetGameInfo(gameId); });
        };
    }
    if (!deps_.QueryPicInfo) {
        deps_.QueryPicInfo = [](int gameId) {
            return Veyra::Common::RunOnThreadPool<std::optional<Tessaly::Models::XunYouPicInfo>>(
                [gameId] { return Tessaly::XunYouSDK::GetPicInfo(gameId); });
        };
    }
    durationTimer_.setInterval(1000);
    connect(&durationTimer_, &QTimer::timeout, this, &GameAcceleratorService::UpdateAccelerationDuration);
    if (deps_.Backend) {
        deps_.Backend->InitStateSubscribe();
    }
    if (!IsSupported()) {
        return;
    }
    LoadGames();
    Forget(RefreshAllGames());
}

GameAcceleratorService::~GameAcceleratorService()
{
    alive_.End();
    if (CurrentInstance() == this) {
        CurrentInstance() = nullptr;
    }
}

GameAcceleratorService* GameAcceleratorService::Current()
{
    return CurrentInstance();
}

void GameAcceleratorService::SetCurrent(GameAcceleratorService* service)
{
    CurrentInstance() = service;
}

bool GameAcceleratorService::IsSupported() const
{
    return Tessaly::XunYouSDK::IsSupported();
}

bool GameAcceleratorService::HasCurrentAcceleratorGame() const
{
    return current_ && (current_->IsAccelerating() || current_->IsAccelerated());
}

void GameAcceleratorService::Forget(QCoro::Task<> task)
{
    Veyra::Common::TaskExtensions::ForgetAndDispose(std::move(task));
}

XunYouGameViewModel* GameAcceleratorService::Entry(QObject* object) const
{
    return qobject_cast<XunYouGameViewModel*>(object);
}

void GameAcceleratorService::Toast(ToastIcon icon, const QString& text)
{
    if (deps_.Toast) {
        deps_.Toast->Show(icon, text);
    }
}

void GameAcceleratorService::Track(const QString& name, const QVariantMap& properties)
{
    if (deps_.Track) {
        deps_.Track(name, properties);
    }
}

void GameAcceleratorService::ReportFailure(const ApiRsp<void>& response)
{
    Toast(ToastIcon::Error, QString::fromStdString(response.InternalMessage.value_or(std::string())));
    QString url = QString::fromStdString(response.Url);
    url = url.trimmed().isEmpty() ? QString() : url.section(QLatin1Char('?'), 0, 0);
    Veyra::Common::Log::Error(QStringLiteral("HandleUI"), response.ClientException,
                              QStringLiteral("message: %1, url: %2")
                                  .arg(QString::fromStdString(response.InternalMessage.value_or(std::string())), url));
}

void GameAcceleratorService::SetLoadingCatalog(bool value)
{
    if (Veyra::Common::SetProperty(isLoadingCatalog_, value)) {
        emit loadingChanged();
    }
}

void GameAcceleratorService::SetLoadingGames(bool value)
{
    if (Veyra::Common::SetProperty(isLoadingGames_, value)) {
        emit loadingChanged();
    }
}

// ---- catalogue and game list ----

QCoro::Task<> GameAcceleratorService::EnsureCatalogLoadedAsync(bool force)
{
    if (!IsSupported()) {
        if (!catalogFailed_) {
            catalogFailed_ = true;
            emit catalogChanged();
        }
        co_return;
    }
    if (isLoadingCatalog_) {
        // A load is running: wait for it rather than starting a second one.
        co_await Veyra::Common::WaitForSignal(this, &GameAcceleratorService::catalogChanged);
        co_return;
    }
    if (isCatalogLoaded_ && !force) {
        co_return;
    }
    SetLoadingCatalog(true);
    QPointer<GameAcceleratorService> alive(this);
    try {
        // The partner's queries block until the library answers: they run on the thread pool.
        using Games = std::optional<std::vector<Tessaly::Models::XunYouGame>>;
        auto queries = [] {
            Games allGames = Tessaly::XunYouSDK::GetAllGames();
            Games hotGames = Tessaly::XunYouSDK::GetHotGames();
            return std::pair<Games, Games>(std::move(allGames), std::move(hotGames));
        };
        QFuture<std::pair<Games, Games>> query = Veyra::Common::RunOnThreadPool<std::pair<Games, Games>>(queries);
        auto [all, hot] = co_await query;
        if (!alive) {
            co_return;
        }
        if (all) {
            allGames_ = std::move(all);
        }
        if (hot) {
            hotGames_ = std::move(hot);
        }
        isCatalogLoaded_ = all.has_value() && hot.has_value();
        if (!isCatalogLoaded_) {
            Veyra::Common::Log::Error(ServiceTag, QStringLiteral("The partner library gave no game catalog."));
        }
    } catch (...) {
        isCatalogLoaded_ = false;
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not load the game acceleration catalog."));
    }
    // What the person can browse: both lists, from this load or an earlier one.
    catalogFailed_ = !allGames_ || !hotGames_;
    if (!alive) {
        co_return;
    }
    SetLoadingCatalog(false);
    emit catalogChanged();
}

void GameAcceleratorService::LoadGames()
{
    if (!IsSupported() || isLoadingGames_) {
        return;
    }
    SetLoadingGames(true);
    try {
        bool added = false;
        if (const auto stored = GameAcceleratorSettings::MyGames().Value()) {
            for (const auto& [id, record] : *stored) {
                if (!record || myGamesById_.contains(id)) {
                    continue;
                }
                auto* entry = XunYouGameViewModel::FromStored(*record, this);
                myGames_.append(entry);
                myGamesById_.insert(entry->Id(), entry);
                added = true;
            }
        }
        if (added) {
            emit myGamesChanged();
        }
        for (XunYouGameViewModel* entry : myGames_) {
            LoadPicture(entry);
        }
    } catch (...) {
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not load accelerator games."));
    }
    SetLoadingGames(false);
}

void GameAcceleratorService::LoadPicture(XunYouGameViewModel* entry)
{
    if (entry == nullptr || entry->PicInfo() || !IsSupported() || pictureRequests_.contains(entry->Id())) {
        return;
    }
    pictureRequests_.insert(entry->Id());
    Forget(LoadPictureAsync(entry));
}

QCoro::Task<> GameAcceleratorService::LoadPictureAsync(QPointer<XunYouGameViewModel> entry)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const int id = entry->Id();
    std::optional<Tessaly::Models::XunYouPicInfo> pictures;
    try {
        QFuture<std::optional<Tessaly::Models::XunYouPicInfo>> query = deps_.QueryPicInfo(id);
        pictures = co_await query;
    } catch (...) {
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not load the pictures of game {id}."), id);
    }
    if (!alive) {
        co_return;
    }
    pictureRequests_.remove(id);
    if (entry && pictures && !entry->PicInfo()) {
        entry->SetPicInfo(std::move(pictures));
    }
}

QCoro::Task<bool> GameAcceleratorService::LoadGameInfoAsync(XunYouGameViewModel* raw)
{
    if (raw == nullptr) {
        co_return false;
    }
    QPointer<XunYouGameViewModel> entry(raw);
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const int id = entry->Id();
    const quint64 request = ++lastGameInfoRequest_;
    gameInfoRequests_.insert(id, request);
    std::optional<Tessaly::Models::XunYouGameInfo> info;
    try {
        QFuture<std::optional<Tessaly::Models::XunYouGameInfo>> query = deps_.QueryGameInfo(id);
        info = co_await query;
    } catch (...) {
        // Counts as no information: the caller says it could not get any.
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not load the information of game {id}."), id);
    }
    if (!alive) {
        co_return false;
    }
    if (gameInfoRequests_.value(id) != request) {
        co_return false; // a newer request answers for this game
    }
    gameInfoRequests_.remove(id);
    if (!entry) {
        co_return false;
    }
    entry->SetGameInfo(std::move(info));
    co_return true;
}

XunYouGameViewModel* GameAcceleratorService::AddOrGetMyGame(const Tessaly::Models::XunYouGame& game,
                                                            XunYouGameViewModel* use, bool notify)
{
    if (auto* listed = myGamesById_.value(game.Id)) {
        return listed;
    }
    if (const auto stored = GameAcceleratorSettings::MyGames().TryGetValue(game.Id); stored && *stored) {
        auto* entry = XunYouGameViewModel::FromStored(**stored, this);
        myGames_.append(entry);
        myGamesById_.insert(entry->Id(), entry);
        emit myGamesChanged();
        LoadPicture(entry);
        return entry;
    }
    XunYouGameViewModel* entry = current_ && current_->Id() == game.Id ? current_.data() : use;
    if (entry == nullptr) {
        entry = new XunYouGameViewModel(game, this);
    }
    SaveGame(entry);
    LoadPicture(entry);
    if (notify) {
        Toast(ToastIcon::Success, ServiceText(u"L10nAccel_108", u"Added to game list"));
    }
    return entry;
}

void GameAcceleratorService::SaveGame(XunYouGameViewModel* entry)
{
    if (entry == nullptr) {
        return;
    }
    GameAcceleratorSettings::MyGames().Add(entry->Id(), std::make_shared<StoredGameEntry>(entry->ToStored()));
    if (myGamesById_.value(entry->Id()) != entry) {
        if (auto* old = myGamesById_.value(entry->Id())) {
            myGames_.replace(myGames_.indexOf(old), entry);
        } else {
            myGames_.append(entry);
        }
        if (entry->parent() == nullptr) {
            entry->setParent(this);
        }
        myGamesById_.insert(entry->Id(), entry);
        emit myGamesChanged();
    }
}

XunYouGameViewModel* GameAcceleratorService::FindGame(int id)
{
    if (id == 0) {
        return nullptr;
    }
    if (current_ && current_->Id() == id) {
        return current_;
    }
    if (startingGame_ && startingGame_->Id() == id) {
        return startingGame_;
    }
    if (auto* listed = myGamesById_.value(id)) {
        return listed;
    }
    for (const auto* list : {&allGames_, &hotGames_}) {
        if (!*list) {
            continue;
        }
        for (const auto& game : **list) {
            if (game.Id == id) {
                return new XunYouGameViewModel(game, this);
            }
        }
    }
    return nullptr;
}

QCoro::Task<> GameAcceleratorService::DeleteMyGameAsync(XunYouGameViewModel* given)
{
    if (given == nullptr) {
        co_return;
    }
    QPointer<XunYouGameViewModel> entry = current_ && current_->Id() == given->Id() ? current_.data()
                                          : myGamesById_.contains(given->Id())      ? myGamesById_.value(given->Id())
                                                                                    : given;
    if (entry->IsAccelerating() || entry->IsStopAccelerating() || isChangingArea_ ||
        (startingGame_ && startingGame_->Id() == entry->Id())) {
        co_return;
    }
    const int id = entry->Id();
    if (entry->IsAccelerated()) {
        ignoredStateGameId_ = id;
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        const bool stopped = co_await StopGameAsync(entry);
        if (!alive || !entry) {
            co_return;
        }
        if (!stopped) {
            ignoredStateGameId_.reset();
            co_return;
        }
        if (entry == current_) {
            ClearCurrentGame();
        } else {
            RestoreGameStatus(entry);
        }
    }
    GameAcceleratorSettings::MyGames().Remove(id);
    if (auto* listed = myGamesById_.take(id)) {
        myGames_.removeAll(listed);
        emit myGamesChanged();
        if (listed != current_) {
            listed->deleteLater();
        }
    }
    Toast(ToastIcon::Success, ServiceText(u"L10nAccel_107", u"Removed"));
}

// ---- acceleration ----

bool GameAcceleratorService::IsBusyFor(XunYouGameViewModel* entry) const
{
    return !IsSupported() || entry == nullptr || startingGame_ || isChangingArea_ || entry->IsAccelerating() ||
           entry->IsStopAccelerating() || (current_ && (current_->IsAccelerating() || current_->IsStopAccelerating()));
}

QCoro::Task<> GameAcceleratorService::GameAccelerator(XunYouGameViewModel* raw)
{
    if (IsBusyFor(raw)) {
        co_return;
    }
    QPointer<XunYouGameViewModel> entry(raw);
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    if (entry->IsAccelerated()) {
        co_await StopGameAsync(entry);
        co_return;
    }
    const std::optional<User> user = deps_.CurrentUser ? deps_.CurrentUser() : std::nullopt;
    startingGame_ = entry;
    entry->SetIsAccelerating(true);
    bool accepted = false;
    try {
        do {
            if (!user || user->ZentraOpenId.trimmed().isEmpty()) {
                Toast(ToastIcon::Warning, ServiceText(u"L10nAccel_100", u"Sign in to use game acceleration!"));
                if (deps_.ShowSignIn) {
                    deps_.ShowSignIn();
                }
                break;
            }
            Track(QStringLiteral("GameAccelerator"), {{QStringLiteral("GameId"), QString::number(entry->Id())},
                                                      {QStringLiteral("GameName"), entry->Name()}});
            auto installed = co_await deps_.Backend->XY_IsInstall();
            if (!alive || !entry) {
                co_return;
            }
            if (!installed.IsSuccess()) {
                ReportFailure(installed);
                break;
            }
            if (!installed.Content) {
                auto* ask = new AcceleratorPathAskBoxViewModel(this);
                Track(QStringLiteral("AcceleratorPathAskBoxShow")); // once per showing
                folderAsk_ = ask;
                emit dialogsChanged();
                const bool answered =
                    co_await Veyra::Common::SignalOrGone(ask, &AcceleratorPathAskBoxViewModel::finished);
                if (!answered || !alive || !entry) {
                    co_return;
                }
                const bool confirmed = ask->Result();
                folderAsk_ = nullptr;
                ask->deleteLater();
                emit dialogsChanged();
                if (!confirmed) {
                    break;
                }
                co_await InstallAccelerator();
                if (!alive || !entry) {
                    co_return;
                }
                installed = co_await deps_.Backend->XY_IsInstall();
                if (!alive || !entry) {
                    co_return;
                }
                if (!installed.IsSuccess()) {
                    ReportFailure(installed);
                    break;
                }
                if (!installed.Content) {
                    break;
                }
            }
            const auto running = co_await deps_.Backend->XY_IsRunning();
            if (!alive || !entry) {
                co_return;
            }
            if (!running.IsSuccess()) {
                ReportFailure(running);
                break;
            }
            const bool loaded = co_await LoadGameInfoAsync(entry);
            if (!alive || !entry) {
                co_return;
            }
            if (!loaded) {
                break; // a newer request for this game's information took over
            }
            if (!entry->GameInfo() || !entry->GameInfo()->Areas || entry->GameInfo()->Areas->empty()) {
                Toast(ToastIcon::Warning, ServiceText(u"L10nAccel_101", u"Failed to get game information"));
                break;
            }
            const auto* area = entry->SelectedArea() ? entry->FindArea(entry->SelectedArea()->Id) : nullptr;
            const auto* server = area && entry->SelectedServer()
                                     ? XunYouGameViewModel::FindServer(area, entry->SelectedServer()->Id)
                                     : nullptr;
            const bool areaHasServers = area && area->Servers && !area->Servers->empty();
            if (area == nullptr || (areaHasServers && server == nullptr)) {
                const int choice = co_await ShowRegionPickerAsync(entry);
                if (!alive || !entry) {
                    co_return;
                }
                if (choice == 0) {
                    break;
                }
                if (choice == 1) {
                    SaveGame(entry);
                    Toast(ToastIcon::Success,
                          ServiceText(u"GameAccelerator_AreaSavedToast", u"Acceleration region saved"));
                    break;
                }
            } else {
                entry->SetSelectedArea(*area);
                entry->SetSelectedServer(server ? std::optional(*server) : std::nullopt);
            }
            if (!entry->SelectedArea()) {
                break;
            }
            SaveGame(entry);
            if (ignoredStateGameId_ == entry->Id()) {
                ignoredStateGameId_.reset();
            }
            isStartingAcceleration_ = true;
            const auto chosenArea = *entry->SelectedArea();
            const auto chosenServer = entry->SelectedServer();
            const int serverId = chosenServer ? chosenServer->Id : 0;
            const auto serverName = chosenServer ? OptionalName(chosenServer->Name) : std::optional<QString>();
            ApiRsp<int> response;
            if (running.Content != 0) {
                response =
                    co_await deps_.Backend->XY_StartEx2(user->ZentraOpenId, user->NickName, entry->Id(), chosenArea.Id,
                                                        serverId, OptionalName(chosenArea.Name), serverName);
            } else {
                response = co_await deps_.Backend->XY_StartAccel(entry->Id(), chosenArea.Id, serverId,
                                                                 OptionalName(chosenArea.Name), serverName);
            }
            if (!alive || !entry) {
                co_return;
            }
            accepted = HandleStartResult(response);
            if (accepted && entry->IsAccelerating() && entry != current_) {
                SetConnecting(entry);
            }
        } while (false);
    } catch (...) {
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not start game acceleration."));
        Toast(ToastIcon::Error, ServiceText(u"L10nAccel_104", u"Failed to start acceleration"));
    }
    if (!alive) {
        co_return;
    }
    isStartingAcceleration_ = false;
    startingGame_ = nullptr;
    if (entry && !accepted && !entry->IsAccelerated()) {
        if (entry == current_) {
            ClearCurrentGame();
        } else {
            RestoreGameStatus(entry);
        }
    }
}

bool GameAcceleratorService::HandleStartResult(const ApiRsp<int>& response)
{
    if (!response.IsSuccess()) {
        ReportFailure(response);
        return false;
    }
    if (response.Content == 101) {
        Toast(ToastIcon::Info, ServiceText(u"L10nAccel_103", u"Starting acceleration..."));
        return true;
    }
    Toast(ToastIcon::Error, ServiceText(u"L10nAccel_104", u"Failed to start acceleration"));
    return false;
}

QCoro::Task<bool> GameAcceleratorService::StopGameAsync(XunYouGameViewModel* raw)
{
    QPointer<XunYouGameViewModel> entry(raw);
    if (!entry) {
        co_return false;
    }
    entry->SetIsStopAccelerating(true);
    bool result = false;
    try {
        const auto response = co_await deps_.Backend->XY_StopAccel();
        if (!response.IsSuccess()) {
            ReportFailure(response);
        } else if (response.Content == 0) {
            Toast(ToastIcon::Info, ServiceText(u"L10nAccel_105", u"Stopping acceleration..."));
            result = true;
        } else {
            Toast(ToastIcon::Error,
                  ServiceText(u"L10nAccel_106",
                              u"Failed to stop acceleration. Try stopping it in the accelerator client"));
        }
    } catch (...) {
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not stop game acceleration."));
        Toast(ToastIcon::Error,
              ServiceText(u"L10nAccel_106", u"Failed to stop acceleration. Try stopping it in the accelerator client"));
    }
    if (!result && entry) {
        entry->SetIsStopAccelerating(false);
    }
    co_return result;
}

QCoro::Task<> GameAcceleratorService::AcceleratorChangeAreaAsync(XunYouGameViewModel* raw)
{
    if (IsBusyFor(raw)) {
        co_return;
    }
    QPointer<XunYouGameViewModel> entry(raw);
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    isChangingArea_ = true;
    int choice = 0;
    std::optional<XunYouGameViewModel::Area> areaBefore;
    std::optional<XunYouGameViewModel::Server> serverBefore;
    try {
        const bool loaded = co_await LoadGameInfoAsync(entry);
        if (!alive) {
            co_return;
        }
        if (!loaded || !entry) {
            // The game went, or a newer request for its information took over: no picker.
        } else if (!entry->GameInfo() || !entry->GameInfo()->Areas || entry->GameInfo()->Areas->empty()) {
            Toast(ToastIcon::Warning, ServiceText(u"L10nAccel_101", u"Failed to get game information"));
        } else {
            areaBefore = entry->SelectedArea();
            serverBefore = entry->SelectedServer();
            choice = co_await ShowRegionPickerAsync(entry);
        }
    } catch (...) {
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not open the game acceleration region picker."));
        Toast(ToastIcon::Error, ServiceText(u"L10nAccel_101", u"Failed to get game information"));
        choice = 0;
    }
    if (!alive) {
        co_return;
    }
    isChangingArea_ = false;
    if (choice == 0 || !entry) {
        co_return;
    }
    const auto idOf = [](const auto& value) { return value ? std::optional<int>(value->Id) : std::nullopt; };
    if (choice == 2 && entry->IsAccelerated() && idOf(areaBefore) == idOf(entry->SelectedArea()) &&
        idOf(serverBefore) == idOf(entry->SelectedServer())) {
        co_return;
    }
    SaveGame(entry);
    if (choice == 1) {
        Toast(ToastIcon::Success, ServiceText(u"GameAccelerator_AreaSavedToast", u"Acceleration region saved"));
    } else if (!entry->IsAccelerated()) {
        co_await GameAccelerator(entry);
    } else {
        co_await RestartAccelerationAsync(entry, areaBefore, serverBefore);
    }
}

QCoro::Task<> GameAcceleratorService::RestartAccelerationAsync(XunYouGameViewModel* raw,
                                                               std::optional<XunYouGameViewModel::Area> areaBefore,
                                                               std::optional<XunYouGameViewModel::Server> serverBefore)
{
    QPointer<XunYouGameViewModel> entry(raw);
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    if (!entry || !entry->SelectedArea()) {
        co_return;
    }
    const auto area = *entry->SelectedArea();
    const auto server = entry->SelectedServer();
    const auto savedStart = entry->AccelerationStartedAt();
    startingGame_ = entry;
    entry->SetIsAccelerating(true);
    entry->SetIsAccelerated(false);
    entry->SetAccelerationStartedAt(std::nullopt);
    entry->SetAcceleratingProgress(0);
    bool accepted = false;
    try {
        isStartingAcceleration_ = true;
        const auto response = co_await deps_.Backend->XY_StartAccel(
            entry->Id(), area.Id, server ? server->Id : 0, OptionalName(area.Name),
            server ? OptionalName(server->Name) : std::optional<QString>());
        if (!alive) {
            co_return;
        }
        accepted = HandleStartResult(response);
        if (accepted && entry && entry->IsAccelerating()) {
            StopSpeedTest();
            SetConnecting(entry);
        }
    } catch (...) {
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not restart game acceleration for the selected region."));
        Toast(ToastIcon::Error, ServiceText(u"L10nAccel_104", u"Failed to start acceleration"));
    }
    if (!alive) {
        co_return;
    }
    isStartingAcceleration_ = false;
    startingGame_ = nullptr;
    if (!accepted && entry && entry == current_ && !entry->IsAccelerated()) {
        entry->SetSelectedArea(areaBefore);
        entry->SetSelectedServer(serverBefore);
        entry->SetAccelerationStartedAt(savedStart);
        entry->SetIsAccelerated(true);
        entry->SetIsAccelerating(false);
        SaveGame(entry);
    }
}

QCoro::Task<int> GameAcceleratorService::ShowRegionPickerAsync(XunYouGameViewModel* entry)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto* picker = new GameInfoPageViewModel(entry, entry != nullptr && !entry->IsAccelerated(), this);
    picker_ = picker;
    emit dialogsChanged();
    const bool answered = co_await Veyra::Common::SignalOrGone(picker, &GameInfoPageViewModel::finished);
    if (!answered || !alive) {
        co_return 0;
    }
    const int result = picker->ResultAction();
    picker_ = nullptr;
    picker->deleteLater();
    emit dialogsChanged();
    co_return result;
}

QCoro::Task<> GameAcceleratorService::GameLaunch(XunYouGameViewModel* raw)
{
    QPointer<XunYouGameViewModel> entry(raw);
    const auto response = co_await deps_.Backend->XY_StartGame();
    if (!response.IsSuccess()) {
        ReportFailure(response);
    } else if (response.Content == -1) {
        Toast(ToastIcon::Error, ServiceText(u"L10nAccel_119", u"Failed to start {0}")
                                    .replace(QStringLiteral("{0}"), entry ? entry->Name() : QString()));
    }
}

QCoro::Task<> GameAcceleratorService::ShowXunYouWindow(bool show)
{
    co_await deps_.Backend->XY_ShowWinodw(show);
}

// ---- installation ----

QCoro::Task<> GameAcceleratorService::InstallAcceleratorCommandAsync()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto* ask = new AcceleratorPathAskBoxViewModel(this);
    Track(QStringLiteral("AcceleratorPathAskBoxShow")); // once per showing
    folderAsk_ = ask;
    emit dialogsChanged();
    const bool answered = co_await Veyra::Common::SignalOrGone(ask, &AcceleratorPathAskBoxViewModel::finished);
    if (!answered || !alive) {
        co_return;
    }
    const bool confirmed = ask->Result();
    folderAsk_ = nullptr;
    ask->deleteLater();
    emit dialogsChanged();
    if (confirmed) {
        co_await InstallAccelerator();
    }
}

QCoro::Task<> GameAcceleratorService::InstallAccelerator()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto installed = co_await deps_.Backend->XY_IsInstall();
    if (!alive) {
        co_return;
    }
    if (!installed.IsSuccess()) {
        ReportFailure(installed);
        co_return;
    }
    if (installed.Content) {
        Toast(ToastIcon::Info, ServiceText(u"L10nAccel_109", u"Zentra Accelerator is installed"));
        co_return;
    }
    Track(QStringLiteral("DownloadInstallAccelerator"));
    auto* dialog = new InstallDialogViewModel(this);
    installDialog_ = dialog;
    emit dialogsChanged();
    std::unique_ptr<InstallStream> stream =
        deps_.Backend->XY_Install(GameAcceleratorSettings::ZentraAcceleratorDirPath().Value().value_or(QString()));
    QPointer<InstallDialogViewModel> target(dialog);
    connect(stream.get(), &InstallStream::item, dialog, [this, target](int code) {
        if (target && target->IsOpen() && code == 101) {
            Track(QStringLiteral("DownloadInstallSuccess"));
        }
        if (target) {
            target->Apply(code);
        }
    });
    connect(stream.get(), &InstallStream::failed, dialog, [this, target](const QString& message) {
        if (target && target->IsOpen()) {
            Toast(ToastIcon::Error, message);
            target->close();
        }
    });
    // The stream ended without a closing code (refused, or the partner stopped reporting): say
    // so with the last code and end the dialog, so that nothing waits for good.
    connect(stream.get(), &InstallStream::ended, dialog, [this, target] {
        if (target && target->IsOpen()) {
            const QString code = target->LastCode() ? QString::number(*target->LastCode()) : QStringLiteral("-");
            Toast(ToastIcon::Error,
                  ServiceText(u"GameAccelerator_InstallFailedFormat", u"Installation ended with code {0}")
                      .replace(QStringLiteral("{0}"), code));
            target->close();
        }
    });
    if (dialog->IsOpen() && !co_await Veyra::Common::SignalOrGone(dialog, &InstallDialogViewModel::finished)) {
        co_return;
    }
    if (!alive) {
        co_return;
    }
    installDialog_ = nullptr;
    dialog->deleteLater();
    emit dialogsChanged();
}

QCoro::Task<> GameAcceleratorService::UninstallAccelerator()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto installed = co_await deps_.Backend->XY_IsInstall();
    if (!alive) {
        co_return;
    }
    if (!installed.IsSuccess()) {
        ReportFailure(installed);
        co_return;
    }
    if (!installed.Content) {
        Toast(ToastIcon::Info, ServiceText(u"L10nAccel_116", u"Not installed; no need to uninstall"));
        co_return;
    }
    const auto removed = co_await deps_.Backend->XY_Uninstall();
    if (!alive) {
        co_return;
    }
    if (!removed.IsSuccess()) {
        ReportFailure(removed);
    } else if (removed.Content == 0) {
        Toast(ToastIcon::Success, ServiceText(u"L10nAccel_117", u"Uninstalled successfully"));
    } else {
        Toast(ToastIcon::Error, ServiceText(u"L10nAccel_118", u"Failed to uninstall"));
    }
}

// ---- state ----

void GameAcceleratorService::SetXYAccelState(const Tessaly::XunYouAccelStateModel& model)
{
    QMetaObject::invokeMethod(
        this, [this, model] { OnAcceleratorStateChanged(model); }, Qt::QueuedConnection);
}

QString GameAcceleratorService::GetXunYouStateText(int state)
{
    switch (state) {
    case 100:
        return ServiceText(u"L10nAccel_149", u"Updating");
    case 101:
        return ServiceText(u"L10nAccel_150", u"Update failed");
    case 102:
        return ServiceText(u"L10nAccel_151", u"Updated successfully");
    case 200:
        return ServiceText(u"L10nAccel_152", u"Starting");
    case 201:
        return ServiceText(u"L10nAccel_153", u"Start failed");
    case 202:
        return ServiceText(u"L10nAccel_154", u"Started successfully");
    case 203:
        return ServiceText(u"Exit", u"quit");
    case 300:
        return ServiceText(u"L10nAccel_155", u"Signing in");
    case 301:
        return ServiceText(u"L10nAccel_156", u"Signed in successfully");
    case 302:
        return ServiceText(u"L10nAccel_157", u"Sign-in failed");
    case 303:
        return ServiceText(u"SignOut", u"Log out");
    case 400:
        return ServiceText(u"L10nAccel_158", u"Not accelerating");
    case 401:
        return ServiceText(u"L10nAccel_159", u"Accelerating");
    case 402:
        return ServiceText(u"L10nAccel_160", u"Acceleration ready");
    case 403:
        return ServiceText(u"L10nAccel_161", u"Stopping acceleration");
    case 404:
        return ServiceText(u"L10nAccel_162", u"Acceleration disconnected");
    case 405:
        return ServiceText(u"L10nAccel_163", u"Acceleration failed");
    case 406:
        return ServiceText(u"L10nAccel_095", u"Failed to start game");
    case 407:
        return ServiceText(u"L10nAccel_094", u"Game started successfully");
    default:
        return ServiceText(u"L10nAccel_164", u"Unknown acceleration state ({0})")
            .replace(QStringLiteral("{0}"), QString::number(state));
    }
}

void GameAcceleratorService::OnAcceleratorStateChanged(const std::optional<Tessaly::XunYouAccelStateModel>& record)
{
    if (!record || !IsSupported()) {
        return;
    }
    const auto& state = *record;
    switch (state.State) {
    case 200:
    case 202:
    case 300:
    case 301:
        return;
    case 201:
    case 302:
    case 405:
        if (current_ && current_->IsAccelerating()) {
            ClearCurrentGame();
        }
        if (isStartingAcceleration_ && startingGame_ && startingGame_->IsAccelerating()) {
            RestoreGameStatus(startingGame_);
        }
        Toast(ToastIcon::Warning, GetXunYouStateText(state.State));
        return;
    case 400:
    case 404:
        ignoredStateGameId_.reset();
        [[fallthrough]];
    case 403:
        if (state.GameId == 0 || (current_ && state.GameId == current_->Id())) {
            ClearCurrentGame();
        }
        return;
    case 401:
    case 402: {
        if (ignoredStateGameId_ == state.GameId) {
            return;
        }
        XunYouGameViewModel* entry = FindGame(state.GameId);
        if (entry == nullptr) {
            if (state.GameId != 0) {
                Forget(RefreshAllGames());
            }
            return;
        }
        if (state.State == 402) {
            SetGameStatus(entry, state.AreaId, state.ServerId);
        } else {
            SetConnecting(entry);
        }
        return;
    }
    case 406:
        Toast(ToastIcon::Error, ServiceText(u"L10nAccel_095", u"Failed to start game"));
        return;
    case 407:
        Toast(ToastIcon::Success, ServiceText(u"L10nAccel_094", u"Game started successfully"));
        return;
    default:
        ClearCurrentGame();
        Toast(ToastIcon::Warning, GetXunYouStateText(state.State));
        return;
    }
}

void GameAcceleratorService::SetCurrentAcceleratorGame(XunYouGameViewModel* entry)
{
    if (entry == current_) {
        return;
    }
    if (current_) {
        disconnect(currentConnection_);
        RestoreGameStatus(current_);
    }
    current_ = entry;
    if (entry != nullptr) {
        currentConnection_ = connect(entry, &XunYouGameViewModel::propertyChanged, this, [this](const QString& name) {
            if (name == QLatin1String("IsAccelerating") || name == QLatin1String("IsAccelerated")) {
                emit currentAcceleratorGameChanged();
            }
            if (name == QLatin1String("IsAccelerated") || name == QLatin1String("AccelerationStartedAt")) {
                UpdateAccelerationTimer();
            }
        });
    }
    emit currentAcceleratorGameChanged();
    UpdateAccelerationTimer();
}

void GameAcceleratorService::RestoreGameStatus(XunYouGameViewModel* entry)
{
    if (entry == nullptr) {
        return;
    }
    entry->SetPingValueIsInvalid(false);
    entry->SetPingValueDirect(0);
    entry->SetPingSpeedLoss(0);
    entry->SetIsAccelerated(false);
    entry->SetIsAccelerating(false);
    entry->SetIsStopAccelerating(false);
    entry->SetAccelerationStartedAt(std::nullopt);
}

void GameAcceleratorService::ClearCurrentGame()
{
    if (current_) {
        StopSpeedTest();
        SetCurrentAcceleratorGame(nullptr);
    }
}

void GameAcceleratorService::SetConnecting(XunYouGameViewModel* entry)
{
    if (current_ && current_->IsAccelerated()) {
        StopSpeedTest();
    }
    entry->SetIsAccelerating(true);
    entry->SetIsAccelerated(false);
    entry->SetAccelerationStartedAt(std::nullopt);
    entry->SetAcceleratingProgress(0);
    entry->SetPingValueIsInvalid(false);
    entry->SetPingValueDirect(0);
    entry->SetPingSpeedLoss(0);
    SetCurrentAcceleratorGame(entry);
}

void GameAcceleratorService::SetGameStatus(XunYouGameViewModel* entry, int areaId, int serverId)
{
    if (entry == current_ && entry->IsAccelerated()) {
        return;
    }
    StopSpeedTest();
    const bool needsGameInfo = !entry->GameInfo();
    if (!needsGameInfo) {
        ApplyReportedArea(entry, areaId, serverId);
    }
    if (!entry->AccelerationStartedAt()) {
        entry->SetAccelerationStartedAt(deps_.Now());
    }
    entry->SetLastAccelerateTime(entry->AccelerationStartedAt());
    entry->SetIsAccelerated(true);
    entry->SetIsAccelerating(false);
    SetCurrentAcceleratorGame(entry);
    SaveGame(entry);
    LoadPicture(entry);
    if (needsGameInfo) {
        // The names of the reported area and server come with the game's information.
        Forget(ApplyReportedAreaAsync(entry, areaId, serverId));
    }
    Track(QStringLiteral("AcceleratorGameSuccess"));
    Toast(ToastIcon::Success, ServiceText(u"L10nAccel_098", u"Acceleration started successfully"));
    if (deps_.AutoShowWindow && deps_.AutoShowWindow()) {
        Forget(ShowXunYouWindow(true));
    }
    try {
        StartSpeedTest(entry, entry->Id(), areaId, serverId);
    } catch (...) {
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not start the game acceleration speed test."));
    }
}

void GameAcceleratorService::ApplyReportedArea(XunYouGameViewModel* entry, int areaId, int serverId)
{
    const auto* area = entry->FindArea(areaId);
    const auto* server = XunYouGameViewModel::FindServer(area, serverId);
    entry->SetSelectedArea(area ? std::optional(*area) : std::nullopt);
    entry->SetSelectedServer(server ? std::optional(*server) : std::nullopt);
}

QCoro::Task<> GameAcceleratorService::ApplyReportedAreaAsync(QPointer<XunYouGameViewModel> entry, int areaId,
                                                             int serverId)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto mark = entry->AccelerationStartedAt();
    const bool loaded = co_await LoadGameInfoAsync(entry);
    if (!alive || !loaded || !entry) {
        co_return;
    }
    // Only for the run that reported it.
    if (entry != current_ || !entry->IsAccelerated() || !SameMoment(entry->AccelerationStartedAt(), mark) ||
        !entry->GameInfo()) {
        co_return;
    }
    ApplyReportedArea(entry, areaId, serverId);
    SaveGame(entry);
}

void GameAcceleratorService::StartSpeedTest(XunYouGameViewModel* entry, int gameId, int areaId, int serverId)
{
    const auto mark = entry->AccelerationStartedAt();
    QPointer<GameAcceleratorService> self(this);
    QPointer<XunYouGameViewModel> target(entry);
    Tessaly::XunYouSDK::TestSpeed(gameId, areaId, serverId,
                                  [self, target, mark](const Tessaly::SpeedCallbackWrapper& w) {
                                      const int ping = static_cast<int>(w.Struct.PingSpeed);
                                      const float loss = w.Struct.PingSpeedLoss;
                                      // Library thread: the service is looked at only on the UI thread.
                                      if (auto* ui = QCoreApplication::instance()) {
                                          QMetaObject::invokeMethod(
                                              ui,
                                              [self, target, mark, ping, loss] {
                                                  if (self && target) {
                                                      self->ApplySpeedResult(target, mark, ping, loss);
                                                  }
                                              },
                                              Qt::QueuedConnection);
                                      }
                                      return 0;
                                  });
}

void GameAcceleratorService::ApplySpeedResult(XunYouGameViewModel* entry, XunYouGameViewModel::Moment mark, int ping,
                                              float loss)
{
    if (entry == nullptr || entry != current_ || !entry->IsAccelerated() ||
        !SameMoment(entry->AccelerationStartedAt(), mark)) {
        return; // a result of an earlier run
    }
    entry->SetPingValue(ping);
    entry->SetPingSpeedLoss(loss);
}

void GameAcceleratorService::StopSpeedTest()
{
    try {
        Tessaly::XunYouSDK::StopTestSpeed();
    } catch (...) {
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not stop the game acceleration speed test."));
    }
}

void GameAcceleratorService::UpdateAccelerationTimer()
{
    if (current_ && current_->IsAccelerated() && current_->AccelerationStartedAt()) {
        if (!durationTimer_.isActive()) {
            durationTimer_.start();
        }
    } else {
        durationTimer_.stop();
    }
    UpdateAccelerationDuration();
}

void GameAcceleratorService::UpdateAccelerationDuration()
{
    QString text = QStringLiteral("00:00:00");
    if (current_ && current_->IsAccelerated() && current_->AccelerationStartedAt()) {
        text = FormatAccelerationDuration(deps_.Now().UtcTicks() - current_->AccelerationStartedAt()->UtcTicks());
    }
    if (Veyra::Common::SetProperty(durationText_, text)) {
        emit accelerationDurationTextChanged();
    }
}

QString GameAcceleratorService::FormatAccelerationDuration(std::int64_t ticks)
{
    constexpr std::int64_t TicksPerSecond = 10'000'000;
    const std::int64_t seconds = std::max<std::int64_t>(ticks, 0) / TicksPerSecond;
    const std::int64_t hours = std::min<std::int64_t>(seconds / 3600, INT_MAX);
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QCoro::Task<> GameAcceleratorService::RefreshAllGames()
{
    if (!IsSupported()) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        co_await EnsureCatalogLoadedAsync(true);
        if (!alive) {
            co_return;
        }
        const auto response = co_await deps_.Backend->XY_GetAccelStateEx();
        if (!alive) {
            co_return;
        }
        if (!response.IsSuccess()) {
            ReportFailure(response);
            co_return;
        }
        if (!response.Content) {
            ReportFailure(ApiRsp<void>(Veyra::Zentrix::WebService::ApiRspCode::ClientException));
            co_return;
        }
        const auto& state = *response.Content;
        if (ignoredStateGameId_ == state.GameId || current_ || startingGame_) {
            co_return;
        }
        XunYouGameViewModel* entry = FindGame(state.GameId);
        if (entry == nullptr) {
            co_return;
        }
        if (state.AccelState == Tessaly::XunYouAccelStateEx::Accelerated) {
            SetGameStatus(entry, state.AreaId, state.ServerId);
        } else if (state.AccelState == Tessaly::XunYouAccelStateEx::StartingAcceleration) {
            SetConnecting(entry);
        }
    } catch (...) {
        Veyra::Common::Log::Error(ServiceTag, std::current_exception(),
                                  QStringLiteral("Could not refresh game acceleration status."));
    }
}

// ---- commands ----

void GameAcceleratorService::gameAcceleratorCommand(QObject* entry)
{
    Forget(GameAccelerator(Entry(entry)));
}

void GameAcceleratorService::acceleratorChangeAreaCommand(QObject* entry)
{
    Forget(AcceleratorChangeAreaAsync(Entry(entry)));
}

void GameAcceleratorService::deleteMyGameCommand(QObject* entry)
{
    Forget(DeleteMyGameAsync(Entry(entry)));
}

void GameAcceleratorService::gameLaunchCommand(QObject* entry)
{
    Forget(GameLaunch(Entry(entry)));
}

void GameAcceleratorService::showXunYouWindowCommand()
{
    Forget(ShowXunYouWindow(true));
}

void GameAcceleratorService::installAcceleratorCommand()
{
    Forget(InstallAcceleratorCommandAsync());
}

void GameAcceleratorService::uninstallAcceleratorCommand()
{
    Forget(UninstallAccelerator());
}

void XunYouAccelStateToFrontendCallbackImpl::XunYouAccelStateToFrontendCallback(
    const Tessaly::XunYouAccelStateModel& model)
{
    if (auto* service = GameAcceleratorService::Current()) {
        service->SetXYAccelState(model);
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator

namespace Veyra::Zentrix::Plugins::Accelerator {

QString GameAcceleratorService::VipEndTimeString() const
{
    if (!isVipActive_ || !vipEndTime_) {
        return ServiceText(u"GameAccelerator_FreeTrial", u"Free trial for new users");
    }
    // The end in local time as a date of the text's own format.
    const QDateTime end = QDateTime::fromSecsSinceEpoch(vipEndTime_->ToUnixTimeSeconds(), Qt::LocalTime);
    return Veyra::Common::QStringExtensions::Format(
        ServiceText(u"L10nAccel_097", u"Game acceleration membership expires on {0:yyyy-MM-dd}"), QVariant(end));
}

QCoro::Task<> GameAcceleratorService::RefreshVipEndTimeAsync()
{
    QPointer<GameAcceleratorService> alive(this);
    bool active = false;
    const std::optional<User> user = deps_.CurrentUser ? deps_.CurrentUser() : std::nullopt;
    if (user && !user->ZentraOpenId.trimmed().isEmpty() && deps_.GetVipEndTime) {
        auto request = deps_.GetVipEndTime();
        const auto envelope = co_await std::move(request);
        if (!alive) {
            co_return;
        }
        if (!envelope) {
            Veyra::Common::Log::Error(ServiceTag, QStringLiteral("XunYouSDK.GetVipEndTime is null."));
        } else if (!envelope->IsSuccess() || !envelope->Content) {
            Toast(ToastIcon::Error, ServiceText(u"L10nAccel_096", u"Failed to get membership expiration time"));
        } else if (envelope->Content->Code != WebService::XunYouBaseResponseCode{}) {
            Veyra::Common::Log::Error(
                ServiceTag, QStringLiteral("XunYouSDK.GetVipEndTime is fail, message: {message}, code: {code}."),
                QString::fromStdString(envelope->Content->Message.value_or(std::string())),
                static_cast<int>(envelope->Content->Code));
        } else if (envelope->Content->Data) {
            vipEndTime_ =
                Veyra::Common::DateTimeOffset::FromUnixTimeSeconds(envelope->Content->Data->ExpireTime).ToLocalTime();
            active = deps_.Now() < *vipEndTime_;
        }
    }
    isVipActive_ = active;
    emit vipEndTimeChanged();
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
