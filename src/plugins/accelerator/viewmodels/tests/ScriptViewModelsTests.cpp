// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewmodels/ScriptViewModels.h"

#include "../../userscripts/tests/ScriptTestFixture.h"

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
    ScriptPageViewModel page(service, toast);
    EXPECT_TRUE(page.IsCompletelyEmpty());
    EXPECT_FALSE(page.IsFilteredEmpty());
    EXPECT_EQ(page.TotalCountText(), "0 scripts");
    EXPECT_EQ(page.EnabledCountText(), "0 enabled");

    Add("Beta", "// @match https://shop.example/*\n// @description Adds a price chart\n", 5);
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

    auto workshopRecord = std::make_shared<WebService::ScriptDTO>();
    workshopRecord->Id = Common::Guid::NewGuid();
    EXPECT_TRUE(ScriptItemViewModel(workshopRecord, service).HasRemoteUpdateLink());
}

TEST_F(ScriptPageViewModelTest, ChecksShowTheirResultOnTheRowAndTheSummary)
{
    ScriptPageViewModel page(service, toast);
    Add("Tool", "// @match a\n// @updateURL " + Url("/Tool.user.js") + "\n");
    Serve("/Tool.user.js", Header("Tool", "1.5", "// @match a\n"));
    const ScriptItem row = page.FilteredScripts().front();
    std::vector<std::string> raised;
    row->PropertyChanged().Subscribe([&](std::string_view p) { raised.emplace_back(p); });

    Await(page.CheckAllUpdatesAsync());
    EXPECT_FALSE(page.IsCheckingUpdates());
    EXPECT_EQ(page.LastUpdateCheckSummary(), "Check complete: 1 update(s) available");
    EXPECT_EQ(row->UpdateStatusText(), "Update v1.5 available");
    EXPECT_EQ(page.AvailableUpdateCount(), 1);
    EXPECT_EQ(page.UpdateBannerMessage(), "1 script update(s) available.");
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
    page.ShowInspectDialogAsync = [](const ScriptInspectionResult&,
                                     const std::optional<ScriptInspectionResult>&) -> QCoro::Task<bool> {
        co_return false;
    };
    Await(page.UpdateAllScriptsAsync());
    EXPECT_EQ(page.LastUpdateCheckSummary(), "Updated 0 script(s), 1 failed");
    EXPECT_EQ(toast->shown.back().first, Common::ToastIcon::Warning);
    EXPECT_FALSE(page.IsUpdatingAll());
}

TEST_F(ScriptPageViewModelTest, DeletesOnlyAfterTheQuestionAndNeverTheCoreScript)
{
    ScriptPageViewModel page(service, toast);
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

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator::Testing
