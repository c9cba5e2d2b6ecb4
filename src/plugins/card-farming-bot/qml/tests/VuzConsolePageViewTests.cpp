// SPDX-License-Identifier: GPL-3.0-or-later
// The bot console under the offscreen platform without an executable path: its "VUZ Settings"
// dialog shows its main button in the accent colour, and Cancel as a plain button.
#include "plugins/card-farming-bot/viewmodels/DozevAvevuViveZiziPageViewModel.h"
#include "plugins/card-farming-bot/viewmodels/VUZService.h"

#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/settings/ISettings.h"

#include "QtTestSupport.h"
#include "QuickTestSupport.h"

#include <QColor>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix;
using LumoraTest::WaitUntil;

TEST(VuzConsolePageView, TheFirstUseDialogsMainButtonIsTheAccentButton)
{
    QTemporaryDir data;
    Client::ISettings::ConfigureServices configure;
    std::shared_ptr<Client::OptionsMonitor<Settings::VUZSettings_>> monitor;
    static_cast<void>(Client::ISettings::Load<Settings::VUZSettings_>(true, configure, monitor, data.path()));
    Veyra::Common::ServiceCollection services;
    configure(services);
    Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    Settings::VUZSettings::ArchiSteamFarmExePath().SetValue(QString());
    {
        auto api =
            std::make_shared<Services::ArchiSteamFarmWebApiServiceImpl>(std::make_shared<Veyra::Common::HttpClient>(
                std::make_shared<Veyra::Common::CurlHttpHandler>(Veyra::Common::CurlHttpHandlerOptions{})));
        Services::ArchiSteamFarmServiceImpl control(api, nullptr, {});
        Services::VUZService service(control, {});
        UI::ViewModels::DozevAvevuViveZiziPageViewModel console(service);
        QQuickView window;
        ASSERT_TRUE(LumoraTest::ShowQuickView(
            window, QSize(1100, 760), QUrl(QStringLiteral("qrc:/Lumora/Vuz/VuzConsolePage.qml")),
            {{QStringLiteral("service"), QVariant::fromValue(static_cast<QObject*>(&service))},
             {QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&console))}}));
        const auto button = [&](const char* name) -> QQuickItem* {
            const auto found = LumoraTest::ItemsNamed(window.rootObject(), QString::fromLatin1(name));
            return found.size() == 1 && found.front()->isVisible() ? found.front() : nullptr;
        };
        ASSERT_TRUE(WaitUntil([&] { return button("firstUseConfirm") && button("firstUseCancel"); }));
        QQmlExpression accent(qmlContext(button("firstUseConfirm")), button("firstUseConfirm"),
                              QStringLiteral("Theme.accent"));
        const QColor on = accent.evaluate().value<QColor>();
        const auto colour = [&](const char* name) {
            auto* background = button(name)->property("background").value<QQuickItem*>();
            return background ? background->property("color").value<QColor>() : QColor();
        };
        EXPECT_EQ(colour("firstUseConfirm"), on);
        EXPECT_NE(colour("firstUseCancel"), on);
    }
    Veyra::Common::Ioc::SetProvider(nullptr);
}

} // namespace
