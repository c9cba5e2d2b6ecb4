// SPDX-License-Identifier: GPL-3.0-or-later
// The script views drawn under the offscreen platform: the settings pane's switch rows, the
// inspect dialog's links and scrolling body, and the page's header, search box and pane, where a
// person reads them.
#include "plugins/accelerator/user-scripts/qml/ScriptViewAdapters.h"
#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/services/ScriptScopeSettings.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptAddAndInspectViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptSettingsViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptStoreViewModels.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include "ScriptTestFixture.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator::Testing {
namespace {

QRectF AreaIn(QQuickItem* item, QQuickItem* root)
{
    return item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
}

void Collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted, std::vector<QQuickItem*>& found)
{
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible()) {
            continue;
        }
        if (wanted(child)) {
            found.push_back(child);
        }
        Collect(child, wanted, found);
    }
}

std::vector<QQuickItem*> OfClass(QQuickItem* root, const char* prefix)
{
    std::vector<QQuickItem*> found;
    Collect(
        root,
        [prefix](QQuickItem* item) {
            return QString::fromLatin1(item->metaObject()->className()).contains(QLatin1String(prefix));
        },
        found);
    return found;
}

// Rows read as lines: each row below the last, and every drawn part of a row inside it.
void ExpectRowsApart(const std::vector<QQuickItem*>& rows, QQuickItem* root)
{
    qreal lastBottom = -1;
    for (QQuickItem* row : rows) {
        const QRectF area = AreaIn(row, root);
        EXPECT_GE(area.top() + 0.5, lastBottom);
        lastBottom = area.bottom();
        std::vector<QQuickItem*> parts;
        Collect(
            row, [](QQuickItem* item) { return item->width() > 0 && item->height() > 0; }, parts);
        for (QQuickItem* part : parts) {
            SCOPED_TRACE(qPrintable(QString::fromLatin1(part->metaObject()->className()) + u' ' +
                                    part->property("text").toString()));
            QRectF drawn = AreaIn(part, root);
            if (part->inherits("QQuickText")) {
                drawn.setHeight(part->property("contentHeight").toReal());
            }
            EXPECT_GE(drawn.top() + 0.5, area.top());
            EXPECT_LE(drawn.bottom() - 0.5, area.bottom());
        }
    }
}

// The program's own texts in a language for the script views; the English fallbacks once it goes.
struct Untable {
    Untable() = default;
    Untable(const Untable&) = delete;
    Untable& operator=(const Untable&) = delete;
    ~Untable() { ScriptStrings::SetLookup({}); }
};

void UseProgramTexts(const char* language)
{
    using Veyra::Zentrix::Client::Resources::Strings;
    const QLocale culture{QString::fromLatin1(language)};
    ScriptStrings::SetLookup([culture](std::string_view key) -> std::optional<std::string> {
        if (auto text = Strings::GetString(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())), culture))
            return text->toStdString();
        return std::nullopt;
    });
}

class ScriptViewLayoutTest : public ScriptServiceTest
{
protected:
    void SetUp() override
    {
        ScriptServiceTest::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        Veyra::Zentrix::Client::SetThemeVariant(engine,
                                                Veyra::Zentrix::Client::ThemeVariantNamed(QStringLiteral("light")));
    }

    // The view, made in a window of `made` width and sized to `width` before it is first drawn
    // (as a view that sizes its root once it is made does).
    QQuickItem* Show(const QByteArray& source, int made, int width, int height)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Lumora.Accelerator.Scripts\n" + source,
                          QUrl(QStringLiteral("qrc:/shown.qml")));
        window = std::make_unique<QQuickWindow>();
        window->resize(width, height);
        root.reset(qobject_cast<QQuickItem*>(component.create(engine.rootContext())));
        EXPECT_NE(root, nullptr) << qPrintable(component.errorString());
        if (!root) {
            return nullptr;
        }
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(made, height));
        window->show();
        root->setSize(QSizeF(width, height));
        window->grabWindow();
        window->grabWindow();
        return root.get();
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(ScriptViewLayoutTest, TheSettingsPaneDrawsEachSwitchChoiceAndRuleOnItsOwnLine)
{
    // The pane on a selected scope with two rules, in the program's English and Chinese texts.
    auto scope = std::make_shared<MemoryScriptScopeSettings>();
    scope->SetIsEnableScript(true);
    scope->SetScriptInjectScopeMode(1);
    scope->SetScriptCustomUserAgents(std::string("Firefox/\n/Safari\\/605/i"));
    auto model = std::make_shared<ScriptSettingsViewModel>(scope);
    ScriptSettingsAdapter settings(model);
    engine.rootContext()->setContextProperty(QStringLiteral("paneSettings"), &settings);
    const Untable untable;
    for (const char* language : {"en", "zh-Hans"}) {
        UseProgramTexts(language);
        // The pane's width beside the script page, and a narrow one where the labels wrap.
        for (const int width : {360, 260}) {
            SCOPED_TRACE(testing::Message() << language << " " << width);
            QQuickItem* pane = Show("ScriptSettingsPane { settings: paneSettings }", 0, width, 1600);
            ASSERT_NE(pane, nullptr);
            for (const auto& [kind, count] : {std::pair{"SwitchRow", 3u}, {"RadioButton", 2u}}) {
                SCOPED_TRACE(kind);
                const std::vector<QQuickItem*> rows = OfClass(pane, kind);
                ASSERT_EQ(rows.size(), count);
                ExpectRowsApart(rows, pane);
            }
            std::vector<QQuickItem*> rules;
            Collect(
                pane, [](QQuickItem* item) { return item->objectName() == QLatin1String("customRule"); }, rules);
            ASSERT_EQ(rules.size(), 2u);
            ExpectRowsApart(rules, pane);
        }
    }
    root.reset();
}

TEST_F(ScriptViewLayoutTest, AWrappedChinesePresetDescriptionLeavesNoCharacterAloneOnItsLastLine)
{
    // "匹配 Chrome UA（不包括 Edge 和 Steam 浏览器）" wrapped at the pane's width beside the page
    // left "器）" alone below the rest.
    auto scope = std::make_shared<MemoryScriptScopeSettings>();
    scope->SetIsEnableScript(true);
    scope->SetScriptInjectScopeMode(1);
    auto model = std::make_shared<ScriptSettingsViewModel>(scope);
    ScriptSettingsAdapter settings(model);
    engine.rootContext()->setContextProperty(QStringLiteral("paneSettings"), &settings);
    const Untable untable;
    UseProgramTexts("zh-Hans");
    for (const int width : {335, 350, 360, 380}) {
        SCOPED_TRACE(width);
        QQuickItem* pane = Show("ScriptSettingsPane { settings: paneSettings }", 0, width, 1600);
        ASSERT_NE(pane, nullptr);
        std::vector<QQuickItem*> descriptions;
        Collect(
            pane, [](QQuickItem* item) { return item->objectName() == QLatin1String("presetDescription"); },
            descriptions);
        ASSERT_EQ(descriptions.size(), 3u);
        for (QQuickItem* description : descriptions) {
            SCOPED_TRACE(qPrintable(description->property("text").toString()));
            if (description->property("lineCount").toInt() < 2) {
                continue;
            }
            QObject* guard = nullptr;
            for (QObject* child : description->children()) {
                if (child->property("lastLineWidth").isValid()) {
                    guard = child;
                }
            }
            ASSERT_NE(guard, nullptr) << "a wrapped description without a guard for its last line";
            const qreal em = description->property("font").value<QFont>().pixelSize();
            EXPECT_TRUE(QTest::qWaitFor([&] { return guard->property("lastLineWidth").toReal() >= 1.8 * em; }))
                << "the last line held " << guard->property("lastLineWidth").toReal() << " pixels";
        }
    }
    root.reset();
}

TEST_F(ScriptViewLayoutTest, TheInspectDialogKeepsItsLinkRowsApartAndShowsThatItsBodyScrolls)
{
    Serve("/full.user.js", "// ==UserScript==\n// @name Full\n// @version 2.0\n// @description Does things\n"
                           "// @homepageURL https://home.example/full\n// @match *://*/*\n"
                           "// @exclude https://a.example/private/*\n"
                           "// @grant GM_xmlhttpRequest\n// @grant GM_setClipboard\n// @connect api.example\n"
                           "// @require https://cdn.example/chart.min.js\n"
                           "// @updateURL https://home.example/full.meta.js\n"
                           "// @run-at document-end\n// ==/UserScript==\nwindow.full = 1;\n");
    auto service = std::make_shared<ScriptListService>(manager, toast, nullptr, workshop);
    auto inspector = std::make_shared<ScriptAddAndInspectViewModel>(service, manager, toast, true, true);
    Await(inspector->InspectFromUrlAsync(Url("/full.user.js")));
    ScriptInspectorAdapter shown(inspector);
    ASSERT_TRUE(shown.HasResult());
    engine.rootContext()->setContextProperty(QStringLiteral("inspected"), &shown);
    // The dialog as the picture tool shows it, and a taller one that holds the whole body.
    for (const int height : {620, 1400}) {
        SCOPED_TRACE(height);
        QQuickItem* dialog = Show("ScriptInspectDialog { inspector: inspected; chrome: true }", 0, 760, height);
        ASSERT_NE(dialog, nullptr);
        const std::vector<QQuickItem*> links = OfClass(dialog, "LinkRow");
        ASSERT_EQ(links.size(), 3u);
        ExpectRowsApart(links, dialog);
        // Its facts read "Run At: document-end" in English, with a Latin colon and a space.
        std::vector<QQuickItem*> facts;
        Collect(
            dialog,
            [](QQuickItem* item) {
                const QString text = item->property("text").toString();
                return item->inherits("QQuickText") && (text.startsWith(u"Run At") || text.startsWith(u"Size"));
            },
            facts);
        ASSERT_EQ(facts.size(), 2u);
        for (QQuickItem* fact : facts) {
            const QString text = fact->property("text").toString();
            EXPECT_FALSE(text.contains(u'\uFF1A')) << qPrintable(text);
            EXPECT_TRUE(text.contains(QLatin1String(": "))) << qPrintable(text);
        }
        // A body taller than its place says so with its scroll bar, so that a card cut at the
        // edge reads as more to scroll to.
        QQuickItem* scroller = dialog->findChild<QQuickItem*>(QStringLiteral("inspectScroller"));
        ASSERT_NE(scroller, nullptr);
        const bool overflows = scroller->property("contentHeight").toReal() > scroller->height();
        EXPECT_EQ(overflows, height == 620);
        std::vector<QQuickItem*> bars;
        Collect(
            scroller, [](QQuickItem* item) { return item->inherits("QQuickScrollBar"); }, bars);
        ASSERT_EQ(bars.size(), 1u);
        QQuickItem* bar = bars.front();
        auto* handle = qobject_cast<QQuickItem*>(bar->property("contentItem").value<QObject*>());
        ASSERT_NE(handle, nullptr);
        // (A bar fades out once it is no longer needed.)
        EXPECT_TRUE(LumoraTest::WaitUntil([&] { return (bar->isVisible() && handle->opacity() > 0) == overflows; }));
        // The cards keep clear of the bar, also of one that fades out.
        QQuickItem* permissions = dialog->findChild<QQuickItem*>(QStringLiteral("inspectPermissions"));
        ASSERT_NE(permissions, nullptr);
        EXPECT_LE(AreaIn(permissions, dialog).right(), AreaIn(scroller, dialog).right() - bar->width() + 0.5);
        // The lower edge fades while there is more below it.
        QQuickItem* fade = dialog->findChild<QQuickItem*>(QStringLiteral("inspectMoreBelow"));
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->isVisible(), overflows);
        if (overflows) {
            scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
            window->grabWindow();
            EXPECT_FALSE(fade->isVisible());
        }
    }
    root.reset();
}

TEST_F(ScriptViewLayoutTest, ThePageKeepsItsHeaderActionsAndTheWholeSearchPlaceholderInSight)
{
    auto service = std::make_shared<ScriptListService>(manager, toast, nullptr, workshop);
    auto page = std::make_shared<ScriptPageViewModel>(service, manager, nullptr);
    ScriptPageAdapter pageAdapter(page);
    auto scope = std::make_shared<MemoryScriptScopeSettings>();
    scope->SetIsEnableScript(true);
    ScriptSettingsAdapter settings(std::make_shared<ScriptSettingsViewModel>(scope));
    engine.rootContext()->setContextProperty(QStringLiteral("pageAdapter"), &pageAdapter);
    engine.rootContext()->setContextProperty(QStringLiteral("paneSettings"), &settings);
    const Untable untable;
    for (const char* language : {"en", "zh-Hans"}) {
        UseProgramTexts(language);
        // 456: the page in the smallest main window; 700 the narrow picture; 1100 with the pane.
        for (const int width : {456, 528, 700, 1100}) {
            SCOPED_TRACE(testing::Message() << language << " " << width);
            QQuickItem* shown =
                Show("ScriptPage { page: pageAdapter; settings: paneSettings; isPaneOpen: true }", 0, width, 820);
            ASSERT_NE(shown, nullptr);
            QQuickItem* pane = shown->findChild<QQuickItem*>(QStringLiteral("pagePane"));
            ASSERT_NE(pane, nullptr);
            ASSERT_TRUE(pane->isVisible());
            const QRectF paneArea = AreaIn(pane, shown);
            // The open pane leaves every header action in sight, the pane's own toggle among them.
            for (const char* name : {"addScript", "checkUpdates", "settingsToggle", "scriptMore"}) {
                QQuickItem* button = shown->findChild<QQuickItem*>(QString::fromLatin1(name));
                ASSERT_NE(button, nullptr) << name;
                EXPECT_FALSE(paneArea.intersects(AreaIn(button, shown))) << name;
            }
            // Where the pane leaves the cards room beside it, no part of the toolbar lies under its
            // edge.
            if (width >= 1100) {
                for (const char* name : {"scopeButton", "searchBox", "scriptToolbar"}) {
                    QQuickItem* part = shown->findChild<QQuickItem*>(QString::fromLatin1(name));
                    ASSERT_NE(part, nullptr) << name;
                    EXPECT_LE(AreaIn(part, shown).right(), paneArea.left() - 8) << name;
                }
            }
            // The search box reads its whole placeholder.
            QQuickItem* box = shown->findChild<QQuickItem*>(QStringLiteral("searchBox"));
            ASSERT_NE(box, nullptr);
            std::vector<QQuickItem*> placeholders = OfClass(box, "PlaceholderText");
            ASSERT_EQ(placeholders.size(), 1u);
            EXPECT_FALSE(placeholders.front()->property("truncated").toBool())
                << qPrintable(placeholders.front()->property("text").toString()) << " in " << box->width() << " of "
                << box->property("placeholderWithGap").toReal();
        }
    }
    root.reset();
}

TEST_F(ScriptViewLayoutTest, TheWorkshopShowsItsWholeSearchPlaceholderAndKeepsItsTabsInSight)
{
    auto service = std::make_shared<ScriptListService>(manager, toast, nullptr, workshop);
    ScriptStoreAdapter store(std::make_shared<ScriptStorePageViewModel>(service, workshop, toast));
    engine.rootContext()->setContextProperty(QStringLiteral("shownStore"), &store);
    const Untable untable;
    for (const char* language : {"en", "zh-Hans"}) {
        UseProgramTexts(language);
        // 756: the workshop dialog in the picture; 456 the smallest main window's page; 1100 wide.
        for (const int width : {456, 756, 1100}) {
            SCOPED_TRACE(testing::Message() << language << " " << width);
            QQuickItem* shown = Show("ScriptStorePage { store: shownStore }", 0, width, 700);
            ASSERT_NE(shown, nullptr);
            QQuickItem* box = shown->findChild<QQuickItem*>(QStringLiteral("storeSearch"));
            QQuickItem* tabs = shown->findChild<QQuickItem*>(QStringLiteral("storeTabs"));
            ASSERT_TRUE(box && tabs);
            std::vector<QQuickItem*> placeholders = OfClass(box, "PlaceholderText");
            ASSERT_EQ(placeholders.size(), 1u);
            EXPECT_FALSE(placeholders.front()->property("truncated").toBool())
                << qPrintable(placeholders.front()->property("text").toString()) << " in " << box->width();
            // The tabs beside the box or below it, never over it, and inside the page.
            const QRectF boxArea = AreaIn(box, shown);
            const QRectF tabsArea = AreaIn(tabs, shown);
            EXPECT_FALSE(boxArea.intersects(tabsArea));
            EXPECT_LE(tabsArea.right(), width + 0.5);
        }
    }
    root.reset();
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator::Testing
