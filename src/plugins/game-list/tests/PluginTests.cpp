// SPDX-License-Identifier: GPL-3.0-or-later
// The game-library plugin's entry: the per-app child's window choice, and the achievement
// warning's "don't ask again" through the host's message box.
#include "plugins/game-list/Plugin.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"
#include "plugins/game-list/viewmodels/SteamAppActions.h"

#include "AwaitTask.h"

#include "common/core/common/FileSystem.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"
#include "host/settings/UISettings.h"
#include "plugin-api/AppMainWindow.h"
#include "ui-kit/view-models/Dialogs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using Veyra::Zentrix::Plugins::AppMainWindow;
using Veyra::Zentrix::Plugins::GameList::Plugin;

// Runs OnCommandRun once per row and compares the window it leaves chosen, so a new request word
// or argument form is covered by adding a row.
TEST(GameListPlugin, TheChildWindowIsChosenOnlyForItsTwoRequests)
{
    // Mode 0 marks a row where no window may be chosen; its appId is a filler that the loop does
    // not check.
    struct Case {
        QStringList arguments;
        int mode;
        int appId;
    };
    // The accepted rows show that blanks around the id and a leading plus are allowed: " 440 "
    // gives 440 and "+730" gives 730. The refused rows show that the request word is matched by
    // exact case, and that exactly two arguments are needed.
    const Case cases[] = {
        {{QStringLiteral("730"), QStringLiteral("achievement")}, 1, 730},
        {{QStringLiteral(" 440 "), QStringLiteral("cloudmanager")}, 2, 440},
        {{QStringLiteral("+730"), QStringLiteral("achievement")}, 1, 730},
        {{QString(), QStringLiteral("cloudmanager")}, 2, 0},
        {{QStringLiteral("730"), QStringLiteral("silence")}, 0, 0},
        {{QStringLiteral("730"), QStringLiteral("Achievement")}, 0, 0},
        {{QStringLiteral("730")}, 0, 0},
        {{QStringLiteral("730"), QStringLiteral("achievement"), QStringLiteral("x")}, 0, 0},
    };
    for (const Case& c : cases) {
        // The chosen window is static state. Without this reset, a window chosen by one row would
        // still be current when a later row expects none.
        AppMainWindow::ResetForTesting();
        Plugin plugin;
        LumoraTest::Await(plugin.OnCommandRun(c.arguments));
        EXPECT_EQ(static_cast<bool>(AppMainWindow::Current()), c.mode != 0) << c.arguments.join(u',').toStdString();
        // The mode and id are read back only when a window was chosen.
        if (c.mode != 0) {
            EXPECT_EQ(Plugin::ChosenWindowModeForTesting(), c.mode);
            EXPECT_EQ(Plugin::ChosenWindowAppIdForTesting(), c.appId);
        }
    }
    Plugin plugin;
    // With a valid request word, a bad id is an error that reaches the caller through the awaited
    // task, unlike an unknown word, which just chooses nothing.
    EXPECT_THROW(LumoraTest::Await(plugin.OnCommandRun({QStringLiteral("abc"), QStringLiteral("achievement")})),
                 std::invalid_argument);
    // 99999999999 consists of digits only but exceeds 2147483647, the largest 32-bit int, so it is
    // reported as out of range and not as malformed.
    EXPECT_THROW(LumoraTest::Await(plugin.OnCommandRun({QStringLiteral("99999999999"), QStringLiteral("achievement")})),
                 std::out_of_range);
    // The whole text has to be a number: "12abc" must not pass as 12, which a parser that stops at
    // the first non-digit would return.
    for (const QString& malformed :
         {QStringLiteral("12abc"), QStringLiteral(""), QStringLiteral("+"), QStringLiteral("1 2")}) {
        EXPECT_THROW(LumoraTest::Await(plugin.OnCommandRun({malformed, QStringLiteral("achievement")})),
                     std::invalid_argument)
            << malformed.toStdString();
    }
    // Leaves no chosen window behind for tests that run later in the same process.
    AppMainWindow::ResetForTesting();
}

namespace {

// The host's task dialog, answering as told and recording what it showed.
class FakePresenter final : public Veyra::Zentrix::Client::IDialogPresenter
{
public:
    // The answer to give; a test changes it between calls.
    bool confirm = true;
    bool tick = false;
    int shown = 0;
    QString title;
    bool cancelButton = false;
    bool checkBox = false;

    bool ShowTaskDialog(Veyra::Zentrix::Client::DialogWindowViewModel& viewModel, const QString& caption,
                        const QString&, bool cancel) override
    {
        ++shown;
        title = caption;
        cancelButton = cancel;
        checkBox = viewModel.IsShowRememberChoose;
        // The tick is written back even when the answer is a refusal, so a test can check that a
        // cancelled dialog with a ticked box stores nothing.
        viewModel.RememberChoose = tick;
        return confirm;
    }
};

} // namespace

// Makes four calls for the same app with different answers, and follows three things: how often
// the dialog appeared, which children were started and whether the choice was stored.
TEST(GameListPlugin, TheAchievementWarningIsNotShownAgainOnceTickedAndConfirmed)
{
    using namespace Veyra::Zentrix::Client;
    using Veyra::Zentrix::Plugins::GameList::GameListEnvironment;
    using Veyra::Zentrix::Plugins::GameList::SteamAppActions;
    QTemporaryDir dir;
    Veyra::Common::FileSystem::InitFileSystem(dir.path()); // the plugin's data folder lies below
    UISettings::ResetForTesting();
    ISettings::ResetForTesting<UISettings_>();
    ISettings::ConfigureServices configure;
    std::shared_ptr<OptionsMonitor<UISettings_>> monitor;
    // Load fills configure, which is then run on the service collection below, so the order of the
    // two calls matters.
    ISettings::Load<UISettings_>(false, configure, monitor, dir.path());
    // Kept as a shared pointer here as well, so the test can change the answers of the same object
    // the container hands out.
    auto presenter = std::make_shared<FakePresenter>();
    Veyra::Common::ServiceCollection services;
    configure(services);
    // The cast makes the registration carry the interface type and not the fake's own.
    services.AddSingleton<IDialogPresenter>(std::static_pointer_cast<IDialogPresenter>(presenter));
    // The host's store of the choices, over its UI settings (as the host registers it).
    services.AddSingleton<DontPromptStore>(std::make_shared<DontPromptStore>(
        DontPromptStore{[](DontPromptType key) { return UISettings::MessageBoxDontPrompts().Contains(key); },
                        [](DontPromptType key) { UISettings::MessageBoxDontPrompts().Add(key); }}));
    Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());

    Plugin plugin;
    LumoraTest::Await(plugin.OnInitializeAsync());
    // A reference, so the functions replaced below are the ones the actions find in the current
    // environment.
    auto& env = GameListEnvironment::Current();
    std::vector<int> children;
    std::vector<QString> opened;
    env.IsSteamRunning = [] { return true; };
    // Records the mode in place of starting a process; 1 is the achievements window, as in the
    // table of the first test.
    env.StartAppChild = [&](std::uint32_t, int mode) {
        children.push_back(mode);
        return true;
    };
    env.OpenUrl = [&](const QString& url) {
        opened.push_back(url);
        return true;
    };
    Veyra::SteamClient::SteamApp dota;
    dota.AppId = 570;
    dota.Type = Veyra::SteamClient::SteamAppType::Game;

    // Confirmed without the tick: asked again next time; cancelled with the tick: nothing kept.
    presenter->confirm = true;
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(dota));
    presenter->confirm = false;
    presenter->tick = true;
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(dota));
    EXPECT_EQ(presenter->shown, 2);
    EXPECT_EQ(presenter->title, QStringLiteral("Zentra Dadodev"));
    EXPECT_TRUE(presenter->cancelButton);
    EXPECT_TRUE(presenter->checkBox);
    // Two dialogs but one child: only the confirmed call got as far as starting it.
    EXPECT_EQ(children, std::vector<int>{1});
    EXPECT_FALSE(UISettings::MessageBoxDontPrompts().Contains(DontPromptType::UnLockAchievement));

    // Ticked and confirmed: remembered in the UI settings, and later calls start at once.
    presenter->confirm = true;
    // The tick is still set from the cancelled call, so this is the first call with both tick and
    // confirmation.
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(dota));
    EXPECT_TRUE(UISettings::MessageBoxDontPrompts().Contains(DontPromptType::UnLockAchievement));
    presenter->confirm = false; // would refuse, but is not asked
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(dota));
    // Four calls gave three dialogs, as the last one skipped it. Calls one, three and four started
    // a child, hence three entries of mode 1.
    EXPECT_EQ(presenter->shown, 3);
    EXPECT_EQ(children, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(opened.back(), QStringLiteral("steam://nav/games/details/570"));

    // The plugin leaves while its services can still be resolved; the provider and the static
    // settings are cleared after that.
    LumoraTest::Await(plugin.OnExit());
    Veyra::Common::Ioc::SetProvider(nullptr);
    UISettings::ResetForTesting();
    ISettings::ResetForTesting<UISettings_>();
}
