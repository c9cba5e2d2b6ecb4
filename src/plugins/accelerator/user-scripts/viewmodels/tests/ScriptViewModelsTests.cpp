// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/viewmodels/ScriptAddAndInspectViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptStoreViewModels.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"

#include "ScriptTestFixture.h"

#include <QFile>
#include <QFileInfo>

namespace Veyra::Zentrix::Plugins::Accelerator::Testing {
namespace {

class ScriptPageViewModelTest : public ScriptServiceTest
{
protected:
    void SetUp() override
    {
        ScriptServiceTest::SetUp();
        service = std::make_shared<ScriptListService>(manager, toast, nullptr, workshop);
    }

    ScriptRecord Add(const std::string& name, const std::string& extra, std::int64_t order = 10)
    {
        const std::string path = "/" + name + ".user.js";
        Serve(QByteArray::fromStdString(path), Header(name, "1.0", extra));
        auto inspected = Await(manager->InspectScriptFromUrlAsync(Url(path.c_str()), {}, {}));
        EXPECT_TRUE(inspected.IsSuccess());
        auto saved = Await(service->InstallInspectedScriptAsync(*inspected.Content, true, false, {}));
        EXPECT_TRUE(saved.IsSuccess()) << saved.InternalMessage.value_or("");
        (*saved.Content)->Order = order;
        return *saved.Content;
    }

    static std::vector<std::string> Names(const std::vector<ScriptItem>& items)
    {
        std::vector<std::string> names;
        for (const auto& item : items)
            names.push_back(item->Name());
        return names;
    }

    std::shared_ptr<ScriptListService> service;
};

TEST_F(ScriptPageViewModelTest, FiltersByTabAndSearchAndCounts)
{
    ScriptPageViewModel page(service, manager, toast);
    EXPECT_TRUE(page.IsCompletelyEmpty());
    EXPECT_FALSE(page.IsFilteredEmpty());
    EXPECT_EQ(page.TotalCountText(), "0 scripts");
    EXPECT_EQ(page.EnabledCountText(), "0 enabled");

    Add("Beta", "// @match https://shop.example/*\n// @description Adds a price chart\n", 5);
    EXPECT_EQ(page.TotalCountText(), "1 script");
    Add("Alpha", "// @match https://forum.example/*\n", 5);
    Add("Gamma", "// @match *://*/*\n", 1);
    ASSERT_EQ(page.TotalScriptCount(), 3);
    page.SetSearchText(std::string());
    EXPECT_EQ(Names(page.FilteredScripts()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

    struct Case {
        std::optional<std::string> search;
        std::int32_t tab;
        std::vector<std::string> names;
    } cases[] = {
        {std::string("   "), 0, {"Gamma", "Alpha", "Beta"}}, // by order, then name
        {std::string("PRICE"), 0, {"Beta"}}, // the description, any case
        {std::string("forum.example"), 0, {"Alpha"}}, // a match rule
        {std::nullopt, 4, {"Gamma", "Alpha", "Beta"}},
        {std::string("nothing"), 0, {}},
    };
    for (const auto& c : cases) {
        page.SetSearchText(c.search);
        page.SetSelectedFilterIndex(c.tab);
        EXPECT_EQ(Names(page.FilteredScripts()), c.names) << c.search.value_or("<null>") << " tab " << c.tab;
    }
    EXPECT_TRUE(page.IsFilteredEmpty());
    EXPECT_FALSE(page.IsCompletelyEmpty());

    page.ClearFilter();
    EXPECT_EQ(page.SearchText(), "");
    EXPECT_EQ(page.SelectedFilterIndex(), 0);

    // switching a script off moves it between the tabs and the counts, and is stored
    const ScriptItem alpha = *std::find_if(page.AllScripts().begin(), page.AllScripts().end(),
                                           [](const ScriptItem& item) { return item->Name() == "Alpha"; });
    alpha->SetIsEnabled(false);
    page.SetSelectedFilterIndex(1);
    EXPECT_EQ(Names(page.FilteredScripts()), (std::vector<std::string>{"Gamma", "Beta"}));
    page.SetSelectedFilterIndex(2);
    EXPECT_EQ(Names(page.FilteredScripts()), (std::vector<std::string>{"Alpha"}));
    EXPECT_EQ(page.EnabledScriptCount(), 2);
    EXPECT_TRUE(LumoraTest::WaitUntil([&] {
        const auto all = Await(manager->GetAllScriptAsync());
        return std::any_of(all.begin(), all.end(), [](const ScriptRecord& s) { return s->Disable; });
    }));
}

TEST_F(ScriptPageViewModelTest, RowsDeriveTheirTexts)
{
    auto record = std::make_shared<WebService::ScriptDTO>();
    record->Name = "Row";
    record->UpdateLink = "ftp://files.example/x.user.js";
    record->SourceLink = Url("/scripts/12-row"); // the stand-in site is the Greasy Fork domain here
    record->NewVersion = "  ";
    ScriptItemViewModel row(record, service);
    EXPECT_EQ(row.CopyableLink(), Url("/scripts/12-row"));
    EXPECT_TRUE(row.HasRemoteUpdateLink());
    EXPECT_TRUE(row.IsExternalMarketSource());
    EXPECT_EQ(row.SourceLabel(), "Greasy Fork");
    EXPECT_EQ(row.MatchSummary(), "No match rules");
    EXPECT_EQ(row.MatchTooltip(), "No match rules");
    EXPECT_EQ(row.UpdateButtonTooltip(), "Update");
    EXPECT_EQ(row.VersionDisplay(), "None");
    record->NewVersion = "v2.1";
    record->MatchDomainNames = "a;b";
    EXPECT_EQ(row.UpdateButtonTooltip(), "Update to v2.1");
    EXPECT_EQ(row.NewVersionBadge(), "New v2.1");
    EXPECT_EQ(row.MatchSummary(), "2 match rules");
    EXPECT_EQ(row.MatchTooltip(), "a\r\nb");
    record->MatchDomainNames = "a";
    EXPECT_EQ(row.MatchSummary(), "1 match rule");

    auto workshopRecord = std::make_shared<WebService::ScriptDTO>();
    workshopRecord->Id = Common::Guid::NewGuid();
    EXPECT_TRUE(ScriptItemViewModel(workshopRecord, service).HasRemoteUpdateLink());
}

TEST(ScriptAuthorLines, OneTextOfTheTablesWithNoneForAScriptWithoutAuthor)
{
    EXPECT_EQ(ScriptAuthorLine("World"), "Author: World");
    EXPECT_EQ(ScriptAuthorLine(""), "Author: None");
    EXPECT_EQ(ScriptAuthorLine("  "), "Author: None");
}

TEST(ScriptDialogSizes, FollowTheHostWindowWithinTheirLimits)
{
    struct Case {
        double host, inspect, store;
    } cases[] = {{600, 390, 400}, {900, 490, 500}, {500, 340, 360}, {0, 460, 480}, {-1, 460, 480}};
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptInspectDialogContentHeight(c.host), c.inspect) << c.host;
        EXPECT_EQ(ScriptStoreDialogContentHeight(c.host), c.store) << c.host;
    }
}

TEST_F(ScriptPageViewModelTest, ChecksShowTheirResultOnTheRowAndTheSummary)
{
    ScriptPageViewModel page(service, manager, toast);
    Add("Tool", "// @match a\n// @updateURL " + Url("/Tool.user.js") + "\n");
    Serve("/Tool.user.js", Header("Tool", "1.5", "// @match a\n"));
    const ScriptItem row = page.FilteredScripts().front();
    std::vector<std::string> raised;
    row->PropertyChanged().Subscribe([&](std::string_view p) { raised.emplace_back(p); });

    Await(page.CheckAllUpdatesAsync());
    EXPECT_FALSE(page.IsCheckingUpdates());
    EXPECT_EQ(page.LastUpdateCheckSummary(), "Check complete: 1 update available");
    EXPECT_EQ(row->UpdateStatusText(), "Update v1.5 available");
    EXPECT_EQ(page.AvailableUpdateCount(), 1);
    EXPECT_EQ(page.UpdateBannerMessage(), "1 script update available.");
    page.SetSelectedFilterIndex(3);
    EXPECT_EQ(page.FilteredScripts().size(), 1u);
    EXPECT_NE(std::find(raised.begin(), raised.end(), "NewVersionBadge"), raised.end());

    // a busy row ignores its commands
    row->Model()->IsLoading = true;
    bool ran = false;
    Await(page.RunItemCommand(row, [&](ScriptItem) -> QCoro::Task<> {
        ran = true;
        co_return;
    }));
    EXPECT_FALSE(ran);
    row->Model()->IsLoading = false;

    // update all: the changed-rules dialog is the page's; here it is declined
    Serve("/Tool.user.js", Header("Tool", "1.5", "// @match b\n"));
    std::vector<std::vector<std::string>> reviewed;
    page.ShowInspectDialogAsync = [&](std::shared_ptr<ScriptAddAndInspectViewModel> inspector) -> QCoro::Task<bool> {
        reviewed.push_back(inspector->MatchRules());
        co_return false;
    };
    Await(page.UpdateAllScriptsAsync());
    EXPECT_EQ(page.LastUpdateCheckSummary(), "Updated 0 scripts, 1 failed");
    EXPECT_EQ(reviewed, (std::vector<std::vector<std::string>>{{"b"}})); // the new rules were shown
    EXPECT_EQ(toast->shown.back().first, Common::ToastIcon::Warning);
    EXPECT_FALSE(page.IsUpdatingAll());
}

TEST_F(ScriptPageViewModelTest, DeletesOnlyAfterTheQuestionAndNeverTheCoreScript)
{
    ScriptPageViewModel page(service, manager, toast);
    Add("Tool", "// @match a\n");
    const ScriptItem row = page.FilteredScripts().front();
    page.AskAsync = [](std::string) -> QCoro::Task<bool> { co_return false; };
    Await(page.DeleteScriptAsync(row, "Delete?"));
    EXPECT_EQ(page.TotalScriptCount(), 1);
    page.AskAsync = [](std::string) -> QCoro::Task<bool> { co_return true; };
    Await(page.DeleteScriptAsync(row, "Delete?"));
    EXPECT_EQ(page.TotalScriptCount(), 0);
    EXPECT_EQ(toast->shown.back(), std::make_pair(Common::ToastIcon::Success, std::string("Delete successful")));

    auto core = std::make_shared<WebService::ScriptDTO>();
    core->Id = ScriptExternalLinks::BasicsScriptId();
    Await(page.DeleteScriptAsync(std::make_shared<ScriptItemViewModel>(core, service), "Delete?"));
    EXPECT_EQ(toast->shown.back(), std::make_pair(Common::ToastIcon::Warning, std::string("Delete failed")));
}

TEST_F(ScriptPageViewModelTest, EditsTheScriptFileThenOffersARefreshAndOffersDeletionWhenTheFileIsGone)
{
    ScriptPageViewModel page(service, manager, toast);
    Add("Tool", "// @match a\n");
    const ScriptItem row = page.FilteredScripts().front();
    std::vector<QString> opened;
    std::vector<std::string> questions;
    page.OpenInTextEditor = [&](const QString& path) { opened.push_back(path); };
    page.AskAsync = [&](std::string question) -> QCoro::Task<bool> {
        questions.push_back(question);
        co_return true;
    };
    Await(page.EditScriptAsync(row));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(QFileInfo(opened.front()).isFile());
    EXPECT_EQ(questions, std::vector<std::string>{
                             "After editing the userscript, click Yes to refresh cache for changes to take effect."});
    EXPECT_EQ(toast->shown.back(), std::make_pair(Common::ToastIcon::Success, std::string("Refreshed")));

    // The file went away: no editor, the question is whether to forget the script.
    ASSERT_TRUE(QFile::remove(opened.front()));
    page.AskAsync = [&](std::string question) -> QCoro::Task<bool> {
        questions.push_back(question);
        co_return false;
    };
    Await(page.EditScriptAsync(row));
    Await(page.RefreshScriptAsync(row));
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[1], "The text file is missing. Do you want to delete this userscript history?");
    EXPECT_EQ(questions[2], questions[1]);
    EXPECT_EQ(page.TotalScriptCount(), 1); // answered Cancel: kept
}

TEST_F(ScriptPageViewModelTest, PastesAddsFromAFileAndOpensTheWorkshopOnlyWhenSignedIn)
{
    ScriptPageViewModel page(service, manager, toast);
    std::optional<std::string> clipboard = std::string("   ");
    page.ReadClipboardText = [&]() -> QCoro::Task<std::optional<std::string>> { co_return clipboard; };
    page.SetQuickUrlText(std::string("kept"));
    Await(page.PasteQuickUrlAsync());
    EXPECT_EQ(page.QuickUrlText(), "kept");
    clipboard = std::string("  https://example.test/a.user.js \n");
    Await(page.PasteQuickUrlAsync());
    EXPECT_EQ(page.QuickUrlText(), "https://example.test/a.user.js");

    int shownInspectors = 0;
    page.ShowInspectDialogAsync = [&](std::shared_ptr<ScriptAddAndInspectViewModel>) -> QCoro::Task<bool> {
        ++shownInspectors;
        co_return false;
    };
    std::optional<QString> picked;
    page.PickScriptFile = [&]() -> QCoro::Task<std::optional<QString>> { co_return picked; };
    Await(page.AddNewScriptAsync());
    EXPECT_EQ(shownInspectors, 0);
    picked = QStringLiteral("/nonexistent/picked.user.js");
    Await(page.AddNewScriptAsync());
    EXPECT_EQ(shownInspectors, 1);

    bool signedIn = false;
    int signIns = 0;
    int created = 0;
    std::shared_ptr<ScriptStorePageViewModel> shownStore;
    page.IsSignedIn = [&] { return signedIn; };
    page.ShowSignIn = [&] { ++signIns; };
    page.CreateScriptStore = [&] {
        ++created;
        return std::make_shared<ScriptStorePageViewModel>(service, workshop, toast);
    };
    page.ShowScriptStoreDialogAsync = [&](std::shared_ptr<ScriptStorePageViewModel> store) -> QCoro::Task<> {
        shownStore = store;
        co_return;
    };
    Await(page.OpenScriptStoreAsync());
    EXPECT_EQ(toast->shown.back(),
              std::make_pair(Common::ToastIcon::Error, std::string("Sign in to access the Script Store")));
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(created, 0);
    signedIn = true;
    Await(page.OpenScriptStoreAsync());
    EXPECT_EQ(created, 1);
    ASSERT_NE(shownStore, nullptr);
    EXPECT_TRUE(shownStore->IsDisposed()); // the page owns the workshop only while it is shown
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator::Testing

namespace Veyra::Zentrix::Plugins::Accelerator::Testing {
namespace {

class ScriptInspectorTest : public ScriptServiceTest
{
protected:
    void SetUp() override
    {
        ScriptServiceTest::SetUp();
        service = std::make_shared<ScriptListService>(manager, toast, nullptr, workshop);
    }
    std::shared_ptr<ScriptAddAndInspectViewModel> Make(bool addMode, bool urlBar)
    {
        return std::make_shared<ScriptAddAndInspectViewModel>(service, manager, toast, addMode, urlBar);
    }
    std::shared_ptr<ScriptListService> service;
};

TEST_F(ScriptInspectorTest, ShowsANewScriptAndInstallsItOnConfirmation)
{
    const std::string body = Header("Tool", "1.0", "// @match a\n// @grant GM_download\n// @connect api.example\n");
    Serve("/tool.user.js", body);
    auto inspector = Make(true, true);
    EXPECT_TRUE(inspector->ShowReadyHint());
    EXPECT_EQ(inspector->DialogTitle(), "Add Script & Inspect Rules");
    inspector->SetEnableAfterAdd(false);
    Await(inspector->InspectFromUrlAsync("  " + Url("/tool.user.js")));
    EXPECT_EQ(inspector->UrlInput(), Url("/tool.user.js"));
    ASSERT_TRUE(inspector->HasResult());
    EXPECT_FALSE(inspector->ShowReadyHint());
    EXPECT_TRUE(inspector->EnableAfterAdd()); // a new result resets the options
    EXPECT_TRUE(inspector->CompileRequires());
    EXPECT_EQ(inspector->InstallModeBadge(), "New Install");
    EXPECT_EQ(inspector->ConfirmButtonText(), "Confirm Add Script");
    EXPECT_EQ(inspector->RunAt(), "None");
    EXPECT_TRUE(inspector->HasPermissions());
    EXPECT_EQ(inspector->Connects(), (std::vector<std::string>{"api.example"}));
    EXPECT_EQ(inspector->SizeDisplay(), QLocale().toString(qlonglong(body.size())).toStdString() + " B");
    ASSERT_TRUE(inspector->CanConfirmInstall());

    inspector->SetCompileRequires(false);
    EXPECT_TRUE(Await(inspector->ConfirmInstallAsync()));
    ASSERT_EQ(service->ProxyScripts().size(), 1u);
    EXPECT_EQ(toast->shown.back(), std::make_pair(Common::ToastIcon::Success, std::string("Added successfully")));

    // the same script again is an replacement of the installed one
    auto again = Make(true, true);
    service->ProxyScripts().front()->Disable = true;
    Await(again->InspectFromUrlAsync(Url("/tool.user.js")));
    EXPECT_EQ(again->InstallModeBadge(), "Will replace installed script (current v1.0)");
    EXPECT_EQ(again->ConfirmButtonText(), "Confirm Update");
    EXPECT_FALSE(again->EnableAfterAdd());
    EXPECT_FALSE(again->CompileRequires()); // the installed script's choices

    // editing the address returns to the ready state
    again->SetUrlInput(std::string("https://other.example/x.user.js"));
    EXPECT_FALSE(again->HasResult());
    EXPECT_TRUE(again->ShowReadyHint());
}

TEST_F(ScriptInspectorTest, RefusesWhatCannotBeInstalled)
{
    Serve("/plain.js", "console.log(1);");
    auto inspector = Make(true, true);
    Await(inspector->InspectFromUrlAsync(Url("/plain.js")));
    ASSERT_TRUE(inspector->HasResult());
    EXPECT_FALSE(inspector->CanConfirmInstall());
    EXPECT_FALSE(Await(inspector->ConfirmInstallAsync()));
    EXPECT_TRUE(service->ProxyScripts().empty());

    Await(inspector->InspectFromUrlAsync(""));
    EXPECT_EQ(inspector->ErrorMessage(), "Please enter a valid HTTP or HTTPS script URL.");
    EXPECT_FALSE(inspector->HasResult());

    auto view = Make(false, true);
    EXPECT_EQ(view->DialogTitle(), "Rule Details");
    EXPECT_FALSE(view->ShowUrlInputBar());
    EXPECT_FALSE(view->ShowReadyHint());

    inspector->PasteUrl(std::string("   "));
    EXPECT_EQ(inspector->UrlInput(), "");
    inspector->PasteUrl(std::string("  https://a.example/s.user.js "));
    EXPECT_EQ(inspector->UrlInput(), "https://a.example/s.user.js");
}

TEST_F(ScriptInspectorTest, ShowsTheUpgradeBadge)
{
    Serve("/tool.user.js", Header("Tool", "v1.0", "// @match a\n"));
    auto first = Make(true, true);
    Await(first->InspectFromUrlAsync(Url("/tool.user.js")));
    ASSERT_TRUE(Await(first->ConfirmInstallAsync()));
    Serve("/tool.user.js", Header("Tool", "1.1", "// @match a\n"));
    auto second = Make(true, true);
    Await(second->InspectFromUrlAsync(Url("/tool.user.js")));
    EXPECT_EQ(second->InstallModeBadge(), "Will update v1.0 \u2192 v1.1");
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator::Testing

namespace Veyra::Zentrix::Plugins::Accelerator::Testing {
namespace {

class ScriptStoreTest : public ScriptServiceTest
{
protected:
    void SetUp() override
    {
        ScriptServiceTest::SetUp();
        service = std::make_shared<ScriptListService>(manager, toast, nullptr, workshop);
    }
    std::shared_ptr<ScriptListService> service;
};

class PagedWorkshop final : public IScriptWorkshopService
{
public:
    QCoro::Task<ScriptResponse<ScriptWorkshopPage>> QueryAsync(std::string name, std::int32_t, std::int32_t,
                                                               Common::CancellationToken) override
    {
        queries.push_back(name);
        if (fail)
            co_return ScriptResponse<ScriptWorkshopPage>::Fail("");
        co_return ScriptResponse<ScriptWorkshopPage>::Ok(page);
    }
    QCoro::Task<ScriptResponse<std::vector<WebService::ScriptInfoDTO>>>
    GetInfoByIdsAsync(std::vector<Common::Guid>, std::string, Common::CancellationToken) override
    {
        co_return ScriptResponse<std::vector<WebService::ScriptInfoDTO>>::Ok(infos);
    }
    QCoro::Task<ScriptResponse<WebService::ScriptDTO>> GMAsync(std::string) override
    {
        co_return ScriptResponse<WebService::ScriptDTO>::Fail("none");
    }
    ScriptWorkshopPage page;
    std::vector<WebService::ScriptInfoDTO> infos;
    std::vector<std::string> queries;
    bool fail = false;
};

TEST_F(ScriptStoreTest, InstallsAnEntryAfterItsRulesWereShownAndTracksItsState)
{
    auto catalogue = std::make_shared<PagedWorkshop>();
    const Common::Guid id = Common::Guid::NewGuid();
    WebService::ScriptDTO entry;
    entry.Id = id;
    entry.Name = "Shop";
    entry.AuthorName = "World Author";
    entry.Version = "1.0";
    entry.DownloadLink = Url("/shop.user.js");
    catalogue->page.DataSource = {entry};
    Serve("/shop.user.js", Header("Shop", "1.0", "// @match https://shop.example/*\n"));

    ScriptStorePageViewModel store(service, catalogue, toast);
    Await(store.ReloadAsync(false));
    ASSERT_EQ(store.FilteredScripts().size(), 1u);
    const ScriptStoreItem item = store.FilteredScripts().front();
    EXPECT_TRUE(item->ShowGetButton());
    EXPECT_EQ(store.CountSummary(), "1 script \u00B7 0 installed");

    // declined: nothing installed. The question calls it a new install by the workshop's author
    // (the script's header names none).
    std::vector<std::vector<std::string>> shown;
    store.ConfirmInstall = [&](const ScriptInspectionResult& incoming,
                               const std::optional<ScriptInspectionResult>& installed) -> QCoro::Task<bool> {
        shown.push_back(incoming.EffectiveMatchRules);
        EXPECT_FALSE(installed);
        ScriptAddAndInspectViewModel question(service, manager, toast, true, false);
        question.Review(incoming);
        EXPECT_FALSE(question.IsUpgradeOrReplace());
        EXPECT_EQ(question.InstallModeBadge(), "New Install");
        EXPECT_EQ(question.ConfirmButtonText(), "Confirm Add Script");
        EXPECT_EQ(question.ScriptAuthor(), "World Author");
        co_return false;
    };
    Await(store.DownloadScriptItemAsync(item));
    EXPECT_TRUE(service->ProxyScripts().empty());
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"https://shop.example/*"}}));
    EXPECT_FALSE(item->IsDownloading());

    store.ConfirmInstall = [](const ScriptInspectionResult&,
                              const std::optional<ScriptInspectionResult>&) -> QCoro::Task<bool> { co_return true; };
    Await(store.DownloadScriptItemAsync(item));
    ASSERT_EQ(service->ProxyScripts().size(), 1u);
    EXPECT_EQ(service->ProxyScripts().front()->Id, id);
    EXPECT_EQ(service->ProxyScripts().front()->AuthorName, "World Author");
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("data/Scripts"))).isDir());
    EXPECT_TRUE(item->ShowInstalledBadge());
    ASSERT_FALSE(toast->shown.empty());
    EXPECT_EQ(toast->shown.back(), std::make_pair(Common::ToastIcon::Success, std::string("Userscript installed")));
    EXPECT_EQ(store.CountSummary(), "1 script \u00B7 1 installed");
    store.SetSelectedFilterIndex(1);
    EXPECT_TRUE(store.FilteredScripts().empty());
    EXPECT_TRUE(store.ShowEmptyState());

    // a newer catalogue version shows the update button with the installed version displayed
    entry.Version = "2.0";
    catalogue->page.DataSource = {entry};
    Await(store.ReloadAsync(true));
    store.SetSelectedFilterIndex(3);
    ASSERT_EQ(store.FilteredScripts().size(), 1u);
    EXPECT_TRUE(store.FilteredScripts().front()->ShowUpdateButton());
    EXPECT_EQ(store.FilteredScripts().front()->VersionDisplay(), "v1.0");
    EXPECT_EQ(store.FilteredScripts().front()->NewVersionBadge(), "New v2.0");

    // an unchanged query (up to blanks) sends nothing; a failure shows the fallback text
    store.SetSearchText(std::string("  "));
    Await(store.ReloadAsync(false));
    EXPECT_EQ(catalogue->queries.size(), 2u);
    catalogue->fail = true;
    Await(store.ReloadAsync(true));
    EXPECT_EQ(store.ErrorMessage(), "Failed to load Script Workshop. Please retry.");
    EXPECT_TRUE(store.LoadedScripts().empty());
    EXPECT_FALSE(store.IsLoading());
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator::Testing
