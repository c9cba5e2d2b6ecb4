// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the idle card page and saves a picture of it (scripts/screenshot-views.sh idle-card): in
// "run" a signed-in user with sample badges and a started run (idle children stood in for by a
// host that only records them), in "signin" the sign-in page shown without a stored session, in
// "qr" its QR method with a code from a stand-in of Steam's sign-in, in "saved" its saved-account
// method with two sample accounts.
#include "plugin-api/PluginTexts.h"
#include "plugins/steam-idle-card/page/IdleCardPageViewModel.h"
#include "steam-client/web/SteamAccountService.h"
#include "steam-client/web/SteamSessionService.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/steam-login/SteamLoginViewModel.h"
#include "ui-kit/texts/Strings.h"

#include "common/core/common/TaskCompletionSource.h"

#include "IdlePageFixture.h"
#include "IdleSettingsFixture.h"
#include "MemorySecureStorage.h"

#include <QColor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <set>

namespace {

using namespace Veyra::Zentrix::Plugins::SteamIdleCard;
using Veyra::SteamClient::Badge;
using Veyra::SteamClient::BadgesResult;
using Veyra::SteamClient::Models::SteamLoginState;
using Veyra::Zentrix::UI::ViewModels::IdleCardServices;
using Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel;

// Builds the card-idling page over in-memory services, steers it into the state named on the
// command line and writes a picture of the window to a file. main prepares texts, settings,
// session and services first, because the page reads them when it is first shown; then it shows
// the view, lets the event loop run, steers the page and grabs the window. RecordingHost receives
// the runner's start and stop calls and only edits a set of app ids, so no child process is
// started. The exit code is 0 for a saved picture, 2 for a missing file name and 1 when the page,
// a sign-in method or the saving fails.
class RecordingHost final : public IIdleAppHost
{
public:
    // The comma operator drops insert's result, so starting an app that is already in the set
    // answers true as well.
    bool StartIdleApp(std::uint32_t appId) override { return running_.insert(appId), true; }
    void StopIdleApp(std::uint32_t appId) override { running_.erase(appId); }
    bool IsIdleAppRunning(std::uint32_t appId) const override { return running_.contains(appId); }

private:
    std::set<std::uint32_t> running_;
};

// The price comes as text and is parsed as a decimal, so "0.52" does not pass through a binary
// double on its way.
Badge Sample(std::uint32_t id, const char* name, double hours, int cards, const char* price)
{
    Badge badge;
    badge.AppId = id;
    badge.AppName = name;
    badge.HoursPlayed = hours;
    badge.CardsRemaining = cards;
    badge.RegularAvgPrice = Veyra::Common::Decimal::Parse(price);
    return badge;
}

// Steam's QR sign-in as far as showing a code; the phone never confirms.
class ShowingQrAccounts final : public Veyra::SteamClient::SteamAccountService
{
public:
    using SteamAccountService::SteamAccountService;
    // Hands the display callback a reply in which only the challenge address is set, then waits on
    // a task that stays open. The coroutine remains suspended there, so the sign-in neither
    // succeeds nor fails and the page keeps showing the code until the picture is taken.
    QCoro::Task<> DoLoginWithQRCodeAsync(std::shared_ptr<SteamLoginState>, QrDisplay display,
                                         lumora::steam::EAuthTokenPlatformType, std::optional<std::string>,
                                         std::uint32_t, std::int32_t, Veyra::Common::CancellationToken) override
    {
        lumora::steam::CAuthentication_BeginAuthSessionViaQR_Response reply;
        reply.set_challenge_url("https://s.team/q/1/1234567890123456789");
        co_await display(reply);
        auto never = confirmed_->Task();
        co_await std::move(never);
    }

private:
    // Held by the object rather than by the coroutine. No result is ever set on it, which is what
    // keeps the wait above open.
    std::shared_ptr<Veyra::Common::TaskCompletionSource<void>> confirmed_ =
        std::make_shared<Veyra::Common::TaskCompletionSource<void>>();
};

// Runs a nested event loop for a fixed time, so coroutines, timers and drawing go on while main
// waits. It checks no condition: a step that needs longer than the given time is simply not in the
// picture yet.
void RunFor(int milliseconds)
{
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 2) {
        std::fprintf(stderr, "usage: idle_card_page_screenshot <out.png> [light|dark|high-contrast] [run|signin]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");
    const QString state = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("run");
    // A state other than "run" starts without a stored session, so "signin", "qr" and "saved"
    // share one path up to the choice of the method. An unknown word gives the plain sign-in page
    // too.
    const bool signIn = state != u"run";
    // Declared before the settings that are loaded from it, so the folder is removed only after
    // they are gone.
    QTemporaryDir settingsFolder;
    IdleCardTest::LoadedIdleSettings settings(settingsFolder.path());

    auto sessions = std::make_shared<Veyra::SteamClient::SteamSessionServiceImpl>(
        std::make_shared<LumoraTest::MemorySecureStorage>(), Veyra::SteamClient::SteamSessionServiceImpl::Options{});
    auto accounts = std::make_shared<ShowingQrAccounts>(sessions, Veyra::SteamClient::SteamAccountService::Options{});
    IdleCardServices services;
    IdleCardTest::StoredSession(services, !signIn);
    services.GetBadges = [](std::string, std::string) -> QCoro::Task<BadgesResult> {
        BadgesResult result;
        result.StatusCode = 200;
        result.Info = Veyra::SteamClient::UserIdleInfo{};
        result.Info->UserName = "alice";
        result.Info->UserLevel = 23;
        // The five games hold 3 + 2 + 4 + 1 + 5 = 15 cards. Terraria (105600) is answered as
        // private below and private games are left out of the totals, so 10 cards count, worth 3 ×
        // 0.52 + 2 × 0.31 + 4 × 0.08 + 1 × 1.20 = 3.70.
        result.Badges =
            std::vector<Badge>{Sample(620, "Portal 2", 14.2, 3, "0.52"), Sample(440, "Team Fortress 2", 6.5, 2, "0.31"),
                               Sample(570, "Dota 2", 0.4, 4, "0.08"), Sample(730, "Counter-Strike 2", 1.1, 1, "1.20"),
                               Sample(105600, "Terraria", 3.0, 5, "0.15")};
        co_return result;
    };
    services.GetPrivateGameAppIds = [](std::string) -> QCoro::Task<std::pair<std::vector<std::uint32_t>, int>> {
        std::pair<std::vector<std::uint32_t>, int> answer{{105600}, 200};
        co_return answer;
    };
    // The state is shared with the caller, which is how the page learns who signed in. The two
    // services are captured by value, so the shared pointers keep them alive as long as this
    // function exists.
    services.MakeLogin = [accounts, sessions](std::shared_ptr<SteamLoginState> state) {
        SteamLoginViewModel::Options options;
        options.State = std::move(state);
        options.AllowCookieLogin = true;
        options.RememberLogin = true;
        options.AccountService = accounts;
        options.SessionService = sessions;
        return std::make_unique<SteamLoginViewModel>(options);
    };

    services.SavedAccountsLoader = [](Veyra::Common::CancellationToken)
        -> QCoro::Task<std::vector<Veyra::Zentrix::UI::ViewModels::SteamSavedLoginAccount>> {
        std::vector<Veyra::Zentrix::UI::ViewModels::SteamSavedLoginAccount> saved(2);
        saved[0].AccountName = QStringLiteral("alice");
        saved[0].SteamId = 76561198000000001;
        saved[1].AccountName = QStringLiteral("bob_farm");
        saved[1].SteamId = 76561198000000002;
        co_return saved;
    };

    // The order of host, page and view matters: they are destroyed in reverse, so the view and its
    // QML go first, while the view model they are bound to still exists.
    RecordingHost host;
    IdleCardTest::IdlePage page(host, services);
    IdleCardPageViewModel* viewModel = page.ViewModel.get();
    IdleRunner& runner = page.Runner;

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 680);
    // The pages are transparent: the window's background is the main window's.
    view.setColor(theme == u"dark" ? QColor(0x20, 0x20, 0x20)
                                   : (theme == u"high-contrast" ? QColor(Qt::black) : QColor(0xF3, 0xF3, 0xF3)));
    view.setSource(QUrl(QStringLiteral("qrc:/Lumora/IdleCard/IdleCardPage.qml")));
    // After a failed load there is no root object, so the errors are printed and the program ends
    // before rootObject() is used below.
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    const int variant = Veyra::Zentrix::Client::ThemeVariantNamed(theme);
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), variant);
    // Set before show(), because the first showing already works with the view model.
    view.rootObject()->setProperty("viewModel", QVariant::fromValue(static_cast<QObject*>(viewModel)));
    view.show();
    RunFor(300); // the page's first showing checks the session and loads the badges
    if (state == u"qr" || state == u"saved") {
        // Found by object name, so renaming the item in the QML ends the program here with exit
        // code 1 instead of a picture of the wrong method.
        QObject* method = view.rootObject()->findChild<QObject*>(state == u"qr" ? u"qrMethod"_qs : u"savedMethod"_qs);
        if (!method) {
            std::fprintf(stderr, "no sign-in method %s\n", qPrintable(state));
            return 1;
        }
        // Checking the button from code stands for a click; the wait after it gives the QR code or
        // the saved accounts time to arrive.
        method->setProperty("checked", true);
        RunFor(300);
    }
    if (!signIn) {
        viewModel->startOrStop();
        RunFor(200);
        // 50 minutes are 3000 seconds, and at ten ticks a second that makes 30000 calls. They run
        // back to back without the event loop, so whatever they post is handled only in the last
        // wait.
        for (int i = 0; i < 3000 * 10; ++i) { // 50 minutes of idle time on the runner's own clock
            runner.AutoNextTick();
        }
        viewModel->refresh();
    }
    RunFor(500);
    // The image format follows from the suffix of the file name, so a suffix Qt cannot write ends
    // in "could not save" and exit code 1.
    const bool saved = view.grabWindow().save(out);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
    return saved ? 0 : 1;
}
