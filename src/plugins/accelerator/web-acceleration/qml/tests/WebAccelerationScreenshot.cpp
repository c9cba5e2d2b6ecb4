// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the plugin's web-acceleration page over the real controller and a fake accelerator on a
// real channel, on the current display, and saves a picture of it (scripts run it under Xvfb):
//   web_acceleration_screenshot <out.png> [light|dark]
//       [stopped|starting|running|narrow|scripts|game|log|network|speed|settings|classic] [width height]
// The page is 1280 x 860 (820 wide for "narrow") unless a size is given.
#include "plugins/accelerator/web-acceleration/viewmodels/WebAccelerationViewModel.h"

#include "ControllerFixture.h"

#include "plugin-api/PluginTexts.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include "common/core/common/TaskCompletionSource.h"
#include "common/core/common/TaskExtensions.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cmath>
#include <cstdio>

using namespace Veyra::Zentrix::Plugins::Accelerator;

namespace {

// Answers the network check at once with fixed results.
class SampleNetwork final : public INetworkTestService
{
public:
    // Finishes without suspending and without looking at the token, so a caller awaiting it goes
    // on at once and no request leaves the machine. The other three answers below work the same
    // way.
    QCoro::Task<UrlTimingResult> TestOpenUrlAsync(QString, HttpClientProvider,
                                                  Veyra::Common::CancellationToken) override
    {
        co_return UrlTimingResult{true, 48};
    }
    QCoro::Task<std::optional<StunClassicResult>> TestStunClient3489Async(std::optional<QString>,
                                                                          std::optional<quint16>,
                                                                          std::optional<IpEndPoint>,
                                                                          Veyra::Common::CancellationToken) override
    {
        co_return StunClassicResult{NatType::PortRestrictedCone, StunEndPoint{"198.51.100.23", 41000},
                                    StunEndPoint{"192.168.1.20", 53000}};
    }
    QCoro::Task<DnsTestResult> TestDNSAsync(QString, QString, quint16, DnsRecordType,
                                            Veyra::Common::CancellationToken) override
    {
        // The plain and the HTTPS lookup give the same address but different times, 23 here and 31
        // below, so the two results can be told apart in the picture.
        co_return DnsTestResult{{QHostAddress(QStringLiteral("23.45.67.89"))}, 23};
    }
    QCoro::Task<DnsTestResult> TestDNSOverHttpsAsync(QString, QString, DnsRecordType,
                                                     Veyra::Common::CancellationToken) override
    {
        co_return DnsTestResult{{QHostAddress(QStringLiteral("23.45.67.89"))}, 31};
    }
};

// Fills just the four texts given here; the other fields of the script keep their defaults.
Veyra::Zentrix::WebService::ScriptDTO SampleScript(const char* name, const char* author, const char* version,
                                                   const char* describe)
{
    Veyra::Zentrix::WebService::ScriptDTO script;
    script.Name = name;
    script.AuthorName = author;
    script.Version = version;
    script.Describe = describe;
    return script;
}

// Builds one log update from the text's UTF-8 bytes and passes the end through unchanged. Each
// chunk made here carries the same fixed id.
ProxyLogUpdate LogChunk(std::int64_t end, const QString& text)
{
    ProxyLogUpdate update{Veyra::Common::Guid::Parse("6f9619ff-8b86-d011-b42d-00c04fc964ff"), end, false, {}};
    for (const char c : text.toUtf8()) {
        update.Utf8.push_back(static_cast<std::byte>(c));
    }
    return update;
}

} // namespace

// Builds the page in a fixed order: settings and the service first, then the view models, the
// state the scenario needs, the view, and last two timers that draw and grab. The process returns
// 2 without an output path, 1 if the channel, the QML or the saving fails, and 0 once the picture
// is written. A scenario name that no branch tests gives the plain page without the banner, which
// is tied to the literal name "stopped".
int main(int argc, char** argv)
{
    // Takes its own options out of argc and argv, so the positions read below count what is left:
    // after "-platform offscreen out.png dark", argv[1] is out.png. It also has to exist before
    // text is painted on the banner or a window is made.
    QGuiApplication app(argc, argv);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 2) {
        std::fprintf(stderr, "usage: web_acceleration_screenshot <out.png> [light|dark] [scenario] [width height]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");
    const QString scenario = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("stopped");

    // Declared before the world so that it is destroyed after it: the directory is removed only
    // when nothing in the world uses it.
    QTemporaryDir root;
    ControllerTest::World world(root.path());
    if (scenario == QLatin1String("unverified")) {
        // A project without an upstream certificate check, allowed by the person: marked.
        auto& community = world.catalogue->front().Items->front();
        community.IgnoreSSLCertVerification = true;
        auto allowed = std::make_shared<ProxySettingsDetail::TextSet>();
        allowed->Add(QString::fromStdString(community.Id.ToString('D')));
        ProxySettings::UnverifiedProjectsAllowed().SetValue(allowed);
    }
    if (!world.Connect()) {
        std::fprintf(stderr, "no channel: %s\n", qPrintable(world.connectError));
        return 1;
    }
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    ProxySettings::ResolverServersMigrated().SetValue(true);
    // A start that stays in its DNS check, for the picture of the starting page.
    Veyra::Common::TaskCompletionSource<bool> never;
    // The world is declared before the task source above, so the service can outlive the source.
    // The pending start therefore has to be finished before main returns.
    ProxyService& service = world.Make([&](ProxyService::Dependencies& deps) {
        deps.CheckDnsServers = [&never](QStringList) -> QCoro::Task<bool> {
            // The captured reference is read before the suspension; after resuming, only the
            // awaited value is used. The task stays suspended until the result is set below the
            // event loop.
            const bool answered = co_await never.Task();
            co_return answered;
        };
        deps.EnabledScripts =
            []() -> QCoro::Task<std::optional<std::vector<Veyra::Zentrix::WebService::ScriptIPCDTO>>> {
            // Four default scripts, the same number as the samples handed to the page below.
            co_return std::vector<Veyra::Zentrix::WebService::ScriptIPCDTO>(4);
        };
    });
    const bool classic = scenario == QLatin1String("classic");
    // Written for both outcomes, so scenarios without scripts turn the setting off explicitly
    // instead of relying on what it held.
    ProxySettings::IsEnableScript().SetValue(scenario == QLatin1String("scripts") || classic);
    // One long name and description beside short ones shows how the list handles both. The page's
    // dependency refers to this vector and returns a copy at each call, so it must outlive the
    // view models.
    const std::vector<Veyra::Zentrix::WebService::ScriptDTO> scripts{
        SampleScript("Steam market price history and lowest listing overlay", "mara", "2.4.1",
                     "Shows the price history and the lowest listing of every item on its market page, with the "
                     "volume of the last day and a link to the item's own page."),
        SampleScript("Store region prices", "kyo", "1.0.7", "Lists the price of a game in other store regions."),
        SampleScript("Workshop downloader", "tobi", "0.9", "Adds a download button to workshop items."),
        SampleScript("Dark community", "ines", "3.2", ""),
    };
    // The game tab's service: only its membership notice is drawn here.
    QQmlPropertyMap gameService;
    // Worded by the text tables in the language of the run, as the service words it.
    gameService.insert(QStringLiteral("vipEndTimeString"),
                       Veyra::Zentrix::Client::Resources::Strings::Format(u"L10nAccel_097",
                                                                          QDateTime(QDate(2027, 1, 31), QTime(12, 0))));
    QQmlPropertyMap gamePage;
    // Stored as a plain QObject pointer so that QML can follow it as service.vipEndTimeString.
    // Both maps live on the stack and must outlast the view that reads them.
    gamePage.insert(QStringLiteral("service"), QVariant::fromValue(static_cast<QObject*>(&gameService)));
    LumoraTest::Await(service.InitializeAsync());

    // Half past ten, the chart's last minute ending now.
    const QDateTime now(QDate(2026, 12, 28), QTime(10, 30, 0));
    auto tester = std::make_shared<SampleNetwork>();
    AcceleratorPageViewModel::Dependencies deps;
    deps.Service = &service;
    deps.Certificates = world.accelerator;
    deps.Toast = [](Veyra::Common::ToastIcon, const QString& text) {
        std::fprintf(stderr, "toast: %s\n", qPrintable(text));
    };
    // Gives 09:30:00, while the samples drawn later run from 10:29:00 to 10:30:00.
    deps.Now = [now] { return now.addSecs(-3600); }; // the fake's polls fall before the drawn minute
    deps.ActiveScripts = [&scripts] { return scripts; };
    deps.PluginVersion = QStringLiteral("3.1.4");
    deps.PluginAuthor = QStringLiteral("Lumora");
    // The stopped page with a banner in its advertisement slot.
    if (scenario == QLatin1String("stopped")) {
        QImage banner(165, 390, QImage::Format_RGB32);
        // The gradient ends at 390, the height of the image, so the second colour is reached at
        // the bottom edge.
        QLinearGradient fill(0, 0, 0, 390);
        fill.setColorAt(0, QColor(0x43, 0xCB, 0xFF));
        fill.setColorAt(1, QColor(0x97, 0x08, 0xCC));
        QPainter painter(&banner);
        painter.fillRect(banner.rect(), fill);
        painter.setPen(Qt::white);
        painter.drawText(banner.rect(), Qt::AlignCenter, QStringLiteral("Banner"));
        // Painting has to be finished before the image is encoded.
        painter.end();
        // A banner is the service's picture, read only from the web or data:.
        QByteArray png;
        QBuffer buffer(&png);
        // The buffer must be open for writing before the image is saved to it. It writes straight
        // into the byte array, which is complete as soon as the save returns.
        buffer.open(QIODevice::WriteOnly);
        banner.save(&buffer, "PNG");
        const QUrl image(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
        // The URL is captured by value because it is local to this block, while the function is
        // called later.
        deps.Advertisements = [image] {
            return std::vector<AcceleratorPageViewModel::Advertisement>{{QStringLiteral("Banner"), image}};
        };
    }
    if (scenario == QLatin1String("game") || scenario == QLatin1String("pane")) {
        deps.GameSupported = true;
        deps.GamePageViewModel = [&gamePage]() -> QObject* { return &gamePage; };
    }
    deps.NetworkCheck.Tester = tester;
    // Gives 42 for whatever address and port are asked, so the figure does not depend on the
    // connection of the machine.
    deps.NetworkCheck.ConnectTime = [](QHostAddress, quint16) -> QCoro::Task<std::optional<std::int64_t>> {
        co_return 42;
    };
    deps.NetworkCheck.QueryIpv6 = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("2001:db8:85a3::8a2e:370:7334");
    };
    auto page = std::make_unique<AcceleratorPageViewModel>(deps);
    // Taken before the pointer is moved into the model below. The object stays where it is, so
    // this remains usable for as long as the model lives; the settings pointer below works the
    // same way.
    AcceleratorPageViewModel* pageModel = page.get();
    AcceleratorFrameViewModel::Dependencies frameDeps;
    frameDeps.State = [] { return AcceleratorFrameViewModel::ServicesState::Ready; };
    auto frame = std::make_unique<AcceleratorFrameViewModel>(frameDeps);
    auto settings = std::make_unique<ProxySettingsWindowViewModel>(nullptr);
    ProxySettingsWindowViewModel* settingsModel = settings.get();
    // Passed to the model by address, so it is declared first and destroyed after it.
    DnsListEditorViewModel dns;
    WebAccelerationViewModel model(std::move(frame), std::move(page), std::move(settings), &dns, QUrl(), {});

    if (scenario == QLatin1String("starting")) {
        ProxySettings::ProxyBeforeDNSCheck().SetValue(true);
        // Not awaited: the start waits for a DNS answer that arrives only after the event loop has
        // ended.
        pageModel->startOrStop();
    } else if (scenario == QLatin1String("running") || scenario == QLatin1String("narrow") ||
               scenario == QLatin1String("scripts") || scenario == QLatin1String("log") || classic) {
        // Awaited, so the service has handled the start before the page is loaded. This works as
        // long as the start does not go through the DNS check, which gives no answer at this
        // point; the setting for it is turned on only in the branch above.
        LumoraTest::Await(service.StartOrStopProxyService(true));
    } else if (scenario == QLatin1String("network") || scenario == QLatin1String("speed")) {
        pageModel->selectTab(AcceleratorPageViewModel::NetworkTab);
        // The domain is set before the checks run. They are awaited one after another, so their
        // results are there when the page loads. Both scenarios do the same work here; "speed"
        // differs later, by scrolling down.
        pageModel->NetworkCheck().SetDomainPendingTest(QStringLiteral("steamcommunity.com"));
        LumoraTest::Await(pageModel->NetworkCheck().NatCheckAsync());
        LumoraTest::Await(pageModel->NetworkCheck().DnsCheckAsync());
        LumoraTest::Await(pageModel->NetworkCheck().SpeedTestAsync(QStringLiteral("steamcommunity.com")));
    }

    // Declared after the models and the maps, so it is destroyed before them and its bindings do
    // not outlive what they read.
    QQuickView view;
    // A size counts only when both numbers are given: "out.png light running 1000" stays at 1280 x
    // 860. Text that is not a number becomes 0 and falls back to the default for that side, so
    // "narrow" with "x 900" gives 820 x 900.
    const int width = argc > 5 ? QString::fromLocal8Bit(argv[4]).toInt() : 0;
    const int height = argc > 5 ? QString::fromLocal8Bit(argv[5]).toInt() : 0;
    view.resize(width > 0 ? width : (scenario == QLatin1String("narrow") ? 820 : 1280), height > 0 ? height : 860);
    view.setColor(theme == QLatin1String("dark") ? QColor(0x20, 0x20, 0x20) : QColor(0xF3, 0xF3, 0xF3));
    // The import path, the theme and the initial properties all have to be set before the source,
    // because loading it resolves the modules and creates the root object with its bindings.
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    // Makes the page follow the window's size, without which the width chosen above would not
    // reach its layout.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), Veyra::Zentrix::Client::ThemeVariantNamed(theme));
    view.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&model))}});
    // The single-screen layout, running, with its lists of enabled projects and scripts.
    view.setSource(QUrl(classic ? QStringLiteral("qrc:/Lumora/WebAcceleration/ClassicAcceleratorPage.qml")
                                : QStringLiteral("qrc:/Lumora/WebAcceleration/AcceleratorFramePage.qml")));
    // A page that failed to load has no root object, and the code below uses one. The errors are
    // printed and the run ends instead of saving an empty window.
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    view.show();

    if (scenario == QLatin1String("running") || scenario == QLatin1String("narrow") ||
        scenario == QLatin1String("log")) {
        pageModel->selectTab(scenario == QLatin1String("log") ? AcceleratorPageViewModel::LogTab
                                                              : AcceleratorPageViewModel::TrafficTab);
    } else if (scenario == QLatin1String("scripts")) {
        pageModel->selectTab(AcceleratorPageViewModel::ScriptsTab);
    } else if (scenario == QLatin1String("game")) {
        pageModel->selectTab(AcceleratorPageViewModel::GameTab);
    } else if (scenario == QLatin1String("pane")) {
        // The settings pane open, with the game accelerator's section.
        if (QObject* page = view.rootObject()->findChild<QObject*>(QStringLiteral("acceleratorPage"))) {
            page->setProperty("paneOpen", true);
        }
    } else if (classic) {
        view.rootObject()->setProperty("runningTab", 1);
    }
    // Runs once from the first timer and captures by reference, which holds because main is still
    // in its event loop then. Scenarios not named here are already complete and are left alone.
    const auto draw = [&] {
        if (scenario == QLatin1String("running") || scenario == QLatin1String("narrow")) {
            // A minute of traffic: a download burst and a steady upload.
            TrafficChartViewModel& chart = pageModel->Chart();
            const std::int64_t end = now.toMSecsSinceEpoch();
            std::int64_t read = 0;
            std::int64_t written = 0;
            // Feeds 61 samples a second apart, from 60 seconds before the end to the end itself.
            // The first has t = 0, so down is 180000 and up is 24000 + 9000 = 33000. The burst
            // covers t = 31 to 41, as both bounds are excluded. The rates stay above zero (down at
            // least 40000, up at least 15000), so the totals only grow.
            for (int i = 60; i >= 0; --i) {
                const double t = 60 - i;
                const double down = 180000 + 140000 * std::sin(t / 6.0) + (t > 30 && t < 42 ? 420000 : 0);
                const double up = 24000 + 9000 * std::cos(t / 4.0);
                // The read total grows with the upload and the written total with the download, so
                // the two pairs passed to the chart are in matching order. The constants added
                // there make the totals start well above zero.
                read += static_cast<std::int64_t>(up);
                written += static_cast<std::int64_t>(down);
                chart.Feed(end - i * 1000, FlowStatistics{read + 7'340'032, written + 96'468'992, up, down});
            }
            // Called after the samples are fed, so the chart has data when the hover is shown. The
            // argument is wrapped as a QVariant because that is how an untyped parameter of a QML
            // function is exposed.
            QMetaObject::invokeMethod(view.rootObject()->findChild<QObject*>(QStringLiteral("trafficChart")),
                                      "showHoverAt", Q_ARG(QVariant, QVariant(0.62)));
        } else if (scenario == QLatin1String("log")) {
            // Keep these lines in ASCII. The end passed below is the length in UTF-16 units, which
            // equals the number of UTF-8 bytes in the chunk only while each character takes one
            // byte.
            const char* lines[] = {
                "10:29:51 [INF] Listening on 127.0.0.1:443 (hosts mode)",
                "10:29:51 [INF] Certificate: Lumora Local Root, valid until 2036-12-26",
                "10:29:52 [INF] CONNECT steamcommunity.com:443 -> 23.45.67.89 (DoH, 31 ms)",
                "10:29:53 [INF] GET https://steamcommunity.com/market/ 200 (412 ms)",
                "10:29:58 [WRN] store.steampowered.com: upstream 104.18.1.1 timed out, trying 104.18.2.1",
                "10:30:00 [INF] GET https://store.steampowered.com/app/730 200 (238 ms)",
            };
            QString text;
            for (const char* line : lines) {
                text += QString::fromLatin1(line) + QLatin1Char('\n');
            }
            pageModel->Log().Apply(LogChunk(text.size(), text));
        } else if (scenario == QLatin1String("speed")) {
            // The lower half of the network check: the DNS results and the speed test.
            if (QObject* check = view.rootObject()->findChild<QObject*>(QStringLiteral("networkCheck"))) {
                // Scrolls to the bottom: with content 1400 high in a view of 800, the offset is
                // 600.
                check->setProperty("contentY",
                                   check->property("contentHeight").toReal() - check->property("height").toReal());
            }
        } else if (scenario == QLatin1String("settings")) {
            if (QObject* pageItem = view.rootObject()->findChild<QObject*>(QStringLiteral("acceleratorPage"))) {
                pageItem->setProperty("settingsOpen", true);
            }
            settingsModel->requestSystemProxyIp(QStringLiteral("127.0.0.1"));
            settingsModel->requestSystemProxyIp(QStringLiteral("0.0.0.0"));
        }
    };
    // After the first polls of the fake accelerator, which would overwrite the drawn totals.
    QTimer::singleShot(1100, &app, draw);
    // Both delays count from about the same moment, so the page has roughly 600 ms to take up what
    // was drawn and render it before the grab. Drawing later means moving this one as well.
    QTimer::singleShot(1700, &app, [&] {
        const QImage image = view.grabWindow();
        // The image format is taken from the suffix of the path, so a name with an unknown suffix
        // fails to save. That is reported and becomes exit code 1.
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        app.exit(saved ? 0 : 1);
    });
    const int status = app.exec();
    // The start held in its DNS check ends as a failed check, and the work waiting on it with it.
    never.TrySetResult(false);
    // The event loop has ended, so events posted by the resumed work have to be delivered by hand.
    // Handling one can post another, hence several passes; the fixed number keeps the shutdown
    // from looping without end.
    for (int pass = 0; pass < 10; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return status;
}
