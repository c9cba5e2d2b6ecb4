// SPDX-License-Identifier: GPL-3.0-or-later
// Renders one game tools page on the current X display with its real view model and saves a
// picture of it, so that the page can be looked at (scripts run it under Xvfb):
//   game_tools_page_screenshot <landing|cpu|cpu-picker|cpu-rules|cleaner> <out.png> [light|dark|high-contrast]
// The cleaner page scans a home folder made for the picture (fake Mesa, NVIDIA and Steam caches);
// the CPU page shows this user's processes with the first one named by LUMORA_SCREENSHOT_PROCESS
// chosen, and two rules in a temporary rules file; "cpu-picker" the same page with its process
// dialog open, "cpu-rules" on its rules tab.
#include "plugin-api/PluginTexts.h"
#include "plugins/game-tools/cpu-tool/page/CpuSchedulingPageViewModel.h"
#include "plugins/game-tools/shader-cache/page/ShaderCachePageViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/ResourceService.h"
#include "ui-kit/texts/Strings.h"

#include "common/core/window-tools/WindowToolsController.h"
#include "host/platform/CpuScheduling.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

using namespace Veyra::Zentrix;

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void FakeCaches(const QString& home)
{
    WriteFile(home + QStringLiteral("/.cache/mesa_shader_cache/index"), QByteArray(300000, 'm'));
    WriteFile(home + QStringLiteral("/.cache/nvidia/GLCache/1/2/cache.bin"), QByteArray(1500000, 'n'));
    const QString apps = home + QStringLiteral("/.local/share/Steam/steamapps");
    WriteFile(apps + QStringLiteral("/shadercache/570/fozpipelinesv6/steamapp_pipeline_cache.foz"),
              QByteArray(52000000, 's'));
    WriteFile(apps + QStringLiteral("/shadercache/730/fozpipelinesv6/steamapp_pipeline_cache.foz"),
              QByteArray(8000000, 's'));
    WriteFile(apps + QStringLiteral("/appmanifest_570.acf"), "\"AppState\"\n{\n\t\"name\"\t\t\"Dota 2\"\n}\n");
    WriteFile(home + QStringLiteral("/.local/share/Steam/shader_cache_temp_dir_vulkan/temp.bin"),
              QByteArray(4096, 't'));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The UI language as the program takes it when none is chosen in it: from the environment.
    Veyra::Zentrix::Services::ResourceService::InitializeLanguage(std::nullopt);
    // The view models' texts come from the same tables as the pages' texts, as in the program.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    if (argc < 3) {
        std::fprintf(stderr, "usage: game_tools_page_screenshot <landing|cpu|cleaner> <out.png> [theme]\n");
        return 2;
    }
    const QString which = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString theme = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("light");
    QTemporaryDir scratch;

    std::unique_ptr<QObject> viewModel;
    QString source = QStringLiteral("qrc:/Lumora/GameTools/GameToolsPage.qml");
    if (which == QStringLiteral("cleaner")) {
        FakeCaches(scratch.path());
        qputenv("HOME", QFile::encodeName(scratch.path()));
        UI::ViewModels::ShaderCachePageViewModel::Environment environment;
        viewModel = std::make_unique<UI::ViewModels::ShaderCachePageViewModel>(std::move(environment));
        source = QStringLiteral("qrc:/Lumora/GameTools/ShaderCache/ShaderCachePage.qml");
    } else if (which.startsWith(QStringLiteral("cpu"))) {
        auto rules = std::make_shared<Services::GameTools::CpuSchedulingRules>(scratch.path());
        Services::GameTools::CpuSchedulingRule game;
        game.ExeName = "eldenring.exe";
        game.Priority = Services::GameTools::PriorityClass::High;
        game.AffinityMask = 0xFC;
        Services::GameTools::CpuSchedulingRule encoder;
        encoder.ExeName = "ffmpeg";
        encoder.ImagePath = "/usr/bin/ffmpeg";
        encoder.Priority = Services::GameTools::PriorityClass::BelowNormal;
        encoder.Enabled = false;
        rules->SaveRuleAsync(game);
        rules->SaveRuleAsync(encoder);
        UI::ViewModels::CpuSchedulingPageViewModel::Environment environment;
        environment.ListProcesses = [] { return Services::GameTools::GameProcesses::Snapshot(); };
        environment.ReadProcess = [](std::int64_t pid) { return Client::CpuScheduling::ReadProcess(pid); };
        environment.Rules = rules;
        environment.ProcessUnderPointer = []() -> std::optional<std::int64_t> { return std::nullopt; };
        environment.CanRestoreLoweredPriority = Client::WindowTools::WindowToolsController::CanRestoreLoweredPriority();
        auto cpu = std::make_unique<UI::ViewModels::CpuSchedulingPageViewModel>(std::move(environment));
        auto* raw = cpu.get();
        const QString wanted = qEnvironmentVariable("LUMORA_SCREENSHOT_PROCESS");
        [](UI::ViewModels::CpuSchedulingPageViewModel* page, QString name) -> QCoro::Task<> {
            page->SetProcessListActive(true);
            QCoro::Task<> start = page->Start([] { return true; });
            co_await std::move(start);
            page->SetSearch(name);
            page->selectProcess(0);
            page->SetSearch(QString());
            page->SetProcessListActive(false);
        }(raw, wanted);
        viewModel = std::move(cpu);
        source = QStringLiteral("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml");
    }

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1100, which == QStringLiteral("landing") ? 560 : 900);
    view.setColor(theme == QStringLiteral("dark")            ? QColor(0x20, 0x20, 0x20)
                  : theme == QStringLiteral("high-contrast") ? QColor(Qt::black)
                                                             : QColor(0xF3, 0xF3, 0xF3));
    const int variant = Veyra::Zentrix::Client::ThemeVariantNamed(theme);
    Veyra::Zentrix::Client::SetThemeVariant(*view.engine(), variant);
    view.setSource(QUrl(source));
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    if (viewModel)
        view.rootObject()->setProperty("viewModel", QVariant::fromValue(viewModel.get()));
    // The pointer away from the page: a control under it would show its hover tip.
    QCursor::setPos(QPoint(1275, 1095));
    view.show();
    if (which == QStringLiteral("cpu-rules"))
        if (auto* tabs = view.rootObject()->findChild<QObject*>(QStringLiteral("tabs")))
            tabs->setProperty("currentIndex", 1);
    if (which == QStringLiteral("cpu-picker"))
        QTimer::singleShot(1200, &app, [&] { QMetaObject::invokeMethod(view.rootObject(), "chooseProcess"); });
    QTimer::singleShot(2500, &app, [&] {
        const QImage image = view.grabWindow();
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
