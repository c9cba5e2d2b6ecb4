// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU scheduling page and the game cache cleaner page built from their compiled modules with
// real view models: what each shows follows the view model's state, and the CPU page's process
// dialog opens once, fills from the view model's list and leaves nothing behind when it closes.
#include "cpu-tool-page/CpuSchedulingPageViewModel.h"
#include "shader-cache-page/ShaderCachePageViewModel.h"

#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::UI::ViewModels {
namespace {

using LumoraTest::WaitUntil;

// A page in a window of its own.
class PageHost
{
public:
    PageHost(const char* source, QObject* viewModel, int width = 1100)
    {
        engine_.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine_, QUrl(QString::fromLatin1(source)));
        object_.reset(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}}));
        failure_ = component.errorString();
        root_ = qobject_cast<QQuickItem*>(object_.get());
        if (!root_)
            return;
        window_.resize(width, 900);
        root_->setParentItem(window_.contentItem());
        root_->setSize(QSizeF(width, 900));
        window_.show();
    }
    ~PageHost()
    {
        // The page goes first, while its window still holds it.
        object_.reset();
    }
    QQuickItem* Root() const { return root_; }
    const QString& Failure() const { return failure_; }
    QQuickWindow& Window() { return window_; }
    template <typename T = QQuickItem>
    T* Named(const char* name) const
    {
        if (T* direct = root_->findChild<T*>(QString::fromLatin1(name)))
            return direct;
        // Popups (the process dialog) live in the window's overlay.
        return window_.contentItem()->findChild<T*>(QString::fromLatin1(name));
    }

private:
    QQmlEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QObject> object_;
    QQuickItem* root_ = nullptr;
    QString failure_;
};

class CpuPageView : public ::testing::Test
{
protected:
    std::unique_ptr<CpuSchedulingPageViewModel> Make()
    {
        CpuSchedulingPageViewModel::Environment environment;
        environment.ListProcesses = [] {
            return std::vector<GameProcess>{
                {20, QStringLiteral("game"), QStringLiteral("/games/game"), QStringLiteral("/games/game")},
                {30, QStringLiteral("tool"), QString(), QStringLiteral("/x/tool")},
            };
        };
        environment.ReadProcess = [](std::int64_t pid) {
            CpuProcessState state;
            state.CreationTime = pid;
            state.Priority = Services::GameTools::PriorityClass::Normal;
            return state;
        };
        Services::GameTools::CpuSchedulingRules::Environment watcher;
        watcher.Now = [] { return std::int64_t{1}; };
        watcher.ListProcesses = [] { return std::vector<GameProcess>{}; };
        environment.Rules = std::make_shared<CpuSchedulingRules>(dir_.path(), watcher);
        environment.TopologyBuffer = std::string();
        return std::make_unique<CpuSchedulingPageViewModel>(std::move(environment));
    }
    QTemporaryDir dir_;
};

TEST_F(CpuPageView, TheProcessDialogOpensOnceFillsAndLeavesNothingBehind)
{
    auto viewModel = Make();
    PageHost page("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml", viewModel.get());
    ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
    ASSERT_TRUE(WaitUntil([&] { return viewModel->RowTable().size() == 2; }, 30000)) << "the page starts sampling";
    auto* choose = page.Named("ChooseProcessButton");
    ASSERT_NE(choose, nullptr);
    EXPECT_TRUE(choose->property("highlighted").toBool()) << "the accent while no process is chosen";
    EXPECT_FALSE(page.Named("ProcessEditor")->isEnabled());

    QMetaObject::invokeMethod(page.Root(), "chooseProcess");
    ASSERT_TRUE(viewModel->ProcessListActive());
    QObject* dialog = page.Root()->property("openPicker").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(page.Root(), "chooseProcess");
    EXPECT_EQ(page.Root()->property("openPicker").value<QObject*>(), dialog) << "a second click opens nothing";
    auto* list = dialog->findChild<QQuickItem*>(QStringLiteral("ProcessList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return list->property("count").toInt() == 2; }, 30000));
    auto* accept = dialog->findChild<QQuickItem*>(QStringLiteral("chooseProcess"));
    ASSERT_NE(accept, nullptr);
    EXPECT_FALSE(accept->isEnabled()) << "no row chosen yet";

    // Nothing matches: the list is empty and says so.
    viewModel->SetSearch(QStringLiteral("nothing like it"));
    EXPECT_EQ(list->property("count").toInt(), 0);
    EXPECT_TRUE(dialog->findChild<QQuickItem*>(QStringLiteral("noProcesses"))->isVisible());
    viewModel->SetSearch(QString());
    ASSERT_EQ(list->property("count").toInt(), 2);

    list->setProperty("currentIndex", 0);
    EXPECT_TRUE(accept->isEnabled());
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(WaitUntil([&] { return !page.Root()->property("openPicker").value<QObject*>(); }, 30000));
    EXPECT_TRUE(viewModel->HasProcess());
    EXPECT_EQ(viewModel->ProcessName(), QStringLiteral("game"));
    EXPECT_FALSE(viewModel->ProcessListActive());
    EXPECT_TRUE(viewModel->HasNoProcesses()) << "the dialog's list is emptied";
    EXPECT_FALSE(choose->property("highlighted").toBool());
    EXPECT_TRUE(page.Named("ProcessEditor")->isEnabled());
    EXPECT_TRUE(page.Named("MatchFullPath")->isEnabled()) << "the game has a path";

    // Opened again, the chosen process is preselected; a cancelled dialog keeps it.
    QMetaObject::invokeMethod(page.Root(), "chooseProcess");
    dialog = page.Root()->property("openPicker").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    list = dialog->findChild<QQuickItem*>(QStringLiteral("ProcessList"));
    EXPECT_TRUE(WaitUntil([&] { return list->property("currentIndex").toInt() == 0; }, 30000));
    EXPECT_TRUE(dialog->findChild<QQuickItem*>(QStringLiteral("chooseProcess"))->isEnabled());
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(WaitUntil([&] { return !page.Root()->property("openPicker").value<QObject*>(); }, 30000));
    EXPECT_EQ(viewModel->ProcessName(), QStringLiteral("game"));
    EXPECT_FALSE(viewModel->ProcessListActive());
}

TEST_F(CpuPageView, ANarrowPageStacksItsCardsInOneColumn)
{
    auto viewModel = Make();
    for (const int width : {1100, 700}) {
        PageHost page("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml", viewModel.get(), width);
        ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
        auto* layout = page.Named("ProcessLayout");
        ASSERT_NE(layout, nullptr);
        const bool narrow = width - 48 <= 700;
        EXPECT_EQ(layout->property("columns").toInt(), narrow ? 1 : 2) << width;
        // Once laid out: the editor beside the picker with the rules below the picker, or all
        // three one below the other.
        const auto* picker = page.Named("ProcessPicker");
        const auto* editor = page.Named("ProcessEditor");
        const auto* rules = page.Named("ProcessRules");
        const auto placed = [&] {
            if (narrow)
                return editor->y() > picker->y() && rules->y() > editor->y() && editor->x() == picker->x();
            return editor->x() > picker->x() && rules->y() > picker->y() && rules->x() == picker->x();
        };
        EXPECT_TRUE(WaitUntil(placed, 30000)) << width;
        viewModel->Stop();
    }
}

TEST(ShaderCachePageView, TheListShowsExactlyWhenTheScanFoundCaches)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    ShaderCachePageViewModel viewModel(ShaderCachePageViewModel::Environment{});
    {
        PageHost page("qrc:/Lumora/GameTools/ShaderCache/ShaderCachePage.qml", &viewModel);
        ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
        QCoro::Task<> scan = viewModel.RescanAsync();
        ASSERT_TRUE(WaitUntil([&] { return !viewModel.IsBusy() && !viewModel.StatusText().isEmpty(); }, 30000));
        EXPECT_EQ(viewModel.StatusText(), QStringLiteral("No game caches found."));
        auto* rows = page.Named("cacheRows");
        ASSERT_NE(rows, nullptr);
        EXPECT_FALSE(rows->isVisible());
        EXPECT_FALSE(page.Named("clean")->isEnabled());
        EXPECT_EQ(page.Named("status")->property("text").toString(), viewModel.StatusText());

        QDir().mkpath(home.path() + QStringLiteral("/.cache/mesa_shader_cache"));
        QFile file(home.path() + QStringLiteral("/.cache/mesa_shader_cache/index"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cache");
        file.close();
        QCoro::Task<> again = viewModel.RescanAsync();
        ASSERT_TRUE(WaitUntil([&] { return !viewModel.IsBusy() && viewModel.Rows().size() == 1; }, 30000));
        EXPECT_TRUE(rows->isVisible());
        viewModel.selectAll();
        EXPECT_TRUE(page.Named("clean")->isEnabled());
    }
    qputenv("HOME", oldHome);
    if (!oldConfig.isNull())
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
} // namespace Veyra::Zentrix::UI::ViewModels

// The scene graph keeps its textures and images for the life of the process and frees none of
// them at exit; the leak checker of the sanitizer build is told so for Qt's own libraries only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Quick.so\nleak:libQt6Gui.so\nleak:libQt6Qml.so\n";
}

// Views need a GUI application; the offscreen platform serves.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
