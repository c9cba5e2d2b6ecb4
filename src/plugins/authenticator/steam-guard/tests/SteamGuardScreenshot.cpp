// SPDX-License-Identifier: GPL-3.0-or-later
// Renders a Steam guard page on the current display, fed by the local Steam stand-in, and saves a
// picture of it, so that the pages can be looked at (scripts/screenshot-views.sh steam-guard runs it
// under Xvfb):
//   steam_guard_screenshot <out.png> <light|dark> <trade|join-signin|join-code|join-save|qr>
#include "plugins/authenticator/steam-guard/SteamEnrolmentPages.h"
#include "plugins/authenticator/steam-guard/SteamQrLoginPageViewModel.h"
#include "plugins/authenticator/steam-guard/SteamTradePageViewModel.h"

#include "plugin-api/PluginTexts.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include "SteamGuardFixture.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

namespace {

using namespace SteamGuardTest;
using LumoraTest::Answer;

constexpr const char* List = R"json({"success":true,"conf":[
  {"type":2,"type_name":"Trade Offer","id":"11","nonce":"n11","headline":"bob","creation_time":1766900000,
   "summary":["You will give up your 2 items","You will receive nothing"],"warn":["This is a new trade partner."]},
  {"type":3,"type_name":"Market Listing","id":"12","nonce":"n12","headline":"AK-47 | Redline","creation_time":1766901000,
   "summary":["Sell for 12,34€ (10,73€)"]},
  {"type":6,"type_name":"Account recovery","id":"13","nonce":"n13","headline":"Phone number change","creation_time":1766902000,
   "summary":["Confirm the new phone number"]}]})json";

struct ScriptedSignIn final : Veyra::SteamClient::SteamAccountService {
    using SteamAccountService::SteamAccountService;
    QCoro::Task<> DoLoginV2Async(std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState> state,
                                 std::optional<lumora::steam::EAuthTokenPlatformType>,
                                 Veyra::Common::CancellationToken) override
    {
        state->Success = true;
        state->SteamId = SteamId;
        state->AccessToken = Token({"web", "mobile"});
        co_return;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 4) {
        std::fprintf(stderr, "usage: steam_guard_screenshot <out.png> <light|dark> <page>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = QString::fromLocal8Bit(argv[2]);
    const QString which = QString::fromLocal8Bit(argv[3]);
    GuardFixture f;
    // The fixture reads English; the picture reads the environment's language, as the program.
    Veyra::Zentrix::Client::Resources::Strings::SetCulture(std::nullopt);
    Veyra::Zentrix::Models::AuthenticatorClock::SetForTesting([] { return Now * 1000; });
    f.steam.server.On("/mobileconf/getlist", Answer(List));
    f.steam.server.On("/ITwoFactorService/QueryTime/v0001", Answer(R"({"response":{"server_time":"1800000000"}})"));
    f.steam.server.On("/ITwoFactorService/AddAuthenticator/v1/",
                      Answer(R"({"response":{"status":1,"shared_secret":"9sJB2FDKpws8kgRQSK+jnOBRJmo=",)"
                             R"("serial_number":"5521","revocation_code":"R48213","account_name":"alice",)"
                             R"("server_time":"1800000000","identity_secret":"AAAA"}})"));
    Veyra::SteamClient::SteamAccountService::Options options;
    options.Hosts = f.steam.Hosts();
    options.UnixNow = [] { return Now; };
    f.services->Accounts = std::make_shared<ScriptedSignIn>(f.services->Sessions, options);

    std::unique_ptr<QObject> viewModel;
    QString view;
    auto value = SteamEntryValue();
    if (which == QStringLiteral("trade")) {
        value->SessionData = SessionText(Token({"web", "mobile"}), Token({"mobile", "derive"}));
        viewModel = std::make_unique<SteamTradePageViewModel>(f.services, f.vault->Add("Steam(alice)", value));
        view = QStringLiteral("SteamTradePage");
    } else if (which == QStringLiteral("trade-signin")) {
        viewModel = std::make_unique<SteamTradePageViewModel>(f.services, f.vault->Add("Steam(alice)", value));
        view = QStringLiteral("SteamTradePage");
    } else if (which == QStringLiteral("qr")) {
        value->SessionData = SessionText(Token({"web", "mobile"}), Token({"mobile", "derive"}));
        viewModel = std::make_unique<SteamQrLoginPageViewModel>(f.services, f.vault->Add("Steam(alice)", value),
                                                                std::make_shared<SteamLoginQrScreenScanner>());
        view = QStringLiteral("SteamQrLoginPage");
    } else {
        auto join = std::make_unique<JoinSteamAuthenticatorPageViewModel>(f.services);
        join->SetUserNameText(QStringLiteral("alice"));
        join->SetPasswordText(QStringLiteral("password"));
        auto* page = join.get();
        if (which != QStringLiteral("join-signin")) {
            Veyra::Zentrix::Plugins::Authenticator::SteamGuard::StartGuardTask(
                [](auto* p, QString step) -> QCoro::Task<> {
                    co_await p->LoginAsync();
                    if (step == QStringLiteral("join-save")) {
                        p->SetCode(QString::fromStdString(p->NewAuthenticator()->CurrentCode()));
                        co_await p->VerifyCodeAsync();
                    }
                }(page, which));
        }
        viewModel = std::move(join);
        view = QStringLiteral("JoinSteamAuthenticatorPage");
    }

    QQuickView window;
    window.resize(960, 900);
    window.setColor(theme == QStringLiteral("dark") ? QColor(0x20, 0x20, 0x20) : QColor(0xF3, 0xF3, 0xF3));
    window.engine()->addImportPath(QStringLiteral("qrc:/"));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    Veyra::Zentrix::Client::SetThemeVariant(*window.engine(), Veyra::Zentrix::Client::ThemeVariantNamed(theme));
    window.setSource(QUrl(QStringLiteral("qrc:/Lumora/Authenticator/SteamGuard/") + view + QStringLiteral(".qml")));
    if (window.status() != QQuickView::Ready) {
        for (const auto& e : window.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    window.rootObject()->setProperty("viewModel", QVariant::fromValue(viewModel.get()));
    window.show();
    QTimer::singleShot(1500, &app, [&] {
        const QImage image = window.grabWindow();
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
