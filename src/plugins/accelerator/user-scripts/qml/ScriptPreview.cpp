// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the script list page or the workshop page with sample scripts and saves a picture of the
// window, so that the views can be looked at without the rest of the program:
//
//   lumora-script-preview list|pane|empty|narrow|dialog|workshop|store|inspect|broad <picture.png>
//   [light|dark|high-contrast]
//
// Its data folder is a fresh temporary one; nothing of the user's is read or written.
#include "plugin-api/PluginTexts.h"
#include "plugins/accelerator/user-scripts/qml/ScriptViewAdapters.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptAddAndInspectViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptSettingsViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptStoreViewModels.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"
#include "ui-kit/controls/ThemeVariant.h"
#include "ui-kit/texts/Strings.h"

#include "plugins/accelerator/user-scripts/records/ScriptMetadataParser.h"
#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/services/ScriptListService.h"
#include "plugins/accelerator/user-scripts/services/ScriptRepository.h"

#include "common/core/sqlite/Repository.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Veyra::Zentrix::Plugins::Accelerator;
namespace WebService = Veyra::Zentrix::WebService;

namespace {

// A canned workshop service that lets the store page show rows without a network. Its coroutines
// await nothing, so a caller that awaits one gets the answer without waiting for the event loop.
class SampleWorkshop final : public IScriptWorkshopService
{
public:
    // The arguments are ignored: any search text or page request gets the same three entries.
    QCoro::Task<ScriptResponse<ScriptWorkshopPage>> QueryAsync(std::string, std::int32_t, std::int32_t,
                                                               Veyra::Common::CancellationToken) override
    {
        ScriptWorkshopPage page;
        // Only the fields given here are set; the rest of the record keeps its defaults. The ids
        // have to stay equal to the ones main gives its installed samples, as they are the link
        // between the two lists.
        auto entry = [](const char* id, const char* name, const char* author, const char* version, const char* text,
                        const char* rules, std::int64_t order) {
            WebService::ScriptDTO s;
            s.Id = Veyra::Common::Guid::Parse(id);
            s.Name = name;
            s.AuthorName = author;
            s.Version = version;
            s.Describe = text;
            s.MatchDomainNames = rules;
            s.Order = order;
            return s;
        };
        // The entries cover three cases against the installed samples in main: the first is newer
        // (2.1.0 here, 2.0.3 installed), the second has the same version (1.4 on both sides), and
        // the third has no installed counterpart and an empty author.
        page.DataSource = {
            entry("6f1c2a40-0000-4000-8000-000000000001", "Steam Price History", "lumora", "2.1.0",
                  "Shows the lowest recorded price beside every store offer.", "https://store.steampowered.com/*", 1),
            entry("6f1c2a40-0000-4000-8000-000000000002", "Workshop Downloader", "modder", "1.4",
                  "Adds a download link to Steam Workshop items.",
                  "https://steamcommunity.com/sharedfiles/*;https://steamcommunity.com/workshop/*", 2),
            entry("6f1c2a40-0000-4000-8000-000000000003", "Market Quick Sell", "", "0.9.2",
                  "Sell inventory items at the current lowest price with one click.",
                  "https://steamcommunity.com/market/*", 3),
        };
        co_return ScriptResponse<ScriptWorkshopPage>::Ok(page);
    }
    QCoro::Task<ScriptResponse<std::vector<WebService::ScriptInfoDTO>>>
    GetInfoByIdsAsync(std::vector<Veyra::Common::Guid>, std::string, Veyra::Common::CancellationToken) override
    {
        // This is a success with an empty list, not a failure, so a caller sees an answer without
        // details rather than an error.
        co_return ScriptResponse<std::vector<WebService::ScriptInfoDTO>>::Ok({});
    }
    QCoro::Task<ScriptResponse<WebService::ScriptDTO>> GMAsync(std::string) override
    {
        co_return ScriptResponse<WebService::ScriptDTO>::Fail("none");
    }
};

// Builds an installed record. Id and FilePath stay unset: main adds an id where a sample needs
// one, and WriteInstalledFile adds the path. The record is shared, so a later change through one
// pointer is seen by every list that holds it.
ScriptRecord Sample(std::int32_t localId, const char* name, const char* author, const char* version, const char* text,
                    const char* rules, const char* source, bool disabled)
{
    auto s = std::make_shared<WebService::ScriptDTO>();
    s->LocalId = localId;
    s->Name = name;
    s->AuthorName = author;
    s->Version = version;
    s->Describe = text;
    s->MatchDomainNames = rules;
    s->SourceLink = source;
    s->Disable = disabled;
    // The local id doubles as the order, so the samples sort in the order of their numbers.
    s->Order = localId;
    return s;
}

// Writes the script's file into the data folder, where an installed script keeps its own, so
// that what reads it back (its rules in the dialog) finds it.
void WriteInstalledFile(const QString& dataDirectory, const ScriptRecord& script)
{
    // The path is relative to the data folder, and the same relative text goes into FilePath
    // below; local id 2 gives scripts/2.user.js.
    const QString relative = QStringLiteral("scripts/%1.user.js").arg(script->LocalId);
    std::string text = "// ==UserScript==\n// @name " + script->Name.value_or(std::string()) + "\n";
    // Lines for empty or absent fields are left out. "Local helper" has no author, description or
    // rules, so its header holds just the name, the version 0.1 and the run-at line.
    if (script->Version && !script->Version->empty())
        text += "// @version " + *script->Version + "\n";
    if (script->AuthorName && !script->AuthorName->empty())
        text += "// @author " + *script->AuthorName + "\n";
    if (script->Describe && !script->Describe->empty())
        text += "// @description " + *script->Describe + "\n";
    // The record keeps its rules in one text divided by semicolons, while the header needs one
    // @match line for each. Sample 2 therefore gives two lines, and an empty rule text gives none.
    for (const QString& rule :
         QString::fromStdString(script->MatchDomainNames.value_or(std::string())).split(u';', Qt::SkipEmptyParts))
        text += "// @match " + rule.trimmed().toStdString() + "\n";
    text += "// @run-at document-end\n// ==/UserScript==\n(function () { /* ... */ })();\n";
    // Opening a file for writing does not create folders, and the data folder itself does not
    // exist yet, so both levels are made here.
    QDir(dataDirectory).mkpath(QStringLiteral("scripts"));
    QFile file(QDir(dataDirectory).filePath(relative));
    // The record gets its path only when write has accepted the whole text; after a failed open or
    // a short write FilePath stays unset.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()))
        script->FilePath = relative.toStdString();
}

} // namespace

// Builds the sample data, loads one view as a small QML window, and saves its first frame. Returns
// 0 when the picture was saved, 2 for a wrong number of arguments, and 1 when the view did not
// load, is no window or could not be saved.
int main(int argc, char** argv)
{
    // The application object comes first because Qt needs it for everything visual. It also takes
    // Qt's own options, such as -platform, out of argc and argv, so the count checked below covers
    // only this tool's arguments.
    QGuiApplication app(argc, argv);
    // The texts come from the same tables as in the program, in the language of the environment.
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup(
        [](QStringView key) { return Veyra::Zentrix::Client::Resources::Strings::GetString(key); });
    // The script texts go through PluginTexts, which was pointed at the string tables just above,
    // so both share one source. The key is passed with its length because a string_view need not
    // end in a zero.
    ScriptStrings::SetLookup([](std::string_view key) -> std::optional<std::string> {
        if (auto text = Veyra::Zentrix::Plugins::PluginTexts::Find(
                QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))))
            return text->toStdString();
        return std::nullopt;
    });
    if (argc != 3 && argc != 4) {
        std::fprintf(
            stderr,
            "usage: lumora-script-preview list|pane|empty|narrow|dialog|workshop|store|inspect|broad <picture.png> "
            "[light|dark|high-contrast]\n");
        return 2;
    }
    // The view name is not checked: a name that no branch below knows shows the script page as
    // "list" does.
    const QString which = QString::fromLocal8Bit(argv[1]);
    const QString picture = QString::fromLocal8Bit(argv[2]);
    const QString theme = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("light");
    const int variant = Veyra::Zentrix::Client::ThemeVariantNamed(theme);
    // Declared before the manager, the services and the engine, so it is destroyed after them and
    // its files are removed only once those locals are gone.
    QTemporaryDir folder;
    // Set before the repository is created below, so that its database belongs to the temporary
    // folder.
    Veyra::Common::Repository<>::SetDataBaseDirectory(folder.path());
    ScriptManagerOptions options;
    options.DataDirectory = folder.filePath(QStringLiteral("data"));
    options.CacheDirectory = folder.filePath(QStringLiteral("cache"));
    auto manager =
        std::make_shared<ScriptManager>(options, std::make_shared<Veyra::Zentrix::Repositories::ScriptRepository>(),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    auto service = std::make_shared<ScriptListService>(manager, nullptr, nullptr, nullptr);
    auto core =
        Sample(1, "GM.js core", "lumora", "1.2.0", "The core functions other scripts build on.", "*://*/*", "", false);
    core->Id = ScriptExternalLinks::BasicsScriptId();
    const std::vector<ScriptRecord> scripts{
        core,
        Sample(2, "Steam Price History", "lumora", "2.0.3", "Shows the lowest recorded price beside every store offer.",
               "https://store.steampowered.com/app/*;https://store.steampowered.com/sub/*",
               "https://greasyfork.org/scripts/4711-steam-price-history", false),
        Sample(3, "Dark Community", "nightowl", "v5.1", "A dark theme for the Steam community pages.",
               "https://steamcommunity.com/*", "https://scriptcat.org/zh-CN/script-show-page/812", true),
        Sample(4, "Local helper", "", "0.1", "", "", "", false),
    };
    // Two of them came from the workshop: one up to date, one with a newer catalogue version.
    scripts[1]->Id = Veyra::Common::Guid::Parse("6f1c2a40-0000-4000-8000-000000000001");
    // The same id and version 1.4 as the second workshop entry make this the sample that is up to
    // date.
    auto downloader = Sample(5, "Workshop Downloader", "modder", "1.4", "Adds a download link to Steam Workshop items.",
                             "https://steamcommunity.com/sharedfiles/*", "", false);
    downloader->Id = Veyra::Common::Guid::Parse("6f1c2a40-0000-4000-8000-000000000002");
    // The copy holds the same records, not new ones, so the paths written by the loop below also
    // show in `scripts`.
    std::vector<ScriptRecord> listed = scripts;
    listed.push_back(downloader);
    for (const ScriptRecord& script : listed)
        WriteInstalledFile(options.DataDirectory, script);
    // In the "empty" view the files are still written, but the service gets no scripts.
    service->ReplaceScriptList(which == QLatin1String("empty") ? std::vector<ScriptRecord>{} : listed);
    // Makes the sample with version 2.0.3 one that has an update to 2.1.0. It is applied after the
    // list was replaced, because it refers to a script of that list.
    ScriptUpdateCheckResult update;
    update.Script = scripts[1];
    update.Status = ScriptUpdateCheckStatus::UpdateAvailable;
    update.RemoteVersion = "2.1.0";
    service->ApplyScriptUpdateResult(update);
    service->SetProxyStatus(true);
    service->MarkScriptConfigurationChanged();

    // The adapters made below are children of app, which is destroyed after the engine, so the QML
    // never outlives the objects it is bound to. Each adapter also shares ownership of its view
    // model.
    QQmlApplicationEngine engine;
    std::shared_ptr<ScriptPageViewModel> page;
    std::shared_ptr<ScriptStorePageViewModel> store;
    QObject* adapter = nullptr;
    QString source;
    std::shared_ptr<ScriptAddAndInspectViewModel> inspector;
    std::shared_ptr<ScriptSettingsViewModel> settingsModel;
    if (which == QLatin1String("inspect") || which == QLatin1String("broad")) {
        ScriptParseOptions parse;
        // The header is read for English, whatever language the interface texts follow.
        parse.Culture = std::vector<std::string>{"en"};
        std::string text;
        if (which == QLatin1String("inspect")) {
            // An update of an installed script that reaches every site and asks for more.
            parse.ExistingScript = scripts[1];
            text = "// ==UserScript==\n// @name Steam Price History\n// @version 2.1.0\n// @author lumora\n"
                   "// @match *://*/*\n// @exclude https://store.steampowered.com/account/*\n// @run-at document-end\n"
                   "// @grant GM_xmlhttpRequest\n// @grant GM_setClipboard\n// @connect api.prices.example\n"
                   "// @require https://cdn.example/chart.min.js\n"
                   "// @updateURL https://greasyfork.org/scripts/4711/code/price.meta.js\n// ==/UserScript==\n"
                   "(function () { /* ... */ })();\n";
        } else {
            // A stranger's new script: 250 harmless shops, then rules that reach far beyond them.
            text = "// ==UserScript==\n// @name Shop Helper\n// @version 1.0\n// @author stranger\n";
            // The number matters: the dialog shows the first 200 header lines. Four lines stand
            // before the rules, so shops 1 to 196 fit, shops 197 to 250 fall past the cut, and the
            // far-reaching rules added below come later still.
            for (int shop = 1; shop <= 250; ++shop)
                text += "// @match https://shop-" + std::to_string(shop) + ".example/*\n";
            text +=
                "// @match http*://*.example.org/*\n// @include /^https?:\\/\\/[^/]+\\/checkout/\n"
                "// @include /.*/\n// @grant GM_xmlhttpRequest\n// ==/UserScript==\n(function () { /* ... */ })();\n";
        }
        auto incoming = ScriptMetadataParser::Parse(text, parse);
        inspector = std::make_shared<ScriptAddAndInspectViewModel>(service, manager, nullptr, true, false);
        // The parsed script is handed over before the adapter and the window exist, so the first
        // bindings already read the finished result.
        inspector->Review(std::move(incoming));
        adapter = new ScriptInspectorAdapter(inspector, &app);
        // Context properties have to be set before the QML is loaded, since its bindings look the
        // name up while the window is created.
        engine.rootContext()->setContextProperty(QStringLiteral("inspectorAdapter"), adapter);
        source = QStringLiteral(
            "import QtQuick\nWindow { width: 760; height: 620; visible: true; title: \"Inspect\";"
            " ScriptInspectDialog { anchors.fill: parent; inspector: inspectorAdapter; chrome: true } }");
    } else if (which == QLatin1String("store")) {
        store = std::make_shared<ScriptStorePageViewModel>(service, std::make_shared<SampleWorkshop>(), nullptr);
        // The task is not awaited; changes it reports after the adapter is made reach the view
        // through the adapter's signal.
        store->ReloadAsync(false);
        adapter = new ScriptStoreAdapter(store, &app);
        engine.rootContext()->setContextProperty(QStringLiteral("storeAdapter"), adapter);
        source = QStringLiteral(
            "import QtQuick\nWindow { width: 1000; height: 640; visible: true; title: \"Userscript workshop\";"
            " ScriptStorePage { anchors.fill: parent; store: storeAdapter } }");
    } else {
        // The script page with its settings pane; "pane" opens it on a selected scope with a rule
        // and a user agent under test, "narrow" shows a small window.
        auto scope = std::make_shared<MemoryScriptScopeSettings>();
        scope->SetIsEnableScript(true);
        if (which == QLatin1String("pane")) {
            scope->SetScriptInjectScopeMode(1);
            scope->SetScriptUserAgentPresets(1);
            // Two rules divided by a line break, one plain text and one regular expression with a
            // flag. The user agent tested below contains "Firefox/" but not "Safari/605", so of
            // these two only the first fits.
            scope->SetScriptCustomUserAgents(std::string("Firefox/\n/Safari\\/605/i"));
        }
        // `page` is captured by reference because it is assigned only further down; the check
        // covers a call before that.
        settingsModel = std::make_shared<ScriptSettingsViewModel>(scope, [&page]() -> QCoro::Task<> {
            if (page)
                co_await page->OpenScriptStoreAsync();
        });
        if (which == QLatin1String("pane"))
            settingsModel->SetTestUserAgentInput(
                std::string("Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0"));
        page = std::make_shared<ScriptPageViewModel>(service, manager, nullptr);
        page->IsSignedIn = [] { return true; };
        // Each opening gets a new store page over the same list service and a new sample workshop.
        page->CreateScriptStore = [service] {
            return std::make_shared<ScriptStorePageViewModel>(service, std::make_shared<SampleWorkshop>(), nullptr);
        };
        adapter = new ScriptPageAdapter(page, &app);
        auto* settingsAdapter = new ScriptSettingsAdapter(settingsModel, &app);
        engine.rootContext()->setContextProperty(QStringLiteral("pageAdapter"), adapter);
        engine.rootContext()->setContextProperty(QStringLiteral("settingsAdapter"), settingsAdapter);
        const bool narrow = which == QLatin1String("narrow");
        source = QStringLiteral("import QtQuick\nWindow { width: %1; height: %2; visible: true; title: \"Userscripts\";"
                                " ScriptPage { anchors.fill: parent; page: pageAdapter; settings: settingsAdapter;"
                                " pluginAuthor: \"Lumora\"; pluginVersion: \"1.0.0\"; isPaneOpen: %3 } }")
                     .arg(narrow ? 700 : 1100)
                     .arg(narrow ? 900 : 820)
                     .arg(which == QLatin1String("pane") ? QStringLiteral("true") : QStringLiteral("false"));
    }
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The three view texts leave out the module import, so it is put in front of each of them
    // here. Without it ScriptPage and the other types would be unknown.
    engine.loadData(QByteArray("import Lumora.Accelerator.Scripts\n") + source.toUtf8(),
                    QUrl(QStringLiteral("qrc:/preview.qml")));
    // The engine reports a QML error by creating no root object, so an empty list means that the
    // view failed to load.
    if (engine.rootObjects().isEmpty())
        return 1;
    // "dialog": the rules of an installed script, in the dialog the page hosts over itself.
    if (which == QLatin1String("dialog") && page && page->FilteredScripts().size() > 1)
        page->InspectScriptRulesAsync(page->FilteredScripts()[1]);
    // Not awaited, because the task ends only when the workshop is closed, and here it stays open
    // for the picture.
    if (which == QLatin1String("workshop") && page)
        page->OpenScriptStoreAsync();
    Veyra::Zentrix::Client::SetThemeVariant(engine, variant);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
    if (!window)
        return 1;
    // Failure is assumed until the picture is saved, so an application that ends before the first
    // frame also returns 1.
    int status = 1;
    // Waits for a frame that has really been drawn, as a grab before that could be empty. The
    // connection fires once, so further frames do not save again. With app as context the handler
    // runs in the main thread, even when the signal comes from a render thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [&] {
            // The grab is put off to the next turn of the event loop, so it does not run inside
            // the handling of the frame signal.
            QTimer::singleShot(0, &app, [&] {
                status = window->grabWindow().save(picture) ? 0 : 1;
                app.quit();
            });
        },
        Qt::SingleShotConnection);
    app.exec();
    return status;
}
