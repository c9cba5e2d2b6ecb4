// SPDX-License-Identifier: GPL-3.0-or-later
// The view models' surroundings in the tests: the library settings loaded from a temporary
// folder, a library cache over given apps, and an environment that records toasts, answers
// confirmations as scripted and records the addresses handed to the desktop.
#pragma once

#include "plugins/game-list/services/GameLibraryService.h"
#include "plugins/game-list/services/GameLibrarySettings.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "AwaitTask.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"
#include "steam-client/settings/SteamSettings.h"
#include "ui-kit/texts/Strings.h"

#include <QPromise>
#include <QTemporaryDir>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <deque>

namespace GameListTest {

using namespace Veyra::Zentrix::Plugins::GameList;

// Fields without a parameter keep the defaults of SteamApp.
inline Veyra::SteamClient::SteamApp
MakeApp(std::uint32_t id, std::string name,
        Veyra::SteamClient::SteamAppType type = Veyra::SteamClient::SteamAppType::Game, int state = 0,
        std::int64_t cloud = 0)
{
    Veyra::SteamClient::SteamApp app;
    app.AppId = id;
    app.Name = std::move(name);
    app.Type = type;
    app.StateFlags = state;
    app.CloudQuota = cloud;
    return app;
}

class ViewModelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using namespace Veyra::Zentrix::Client;
        // Fixes the language, so that expected texts do not depend on the machine's locale.
        Resources::Strings::SetCulture(QLocale(QLocale::English));
        // These settings are process-wide; without the resets a test would start with the values
        // of the one before it.
        GameLibrarySettings::ResetForTesting();
        ISettings::ResetForTesting<GameLibrarySettings_>();
        SteamSettings::ResetForTesting();
        ISettings::ResetForTesting<SteamSettings_>();
        ISettings::ConfigureServices configure;
        std::shared_ptr<OptionsMonitor<GameLibrarySettings_>> monitor;
        ISettings::Load<GameLibrarySettings_>(false, configure, monitor, dir_.path());
        ISettings::ConfigureServices steamConfigure;
        std::shared_ptr<OptionsMonitor<SteamSettings_>> steamMonitor;
        ISettings::Load<SteamSettings_>(false, steamConfigure, steamMonitor, dir_.path());
        Veyra::Common::ServiceCollection services;
        // Each Load filled its own registrations, and both must be applied before the provider is
        // built.
        configure(services);
        steamConfigure(services);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());

        GameLibraryService::Dependencies deps;
        deps.ReadApps = [this]() -> QCoro::Task<Veyra::SteamClient::AppInfoList> {
            // The local copy keeps the promise alive while the read is suspended, even if the test
            // clears readGate meanwhile.
            if (const auto gate = readGate)
                co_await gate->future();
            Veyra::SteamClient::AppInfoList list;
            // Taken after the gate, so changes made to the cache while the read was held are in
            // the result.
            list.Apps = cache; // a copy
            list.Read = cacheRead;
            // Overrides the count in cacheRead: with three apps cached the read reports 3,
            // whatever the test stored there.
            list.Read.AppsRead = cache.size();
            co_return list;
        };
        deps.ReadEdits = [this] { return edits; };
        deps.SaveEdits = [this](Veyra::SteamClient::SteamAppEdits changed) -> QCoro::Task<> {
            // Thrown before anything is merged, so a failed save leaves `edits` untouched; the
            // caller meets the exception when it awaits the task.
            if (failSaves)
                throw std::runtime_error("The edits store cannot be written.");
            // Merges by id: with 10 and 20 stored, saving 20 and 30 leaves 10 as it was, replaces
            // 20 and adds 30.
            for (auto& [id, edit] : changed)
                edits[id] = edit;
            co_return;
        };
        deps.EditsSetAside = [this] { return editsSetAside; };
        // Goes into the same list as the environment's toasts, so the order between the two
        // sources is kept.
        deps.ShowSuccess = [this](const QString& text) { toasts.emplace_back(ToastKind::Success, text); };
        library = std::make_unique<GameLibraryService>(deps);

        auto& env = GameListEnvironment::Current();
        // Starts from a blank environment, so no hook of an earlier test stays behind.
        env = GameListEnvironment{};
        env.Library = library.get();
        env.Toast = [this](ToastKind kind, const QString& text) { toasts.emplace_back(kind, text); };
        env.Confirm = [this](QString text, bool) -> QCoro::Task<bool> {
            questions.push_back(text);
            // Scripted answers are used up from the front, and an empty queue means yes: with only
            // false queued, the first question is refused and the second accepted.
            const bool answer = answers.empty() ? true : answers.front();
            if (!answers.empty())
                answers.pop_front();
            co_return answer;
        };
        env.OpenUrl = [this](const QString& url) {
            opened.push_back(url);
            return true;
        };
        env.IsSteamRunning = [this] { return steamRunning; };
        // Starts no process; it records the request and reports success.
        env.StartAppChild = [this](std::uint32_t id, int mode) {
            children.emplace_back(id, mode);
            return true;
        };
    }
    void TearDown() override
    {
        using namespace Veyra::Zentrix::Client;
        // The environment holds a plain pointer to the library and hooks that capture this
        // fixture, so it is cleared before the library is destroyed.
        GameListEnvironment::Current() = GameListEnvironment{};
        library.reset();
        GameLibrarySettings::ResetForTesting();
        ISettings::ResetForTesting<GameLibrarySettings_>();
        SteamSettings::ResetForTesting();
        ISettings::ResetForTesting<SteamSettings_>();
        Veyra::Common::Ioc::SetProvider(nullptr);
    }
    // Replaces the cached apps and returns once the refresh has finished. With an unfinished
    // readGate it would block until Await gives up and throws.
    void Load(std::vector<Veyra::SteamClient::SteamApp> apps)
    {
        cache = std::move(apps);
        LumoraTest::Await(library->RefreshGamesListAsync(false));
    }
    QString LastToast() const { return toasts.empty() ? QString() : toasts.back().second; }

    QTemporaryDir dir_;
    std::vector<Veyra::SteamClient::SteamApp> cache;
    // While set, a read ends only once the gate is finished.
    std::shared_ptr<QPromise<void>> readGate;
    // What the next refresh's read reports besides the apps (complete by default).
    Veyra::SteamClient::AppInfoReadResult cacheRead;
    // Serves as the edits store: SaveEdits writes here and ReadEdits returns it, so a saved edit
    // is seen by the next read.
    Veyra::SteamClient::SteamAppEdits edits;
    // Where the store says a damaged edits file was kept (empty: none was).
    std::string editsSetAside;
    std::unique_ptr<GameLibraryService> library;
    std::vector<std::pair<ToastKind, QString>> toasts;
    std::vector<QString> questions;
    std::deque<bool> answers;
    std::vector<QString> opened;
    std::vector<std::pair<std::uint32_t, int>> children;
    bool steamRunning = true;
    // Every store of edits fails.
    bool failSaves = false;
};

} // namespace GameListTest
