// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the game window page on the current X display with the real window engine and saves a
// picture of it, so that the page can be looked at (scripts run it under Xvfb with openbox): in
// "window" a picked game window with its rule selected, in "held" the process rules of a rules file
// another program left unreadable, scrolled into sight; a width and a height after the case size
// the page (the main window at its minimum size gives it 456 × 402).
//   game_window_page_screenshot <out.png> [light|dark|high-contrast] [window id] [window|held] [width height]
#include "plugin-api/PluginTexts.h"
#include "plugins/game-tools/window-tool/BorderlessGamePageViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include "common/core/window-tools/WindowToolsController.h"

#include "PageView.h"
#include "common/core/window-tools/WindowToolsNative.h"

#include "common/core/toast/IToast.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

class NoToast final : public Veyra::Common::IToast
{
public:
    void Show(Veyra::Common::ToastIcon, const QString& text, std::optional<int>) override
    {
        std::fprintf(stderr, "toast: %s\n", qPrintable(text));
    }
    void Show(Veyra::Common::ToastIcon icon, const QString& text, Veyra::Common::ToastLength) override
    {
        Show(icon, text, std::nullopt);
    }
};

// Scrolls the page so that the item named `name` shows whole (near the top when it is taller
// than what is left below it).
void ScrollTo(QQuickView& view, const char* name)
{
    auto* target = view.rootObject()->findChild<QQuickItem*>(QLatin1String(name));
    QQuickItem* flickable = target ? target->parentItem() : nullptr;
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable) {
        std::fprintf(stderr, "nothing scrolls %s into sight\n", name);
        return;
    }
    const QPointF shown = target->mapToItem(flickable, QPointF(0, 0));
    if (shown.y() >= 0 && shown.y() + target->height() <= flickable->height())
        return;
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    const double top = target->mapToItem(content, QPointF(0, 0)).y() - 12;
    const double end = flickable->property("contentHeight").toDouble() - flickable->height();
    flickable->setProperty("contentY", std::max(0.0, std::min(top, end)));
}

} // namespace

int main(int argc, char** argv)
{
    using namespace Veyra::Zentrix;
    QGuiApplication app(argc, argv);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 2) {
        std::fprintf(stderr, "usage: game_window_page_screenshot <out.png> [light|dark|high-contrast] [window id] "
                             "[window|held] [width height]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("light");
    auto engine = std::make_shared<Client::WindowTools::WindowToolsController>(
        Client::WindowTools::WindowToolsController::Config{});
    std::vector<Models::NativeWindowRule> rules{{QStringLiteral("supertuxkart"), true, true, false, 90,
                                                 QStringLiteral("A"), true,
                                                 Models::NativeWindowBackgroundPriority::BelowNormal},
                                                {QStringLiteral("factorio"), false, false, true, 100, std::nullopt,
                                                 false, Models::NativeWindowBackgroundPriority::Unchanged}};
    UI::ViewModels::BorderlessGamePageViewModel viewModel(engine, std::make_shared<NoToast>(), rules, {}, {});
    if (argc > 3) {
        Client::WindowTools::WindowToolsNative native;
        if (auto model = native.Describe(static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10))))
            viewModel.OnWindowPicked(*model);
        viewModel.SetSelectedRule(0);
    }
    const bool held = argc > 4 && QString::fromLocal8Bit(argv[4]) == u"held";
    if (held) {
        // An editor's save with a typo: the next change of a rule reads the file first and holds it.
        viewModel.SetRulesSource(
            [] {
                return UI::ViewModels::BorderlessGamePageViewModel::RulesOnDisk{
                    std::nullopt, Services::GameTools::RulesFileProblem::Damaged};
            },
            QDir::homePath() + QStringLiteral("/.local/share/Lumora/Plugins/GameTools/Settings/WindowRules.json"));
        viewModel.SetSelectedRule(0);
        viewModel.toggleRule();
    }

    QQuickView view;
    const int width = argc > 6 ? std::atoi(argv[5]) : 1100;
    const int height = argc > 6 ? std::atoi(argv[6]) : 1000;
    view.resize(width > 0 ? width : 1100, height > 0 ? height : 1000);
    view.setColor(theme == QStringLiteral("dark")            ? QColor(0x20, 0x20, 0x20)
                  : theme == QStringLiteral("high-contrast") ? QColor(Qt::black)
                                                             : QColor(0xF3, 0xF3, 0xF3));
    if (!UI::Testing::LoadGameWindowPage(view, &viewModel))
        return 1;
    const int variant = Veyra::Zentrix::Client::ThemeVariantNamed(theme);
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), variant);
    view.show();
    if (held)
        QTimer::singleShot(900, &app, [&] { ScrollTo(view, "WindowRuleSettings"); });
    QTimer::singleShot(1500, &app, [&] {
        const QImage image = view.grabWindow();
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
