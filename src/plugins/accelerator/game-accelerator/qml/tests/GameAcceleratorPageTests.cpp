// SPDX-License-Identifier: GPL-3.0-or-later
// The page loads from its compiled module and, without the partner library, says so and shows
// nothing of the game list.
#include "game-viewmodels/GameAcceleratorViewModels.h"

#include "game-testing/GameServiceTestSupport.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace GameServiceTest {
namespace {

using Fixture = GameServiceTest::Fixture;

QQuickItem* Named(QQuickItem* root, const char* name)
{
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

TEST_F(Fixture, WithoutThePartnerLibraryThePageSaysItIsNotAvailable)
{
    Tessaly::XunYouSDK::SetResolver([] { return nullptr; });
    Tessaly::XunYouSDK::ResetForTesting();
    auto& service = Start(R"({})");
    GameAcceleratorPageViewModel viewModel(&service);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lumora/Accelerator/Game/GameAcceleratorPage.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&viewModel))}}));
    ASSERT_TRUE(object) << qPrintable(component.errorString());
    auto* root = qobject_cast<QQuickItem*>(object.get());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(Named(root, "unavailableNote"), nullptr);
    EXPECT_TRUE(Named(root, "unavailableNote")->isVisible());
    EXPECT_FALSE(Named(root, "emptyState")->isVisible());
    EXPECT_FALSE(Named(root, "searchBox")->isVisible());
}

} // namespace
} // namespace GameServiceTest

// Views need a GUI application; the offscreen platform serves.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
