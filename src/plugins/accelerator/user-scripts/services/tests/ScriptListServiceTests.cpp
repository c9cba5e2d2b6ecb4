// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptTestFixture.h"

namespace Veyra::Zentrix::Plugins::Accelerator::Testing {
namespace {

class ScriptListServiceTest : public ScriptServiceTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the service is built from the manager, toast and
        // workshop that the base class holds.
        ScriptServiceTest::SetUp();
        // Reads the member at each call, so a test can switch the consent after the service has
        // been built.
        options.CoreScriptConsent = [this] { return coreConsent; };
        options.IsAutoCheckScriptUpdate = [] { return false; };
        service = std::make_shared<ScriptListService>(manager, toast, nullptr, workshop, options);
    }

    // Goes the whole way a user's install goes: serve the text, inspect its address, hand the
    // inspection to the service. The returned record is the very instance the service lists, so
    // tests can compare it by pointer and change it in place.
    ScriptRecord Install(const std::string& path, const std::string& text)
    {
        Serve(QByteArray::fromStdString(path), text);
        const auto inspected = Await(manager->InspectScriptFromUrlAsync(Url(path.c_str()), {}, {}));
        EXPECT_TRUE(inspected.IsSuccess());
        const auto saved = Await(service->InstallInspectedScriptAsync(*inspected.Content, true, false, {}));
        EXPECT_TRUE(saved.IsSuccess()) << saved.InternalMessage.value_or("");
        return *saved.Content;
    }

    // Records what the user was shown and answers with `answer`.
    ScriptListService::ConfirmInstall Confirm(bool answer)
    {
        // This lambda is itself a coroutine. Its captures live in the closure and not in the
        // coroutine frame, so the callable has to stay alive until the returned task is done.
        return [this, answer](const ScriptInspectionResult& incoming,
                              const std::optional<ScriptInspectionResult>& installed) -> QCoro::Task<bool> {
            shown.push_back(incoming);
            shownInstalled.push_back(installed);
            co_return answer;
        };
    }

    bool coreConsent = false;
    ScriptListOptions options;
    std::shared_ptr<ScriptListService> service;
    // Grows in step with shownInstalled: the same index in both belongs to the same question.
    // Neither is cleared within a test, so the size counts all questions asked so far.
    std::vector<ScriptInspectionResult> shown;
    std::vector<std::optional<ScriptInspectionResult>> shownInstalled;
};

// Takes one update from 1.0 to 2.0 through three answers: declined, nobody to ask, accepted. The
// new version widens its match rule from one host to every address and adds a grant, so it may not
// go in unasked.
TEST_F(ScriptListServiceTest, AppliesAnUpdateOnlyAfterItsChangedRulesWereShown)
{
    const std::string path = "/tool.user.js";
    const ScriptRecord v1 = Install(path, Header("Tool", "1.0", "// @match https://a.example/*\n"));
    ASSERT_EQ(service->ProxyScripts().size(), 1u);
    v1->Disable = true; // the enabled state is kept over the update
    Await(service->SaveEnabledStateAsync(v1));

    Serve("/tool.user.js", Header("Tool", "2.0", "// @match *://*/*\n// @grant GM_cookie\n"));
    const auto check = Await(service->CheckSingleScriptUpdateAsync(v1, {}));
    EXPECT_EQ(check.Status, ScriptUpdateCheckStatus::UpdateAvailable);
    // The check also writes its outcome onto the listed record, not just into the returned result.
    EXPECT_TRUE(v1->IsUpdate);
    EXPECT_EQ(v1->NewVersion, "2.0");

    // declined: nothing changes
    EXPECT_FALSE(Await(service->UpdateScriptAsync(v1, {}, Confirm(false))));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].EffectiveMatchRules, (std::vector<std::string>{"*://*/*"}));
    EXPECT_EQ(shown[0].Grants, (std::vector<std::string>{"GM_cookie"}));
    ASSERT_TRUE(shownInstalled[0]);
    EXPECT_EQ(shownInstalled[0]->EffectiveMatchRules, (std::vector<std::string>{"https://a.example/*"}));
    // Compares pointers: the old instance is still listed. The next line reads the stored row, so
    // neither the list nor the storage has moved.
    EXPECT_EQ(service->ProxyScripts().front(), v1);
    EXPECT_EQ(*Await(manager->GetAllScriptAsync()).front()->Version, "1.0");
    // without anyone to ask, nothing is installed either
    EXPECT_FALSE(Await(service->UpdateScriptAsync(v1, {}, nullptr)));
    // The loading mark has to be taken back on the refused path too, or the script would look busy
    // for good.
    EXPECT_FALSE(v1->IsLoading);

    EXPECT_TRUE(Await(service->UpdateScriptAsync(v1, {}, Confirm(true))));
    ASSERT_EQ(service->ProxyScripts().size(), 1u);
    const ScriptRecord v2 = service->ProxyScripts().front();
    // An accepted update puts a new instance in the list. The LocalId stays the same, so the
    // stored row is overwritten and no second one is added.
    EXPECT_NE(v2, v1);
    EXPECT_EQ(v2->Version, "2.0");
    EXPECT_EQ(v2->LocalId, v1->LocalId);
    EXPECT_TRUE(v2->Disable);
    // The replaced instance is tidied as well, so anything still holding it no longer shows a
    // pending or running update.
    EXPECT_FALSE(v1->IsUpdate);
    EXPECT_FALSE(v1->IsLoading);
    EXPECT_EQ(*Await(manager->GetAllScriptAsync()).front()->Version, "2.0");
}

// The counterpart to the test above: both versions have the same match rule and no grants, so the
// update goes through although there is no callback to ask.
TEST_F(ScriptListServiceTest, AppliesAnUpdateWithTheSameRulesWithoutAsking)
{
    const ScriptRecord v1 = Install("/t.user.js", Header("T", "1.0", "// @match a\n"));
    Serve("/t.user.js", Header("T", "1.1", "// @match a\n"));
    EXPECT_TRUE(Await(service->UpdateScriptAsync(v1, {}, nullptr)));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(service->ProxyScripts().front()->Version, "1.1");
    // not newer: nothing to do, and nothing is downloaded for an up-to-date check result
    EXPECT_FALSE(Await(service->UpdateScriptAsync(service->ProxyScripts().front(), {}, Confirm(true))));
}

// Follows the core script through three starts of the service: without consent, with consent, and
// with a duplicate to repair. The workshop's call counter shows when the service really asked for
// the script.
TEST_F(ScriptListServiceTest, InstallsTheCoreScriptOnlyWithConsentAndKeepsOneCopy)
{
    Serve("/core.user.js", Header("Core", "1.0", "// @match *://*/*\n"));
    WebService::ScriptDTO core;
    core.Id = ScriptExternalLinks::BasicsScriptId();
    core.Name = "Core";
    core.Version = "1.0";
    core.DownloadLink = Url("/core.user.js");
    workshop->core = core;

    Await(service->InitializeScriptAsync());
    EXPECT_TRUE(service->ProxyScripts().empty());
    // Without consent the workshop is not even asked, so the check for consent comes before the
    // request.
    EXPECT_EQ(workshop->gmCalls, 0);

    coreConsent = true;
    Await(service->InitializeScriptAsync());
    ASSERT_EQ(service->ProxyScripts().size(), 1u);
    const ScriptRecord installed = service->ProxyScripts().front();
    EXPECT_EQ(installed->Id, ScriptExternalLinks::BasicsScriptId());
    // The core script gets place 1, ahead of the 10 that other scripts get by default.
    EXPECT_EQ(installed->Order, 1);
    EXPECT_TRUE(installed->IsBasics);
    EXPECT_FALSE(installed->IsCompile);
    EXPECT_EQ(workshop->gmCalls, 1);

    Await(service->InitializeScriptAsync()); // one copy listed: no service call
    EXPECT_EQ(workshop->gmCalls, 1);

    // Two copies (their rows alike): both go and one fresh copy comes, also once the consent
    // setting is off again, since the user had installed it.
    coreConsent = false;
    auto row = Await(repository->FindByIdAsync(installed->LocalId));
    ASSERT_TRUE(row);
    // With Id 0 the repository inserts a new row instead of updating the one just read, which
    // yields two rows for the same core script.
    row->Id = 0;
    ASSERT_GT(Await(repository->InsertOrUpdateScriptAsync(*row)), 0);
    Await(service->InitializeScriptAsync());
    ASSERT_EQ(service->ProxyScripts().size(), 1u);
    EXPECT_EQ(service->ProxyScripts().front()->Id, ScriptExternalLinks::BasicsScriptId());
    // One call more than before: both copies are replaced by a single new fetch. The stored rows
    // go from two back to one.
    EXPECT_EQ(workshop->gmCalls, 2);
    EXPECT_EQ(Await(repository->GetAllAsync()).size(), 1u);
}

TEST_F(ScriptListServiceTest, InstallsTheCoreScriptWhenTheUserAsksAndConfirms)
{
    bool consentRecorded = false;
    options.RecordCoreScriptConsent = [&] { consentRecorded = true; };
    // SetUp has already built a service without the recording callback, so it is built again with
    // the changed options.
    service = std::make_shared<ScriptListService>(manager, toast, nullptr, workshop, options);
    WebService::ScriptDTO core;
    core.Id = ScriptExternalLinks::BasicsScriptId();
    core.Version = "1.0";
    core.DownloadLink = Url("/core.user.js");
    workshop->core = core;

    // The workshop's link answers 404: said, nothing installed, no consent.
    auto outcome = Await(service->InstallCoreScriptAsync(Confirm(true), {}));
    EXPECT_FALSE(outcome.Installed);
    EXPECT_NE(outcome.Failure.find("Failed to fetch script"), std::string::npos) << outcome.Failure;
    EXPECT_FALSE(consentRecorded);

    Serve("/core.user.js", Header("Core", "1.0", "// @match *://*/*\n// @grant GM_xmlhttpRequest\n"));
    outcome = Await(service->InstallCoreScriptAsync(Confirm(false), {}));
    EXPECT_FALSE(outcome.Installed);
    // An empty reason tells a decline apart from an error, which carries a text to show.
    EXPECT_EQ(outcome.Failure, ""); // declined: nothing to say
    EXPECT_FALSE(consentRecorded);
    EXPECT_TRUE(service->ProxyScripts().empty());
    // Two attempts have been made but only one question was asked: the failed fetch ended before
    // the user was involved.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Grants, (std::vector<std::string>{"GM_xmlhttpRequest"}));

    EXPECT_TRUE(Await(service->InstallCoreScriptAsync(Confirm(true), {})).Installed);
    EXPECT_TRUE(consentRecorded);
    ASSERT_EQ(service->ProxyScripts().size(), 1u);
    const ScriptRecord installed = service->ProxyScripts().front();
    EXPECT_TRUE(installed->IsBasics);
    // it can be switched off like any other script
    installed->Disable = true;
    Await(service->SaveEnabledStateAsync(installed));
    EXPECT_TRUE(Await(manager->GetAllScriptAsync()).front()->Disable);
    // The installed copy counts even though it was switched off just before, so a disabled core
    // script is not installed a second time.
    outcome = Await(service->InstallCoreScriptAsync(Confirm(true), {})); // one copy only
    EXPECT_FALSE(outcome.Installed);
    EXPECT_EQ(outcome.Failure, "The core script is already installed.");

    // Without the workshop's record: the service's reason.
    workshop->core.reset();
    // The copy has to go first. Otherwise the next attempt would end at the "already installed"
    // answer and never reach the missing workshop record.
    Await(service->DeleteScriptAsync(installed));
    outcome = Await(service->InstallCoreScriptAsync(Confirm(true), {}));
    EXPECT_FALSE(outcome.Installed);
    EXPECT_FALSE(outcome.Failure.empty());
}

// Covers two separate limits: one for a single script, applied when it is installed, and one for
// all enabled scripts together, applied when the proxy start is prepared.
TEST_F(ScriptListServiceTest, AScriptTooLargeForPagesIsRefusedAndTheStartLeavesOutWhatDoesNotFit)
{
    // Over 4 MiB on its own: refused when it is added, with its name.
    const std::string filler = "// " + std::string(MaxInjectedScriptBytes, 'x') + "\n";
    Serve("/big.user.js", Header("Big", "1.0", "// @match *://*/*\n") + filler);
    const auto inspected = Await(manager->InspectScriptFromUrlAsync(Url("/big.user.js"), {}, {}));
    // Inspecting an oversized script still succeeds; the size only counts at the install that
    // follows.
    ASSERT_TRUE(inspected.IsSuccess());
    const auto saved = Await(service->InstallInspectedScriptAsync(*inspected.Content, true, false, {}));
    EXPECT_FALSE(saved.IsSuccess());
    EXPECT_NE(saved.InternalMessage.value_or("").find("Big is larger than 4 MiB"), std::string::npos)
        << saved.InternalMessage.value_or("");
    EXPECT_TRUE(service->ProxyScripts().empty());
    EXPECT_TRUE(Await(manager->GetAllScriptAsync()).empty());

    // Five of 3.5 MiB: the fifth would take the scripts together over 16 MiB and is left out
    // at the start, said with its name; a later small one still fits.
    const std::string part = "// " + std::string(MaxInjectedScriptBytes / 8 * 7, 'y') + "\n";
    std::vector<ScriptRecord> installed;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "Part" + std::to_string(i);
        installed.push_back(Install("/" + name + ".user.js", Header(name, "1.0", "// @match *://*/*\n") + part));
    }
    Install("/small.user.js", Header("Small", "1.0", "// @match *://*/*\n"));
    // Drops toasts from the installs, so the count below covers the start alone.
    toast->shown.clear();
    const auto start = Await(service->PrepareProxyStartAsync());
    std::vector<std::int32_t> ids;
    for (const auto& entry : start)
        ids.push_back(entry.Ipc.LocalId);
    // Four parts make about 14 MiB and a fifth would make about 17.5, so Part5 is skipped. The
    // small script still fits beside the four, which gives five entries: a script that does not
    // fit does not end the selection.
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), installed[4]->LocalId), 0);
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].first, Common::ToastIcon::Warning);
    EXPECT_EQ(toast->shown[0].second,
              "The userscript Part5 was left out: the enabled userscripts together are larger than 16 MiB.");
}

// Instances are kept by content: a record equal to the listed one leaves the old instance in
// place, together with the update result tied to it. Only a record that differs takes its place.
TEST_F(ScriptListServiceTest, ReplacingTheListKeepsUnchangedInstancesAndTheirResults)
{
    Install("/a.user.js", Header("A", "1.0", "// @match a\n"));
    Install("/b.user.js", Header("B", "1.0", "// @match b\n"));
    int changes = 0;
    // Subscribed after both installs, so the counter sees only what the refreshes below cause.
    service->SubscribeListChanged([&] { ++changes; });
    const auto before = service->ProxyScripts();
    ScriptUpdateCheckResult result;
    result.Script = before[0];
    result.Status = ScriptUpdateCheckStatus::UpdateAvailable;
    result.RemoteVersion = "9";
    service->ApplyScriptUpdateResult(result);

    Await(service->RefreshScript());
    EXPECT_EQ(changes, 0);
    // A comparison of pointers: the reload produced equal content, so the old instances stay and
    // no event is raised.
    EXPECT_EQ(service->ProxyScripts(), before);
    EXPECT_TRUE(service->GetScriptUpdateResult(before[0]));

    auto reloaded = Await(manager->GetAllScriptAsync());
    // Only the first record is changed. The second is a new object too, but equal in content, so
    // the listed one survives.
    reloaded[0]->Describe = "changed";
    service->ReplaceScriptList(reloaded);
    EXPECT_EQ(changes, 1);
    EXPECT_NE(service->ProxyScripts()[0], before[0]);
    EXPECT_EQ(service->ProxyScripts()[1], before[1]);
    // The result belonged to the replaced instance and does not pass to its successor, whose
    // content may no longer match it.
    EXPECT_FALSE(service->GetScriptUpdateResult(service->ProxyScripts()[0]));

    // a late result for the replaced instance changes nothing
    int events = 0;
    service->SubscribeUpdateResultChanged([&](const ScriptUpdateCheckResult&) { ++events; });
    // The result still points at the first instance, which is no longer listed, so it is dropped
    // without an event.
    service->ApplyScriptUpdateResult(result);
    EXPECT_EQ(events, 0);
}

TEST_F(ScriptListServiceTest, MarksTheConfigurationDirtyWhileTheProxyRuns)
{
    const ScriptRecord a = Install("/a.user.js", Header("A", "1.0",
                                                        "// @match a\n// @exclude x\n// @run-at document-start\n"
                                                        "// @grant GM_xmlhttpRequest\n// @connect api.example\n"));
    auto start = Await(service->PrepareProxyStartAsync());
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].Ipc.LocalId, a->LocalId);
    EXPECT_EQ(start[0].Ipc.CachePath, a->CachePath);
    EXPECT_EQ(start[0].Ipc.ExcludeDomainNames, "x");
    EXPECT_EQ(start[0].Ipc.Grants, (std::vector<WebService::Text>{std::string("GM_xmlhttpRequest")}));
    EXPECT_EQ(start[0].Ipc.Connects, (std::vector<WebService::Text>{std::string("api.example")}));
    // The commit notes which configuration version and scripts the proxy was given. It comes
    // before the running status is set, so a proxy that has just started does not count as out of
    // date.
    service->CommitProxyStart(service->ScriptConfigurationVersion(), {a});
    service->SetProxyStatus(true);
    EXPECT_FALSE(service->IsScriptConfigDirtyWhileProxyRunning());

    // Switching a script off changes what the proxy should be running, while the proxy still has
    // the set from the commit.
    a->Disable = true;
    Await(service->SaveEnabledStateAsync(a));
    EXPECT_TRUE(service->IsScriptConfigDirtyWhileProxyRunning());
    EXPECT_TRUE(Await(manager->GetAllScriptAsync()).front()->Disable);
    // The mark only means something for a running proxy. After the stop it is gone, although the
    // script stays disabled, and the next start simply reads the new state and finds nothing to
    // hand over.
    service->SetProxyStatus(false);
    EXPECT_FALSE(service->IsScriptConfigDirtyWhileProxyRunning());
    EXPECT_TRUE(service->EnableProxyScripts().empty());
    EXPECT_TRUE(Await(service->PrepareProxyStartAsync()).empty());
}

TEST_F(ScriptListServiceTest, SummarisesBatchChecks)
{
    // In each row the second number is the updates available and the third the failures. Two
    // updates take the plural where one does not, and failures are mentioned only when there are
    // some.
    struct Case {
        ScriptBatchUpdateCheckResult batch;
        const char* text;
    } cases[] = {
        {{2, 1, 1, 0, {}}, "Check complete: 1 update available, 1 failed"},
        {{4, 2, 1, 0, {}}, "Check complete: 2 updates available, 1 failed"},
        {{0, 0, 0, 3, {}}, "No installed scripts have remote update URLs"},
        {{2, 0, 0, 0, {}}, "Check complete: all remote scripts are up to date"},
        {{2, 2, 0, 0, {}}, "Check complete: 2 updates available"},
        {{1, 1, 0, 0, {}}, "Check complete: 1 update available"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptListService::GetScriptUpdateSummary(c.batch), c.text);

    Install("/gone.user.js", Header("G", "1.0", "// @match a\n// @updateURL " + Url("/gone.user.js") + "\n"));
    // The address is broken only after the install, because installing reads the same address as
    // the later check.
    Serve("/gone.user.js", "", 500);
    const auto batch = Await(service->CheckScriptUpdatesAsync(true, {}));
    EXPECT_EQ(batch.FailedCount, 1);
    ASSERT_FALSE(toast->shown.empty());
    EXPECT_EQ(toast->shown.back().first, Common::ToastIcon::Warning);
}

// An inspection remembers the installed copy it was compared with. If the listed copy has another
// version by the time of the install, the comparison shown to the user is stale and the install is
// refused.
TEST_F(ScriptListServiceTest, RefusesAnInstallWhoseInstalledCopyChangedMeanwhile)
{
    const ScriptRecord a = Install("/a.user.js", Header("A", "1.0", "// @match a\n"));
    Serve("/a.user.js", Header("A", "1.1", "// @match a\n"));
    auto inspected = Await(manager->InspectScriptFromUrlAsync(Url("/a.user.js"), service->ProxyScripts(), {}));
    // The inspection points at the listed instance itself, not at a copy.
    ASSERT_EQ(inspected.Content->ExistingScript, a);
    a->Version = "1.05"; // the listed copy moved on since the inspection
    auto stale = *inspected.Content;
    // A separate copy is needed here: setting the version through the shared pointer would change
    // the listed script as well. The listed one now says 1.05 and the inspection 1.0, and this
    // mismatch triggers the refusal.
    stale.ExistingScript = std::make_shared<WebService::ScriptDTO>(*a);
    stale.ExistingScript->Version = "1.0";
    const auto refused = Await(service->InstallInspectedScriptAsync(stale, true, false, {}));
    EXPECT_EQ(refused.InternalMessage, "Refresh");
    // The row still has the first version, so 1.1 was not stored.
    EXPECT_EQ(*Await(manager->GetAllScriptAsync()).front()->Version, "1.0");
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator::Testing
