// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator page under the offscreen platform over the real controller and a fake
// accelerator on a real channel: the cards of the scripts the proxy runs with, the membership
// notice of the game tab, the header's "More" menu and the width classes of the tab row.
#include "plugins/accelerator/web-acceleration/viewmodels/AcceleratorPageViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/DnsListEditorViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/ProxySettingsPageViewModel.h"

#include "ControllerFixture.h"
#include "ProgramTexts.h"

#include "ui-kit/controls/ThemeVariant.h"

#include "common/core/common/TaskCompletionSource.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <string_view>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Veyra::Zentrix::Plugins::Accelerator;
using ControllerTest::World;
using LumoraTest::Await;
using LumoraTest::ProgramTexts;
using Veyra::Zentrix::WebService::ScriptDTO;
using Veyra::Zentrix::WebService::ScriptIPCDTO;

void Collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found)
{
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) {
            found.push_back(child);
        }
        Collect(child, name, found);
    }
}

std::vector<QQuickItem*> Shown(QQuickItem* root, const char* name)
{
    std::vector<QQuickItem*> found;
    Collect(root, QString::fromLatin1(name), found);
    std::erase_if(found, [](QQuickItem* item) { return !item->isVisible(); });
    return found;
}

QStringList Names(QQuickItem* item)
{
    QVariant names = item->property("names");
    if (names.canConvert<QJSValue>()) {
        names = names.value<QJSValue>().toVariant();
    }
    return names.toStringList();
}

QQuickItem* Named(QQuickItem* root, const char* name)
{
    std::vector<QQuickItem*> found;
    Collect(root, QString::fromLatin1(name), found);
    return found.empty() ? nullptr : found.front();
}

ScriptDTO Script(const char* name, const char* icon)
{
    ScriptDTO script;
    script.Name = name;
    script.AuthorName = "ann";
    script.Version = "1.2";
    script.Describe = "Shows the lowest price of an item on the market page";
    script.IconUrl = icon;
    return script;
}

class PageViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        world_ = std::make_unique<World>(dir_.path());
        ASSERT_TRUE(world_->Connect()) << world_->connectError.toStdString();
        ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
        service_ = &world_->Make([this](ProxyService::Dependencies& deps) {
            deps.EnabledScripts = []() -> QCoro::Task<std::optional<std::vector<ScriptIPCDTO>>> {
                co_return std::vector<ScriptIPCDTO>(2);
            };
            deps.ScriptsStarted = [this] { started_ = listed_; };
        });
        Await(service_->InitializeAsync());
        ASSERT_TRUE(service_->IsInitialized());
        game_.insert(QStringLiteral("service"), QVariant::fromValue(static_cast<QObject*>(&gameService_)));
        gameService_.insert(QStringLiteral("vipEndTimeString"), QString());
    }
    void TearDown() override
    {
        root_.reset();
        window_.reset();
        page_.reset();
        settings_.reset();
        dns_.reset();
        world_.reset();
    }

    // The page (or another view of the module) in a window of the given width.
    QQuickItem* Show(int width, const char* view = "AcceleratorPage.qml")
    {
        root_.reset();
        window_.reset();
        page_.reset();
        AcceleratorPageViewModel::Dependencies deps;
        deps.Service = service_;
        deps.Certificates = world_->accelerator;
        deps.Toast = [](Veyra::Common::ToastIcon, const QString&) {};
        deps.NetworkCheck.RunIpv6AtStart = false;
        deps.NetworkCheck.QueryIpv6 = [this]() -> QCoro::Task<std::optional<QString>> {
            auto answer = ipv6Answer_;
            co_return co_await answer->Task();
        };
        deps.ActiveScripts = [this] { return started_; };
        deps.GameSupported = true;
        deps.GamePageViewModel = [this] { return &game_; };
        deps.PluginVersion = QStringLiteral("3.1.4");
        deps.PluginAuthor = QStringLiteral("Lumora");
        deps.Advertisements = [this] { return banners_; };
        page_ = std::make_unique<AcceleratorPageViewModel>(std::move(deps));
        dns_ = std::make_unique<DnsListEditorViewModel>();
        settings_ = std::make_unique<ProxySettingsWindowViewModel>(nullptr);

        window_ = std::make_unique<QQuickWindow>();
        window_->resize(width, 760);
        engine_.addImportPath(QStringLiteral("qrc:/"));
        Veyra::Zentrix::Client::SetThemeVariant(engine_,
                                                Veyra::Zentrix::Client::ThemeVariantNamed(QStringLiteral("light")));
        QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/Lumora/WebAcceleration/") + QLatin1String(view)));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(page_.get()))},
             {QStringLiteral("dnsEditor"), QVariant::fromValue(static_cast<QObject*>(dns_.get()))},
             {QStringLiteral("settingsViewModel"), QVariant::fromValue(static_cast<QObject*>(settings_.get()))},
             // Sized from the start, as the frame's loader does, never by its own implicit size.
             {QStringLiteral("width"), width},
             {QStringLiteral("height"), 760}}));
        EXPECT_TRUE(object) << qPrintable(component.errorString());
        root_.reset(qobject_cast<QQuickItem*>(object.release()));
        if (!root_) {
            return nullptr;
        }
        root_->setParentItem(window_->contentItem());
        root_->setSize(QSizeF(width, 760));
        window_->show();
        // The template reads its header's texts once the page is built, on the next turn of the
        // event loop, and then holds the header's buttons to their width.
        EXPECT_TRUE(QTest::qWaitFor([this] { return root_->property("headerLoaded").toBool(); }));
        QCoreApplication::processEvents();
        Settle();
        return root_.get();
    }

    // Lays the page out as a frame would: polishes and draws once; removed delegates go.
    void Settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Twice: the width classes follow the first layout of the tab row.
        window_->grabWindow();
        window_->grabWindow();
    }

    // The page, with user scripts on and the proxy started, on its scripts tab; null if the page
    // did not load.
    QQuickItem* ShowScriptsOfTheRunningProxy()
    {
        ProxySettings::IsEnableScript().SetValue(true);
        QQuickItem* root = Show(1200);
        if (root == nullptr)
            return nullptr;
        Await(service_->StartOrStopProxyService(true));
        page_->selectTab(AcceleratorPageViewModel::ScriptsTab);
        Settle();
        return root;
    }

    QTemporaryDir dir_;
    std::unique_ptr<World> world_;
    ProxyService* service_ = nullptr;
    std::vector<ScriptDTO> listed_{Script("Market price helper with a name far too long for its card", ""),
                                   Script("Dark store", "file:///no/such/icon.png")};
    std::vector<ScriptDTO> started_;
    std::vector<AcceleratorPageViewModel::Advertisement> banners_;
    // The IPv6 echo's answer, given when the test says.
    std::shared_ptr<Veyra::Common::TaskCompletionSource<std::optional<QString>>> ipv6Answer_ =
        std::make_shared<Veyra::Common::TaskCompletionSource<std::optional<QString>>>();
    QQmlPropertyMap game_;
    QQmlPropertyMap gameService_;
    // Made after the world, whose settings they read.
    std::unique_ptr<DnsListEditorViewModel> dns_;
    std::unique_ptr<ProxySettingsWindowViewModel> settings_;
    std::unique_ptr<AcceleratorPageViewModel> page_;
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQuickItem> root_;
};

TEST_F(PageViewTest, ScriptsTabShowsACardPerScriptOfTheRunningProxyAndOnlyItsHeadingOtherwise)
{
    QQuickItem* root = ShowScriptsOfTheRunningProxy();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(service_->ProxyStatus());
    ASSERT_TRUE(Named(root, "activeScripts")->isVisible());

    const auto cards = Shown(root, "activeScriptCard");
    ASSERT_EQ(cards.size(), 2u);
    for (QQuickItem* card : cards) {
        EXPECT_EQ(card->width(), 280);
        // No icon, or one that does not load: the script symbol.
        EXPECT_TRUE(Named(card, "scriptIconFallback")->isVisible());
        EXPECT_FALSE(Named(card, "scriptIcon")->isVisible());
    }
    // Side by side on a wide page; a long name stays on one line.
    EXPECT_EQ(cards[0]->y(), cards[1]->y());
    QQuickItem* name = Named(cards[0], "scriptName");
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_EQ(name->property("lineCount").toInt(), 1);
    // What the card cuts, its tool tip holds whole: the name, then the description.
    EXPECT_EQ(cards[0]->property("tip").toString(),
              QStringLiteral("Market price helper with a name far too long for its card\n"
                             "Shows the lowest price of an item on the market page"));
    EXPECT_EQ(Named(cards[1], "scriptAuthor")->property("text").toString(), QStringLiteral("ann \u00B7 1.2"));

    // Stopped: the tab goes with its cards.
    Await(service_->StartOrStopProxyService(false));
    Settle();
    EXPECT_TRUE(Shown(root, "activeScriptCard").empty());
    EXPECT_FALSE(page_->tabVisible(AcceleratorPageViewModel::ScriptsTab));
}

TEST_F(PageViewTest, ActiveScriptsShowTheirAuthorsTextsCutAtAReadableLength)
{
    // A script's name and description are its author's, of any length: a megabyte of each.
    listed_[0].Name = std::string(1 << 20, 'n');
    listed_[0].Describe = std::string(1 << 20, 'd');
    listed_[0].AuthorName = std::string(1 << 20, 'a');
    QQuickItem* root = ShowScriptsOfTheRunningProxy();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(service_->ProxyStatus());
    const auto cards = Shown(root, "activeScriptCard");
    ASSERT_EQ(cards.size(), 2u);
    const QString name = Named(cards[0], "scriptName")->property("text").toString();
    EXPECT_LE(name.toUtf8().size(), 256) << name.size();
    EXPECT_TRUE(name.startsWith(QStringLiteral("nnn")) && name.endsWith(QStringLiteral("\u2026"))) << name.size();
    const QString describe = Named(cards[0], "scriptDescribe")->property("text").toString();
    EXPECT_LE(describe.toUtf8().size(), 4096) << describe.size();
    EXPECT_TRUE(describe.endsWith(QStringLiteral("\u2026")));
    EXPECT_LE(Named(cards[0], "scriptAuthor")->property("text").toString().toUtf8().size(), 256 + 16);
    EXPECT_EQ(cards[0]->property("tip").toString(), name + QLatin1Char('\n') + describe);
    // A short name is shown whole.
    EXPECT_EQ(Named(cards[1], "scriptName")->property("text").toString(), QStringLiteral("Dark store"));
    Await(service_->StartOrStopProxyService(false));
}

TEST_F(PageViewTest, GameTabShowsTheMembershipNoticeWhileTheServiceHasOne)
{
    QQuickItem* root = Show(1200);
    ASSERT_NE(root, nullptr);
    page_->selectTab(AcceleratorPageViewModel::GameTab);
    Settle();
    EXPECT_TRUE(Shown(root, "membershipCard").empty());

    const QString notice = QStringLiteral("Game acceleration membership expires on 2027-01-31");
    gameService_.insert(QStringLiteral("vipEndTimeString"), notice);
    Settle();
    QQuickItem* card = Named(root, "membershipCard");
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->childItems().front()->property("text").toString(), notice);

    page_->selectTab(AcceleratorPageViewModel::NetworkTab);
    Settle();
    EXPECT_FALSE(card->isVisible());
}

TEST_F(PageViewTest, MoreMenuHoldsOnlyTheDisabledVersionLine)
{
    QQuickItem* root = Show(1200);
    ASSERT_NE(root, nullptr);
    auto* menu = Named(root, "moreButton")->findChild<QObject*>(QStringLiteral("moreMenu"));
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(Named(root, "moreButton"), "clicked");
    EXPECT_TRUE(menu->property("visible").toBool());
    ASSERT_EQ(menu->property("count").toInt(), 1);
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, 0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->property("text").toString(), QStringLiteral("Version Number: 3.1.4"));
    EXPECT_FALSE(item->isEnabled());
}

TEST_F(PageViewTest, NarrowPagesDropTheActionLabelsCentreTheTabsAndPutTheStatusBelow)
{
    struct Case {
        int width;
        bool pane;
        bool labels;
        bool statusBeside;
    };
    // Beside the tabs only from 900 on and where both fit: not at 960, where the tabs alone fill
    // the row, nor beside the settings pane of a 1280 window.
    // The labels show where they leave the title its one line: not beside the running toggle at 960.
    const Case cases[] = {{2400, false, true, true},  {960, false, false, false}, {1280, true, true, false},
                          {860, false, false, false}, {820, false, false, false}, {640, false, false, false}};
    // Each width on a page made at that width, then on one page narrowed through them in turn.
    for (const bool resized : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << (resized ? " resized" : " made"));
            if (!resized || &c == cases) {
                ASSERT_NE(Show(c.width), nullptr);
            } else {
                window_->resize(c.width, 760);
                root_->setWidth(c.width);
            }
            QQuickItem* root = root_.get();
            root->setProperty("paneOpen", c.pane);
            if (!service_->ProxyStatus()) {
                Await(service_->StartOrStopProxyService(true));
            }
            page_->selectTab(AcceleratorPageViewModel::TrafficTab);
            Settle();
            // The tab's page slides in; its place is the one it comes to rest at.
            QQuickItem* carousel = Named(root, "AcceleratorCarousel");
            ASSERT_TRUE(QTest::qWaitFor([carousel] { return !carousel->property("sliding").toBool(); }));
            Settle();
            EXPECT_EQ(Named(root, "refreshButton")->property("text").toString().contains(QStringLiteral("Refresh")),
                      c.labels);

            QQuickItem* tabs = Named(root, "AcceleratorTabs");
            QQuickItem* status = Named(root, "statusPanel");
            ASSERT_TRUE(status->isVisible());
            const qreal rowWidth = tabs->parentItem()->width();
            const qreal tabsCentre = tabs->x() + tabs->width() / 2;
            const QPointF statusAt = status->mapToItem(tabs->parentItem(), QPointF(0, 0));
            const qreal statusCentre = statusAt.x() + status->width() / 2;
            if (c.statusBeside) {
                EXPECT_EQ(tabs->x(), 0);
                EXPECT_NEAR(statusAt.x() + status->width(), rowWidth, 1);
                EXPECT_NEAR(statusAt.y() + status->height() / 2, tabs->y() + tabs->height() / 2, 1);
            } else {
                EXPECT_NEAR(tabsCentre, rowWidth / 2, 1);
                EXPECT_NEAR(statusCentre, rowWidth / 2, 1);
                EXPECT_GE(statusAt.y(), tabs->y() + tabs->height());
            }
            // The header's actions stay within the page, above the settings pane; the chart keeps
            // left of the pane.
            QQuickItem* pane = Named(root, "settingsPane");
            ASSERT_EQ(pane->isVisible(), c.pane);
            const qreal right = c.pane ? pane->mapToItem(root, QPointF(0, 0)).x() : root->width();
            if (c.pane) {
                EXPECT_EQ(pane->width(), 335);
            }
            // The page has a subtitle (the author), so the header holds its buttons to 200 pixels.
            for (const char* button : {"refreshButton", "settingsPaneToggle"}) {
                SCOPED_TRACE(button);
                QQuickItem* item = Named(root, button);
                EXPECT_NEAR(item->width(), std::min<qreal>(item->implicitWidth(), 200), 1);
            }
            QQuickItem* more = Named(root, "moreButton");
            EXPECT_LE(more->mapToItem(root, QPointF(more->width(), 0)).x(), root->width());
            EXPECT_LE(more->mapToItem(root, QPointF(0, more->height())).y(), pane->mapToItem(root, QPointF()).y());
            QQuickItem* chart = Named(root, "trafficChart");
            EXPECT_LE(chart->mapToItem(root, QPointF(chart->width(), 0)).x(), right);
            // The tab content (here the traffic chart) starts below the tabs and the status row.
            const qreal rowBottom = root->mapFromItem(tabs->parentItem(), QPointF(0, 0)).y() +
                                    std::max(tabs->y() + tabs->height(), statusAt.y() + status->height());
            for (const char* below : {"AcceleratorCarousel", "trafficChart"}) {
                SCOPED_TRACE(below);
                QQuickItem* item = Named(root, below);
                ASSERT_NE(item, nullptr);
                EXPECT_GE(item->mapToItem(root, QPointF(0, 0)).y(), rowBottom);
            }
        }
    }
}

// Every drawn item inside `item` (and `item` itself), wherever it lies.
// The captions of the settings pane's button grids.
std::vector<QQuickItem*> PaneCaptions(QQuickItem* root)
{
    std::vector<QQuickItem*> captions;
    for (const char* grid : {"certificateButtons", "hostsButtons"}) {
        for (QQuickItem* child : Named(root, grid)->childItems()) {
            if (!child->isVisible() || !child->inherits("QQuickAbstractButton")) {
                continue;
            }
            auto* caption = qobject_cast<QQuickItem*>(child->property("contentItem").value<QObject*>());
            EXPECT_NE(caption, nullptr) << grid;
            if (caption != nullptr) {
                captions.push_back(caption);
            }
        }
    }
    EXPECT_EQ(captions.size(), 8u);
    return captions;
}

void Drawn(QQuickItem* item, std::vector<QQuickItem*>& found)
{
    if (!item->isVisible() || item->opacity() <= 0 || item->width() <= 0) {
        return;
    }
    found.push_back(item);
    for (QQuickItem* child : item->childItems()) {
        Drawn(child, found);
    }
}

TEST_F(PageViewTest, HeaderActionsStayInsideNarrowPagesStoppedAndRunning)
{
    struct Layout {
        const char* view;
        const char* stopped; // the start button
        const char* running; // the stop button
        bool compactClass; // whether it has the compact width class
    };
    // The tabbed page, and the single-screen one that the shell shows by its type alone.
    for (const Layout layout :
         {Layout{"AcceleratorPage.qml", "ToggleAccelerationButton", "ToggleAccelerationButton", true},
          Layout{"ClassicAcceleratorPage.qml", "startButton", "stopButton", false}}) {
        // 448: a page alone in the smallest main window; 456: the page in its frame there; 699: just
        // below the tabbed page's compact class.
        for (const int width : {448, 456, 520, 600, 639, 699}) {
            for (const bool running : {false, true}) {
                SCOPED_TRACE(testing::Message() << layout.view << " " << width << (running ? " running" : " stopped"));
                QQuickItem* root = Show(width, layout.view);
                ASSERT_NE(root, nullptr);
                if (running != service_->ProxyStatus()) {
                    Await(service_->StartOrStopProxyService(running));
                }
                ASSERT_EQ(service_->ProxyStatus(), running);
                Settle();
                QQuickItem* actions = Named(root, "headerActions");
                ASSERT_NE(actions, nullptr);
                std::vector<QQuickItem*> parts;
                Drawn(actions, parts);
                for (QQuickItem* part : parts) {
                    const QRectF area = part->mapRectToItem(root, QRectF(0, 0, part->width(), part->height()));
                    EXPECT_GE(area.left(), 20 - 0.5)
                        << part->metaObject()->className() << " " << qPrintable(part->objectName());
                    EXPECT_LE(area.right(), width - 20 + 0.5)
                        << part->metaObject()->className() << " " << qPrintable(part->objectName());
                }
                // Every action is there to press: the narrow buttons show their glyphs, their captions in
                // their tool tips and accessible names.
                for (const char* name :
                     {running ? layout.running : layout.stopped, "refreshButton", "settingsPaneToggle", "moreButton"}) {
                    SCOPED_TRACE(name);
                    QQuickItem* button = Named(root, name);
                    ASSERT_NE(button, nullptr);
                    EXPECT_TRUE(button->isVisible());
                    EXPECT_GT(button->width(), 0);
                }
                // The tabbed page's compact class drops their captions below 700; the single-screen
                // layout drops them only where they would not fit, and never cuts them.
                for (const char* name : {"refreshButton", "settingsPaneToggle"}) {
                    SCOPED_TRACE(name);
                    QQuickItem* button = Named(root, name);
                    if (layout.compactClass || width <= 456) {
                        EXPECT_EQ(button->property("text").toString().size(), 1);
                    } else {
                        QQuickItem* caption = button->property("contentItem").value<QQuickItem*>();
                        ASSERT_NE(caption, nullptr);
                        EXPECT_FALSE(caption->property("truncated").toBool());
                    }
                }
            }
        }
    }
}

TEST_F(PageViewTest, BesideTheSettingsPaneOfADefaultWindowNothingRunsOutOrIsCut)
{
    // The program's own English texts, and the longest status line: "Routing mode: System proxy
    // mode".
    const ProgramTexts texts("en");
    ProxySettings::ProxyMode().SetValue(ProxyMode::System);
    // 888: the page in the frame of a 960 x 680 main window (its navigation pane is 72 wide).
    QQuickItem* root = Show(888);
    ASSERT_NE(root, nullptr);
    root->setProperty("paneOpen", true);
    Await(service_->StartOrStopProxyService(true));
    ASSERT_TRUE(service_->ProxyStatus());
    Settle();
    Settle();
    QQuickItem* pane = Named(root, "settingsPane");
    ASSERT_TRUE(pane->isVisible());
    const qreal paneLeft = pane->mapToItem(root, QPointF(0, 0)).x();
    const auto area = [root](QQuickItem* item) {
        return item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
    };
    // The tabs and the status line (its help button first) stay between the page's left margin
    // and the pane, and apart from each other.
    QQuickItem* tabs = Named(root, "AcceleratorTabs");
    QQuickItem* status = Named(root, "statusPanel");
    ASSERT_TRUE(status->isVisible());
    for (QQuickItem* part :
         {tabs, status, Named(root, "helpButton"), Named(root, "modeStatus"), Named(root, "scriptStatus")}) {
        SCOPED_TRACE(qPrintable(part->objectName()));
        EXPECT_GE(area(part).left(), 20 - 0.5);
        EXPECT_LE(area(part).right(), paneLeft + 0.5);
    }
    EXPECT_FALSE(area(tabs).intersects(area(status)));
    EXPECT_EQ(Named(root, "modeStatus")->property("text").toString(),
              QStringLiteral("Routing mode: System proxy mode"));
    // The status line and the banner beside the tabs keep a gap to the pane.
    for (QQuickItem* part : {Named(root, "scriptStatus"), status}) {
        SCOPED_TRACE(qPrintable(part->objectName()));
        EXPECT_LE(area(part).right(), paneLeft - 12);
    }
    // The pane's buttons show their whole captions.
    for (QQuickItem* caption : PaneCaptions(root)) {
        EXPECT_FALSE(caption->property("truncated").toBool()) << qPrintable(caption->property("text").toString());
    }
}

// Where a text item's glyphs lie in `root`: a text may draw beyond its own box, below it when its
// lines outgrow its height, and right-aligned text only on the right of its box.
QRectF Ink(QQuickItem* text, QQuickItem* root)
{
    const qreal inkWidth = std::min(text->width(), text->property("contentWidth").toReal());
    const qreal left = text->property("horizontalAlignment").toInt() == Qt::AlignRight ? text->width() - inkWidth : 0;
    return text->mapRectToItem(root, QRectF(left, 0, inkWidth, text->property("contentHeight").toReal()));
}

// The drawn texts inside `item`.
std::vector<QQuickItem*> DrawnTexts(QQuickItem* item)
{
    std::vector<QQuickItem*> drawn;
    Drawn(item, drawn);
    std::erase_if(drawn, [](QQuickItem* each) {
        return !each->inherits("QQuickText") || each->property("text").toString().isEmpty();
    });
    return drawn;
}

// The rows of a card read as lines: each row's texts inside the row, each row below the last.
void ExpectRowsApart(QQuickItem* card, QQuickItem* root)
{
    std::vector<QQuickItem*> rows;
    Drawn(card, rows);
    std::erase_if(rows, [](QQuickItem* each) {
        return !QString::fromLatin1(each->metaObject()->className()).startsWith(u"ValueRow");
    });
    ASSERT_FALSE(rows.empty()) << qPrintable(card->objectName());
    qreal lastBottom = -1;
    for (QQuickItem* row : rows) {
        const QRectF area = row->mapRectToItem(root, QRectF(0, 0, row->width(), row->height()));
        EXPECT_GE(area.top() + 0.5, lastBottom) << qPrintable(row->property("label").toString());
        lastBottom = area.bottom();
        for (QQuickItem* text : DrawnTexts(row)) {
            SCOPED_TRACE(qPrintable(text->property("text").toString()));
            const QRectF ink = Ink(text, root);
            EXPECT_GE(ink.top() + 0.5, area.top());
            EXPECT_LE(ink.bottom() - 0.5, area.bottom());
        }
    }
}

// A title that wraps does so between its words, never inside one.
void ExpectWholeWords(QQuickItem* text)
{
    const QString title = text->property("text").toString();
    const QFontMetricsF metrics(text->property("font").value<QFont>());
    for (const QString& word : title.split(u' ', Qt::SkipEmptyParts)) {
        EXPECT_GE(text->width() + 0.5, metrics.horizontalAdvance(word))
            << qPrintable(title) << ": " << qPrintable(word);
    }
}

TEST_F(PageViewTest, NetworkCheckCardsReadAsRowsAfterATestAtEveryWidth)
{
    // 1280 with its settings pane, 888 in a default window, 456 in the smallest one.
    for (const char* language : {"en", "zh-Hans"}) {
        const ProgramTexts texts(language);
        for (const int width : {1280, 888, 456}) {
            SCOPED_TRACE(testing::Message() << language << " " << width);
            ipv6Answer_ = std::make_shared<Veyra::Common::TaskCompletionSource<std::optional<QString>>>();
            QQuickItem* root = Show(width);
            ASSERT_NE(root, nullptr);
            page_->selectTab(AcceleratorPageViewModel::NetworkTab);
            QQuickItem* carousel = Named(root, "AcceleratorCarousel");
            ASSERT_TRUE(QTest::qWaitFor([carousel] { return !carousel->property("sliding").toBool(); }));
            Settle();
            // The test runs, shows its rings, and answers.
            page_->NetworkCheck().ipv6Check();
            ASSERT_TRUE(page_->NetworkCheck().IsIpv6Checking());
            Settle();
            ipv6Answer_->TrySetResult(QStringLiteral("2001:db8:85a3::8a2e:370:7334"));
            ASSERT_TRUE(QTest::qWaitFor([this] { return !page_->NetworkCheck().IsIpv6Checking(); }));
            ASSERT_TRUE(page_->NetworkCheck().IsSupportIpv6());
            Settle();
            QQuickItem* ipv6 = Named(root, "ipv6Section");
            ASSERT_NE(ipv6, nullptr);
            ExpectRowsApart(ipv6, root);
            // The address reads whole on one line: the label's column gives way to it.
            QQuickItem* address = Named(Named(ipv6, "ipv6AddressRow"), "rowValue");
            ASSERT_NE(address, nullptr);
            EXPECT_EQ(address->property("lineCount").toInt(), 1);
            EXPECT_FALSE(address->property("truncated").toBool());
            for (const char* card : {"natSection", "dnsSection", "speedSection", "ipv6Section"}) {
                SCOPED_TRACE(card);
                QQuickItem* title = Named(Named(root, card), "sectionTitle");
                ASSERT_NE(title, nullptr);
                ExpectWholeWords(title);
            }
        }
    }
}

// Beside the header's actions the title keeps its widest word: where the labelled buttons would
// leave it less, they show their glyphs, and the title wraps between its words.
TEST_F(PageViewTest, HeaderTitleWrapsBetweenWordsBesideTheActionsStoppedAndRunning)
{
    for (const char* language : {"en", "zh-Hans"}) {
        const ProgramTexts texts(language);
        // 820: the narrow picture; 760 and 860 on either side; 1280 wide.
        for (const int width : {760, 820, 860, 1280}) {
            for (const bool running : {false, true}) {
                SCOPED_TRACE(testing::Message() << language << " " << width << (running ? " running" : " stopped"));
                QQuickItem* root = Show(width);
                ASSERT_NE(root, nullptr);
                if (running != service_->ProxyStatus()) {
                    Await(service_->StartOrStopProxyService(running));
                }
                Settle();
                QQuickItem* title = Named(root, "pageTitle");
                ASSERT_NE(title, nullptr);
                ExpectWholeWords(title);
                EXPECT_FALSE(title->property("truncated").toBool());
                // The actions begin right of the title's text.
                QQuickItem* actions = Named(root, "headerActions");
                EXPECT_LE(Ink(title, root).right(), actions->mapToItem(root, QPointF(0, 0)).x());
                EXPECT_LE(actions->mapToItem(root, QPointF(actions->width(), 0)).x(), width - 20 + 0.5);
            }
        }
    }
}

// The catalogue lists each group and its projects, the running services each enabled site.
TEST_F(PageViewTest, TheCatalogueAndTheRunningServicesShowTheirRows)
{
    QQuickItem* root = Show(1280);
    ASSERT_NE(root, nullptr);
    Settle();
    QStringList groups;
    for (QQuickItem* check : Shown(root, "groupCheck")) {
        groups << check->property("text").toString();
    }
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Other"), QStringLiteral("Steam community")}));
    EXPECT_EQ(Shown(root, "projectCheck").size(), 2u);

    Await(service_->StartOrStopProxyService(true));
    ASSERT_TRUE(service_->ProxyStatus());
    Settle();
    EXPECT_EQ(Shown(root, "onDot").size(), 1u);
    Await(service_->StartOrStopProxyService(false));
}

// The catalogue's projects read whole where the card has room: the name, the marks and the
// first domain, also on a page that its frame sizes only once it is made.
TEST_F(PageViewTest, CatalogueProjectsShowTheirNamesAndDomainsWholeWhereThereIsRoom)
{
    for (const char* language : {"en", "zh-Hans"}) {
        const ProgramTexts texts(language);
        for (const int width : {1280, 888}) {
            SCOPED_TRACE(testing::Message() << language << " " << width);
            QQuickItem* root = Show(width);
            ASSERT_NE(root, nullptr);
            ASSERT_FALSE(service_->ProxyStatus());
            Settle();
            const auto checks = Shown(root, "projectCheck");
            const auto notes = Shown(root, "projectNote");
            ASSERT_FALSE(checks.empty());
            ASSERT_EQ(notes.size(), checks.size());
            for (QQuickItem* check : checks) {
                auto* caption = qobject_cast<QQuickItem*>(check->property("contentItem").value<QObject*>());
                ASSERT_NE(caption, nullptr);
                EXPECT_FALSE(caption->property("truncated").toBool()) << qPrintable(check->property("text").toString());
            }
            for (QQuickItem* note : notes) {
                EXPECT_FALSE(note->property("truncated").toBool()) << qPrintable(note->property("text").toString());
            }
        }
    }
}

TEST_F(PageViewTest, AdvertisementSlotShowsBesideTheTabsOnlyWhileThereIsABannerThatLoads)
{
    QImage banner(165, 390, QImage::Format_RGB32);
    banner.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(banner.save(&buffer, "PNG"));
    // The banner is the service's picture: a local file it names is never opened, a picture file
    // nor a named pipe (which would hold the loader, and the program's end, while nobody writes).
    const QString file = dir_.filePath(QStringLiteral("banner.png"));
    ASSERT_TRUE(banner.save(file));
    const QString pipe = dir_.filePath(QStringLiteral("banner.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Case {
        const char* name;
        QUrl image;
        bool shown;
    };
    const Case cases[] = {
        {"none", QUrl(), false},
        {"loads", QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())), true},
        {"fails", QUrl(QStringLiteral("data:image/png;base64,AAAA")), false},
        {"a local picture file", QUrl::fromLocalFile(file), false},
        {"a local named pipe", QUrl::fromLocalFile(pipe), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        banners_.clear();
        if (!c.image.isEmpty()) {
            banners_.push_back({QStringLiteral("Sale"), c.image});
        }
        QQuickItem* root = Show(1200);
        ASSERT_NE(root, nullptr);
        QQuickItem* slot = Named(root, "advertisementSlot");
        QQuickItem* carousel = Named(root, "AcceleratorCarousel");
        ASSERT_TRUE(QTest::qWaitFor([&] { return slot->property("status").toInt() != 2; })); // not loading
        Settle();
        EXPECT_EQ(slot->isVisible(), c.shown);
        if (c.image.isLocalFile()) {
            EXPECT_TRUE(slot->property("source").toUrl().isEmpty())
                << slot->property("source").toString().toStdString();
        }
        const qreal carouselRight = carousel->mapToItem(root, QPointF(carousel->width(), 0)).x();
        if (c.shown) {
            EXPECT_EQ(slot->width(), 165);
            EXPECT_EQ(slot->height(), 390);
            EXPECT_LE(carouselRight, slot->mapToItem(root, QPointF(0, 0)).x());
            EXPECT_EQ(slot->mapToItem(root, QPointF(0, 0)).y(), carousel->mapToItem(root, QPointF(0, 0)).y());
        } else {
            EXPECT_EQ(carouselRight, slot->mapToItem(root, QPointF(slot->width(), 0)).x());
        }
    }
    // Nobody holds the pipe open for reading: opening it to write without waiting finds no reader.
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    const int failure = errno;
    if (writer >= 0) {
        ::close(writer);
    }
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(failure, ENXIO);
}

TEST_F(PageViewTest, ClassicPageShowsTheCatalogueWhileStoppedAndTheEnabledListsWhileRunning)
{
    ProxySettings::IsEnableScript().SetValue(true);
    QQuickItem* root = Show(1200, "ClassicAcceleratorPage.qml");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(Named(root, "startButton")->isVisible());
    EXPECT_FALSE(Named(root, "stopButton")->isVisible());
    EXPECT_EQ(Named(root, "AcceleratorCarousel")->property("currentIndex").toInt(), 0);
    // The IPv6 status reads on the script switch's line, at its right, inside the pane.
    QQuickItem* status = Named(root, "ipv6Status");
    EXPECT_FALSE(status->property("supported").toBool());
    QQuickItem* toggle = Named(root, "scriptSwitch");
    ASSERT_NE(toggle, nullptr);
    const QRectF statusArea = Ink(status, root);
    const QRectF toggleArea = toggle->mapRectToItem(root, QRectF(0, 0, toggle->width(), toggle->height()));
    EXPECT_NEAR(statusArea.center().y(), toggleArea.center().y(), 1);
    EXPECT_GT(statusArea.left(), toggleArea.right() + 12);
    QQuickItem* pane = Named(root, "classicSettingsPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_LE(statusArea.right(), pane->mapToItem(root, QPointF(pane->width(), 0)).x());

    Await(service_->StartOrStopProxyService(true));
    ASSERT_TRUE(service_->ProxyStatus());
    Settle();
    EXPECT_FALSE(Named(root, "startButton")->isVisible());
    EXPECT_TRUE(Named(root, "stopButton")->property("text").toString().endsWith(QStringLiteral(" 00:00:00")));
    EXPECT_EQ(Named(root, "AcceleratorCarousel")->property("currentIndex").toInt(), 1);
    root->setProperty("runningTab", 1);
    Settle();
    EXPECT_EQ(Names(Named(root, "enabledProjects")), page_->EnabledProjectNames());
    EXPECT_FALSE(page_->EnabledProjectNames().isEmpty());
    EXPECT_EQ(Names(Named(root, "enabledScripts")),
              (QStringList{QString::fromStdString(*listed_[0].Name), QString::fromStdString(*listed_[1].Name)}));
}

// A row made in a narrow parent and widened before it is first drawn (a page that its view sizes
// only once it is made): its label, value, ring, extra marks or switch stay on the row's line.
// An IPv6 address too long for its row breaks after a colon, never inside a group.
TEST(ResultRowTest, AddressTooLongForItsRowBreaksOnlyAfterAColon)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    Veyra::Zentrix::Client::SetThemeVariant(engine, Veyra::Zentrix::Client::ThemeVariantNamed(QStringLiteral("light")));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Lumora.WebAcceleration\n"
        "ValueRow { label: \"IPv6 address\"; breakAfter: \":\"; value: \"2001:db8:85a3::8a2e:370:7334\" }",
        QUrl(QStringLiteral("qrc:/row.qml")));
    QQuickWindow window;
    window.resize(900, 200);
    std::unique_ptr<QQuickItem> row(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(row, nullptr) << qPrintable(component.errorString());
    row->setParentItem(window.contentItem());
    window.show();
    QQuickItem* value = Named(row.get(), "rowValue");
    ASSERT_NE(value, nullptr);
    const QFontMetricsF metrics(value->property("font").value<QFont>());
    const QStringList groups = QStringLiteral("2001:|db8:|85a3:|:|8a2e:|370:|7334").split(QLatin1Char('|'));
    for (int width = 240; width <= 420; width += 12) {
        row->setWidth(width);
        window.grabWindow();
        const qreal room = value->width();
        SCOPED_TRACE(testing::Message() << "width " << width << ", room " << room);
        // The lines that breaks after colons give, each as long as fits.
        QStringList lines{QString()};
        for (const QString& group : groups) {
            if (!lines.back().isEmpty() && metrics.horizontalAdvance(lines.back() + group) > room) {
                lines.push_back(QString());
            }
            lines.back() += group;
        }
        qreal widest = 0;
        for (const QString& line : lines) {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        EXPECT_EQ(value->property("lineCount").toInt(), lines.size()) << qPrintable(lines.join(u'/'));
        EXPECT_NEAR(value->property("contentWidth").toReal(), widest, 1.5) << qPrintable(lines.join(u'/'));
    }
}

TEST(ResultRowTest, RowsMadeNarrowAndWidenedBeforeTheyAreDrawnKeepTheirPartsOnTheirLine)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    Veyra::Zentrix::Client::SetThemeVariant(engine, Veyra::Zentrix::Client::ThemeVariantNamed(QStringLiteral("light")));
    const char* rows[] = {
        R"qml(ValueRow { label: "Support status"; value: "IPv6 access is supported" })qml",
        R"qml(ValueRow { label: "NAT type:"; value: "Moderate NAT"; Text { text: "(?)" } })qml",
        R"qml(ValueRow { label: "Internet connectivity:"; Text { text: "\u2714" } })qml",
        R"qml(LabeledSwitch { label: "Run userscripts" })qml",
        R"qml(LabeledSwitch { label: "Start routing upon launch"; description: "Takes effect at the next start" })qml",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport QtQuick.Layouts\nimport Lumora.WebAcceleration\n"
                                     "ColumnLayout { width: 230; spacing: 10\n") +
                              row + "\n" + row + "\n}",
                          QUrl(QStringLiteral("qrc:/rows.qml")));
        QQuickWindow window;
        window.resize(900, 400);
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(root, nullptr) << qPrintable(component.errorString());
        root->setParentItem(window.contentItem());
        window.show();
        root->setWidth(800);
        window.grabWindow();
        qreal lastBottom = -1;
        for (QQuickItem* each : root->childItems()) {
            const QRectF area = each->mapRectToItem(root.get(), QRectF(0, 0, each->width(), each->height()));
            EXPECT_GE(area.top() + 0.5, lastBottom);
            lastBottom = area.bottom();
            std::vector<QQuickItem*> parts;
            Drawn(each, parts);
            for (QQuickItem* part : parts) {
                if (part == each || part->height() <= 0) {
                    continue;
                }
                SCOPED_TRACE(qPrintable(part->property("text").toString()));
                const QRectF drawn = part->inherits("QQuickText")
                                         ? Ink(part, root.get())
                                         : part->mapRectToItem(root.get(), QRectF(0, 0, part->width(), part->height()));
                // Every part on the row's own line; each text on one line at this width.
                EXPECT_GE(drawn.top() + 0.5, area.top());
                EXPECT_LE(drawn.bottom() - 0.5, area.bottom());
                if (part->inherits("QQuickText")) {
                    EXPECT_EQ(part->property("lineCount").toInt(), 1);
                }
            }
        }
    }
}

TEST_F(PageViewTest, ClassicStatusLineStaysLeftOfTheSettingsPaneInBothLanguages)
{
    ProxySettings::IsEnableScript().SetValue(true);
    ProxySettings::ProxyMode().SetValue(ProxyMode::System);
    for (const char* language : {"en", "zh-Hans"}) {
        const ProgramTexts texts(language);
        // 1280 opens the pane; 1100 is the narrowest page that does.
        for (const int width : {1280, 1100}) {
            SCOPED_TRACE(testing::Message() << language << " " << width);
            QQuickItem* root = Show(width, "ClassicAcceleratorPage.qml");
            ASSERT_NE(root, nullptr);
            if (!service_->ProxyStatus()) {
                Await(service_->StartOrStopProxyService(true));
            }
            Settle();
            QQuickItem* carousel = Named(root, "AcceleratorCarousel");
            ASSERT_TRUE(QTest::qWaitFor([carousel] { return !carousel->property("sliding").toBool(); }));
            root->setProperty("runningTab", 1);
            Settle();
            QQuickItem* pane = Named(root, "classicSettingsPane");
            ASSERT_NE(pane, nullptr);
            ASSERT_TRUE(pane->isVisible());
            const qreal paneLeft = pane->mapToItem(root, QPointF(0, 0)).x();
            QQuickItem* status = Named(root, "runningStatus");
            ASSERT_NE(status, nullptr);
            const std::vector<QQuickItem*> texts = DrawnTexts(status);
            ASSERT_EQ(texts.size(), 2u);
            // Each reads "label: value" with the language's own colon.
            const bool chinese = QLatin1String(language) == QLatin1String("zh-Hans");
            for (QQuickItem* text : texts) {
                const QString shown = text->property("text").toString();
                SCOPED_TRACE(qPrintable(shown));
                EXPECT_LE(Ink(text, root).right(), paneLeft + 0.5);
                EXPECT_LE(text->property("contentWidth").toReal(), text->width() + 0.5);
                EXPECT_EQ(shown.contains(u'\uFF1A'), chinese);
                EXPECT_EQ(shown.contains(QLatin1String(": ")), !chinese);
            }
            // The cards keep a gap to the pane.
            QQuickItem* scripts = Named(root, "enabledScripts");
            EXPECT_LE(scripts->mapToItem(root, QPointF(scripts->width(), 0)).x(), paneLeft - 8);
        }
    }
}

// The opacity an item is drawn with: its own and that of every item around it.
qreal DrawnOpacity(QQuickItem* item)
{
    qreal opacity = 1;
    for (; item != nullptr; item = item->parentItem()) {
        opacity *= item->opacity();
    }
    return opacity;
}

// Where the window leaves room the title reads on one line: the actions give up their labels
// before the title wraps, and keep them where both fit; on either layout of the page.
TEST_F(PageViewTest, HeaderTitleReadsOnOneLineWhereTheWindowLeavesRoom)
{
    struct Case {
        const char* language;
        int width;
        bool labelled;
    };
    // 888: the page in a default main window; 1280 wide.
    for (const char* view : {"AcceleratorPage.qml", "ClassicAcceleratorPage.qml"}) {
        for (const Case& each : {Case{"en", 888, false}, Case{"en", 1280, true}, Case{"zh-Hans", 888, true},
                                 Case{"zh-Hans", 1280, true}}) {
            const ProgramTexts texts(each.language);
            for (const bool running : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << view << " " << each.language << " " << each.width << (running ? " running" : ""));
                QQuickItem* root = Show(each.width, view);
                ASSERT_NE(root, nullptr);
                if (running != service_->ProxyStatus()) {
                    Await(service_->StartOrStopProxyService(running));
                }
                Settle();
                QQuickItem* title = Named(root, "pageTitle");
                EXPECT_EQ(title->property("lineCount").toInt(), 1);
                EXPECT_FALSE(title->property("truncated").toBool());
                QQuickItem* actions = Named(root, "optionsRegion");
                EXPECT_LE(Ink(title, root).right(), actions->mapToItem(root, QPointF(0, 0)).x());
                ASSERT_NE(Named(root, "refreshButton"), nullptr);
                // (The classic layout's start button is narrower: its labels may stay while stopped.)
                if (running || view == std::string_view("AcceleratorPage.qml")) {
                    EXPECT_EQ(Named(root, "refreshButton")->property("text").toString().size() > 1, each.labelled);
                }
            }
        }
    }
}

// The chosen routing mode reads in full colour also while the mode cannot change; the others fade.
TEST_F(PageViewTest, ChosenRoutingModeKeepsItsContrastWhileTheProxyRuns)
{
    for (const char* view : {"AcceleratorPage.qml", "ClassicAcceleratorPage.qml"}) {
        SCOPED_TRACE(view);
        QQuickItem* root = Show(1280, view);
        ASSERT_NE(root, nullptr);
        if (!service_->ProxyStatus()) {
            Await(service_->StartOrStopProxyService(true));
        }
        Settle();
        const std::vector<QQuickItem*> chips = Shown(root, "modeChip");
        ASSERT_GE(chips.size(), 2u);
        int chosen = 0;
        for (QQuickItem* chip : chips) {
            const bool current = chip->property("current").toBool();
            chosen += current ? 1 : 0;
            EXPECT_EQ(DrawnOpacity(chip) > 0.99, current);
        }
        EXPECT_EQ(chosen, 1);
    }
}

// The pane's buttons stand two to a line only where every caption reads on two lines there and a
// Chinese one on one line: no caption takes three lines, no Chinese word is broken.
TEST_F(PageViewTest, PaneButtonCaptionsNeverTakeThreeLinesNorBreakAChineseWord)
{
    for (const char* language : {"en", "zh-Hans"}) {
        const ProgramTexts texts(language);
        SCOPED_TRACE(language);
        QQuickItem* root = Show(1280);
        ASSERT_NE(root, nullptr);
        const bool chinese = QLatin1String(language) == QLatin1String("zh-Hans");
        for (QQuickItem* caption : PaneCaptions(root)) {
            SCOPED_TRACE(qPrintable(caption->property("text").toString()));
            EXPECT_LE(caption->property("lineCount").toInt(), chinese ? 1 : 2);
            EXPECT_FALSE(caption->property("truncated").toBool());
        }
    }
}

// The port box of the proxy settings stands right, under the address box.
TEST_F(PageViewTest, ProxySettingsPortBoxLinesUpWithTheAddressBox)
{
    for (const int width : {1280, 496}) {
        SCOPED_TRACE(width);
        QQuickItem* page = Show(width);
        ASSERT_NE(page, nullptr);
        page->setProperty("settingsOpen", true);
        Settle();
        // The dialog lies over the window, not inside the page.
        QQuickItem* root = window_->contentItem();
        QQuickItem* address = Named(root, "systemProxyIp");
        QQuickItem* port = Named(root, "systemProxyPort");
        ASSERT_NE(address, nullptr);
        ASSERT_NE(port, nullptr);
        EXPECT_NEAR(port->mapToItem(root, QPointF(port->width(), 0)).x(),
                    address->mapToItem(root, QPointF(address->width(), 0)).x(), 0.5);
    }
}

} // namespace
