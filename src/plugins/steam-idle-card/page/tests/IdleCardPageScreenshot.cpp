// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the idle card page with sample games and a started run (idle children stood in for by
// a host that only records them) and saves a picture of it (scripts/screenshot-idle-card.sh).
#include "idle-page/IdleCardPageViewModel.h"
#include "shell/ThemeVariant.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <set>

namespace {

using namespace Veyra::Zentrix::Plugins::SteamIdleCard;

class RecordingHost final : public IIdleAppHost
{
public:
    bool StartIdleApp(std::uint32_t appId) override { return running_.insert(appId), true; }
    void StopIdleApp(std::uint32_t appId) override { running_.erase(appId); }
    bool IsIdleAppRunning(std::uint32_t appId) const override { return running_.contains(appId); }

private:
    std::set<std::uint32_t> running_;
};

IdleGame Sample(std::uint32_t id, const char* name, double hours, int cards, bool excluded = false)
{
    IdleGame game;
    game.AppId = id;
    game.Name = QString::fromUtf8(name);
    game.HoursPlayed = hours;
    game.CardsRemaining = cards;
    game.Blacklisted = excluded;
    return game;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: idle_card_page_screenshot <out.png> [light|dark|high-contrast]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");
    RecordingHost host;
    IdleRunner runner(
        host,
        []() -> QCoro::Task<std::optional<std::vector<IdleGame>>> {
            co_return std::vector<IdleGame>{Sample(620, "Portal 2", 14.2, 3), Sample(440, "Team Fortress 2", 6.5, 2),
                                            Sample(570, "Dota 2", 0.4, 4), Sample(730, "Counter-Strike 2", 1.1, 1),
                                            Sample(105600, "Terraria", 3.0, 5, true)};
        },
        [] { return IdleRunnerSettings{}; });
    IdleCardPageViewModel viewModel(runner, host);
    viewModel.startOrStop();
    for (int i = 0; i < 3000 * 10; ++i) { // 50 minutes of idle time on the runner's own clock
        runner.AutoNextTick();
    }
    viewModel.refresh();

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 640);
    view.setSource(QUrl(QStringLiteral("qrc:/Lumora/IdleCard/IdleCardPage.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    const int variant = Veyra::Zentrix::Client::ThemeVariantNamed(theme);
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), variant);
    view.rootObject()->setProperty("viewModel", QVariant::fromValue(static_cast<QObject*>(&viewModel)));
    view.show();
    QEventLoop wait;
    QTimer::singleShot(800, &wait, &QEventLoop::quit);
    wait.exec();
    const bool saved = view.grabWindow().save(out);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
    return saved ? 0 : 1;
}
