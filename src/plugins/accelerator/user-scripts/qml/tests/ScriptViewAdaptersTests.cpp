// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/qml/ScriptViewAdapters.h"
#include "plugins/accelerator/user-scripts/qml/UserScriptsPage.h"
#include "plugins/accelerator/user-scripts/services/ScriptScopeSettings.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptAddAndInspectViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptStoreViewModels.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"

#include "ScriptTestFixture.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator::Testing {
namespace {

// Checks the QML adapters of the user scripts against live view models, with scripts answered from
// the paths given to Serve. The dialog tests share one pattern: start a dialog on the page view
// model, read from the adapter what the view would draw, close it through the adapter, then await
// the task. Closing has to come before awaiting, since the task ends only once the dialog is
// closed. Other tests put an inspector or workshop adapter straight over a view model without any
// dialog, and the last one compares the QML sources with the text table.
class ScriptDialogHostTest : public ScriptServiceTest
{
protected:
    // The manager, toast and workshop are inherited, so the base set-up runs before they are used.
    // The adapter is what shows the page's dialogs, so it has to exist before a test asks the page
    // for one.
    void SetUp() override
    {
        ScriptServiceTest::SetUp();
        service = std::make_shared<ScriptListService>(manager, toast, nullptr, workshop);
        page = std::make_shared<ScriptPageViewModel>(service, manager, toast);
        adapter = std::make_unique<ScriptPageAdapter>(page);
        Serve("/tool.user.js", Header("Tool", "1.0", "// @match https://store.steampowered.com/*\n"));
    }

    // Returns a view model that has already read the tool script. The same script can be confirmed
    // in add mode only, so the expected value of CanConfirmInstall is the mode itself.
    std::shared_ptr<ScriptAddAndInspectViewModel> Inspected(bool addMode)
    {
        auto inspector = std::make_shared<ScriptAddAndInspectViewModel>(service, manager, toast, addMode, true);
        Await(inspector->InspectFromUrlAsync(Url("/tool.user.js")));
        EXPECT_EQ(inspector->CanConfirmInstall(), addMode);
        return inspector;
    }

    // Members are destroyed in reverse order, so the adapter goes before the page and the service
    // it works on.
    std::shared_ptr<ScriptListService> service;
    std::shared_ptr<ScriptPageViewModel> page;
    std::unique_ptr<ScriptPageAdapter> adapter;
};

TEST_F(ScriptDialogHostTest, InstallsOnlyWhenConfirmedAndOnlyAfterTheDialogClosed)
{
    // The cases are a cancelled add, a confirmed dialog that was only for viewing, and a confirmed
    // add. The installing case stays last: the others expect an empty script list, and the list is
    // not cleared between rounds.
    struct Case {
        bool addMode;
        int closedWith;
        bool installed;
    } cases[] = {{true, 0, false}, {false, 1, false}, {true, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "add mode " << c.addMode << ", closed with " << c.closedWith);
        auto inspector = Inspected(c.addMode);
        // A new spy for each case restarts the count: one signal for opening, two after closing.
        QSignalSpy shown(adapter.get(), &ScriptPageAdapter::inspectorChanged);
        // The task runs at once up to its first wait, so the adapter already has its inspector
        // when the call returns.
        auto showing = page->ShowInspectDialogAsync(inspector);
        ASSERT_NE(adapter->Inspector(), nullptr);
        EXPECT_EQ(adapter->InspectorIsAddMode(), c.addMode);
        EXPECT_EQ(shown.count(), 1);
        // A second dialog is not stacked over the open one.
        EXPECT_FALSE(Await(page->ShowInspectDialogAsync(Inspected(true))));
        // The first dialog is still open here, so this also shows that nothing is installed before
        // it closes.
        EXPECT_TRUE(service->ProxyScripts().empty());

        // This is what lets the task finish; awaiting it first would wait on a dialog nobody
        // closes.
        adapter->closeInspector(c.closedWith);
        EXPECT_EQ(Await(std::move(showing)), c.installed);
        EXPECT_EQ(adapter->Inspector(), nullptr);
        // Two signals in all means that the refused second dialog announced nothing.
        EXPECT_EQ(shown.count(), 2);
        EXPECT_EQ(service->ProxyScripts().size(), c.installed ? 1u : 0u);
    }
    // Nothing is open: closing does nothing.
    adapter->closeInspector(1);
}

TEST_F(ScriptDialogHostTest, HostsTheWorkshopUntilItIsClosed)
{
    // The test keeps its own share, so the view model can still be asked about its state after the
    // dialog has let go of it.
    std::shared_ptr<ScriptStorePageViewModel> made;
    // Without a signed-in user the workshop would not open and Store() would stay null.
    page->IsSignedIn = [] { return true; };
    page->CreateScriptStore = [&] {
        made = std::make_shared<ScriptStorePageViewModel>(service, workshop, toast);
        return made;
    };
    auto opening = page->OpenScriptStoreAsync();
    ASSERT_NE(adapter->Store(), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsDisposed());
    adapter->closeStore();
    Await(std::move(opening));
    EXPECT_EQ(adapter->Store(), nullptr);
    // As the test still holds a share, the destructor cannot have run: the closing itself must
    // have disposed the view model.
    EXPECT_TRUE(made->IsDisposed());
}

// The page the plugin shows asks the web service's user state: signed out, the workshop stays
// closed with a word why and the sign-in window opens; signed in, the workshop opens.
TEST_F(ScriptDialogHostTest, ThePluginsPageOpensTheWorkshopOnlyForASignedInUser)
{
    // The callbacks capture both variables by reference, so changing them later is seen by the
    // page already built; it has to ask again at each opening.
    bool signedIn = false;
    int signIns = 0;
    // This page wires its own view models and adapters; the fixture's page and adapter play no
    // part in this test.
    UserScriptsPageViewModel shown(
        service, manager, std::make_shared<MemoryScriptScopeSettings>(), workshop, toast, QStringLiteral("1.0"),
        QStringLiteral("Zentra Dadodev Official"), [&] { return signedIn; }, [&] { ++signIns; });
    EXPECT_EQ(shown.property("pluginAuthor"), QStringLiteral("Zentra Dadodev Official"));
    auto* pageAdapter = qobject_cast<ScriptPageAdapter*>(shown.Page());
    ASSERT_NE(pageAdapter, nullptr);
    pageAdapter->openScriptStore();
    // The invokable returns nothing to await, so the toast is the sign that the refusal has run
    // its course.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !toast->shown.empty(); }));
    EXPECT_EQ(pageAdapter->Store(), nullptr);
    EXPECT_EQ(signIns, 1);
    signedIn = true;
    pageAdapter->openScriptStore();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return pageAdapter->Store() != nullptr; }));
    // The count is still the one from the signed-out try: opening the workshop as a signed-in user
    // asks for no sign-in.
    EXPECT_EQ(signIns, 1);
    pageAdapter->closeStore();
    // Waits for the workshop to close before the page and the captured variables go out of scope.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return pageAdapter->Store() == nullptr; }));
}

TEST_F(ScriptDialogHostTest, RowsFollowTheirScriptsAndActOnTheirOwnScript)
{
    auto inspector = Inspected(true);
    // Installs straight through the view model; no dialog is needed to get a row into the list.
    ASSERT_TRUE(Await(inspector->ConfirmInstallAsync()));
    auto* rows = adapter->Rows();
    ASSERT_EQ(rows->rowCount(), 1);
    const auto roles = rows->roleNames();
    // Role numbers are the model's own business, so they are looked up by the names that QML
    // binds.
    const int enabledRole = roles.key("isEnabled");
    const int nameRole = roles.key("name");
    EXPECT_EQ(rows->data(rows->index(0, 0), nameRole).toString(), QStringLiteral("Tool"));
    EXPECT_TRUE(rows->data(rows->index(0, 0), enabledRole).toBool());

    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    // The row is read back without a wait: it has to show the new state at once, while the save is
    // still running.
    adapter->setRowEnabled(0, false);
    EXPECT_FALSE(rows->data(rows->index(0, 0), enabledRole).toBool());
    // At least one, because a single switch may announce its row more than once.
    EXPECT_GE(changed.count(), 1);
    // The switch is stored before the test ends (its save runs on).
    EXPECT_TRUE(LumoraTest::WaitUntil([&] {
        // Asks the manager for its scripts, since the row shows the switch before it is stored and
        // would prove nothing about the save.
        const auto all = Await(manager->GetAllScriptAsync());
        return std::any_of(all.begin(), all.end(), [](const ScriptRecord& s) { return s->Disable; });
    }));
    // Out-of-range rows are ignored.
    adapter->setRowEnabled(5, true);
    adapter->deleteRow(-1);
    // The one row is still there, so deleting row -1 did not fall back to an existing row.
    EXPECT_EQ(rows->rowCount(), 1);
}

// A list's delegate asks for its row's values by name (required properties, modelData.name): a
// row, a workshop entry or a warning without one of them leaves that delegate unmade or blank.
TEST_F(ScriptDialogHostTest, RowsAndWarningsCarryTheNamesTheirDelegatesBind)
{
    using Names = std::vector<const char*>;
    // Gives the bound names that are not offered; roles offered beyond those are no fault.
    // Comparing the result with an empty list makes a failure print the very names that are
    // absent.
    const auto missing = [](const QStringList& offered, const Names& bound) {
        QStringList absent;
        for (const char* name : bound)
            if (!offered.contains(QLatin1String(name)))
                absent.append(QLatin1String(name));
        return absent;
    };
    const auto roleNames = [](QAbstractItemModel* rows) {
        QStringList names;
        for (const QByteArray& role : rows->roleNames())
            names.append(QString::fromLatin1(role));
        return names;
    };
    // Takes the first list by value, so the shared names stay as they are for the second use.
    const auto with = [](Names names, const Names& more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    // The names that the delegates of both lists bind; each check below adds those of its own
    // list.
    const Names shared{"iconUrl",         "name",           "versionDisplay",     "isUpdate",
                       "newVersionBadge", "hasDescription", "describe",           "authorName",
                       "matchSummary",    "matchTooltip",   "updateButtonTooltip"};

    EXPECT_EQ(missing(roleNames(adapter->Rows()),
                      with(shared, {"authorLine", "updateStatusText", "isEnabled", "isBusy", "isExternalMarketSource",
                                    "sourceLabel", "hasUpdateStatusText", "hasRemoteUpdateLink", "hasCopyableLink"})),
              QStringList());

    // No entries are loaded here: the role names have to be there before the first row is.
    ScriptStoreAdapter store(std::make_shared<ScriptStorePageViewModel>(service, workshop, toast));
    EXPECT_EQ(missing(roleNames(store.Rows()),
                      with(shared, {"showInstalledBadge", "hasMatchSummary", "sourceLink", "hasSourceLink",
                                    "isDownloading", "showGetButton", "showUpdateButton"})),
              QStringList());

    // A script that names no page to run on is warned of.
    Serve("/nowhere.user.js", "// ==UserScript==\n// @name Nowhere\n// @version 1.0\n// ==/UserScript==\n");
    auto nowhere = std::make_shared<ScriptAddAndInspectViewModel>(service, manager, toast, true, true);
    Await(nowhere->InspectFromUrlAsync(Url("/nowhere.user.js")));
    ScriptInspectorAdapter inspector(nowhere);
    const QVariantList warnings = inspector.Warnings();
    // Without a warning the loop below would check nothing and pass.
    ASSERT_FALSE(warnings.isEmpty());
    for (const QVariant& warning : warnings)
        EXPECT_EQ(missing(warning.toMap().keys(), {"title", "detail", "isCritical", "isWarning"}), QStringList());
}

TEST_F(ScriptDialogHostTest, TheInspectorShowsASummaryOnlyWithAResult)
{
    // The dialog draws the summary while there is a result; without one (not read yet, or the
    // read failed) it has nothing to name. A script without name or version shows the "None" text.
    Serve("/bare.user.js", "// ==UserScript==\n// @match https://store.steampowered.com/*\n// ==/UserScript==\n");
    // The 404 answer makes the read itself fail, which gives an error and no result.
    Serve("/gone.user.js", "", 404);
    const QString none = QString::fromStdString(ScriptStrings::Get("Script_Inspect_None"));
    // A null path reads nothing. A null name stands for the "None" text, expected of the script
    // without name and version; the empty names are never compared, because those cases have no
    // result.
    struct Case {
        const char* path;
        bool hasResult;
        bool hasError;
        const char* name;
    } cases[] = {{nullptr, false, false, ""},
                 {"/tool.user.js", true, false, "Tool"},
                 {"/bare.user.js", true, false, nullptr},
                 {"/gone.user.js", false, true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "no result");
        // Each case has its own view model, so no result or error is left over from the case
        // before.
        auto inspector = std::make_shared<ScriptAddAndInspectViewModel>(service, manager, toast, true, true);
        if (c.path)
            Await(inspector->InspectFromUrlAsync(Url(c.path)));
        ScriptInspectorAdapter shown(inspector);
        EXPECT_FALSE(shown.IsBusy());
        EXPECT_EQ(shown.HasResult(), c.hasResult);
        EXPECT_EQ(shown.HasError(), c.hasError);
        // The message has to be there exactly when there is an error: an error without words
        // fails, and so does a text without an error.
        EXPECT_EQ(shown.ErrorMessage().isEmpty(), !c.hasError);
        if (c.hasResult) {
            EXPECT_EQ(shown.ScriptName(), c.name ? QString::fromLatin1(c.name) : none);
            // The tool script is served with version 1.0; the bare one shows the same replacement
            // text for its version as for its name.
            EXPECT_EQ(shown.ScriptVersion(), c.name ? QStringLiteral("1.0") : none);
        }
    }
}

TEST_F(ScriptDialogHostTest, AnOversizedHeaderIsShownCutAndCopiedWhole)
{
    // Its author chose a name and a description of 100 KB, 2,000 match rules and 60 grants: the
    // dialog shows their start and counts the rest; the raw header is copied whole.
    const std::string name = "Giant " + std::string(100 * 1024, 'n');
    std::string extra = "// @description " + std::string(100 * 1024, 'd') + "\n";
    for (int n = 0; n < 2'000; ++n)
        extra += "// @match https://" + std::to_string(n) + ".example/*\n";
    for (int n = 0; n < 60; ++n)
        extra += "// @grant GM_api" + std::to_string(n) + "\n";
    // The address is over 10 KB, long enough that the shown text and the copied one have to
    // differ.
    const std::string download = "https://example.org/" + std::string(10 * 1024, 'p') + ".user.js";
    extra += "// @downloadURL " + download + "\n";
    Serve("/giant.user.js", Header(name, "1.0", extra));
    auto inspector = std::make_shared<ScriptAddAndInspectViewModel>(service, manager, toast, true, true);
    std::string copied;
    // Keeps what would go to the clipboard, so that the copied text can be compared byte for byte.
    inspector->CopyToClipboard = [&copied](std::string text) { copied = std::move(text); };
    Await(inspector->InspectFromUrlAsync(Url("/giant.user.js")));
    ASSERT_TRUE(inspector->HasResult());
    ScriptInspectorAdapter shown(inspector);

    const QString cut = shown.ScriptName();
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Giant nnn"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // The limit counts UTF-8 bytes and includes the ellipsis, which takes three of them; the
    // length of the QString would count UTF-16 units instead.
    EXPECT_LE(cut.toUtf8().size(), static_cast<qsizetype>(ShownNameBytes));
    EXPECT_LE(shown.ScriptDescription().toUtf8().size(), static_cast<qsizetype>(ShownTextBytes));
    // The count is that of all rules, not of the entries listed.
    EXPECT_EQ(shown.MatchRulesCount(), 2'000);
    const QStringList rules = shown.MatchRules();
    ASSERT_EQ(rules.size(), static_cast<qsizetype>(ShownListCount));
    EXPECT_EQ(rules.front(), QStringLiteral("https://0.example/*"));
    // The list shows 50 entries, so 2,000 rules leave 1,950; the 60 grants below leave 10 in the
    // same way.
    EXPECT_EQ(shown.MatchRulesMore(), QStringLiteral("\u2026 and 1950 more"));
    EXPECT_EQ(shown.Grants().size(), static_cast<qsizetype>(ShownListCount));
    EXPECT_EQ(shown.GrantsMore(), QStringLiteral("\u2026 and 10 more"));
    // The script has no exclude rules, so nothing is left to count and the text is empty.
    EXPECT_EQ(shown.ExcludeRulesMore(), QString());
    const QStringList header = shown.HeaderPreview().split(u'\n');
    // More than 2,060 header lines went in. Both directions are cut: the number of lines here, and
    // the length of each line in the loop below.
    EXPECT_LE(header.size(), 201);
    for (const QString& line : header)
        EXPECT_LE(line.toUtf8().size(), static_cast<qsizetype>(ShownNameBytes));

    shown.copyHeader();
    // The view model's preview is the whole header, while the adapter's method of the same name
    // gives the cut one.
    EXPECT_EQ(copied, inspector->HeaderPreview());
    // Finding the full 100 KB name proves that the copied text itself was not cut, which the
    // comparison above could not show alone.
    EXPECT_NE(copied.find(name), std::string::npos);
    // A long address shows its start and is copied whole.
    EXPECT_LE(shown.DownloadUrl().toUtf8().size(), static_cast<qsizetype>(ShownTextBytes));
    shown.copyDownloadUrl();
    EXPECT_EQ(copied, download);

    // The list's tooltip of an installed script names the first rules and counts the others.
    WebService::ScriptDTO installed;
    std::string match;
    // Joins 70 rules with semicolons, with none before the first, in the form the installed
    // script's record keeps them.
    for (int n = 0; n < 70; ++n)
        match += (n ? ";" : "") + std::string("https://") + std::to_string(n) + ".example/*";
    installed.MatchDomainNames = match;
    const std::string tooltip = ScriptMatchTooltip(installed);
    // 50 rules and the closing line make 51 lines and so 50 line breaks; of the 70 rules, 20 are
    // left to count.
    EXPECT_EQ(std::count(tooltip.begin(), tooltip.end(), '\n'), static_cast<long>(ShownListCount));
    EXPECT_TRUE(tooltip.ends_with("\r\n\u2026 and 20 more")) << tooltip;
}

TEST_F(ScriptDialogHostTest, RulesThatReachBeyondOneSiteStayInSightPastTheCut)
{
    // 250 harmless rules, then 60 that reach every site: all 60 are listed first, the broadest
    // first, the harmless ones after them are counted; their header lines stay in the raw header
    // past its cut.
    std::string extra;
    // These come first and are more than the list shows, so a plain cut by position would hide
    // every broad rule after them.
    for (int n = 0; n < 250; ++n)
        extra += "// @match https://shop-" + std::to_string(n) + ".example/*\n";
    // Numbers 0 to 58 give 59 rules; the regular expression below is the sixtieth.
    for (int n = 0; n < 59; ++n)
        extra += "// @include http://*/" + std::to_string(n) + "/*\n";
    // Last in the header but expected first in the list, so the order has to come from a rule's
    // reach and not from its place.
    extra += "// @include /.*/\n";
    Serve("/broad.user.js", Header("Broad", "1.0", extra));
    auto inspector = std::make_shared<ScriptAddAndInspectViewModel>(service, manager, toast, true, true);
    Await(inspector->InspectFromUrlAsync(Url("/broad.user.js")));
    ASSERT_TRUE(inspector->HasResult());
    ScriptInspectorAdapter shown(inspector);

    // 250 + 59 + 1, with the @include rules counted together with the @match rules.
    EXPECT_EQ(shown.MatchRulesCount(), 310);
    const QStringList rules = shown.MatchRules();
    // All 60 are listed although the usual limit is 50: the limit does not cut rules that reach
    // beyond one site.
    ASSERT_EQ(rules.size(), 60);
    EXPECT_EQ(rules.front(), QStringLiteral("/.*/"));
    // Rules of equal reach keep their header order, so 0 follows the regular expression and 58
    // closes the list.
    EXPECT_EQ(rules[1], QStringLiteral("http://*/0/*"));
    EXPECT_EQ(rules.back(), QStringLiteral("http://*/58/*"));
    // 310 rules less the 60 listed, which are exactly the harmless ones.
    EXPECT_EQ(shown.MatchRulesMore(), QStringLiteral("\u2026 and 250 more"));
    const QStringList header = shown.HeaderPreview().split(u'\n');
    // Trimmed, so that blanks or a line ending around the text do not matter.
    EXPECT_TRUE(std::any_of(header.begin(), header.end(),
                            [](const QString& line) { return line.trimmed() == QStringLiteral("// @include /.*/"); }));
    EXPECT_TRUE(std::any_of(header.begin(), header.end(), [](const QString& line) {
        return line.trimmed() == QStringLiteral("// @include http://*/58/*");
    }));
    // The bound leaves room for the 60 broad lines on top of the first 200, and for two more.
    EXPECT_LE(header.size(), 200 + 1 + 60 + 1);
    EXPECT_EQ(header.back(), QStringLiteral("\u2026"));
}

// The dialog as a person drives it: an address pasted from the clipboard, fetched, the options
// changed, confirmed; its buttons reach the page's browser, clipboard and workshop.
TEST_F(ScriptDialogHostTest, TheAddressCardFetchesInspectsAndInstallsWithTheChosenOptions)
{
    // One header with an entry for nearly each part of the summary. It has no @require and no
    // @downloadURL, which the checks on those two below rely on.
    Serve("/full.user.js", "// ==UserScript==\n// @name Full\n// @version 2.0\n// @description Does things\n"
                           "// @homepageURL https://home.example/full\n// @match https://a.example/*\n"
                           "// @include *://b.example/*\n// @exclude https://a.example/private/*\n"
                           "// @grant GM_xmlhttpRequest\n// @connect api.example\n"
                           "// @run-at document-end\n// ==/UserScript==\nwindow.full = 1;\n");
    std::vector<std::string> opened, copied;
    page->ReadClipboardText = [this]() -> QCoro::Task<std::optional<std::string>> {
        // Blanks and a line break surround the address, as copied text often has them; the input
        // is expected to hold the bare address.
        co_return "  " + Url("/full.user.js") + "\n";
    };
    page->OpenBrowser = [&](std::string address) {
        opened.push_back(std::move(address));
        return true;
    };
    page->CopyToClipboard = [&](std::string text) { copied.push_back(std::move(text)); };
    bool storeAsked = false;
    // Serves as a probe: it notes that the workshop was asked for, and its answer keeps the
    // workshop from opening.
    page->IsSignedIn = [&] {
        storeAsked = true;
        return false;
    };

    auto showing = page->OpenAddFromUrlDialogAsync();
    auto* shown = qobject_cast<ScriptInspectorAdapter*>(adapter->Inspector());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->ShowUrlInputBar());
    EXPECT_TRUE(shown->ShowReadyHint());
    // Nothing has been read yet, so there is nothing to confirm even in add mode.
    EXPECT_FALSE(shown->CanConfirmInstall());

    shown->pasteUrl();
    // Pasting reads the clipboard in a task that the invokable does not return, so the test waits
    // for its effect; the fetch below is awaited in the same way.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !shown->UrlInput().isEmpty(); }));
    EXPECT_EQ(shown->UrlInput().toStdString(), Url("/full.user.js"));
    EXPECT_FALSE(shown->HasResult()); // pasting does not fetch
    shown->inspectUrl();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return shown->HasResult(); }));
    EXPECT_FALSE(shown->ShowReadyHint());
    EXPECT_EQ(shown->ScriptName(), QStringLiteral("Full"));
    EXPECT_TRUE(shown->HasDescription());
    EXPECT_EQ(shown->RunAt(), QStringLiteral("document-end"));
    // One @match and one @include make two; the @exclude line is counted apart.
    EXPECT_EQ(shown->MatchRulesCount(), 2);
    EXPECT_EQ(shown->ExcludeRulesCount(), 1);
    EXPECT_TRUE(shown->HasGrants());
    EXPECT_TRUE(shown->HasConnects());
    EXPECT_TRUE(shown->HasPermissions());
    EXPECT_FALSE(shown->HasRequires());
    EXPECT_EQ(shown->RequiresCount(), 0);
    EXPECT_TRUE(shown->HasHeaderPreview());
    EXPECT_TRUE(shown->HeaderPreview().contains(QStringLiteral("@run-at document-end")));
    // The header names no download address, so this one does not come from the header.
    EXPECT_TRUE(shown->HasDownloadUrl());
    EXPECT_TRUE(shown->CanConfirmInstall());

    // The links' buttons: web addresses only go to the browser.
    for (const char* address : {"https://home.example/full", "javascript:alert(1)", "file:///etc/passwd"})
        shown->openBrowser(QString::fromLatin1(address));
    // Three addresses were tried and only the https one arrived; the other two were dropped
    // without reaching the callback.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://home.example/full"}));
    shown->copyToClipboard(shown->DownloadUrl());
    EXPECT_EQ(copied, (std::vector<std::string>{shown->DownloadUrl().toStdString()}));

    shown->SetEnableAfterAdd(false);
    EXPECT_FALSE(shown->EnableAfterAdd());
    adapter->closeInspector(1);
    ASSERT_TRUE(Await(std::move(showing)));
    ASSERT_EQ(service->ProxyScripts().size(), 1u);
    // The option cleared before confirming ends up here: the script is installed but disabled.
    EXPECT_TRUE(service->ProxyScripts().front()->Disable);

    // The workshop button closes the dialog and goes on to the workshop (here: sign-in first).
    auto again = page->OpenAddFromUrlDialogAsync();
    // Asked for again, because the adapter dropped the first inspector when its dialog closed; the
    // earlier pointer must not be used any more.
    auto* second = qobject_cast<ScriptInspectorAdapter*>(adapter->Inspector());
    ASSERT_NE(second, nullptr);
    second->openScriptStore();
    // The test never calls closeInspector here: the workshop button alone ends the dialog, and it
    // ends as not confirmed.
    EXPECT_FALSE(Await(std::move(again)));
    EXPECT_EQ(adapter->Inspector(), nullptr);
    EXPECT_TRUE(storeAsked);
}

// Needs no fixture: it reads the QML sources and the text table and runs no view model.
TEST(ScriptViewTexts, EveryKeyTheViewsAskForHasAnEnglishText)
{
    // The views ask their adapters for texts as text("Key"); a key missing from the table would
    // show as itself.
    const QRegularExpression call(QStringLiteral(R"re(\btext\("([A-Za-z0-9_]+)"\))re"));
    QStringList missing;
    int asked = 0;
    // Looks at the QML files directly in the directory; views in subdirectories are not visited.
    QDirIterator views(QStringLiteral(LUMORA_SCRIPT_VIEWS_DIR), {QStringLiteral("*.qml")}, QDir::Files);
    while (views.hasNext()) {
        QFile file(views.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        // Finds only keys written as a literal in double quotes; a key put together at run time
        // passes unchecked.
        for (auto match = call.globalMatch(source); match.hasNext();) {
            const QString key = match.next().captured(1);
            ++asked;
            if (!ScriptStrings::English(key.toStdString()))
                missing << key;
        }
    }
    // Guards the check below: with a wrong directory or a pattern that no longer fits, no key
    // would be found and none would be missing.
    EXPECT_GT(asked, 0);
    // Missing keys are gathered over all views first, so one failure names them all.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator::Testing
