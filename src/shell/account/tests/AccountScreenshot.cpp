// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the sign-in page or the notices flyout with sample content on the current X display and
// saves a picture of it (scripts/screenshot-views.sh sign-in runs it under Xvfb with openbox).
#include "shell/account/LoginOrRegisterWindowViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/controls/ViewEngine.h"

#include "ui-kit/texts/ResourceService.h"
#include "web-service/client/NoticeService.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Veyra::Zentrix;

namespace {

std::unique_ptr<WebService::NoticeService> MakeNotices(bool empty)
{
    WebService::NoticeService::Options options;
    const Veyra::Common::DateTimeOffset lastLook(2026, 12, 20, 0, 0, 0, Veyra::Common::TimeSpan());
    options.LastLook = [lastLook] { return lastLook; };
    auto service = std::make_unique<WebService::NoticeService>(std::move(options));
    if (empty) {
        return service;
    }
    struct Sample {
        const char* title;
        const char* content;
        int day;
    };
    const Sample samples[] = {
        {"Winter update: faster downloads and a new accelerator catalogue",
         "The accelerator now picks the nearest node by itself, and the game list loads twice as fast. Read "
         "on for everything that changed in this release and how to switch the new options on.",
         27},
        {"Scheduled maintenance on 30 December",
         "The sign-in and the cloud authenticators are unavailable from "
         "02:00 to 04:00 UTC.",
         22},
        {"Welcome to Lumora", "Thanks for trying the toolbox.", 3},
    };
    std::vector<WebService::OfficialMessageItemDTO> notices;
    for (const Sample& sample : samples) {
        WebService::OfficialMessageItemDTO notice;
        notice.Title = sample.title;
        notice.Content = sample.content;
        notice.MessageLink = "https://example.org/notice";
        notice.PushTime = Veyra::Common::DateTimeOffset(2026, 12, sample.day, 9, 0, 0, Veyra::Common::TimeSpan());
        notices.push_back(notice);
    }
    WebService::ApiRsp<Veyra::Common::PagedModel<WebService::OfficialMessageItemDTO>> rsp(
        Veyra::Common::PagedModel<WebService::OfficialMessageItemDTO>{});
    rsp.Content->DataSource = std::move(notices);
    service->ApplyForTesting(rsp);
    return service;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The UI language as the program takes it when none is chosen in it: from the environment.
    Veyra::Zentrix::Services::ResourceService::InitializeLanguage(std::nullopt);
    if (argc < 3) {
        std::fprintf(stderr, "usage: account_screenshot <sign-in|sign-in-phone|sign-in-wait|notices|notices-empty> "
                             "<out.png> [theme]\n");
        return 2;
    }
    const QString which = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString theme = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("light");

    std::unique_ptr<QObject> model;
    QString source;
    QVariantMap properties;
    QSize size(420, 560);
    if (which.startsWith(u"sign-in")) {
        auto window = std::make_unique<Client::Account::LoginOrRegisterWindowViewModel>(
            Client::Account::LoginOrRegisterWindowViewModel::Options());
        properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(window.get())));
        model = std::move(window);
        source = QStringLiteral("qrc:/Lumora/Account/LoginOrRegisterPage.qml");
    } else {
        auto notices = MakeNotices(which == u"notices-empty");
        properties.insert(QStringLiteral("noticeService"), QVariant::fromValue(static_cast<QObject*>(notices.get())));
        model = std::move(notices);
        source = QStringLiteral("qrc:/Lumora/Account/NoticeFlyout.qml");
        size = QSize(400, which == u"notices-empty" ? 120 : 300);
    }

    QQuickView view;
    Veyra::Zentrix::Client::PrepareViewEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setColor(theme == u"dark" ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xFF, 0xFF, 0xFF));
    Client::SetThemeVariant(*view.engine(), Client::ThemeVariantNamed(theme));
    view.setInitialProperties(properties);
    view.setSource(QUrl(source));
    if (view.status() != QQuickView::Ready) {
        for (const auto& error : view.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        }
        return 1;
    }
    auto* window = qobject_cast<Client::Account::LoginOrRegisterWindowViewModel*>(model.get());
    if (window && which == u"sign-in-phone") {
        window->changeState(1);
        window->SetPhoneNumber(QStringLiteral("13812345678"));
        window->StartSendSmsTimer();
    } else if (window && which == u"sign-in-wait") {
        window->changeState(2);
    }
    view.show();
    QTimer::singleShot(1500, &app, [&] {
        const QImage image = view.grabWindow();
        const bool saved = image.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
