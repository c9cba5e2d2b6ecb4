// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptTestFixture.h"

namespace Veyra::Zentrix::Plugins::Accelerator::Testing {
namespace {

// Follows a script through the manager: an address is resolved and inspected, the inspection is
// installed, and the result is one row with two files, the source as downloaded and the built
// text. Later tests disturb one of these stages, such as a changed dependency, a row path that
// leads elsewhere or files shared by two rows, and check both the returned value and what is left
// on disk and in the repository. Update checks are tested apart, as they read remote versions and
// install nothing.
class ScriptManagerTest : public ScriptServiceTest
{
};

// Installs one script with a dependency and then checks the pieces it leaves behind: the built
// file, the untouched source and the recorded hash.
TEST_F(ScriptManagerTest, InstallsFromALinkWithItsRequireBuiltInAndPinned)
{
    Serve("/lib.js", "window.lib = 1;");
    Serve("/tool.user.js", Header("Tool", "1.0",
                                  "// @match https://store.example/*\n// @grant GM_xmlhttpRequest\n"
                                  "// @require " +
                                      Url("/lib.js") + "\n") +
                               "x('</script>');\n");
    // The blanks around the address are on purpose: pasted text is trimmed before it is checked.
    const auto inspected = Await(manager->InspectScriptFromUrlAsync("  " + Url("/tool.user.js") + " ", {}, {}));
    ASSERT_TRUE(inspected.IsSuccess()) << inspected.InternalMessage.value_or("");
    const ScriptInspectionResult& inspection = *inspected.Content;
    EXPECT_EQ(inspection.Name, "Tool");
    // The single warning comes from the grant; neither the match rule nor the dependency adds
    // another.
    ASSERT_EQ(inspection.Warnings.size(), 1u);
    EXPECT_EQ(inspection.Warnings[0].Title, "Requests privileged GM APIs");

    const auto saved = Await(manager->InstallInspectedScriptAsync(inspection, true, true, {}));
    ASSERT_TRUE(saved.IsSuccess()) << saved.InternalMessage.value_or("");
    const ScriptRecord script = *saved.Content;
    EXPECT_GT(script->LocalId, 0);
    EXPECT_TRUE(script->IsExist);
    EXPECT_EQ(script->Order, 10);
    // Rows keep relative paths with backslashes. They become real file paths only through DataPath
    // and CachePath, as below.
    ASSERT_TRUE(script->FilePath->starts_with("Scripts\\"));
    ASSERT_TRUE(script->CachePath->starts_with("BuildScripts\\"));

    const std::string built = ReadFile(*manager->CachePath(script->CachePath));
    // The dependency stands first inside the outer function, so what it defines exists when the
    // script runs. The script follows in full, header and the closing script tag in its text
    // included, with nothing escaped.
    EXPECT_EQ(built, "(function () {\r\nwindow.lib = 1;\r\n"
                     "try{var jq2 = $.noConflict(true);}catch{};(($, jQuery) => {\r\n" +
                         inspection.RawContent + "\r\n})(jq2, jq2)})()\r\n");
    EXPECT_EQ(ReadFile(*manager->DataPath(script->FilePath)), inspection.RawContent); // the source as installed

    const auto row = Await(repository->FindByIdAsync(script->LocalId));
    ASSERT_TRUE(row);
    // One line per dependency: its address, a tab, the SHA-256 of the fetched text in hex and a
    // line feed. Later builds compare against this record.
    EXPECT_EQ(row->RequiredJsHashes->toStdString(),
              Url("/lib.js") + "\t" +
                  QCryptographicHash::hash("window.lib = 1;", QCryptographicHash::Sha256).toHex().toStdString() + "\n");

    // the same text again is refused and stores nothing
    const auto again = Await(manager->InstallInspectedScriptAsync(inspection, true, true, {}));
    EXPECT_FALSE(again.IsSuccess());
    EXPECT_EQ(again.InternalMessage, "The script is repeated");
    EXPECT_EQ(Await(manager->GetAllScriptAsync()).size(), 1u);
}

// A dependency is bound to the text it had at install. When a rebuild fetches something else,
// nothing is built and the user is told which address changed.
TEST_F(ScriptManagerTest, RefusesARequireThatChangedSinceInstall)
{
    Serve("/lib.js", "window.lib = 1;");
    Serve("/tool.user.js", Header("Tool", "1.0", "// @match a\n// @require " + Url("/lib.js") + "\n"));
    const auto inspected = Await(manager->InspectScriptFromUrlAsync(Url("/tool.user.js"), {}, {}));
    const ScriptRecord script =
        *Await(manager->InstallInspectedScriptAsync(*inspected.Content, true, true, {})).Content;
    const QString builtPath = *manager->CachePath(script->CachePath);
    // With the built file gone, CheckFiles has to build again and so fetches the dependency again.
    ASSERT_TRUE(QFile::remove(builtPath));

    Serve("/lib.js", "stealCookies();");
    auto listed = ScriptMapper::ToDto(*Await(repository->FindByIdAsync(script->LocalId)));
    const auto remaining = Await(manager->CheckFiles({listed}));
    // The script itself stays in the list; only its built file is missing until the dependency
    // matches again.
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_FALSE(QFile::exists(builtPath));
    EXPECT_EQ(listed->Content->find("stealCookies"), std::string::npos);
    ASSERT_FALSE(toast->shown.empty());
    EXPECT_EQ(toast->shown.front().first, Common::ToastIcon::Error);
    EXPECT_EQ(toast->shown.front().second,
              "Script dependency changed since it was installed and was refused: Tool\r\n" + Url("/lib.js"));

    // the unchanged text builds again
    Serve("/lib.js", "window.lib = 1;");
    // Takes the same record as the refused attempt: the refusal leaves the recorded hash alone, so
    // the original text is accepted again.
    Await(manager->CheckFiles({listed}));
    EXPECT_NE(ReadFile(builtPath).find("window.lib = 1;"), std::string::npos);
}

TEST_F(ScriptManagerTest, FetchesScriptsOverHttpsOnlyExceptFromThisMachine)
{
    const auto strict = MakeManager(false);
    Serve("/tool.user.js", Header("Tool", "1.0"));
    // Plain HTTP only from a loopback address written as such; a name is not taken on trust.
    const std::string port = std::to_string(server.Port());
    // The last address starts with the digits of the loopback address but is a host name, so
    // comparing only the beginning of the text would let it through. The localhost case likewise
    // shows that names do not count.
    struct Case {
        std::string address;
        bool fetched;
    } cases[] = {{"http://127.0.0.1:" + port + "/tool.user.js", true},
                 {"http://localhost:" + port + "/tool.user.js", false},
                 {"http://scripts.example/tool.user.js", false},
                 {"http://127.0.0.1.example/tool.user.js", false}};
    // The expected number of requests so far. It reaches 1 with the first address and must stay
    // there, which shows that the others are refused before anything is sent.
    int hits = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto inspected = Await(strict->InspectScriptFromUrlAsync(c.address, {}, {}));
        EXPECT_EQ(inspected.IsSuccess(), c.fetched);
        if (!c.fetched)
            EXPECT_EQ(inspected.InternalMessage,
                      "Failed to fetch script: Scripts and their dependencies are only fetched over HTTPS.");
        hits += c.fetched ? 1 : 0;
        EXPECT_EQ(server.Hits("/tool.user.js"), hits);
    }

    // These are no absolute HTTP or HTTPS addresses at all, so they get a message of their own and
    // not the one about HTTPS.
    for (const char* bad : {"   ", "ftp://example.org/a.user.js", "relative/a.user.js"}) {
        const auto refused = Await(manager->InspectScriptFromUrlAsync(bad, {}, {}));
        EXPECT_EQ(refused.InternalMessage, "Please enter a valid HTTP or HTTPS script URL.") << bad;
    }
}

// A metadata address holds just a header, so the code is fetched from the matching address:
// /s.meta.js leads to /s.user.js. The first is kept for update checks, the second for downloads.
TEST_F(ScriptManagerTest, FollowsAMetadataLinkToItsCode)
{
    Serve("/s.meta.js", Header("Tool", "2.0"));
    Serve("/s.user.js", Header("Tool", "2.0", "// @match a\n"));
    const auto inspected = Await(manager->InspectScriptFromUrlAsync(Url("/s.meta.js"), {}, {}));
    ASSERT_TRUE(inspected.IsSuccess()) << inspected.InternalMessage.value_or("");
    EXPECT_EQ(inspected.Content->UpdateUrl, Url("/s.meta.js"));
    EXPECT_EQ(inspected.Content->DownloadUrl, Url("/s.user.js"));
    // Only the code file has a match rule, so finding it here proves that the result was read from
    // the second file.
    EXPECT_EQ(inspected.Content->MatchRules, (std::vector<std::string>{"a"}));
    EXPECT_EQ(server.Hits("/s.meta.js"), 1);
    EXPECT_EQ(server.Hits("/s.user.js"), 1);

    Serve("/bad.user.js", "", 404);
    const auto failed = Await(manager->InspectScriptFromUrlAsync(Url("/bad.user.js"), {}, {}));
    // Searching backwards from position 0 finds the text only at the very start, so this tests for
    // a prefix.
    EXPECT_EQ(failed.InternalMessage->rfind("Failed to fetch script: ", 0), 0u);
}

// The number in the page address leads to the code: /en/scripts/42-site asks /scripts/42.json,
// dropping the language and the title, and takes code_url from the answer. The page itself is kept
// as source and homepage.
TEST_F(ScriptManagerTest, ResolvesASitePageThroughItsJsonAnswer)
{
    server.On("/scripts/42.json", [this](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.body = QByteArray::fromStdString(R"({"code_url":")" + Url("/code/42.user.js") + R"("})");
        return reply;
    });
    Serve("/code/42.user.js", Header("Site", "1.0", "// @match b\n"));
    const auto inspected = Await(manager->InspectScriptFromUrlAsync(Url("/en/scripts/42-site"), {}, {}));
    ASSERT_TRUE(inspected.IsSuccess()) << inspected.InternalMessage.value_or("");
    EXPECT_EQ(inspected.Content->SourceKind, ScriptSourceKind::GreasyFork);
    EXPECT_EQ(inspected.Content->SourcePageUrl, Url("/en/scripts/42-site"));
    EXPECT_EQ(inspected.Content->HomepageUrl, Url("/en/scripts/42-site"));
    // a page whose lookup fails falls back to the conventional code address
    const auto fallback = Await(manager->ResolveAsync(manager->CreateClient(), Url("/scripts/7-x"), {}));
    EXPECT_EQ(fallback.DownloadUrl, Url("/scripts/7/code/script.user.js"));
}

TEST_F(ScriptManagerTest, OrderIsClampedAndTheCoreScriptComesFirst)
{
    // No order, or 0, gives 10 unless there is an old order to keep, such as 7. Values outside the
    // 32-bit range stop at its ends, and the core script gets 1 even with 99 asked for and 5
    // stored. The lowest value is written as a subtraction because 2147483648 does not fit an int.
    struct Case {
        bool basics;
        std::optional<std::int64_t> order, old;
        std::int32_t expected;
    } cases[] = {
        {false, std::nullopt, std::nullopt, 10},
        {false, 0, std::nullopt, 10},
        {false, 5000000000LL, std::nullopt, 2147483647},
        {false, -5000000000LL, std::nullopt, -2147483647 - 1},
        {false, std::nullopt, 7, 7},
        {true, 99, 5, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptManager::ResolveOrder(c.basics, c.order, c.old), c.expected);
    WebService::ScriptDTO dto;
    // This is 2^32 + 1. The mapper keeps the low 32 bits, which gives 1, while ResolveOrder would
    // stop at 2147483647.
    dto.Order = 4294967297LL;
    EXPECT_EQ(ScriptMapper::ToEntity(dto).Order, 1);
    dto.Disable = true;
    // The row stores the opposite flag, Enable, so it is inverted on the way in and back again on
    // the way out.
    EXPECT_FALSE(ScriptMapper::ToEntity(dto).Enable);
    EXPECT_TRUE(ScriptMapper::ToDto(ScriptMapper::ToEntity(dto))->Disable);
}

TEST_F(ScriptManagerTest, LoadsEveryStoredScript)
{
    for (int i = 0; i < 101; ++i) {
        Entities::Script row;
        row.Name = QStringLiteral("s%1").arg(i);
        // Orders fall from 200 to 100 as i rises, so the row inserted last has the lowest one.
        // Finding s100 in front shows that the list is sorted by order and not by insertion.
        row.Order = 200 - i;
        ASSERT_EQ(Await(repository->InsertOrUpdateScriptAsync(row)), 1);
    }
    const auto all = Await(manager->GetAllScriptAsync());
    // All 101 rows must come back, so a read that stopped after a hundred would show here.
    ASSERT_EQ(all.size(), 101u);
    EXPECT_EQ(*all.front()->Name, "s100");
    EXPECT_TRUE(Await(repository->ExistsScriptAsync(QStringLiteral(""), QStringLiteral(""))));
    EXPECT_FALSE(Await(repository->ExistsScriptAsync(QStringLiteral("x"), QStringLiteral(""))));
}

TEST_F(ScriptManagerTest, KeepsRowPathsInsideTheirFolders)
{
    // Paths that climb out of the folder, absolute ones and an empty one yield no path at all, so
    // a caller has to test the result before using it.
    for (const char* bad : {"BuildScripts\\..\\..\\x.js", "/etc/passwd", "..\\x.js", ""})
        EXPECT_FALSE(manager->CachePath(std::string(bad))) << bad;
    EXPECT_TRUE(manager->CachePath(std::string("BuildScripts\\a-b.js")));

    // a row pointing outside is dropped at start-up, and nothing outside is touched
    const QString outside = dir.filePath(QStringLiteral("outside.js"));
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    Entities::Script row;
    row.Name = QStringLiteral("evil");
    // Two steps up from Scripts end one level above the folder that the row paths start from. Both
    // columns point out this way, so the source and the built file are each put to the test.
    row.FilePath = QStringLiteral("Scripts\\..\\..\\outside.js");
    row.CachePath = QStringLiteral("BuildScripts\\..\\..\\outside.js");
    ASSERT_EQ(Await(repository->InsertOrUpdateScriptAsync(row)), 1);
    const auto remaining = Await(manager->CheckFiles(Await(manager->GetAllScriptAsync())));
    EXPECT_TRUE(remaining.empty());
    // The content is compared, not just the existence, so the file was neither deleted nor
    // overwritten by a build.
    EXPECT_EQ(ReadFile(outside), "keep");
    // The row is removed from the repository too, so it does not come back at the next start.
    EXPECT_TRUE(Await(manager->GetAllScriptAsync()).empty());
}

TEST_F(ScriptManagerTest, DeletesFilesOnlyWhenNoOtherRowUsesThem)
{
    Serve("/a.user.js", Header("A", "1.0", "// @match a\n"));
    const auto inspected = Await(manager->InspectScriptFromUrlAsync(Url("/a.user.js"), {}, {}));
    const ScriptRecord first =
        *Await(manager->InstallInspectedScriptAsync(*inspected.Content, true, false, {})).Content;
    Entities::Script twin = ScriptMapper::ToEntity(*first);
    // Makes the copy a row of its own that shares both file paths with the first.
    twin.Id = 0;
    ASSERT_EQ(Await(repository->InsertOrUpdateScriptAsync(twin)), 1);
    const QString source = *manager->DataPath(first->FilePath);
    const QString built = *manager->CachePath(first->CachePath);

    // The twin still refers to both files, so only the row goes.
    EXPECT_TRUE(Await(manager->DeleteScriptAsync(first, true)).IsSuccess());
    EXPECT_TRUE(QFile::exists(source));
    EXPECT_TRUE(QFile::exists(built));
    // The insert has put the new row's id into twin. With 0 it would count as never stored, and
    // the files would stay.
    EXPECT_TRUE(Await(manager->DeleteScriptAsync(ScriptMapper::ToDto(twin), true)).IsSuccess());
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_FALSE(QFile::exists(built));
    // never stored, or already gone: success without touching anything
    EXPECT_EQ(Await(manager->DeleteScriptAsync(std::make_shared<WebService::ScriptDTO>(), true)).Content,
              "Delete successful");
    EXPECT_TRUE(Await(manager->DeleteScriptAsync(first, true)).IsSuccess());
}

// Mixes the outcomes an external check can have and adds six equal scripts, so that more checks
// are waiting than may run at once.
TEST_F(ScriptManagerTest, ChecksExternalScriptsAtMostFourAtATime)
{
    Serve("/new.user.js", Header("New", "2.0"));
    Serve("/same.user.js", Header("Same", "1.0"));
    Serve("/gone.user.js", "", 500);
    Serve("/plain.user.js", "no header");
    // Builds a record without an Id, at version 1.0, so the served 2.0 is newer and the served 1.0
    // is not.
    auto external = [&](const char* name, std::optional<std::string> update, std::optional<std::string> download) {
        auto s = std::make_shared<WebService::ScriptDTO>();
        s->Name = name;
        s->Version = "1.0";
        s->UpdateLink = std::move(update);
        s->DownloadLink = std::move(download);
        return s;
    };
    std::vector<ScriptRecord> scripts{
        external("none", std::string(), std::nullopt),
        external("newer", Url("/new.user.js"), std::nullopt),
        external("failing", Url("/gone.user.js"), Url("/gone.user.js")),
        external("fallback", Url("/plain.user.js"), Url("/new.user.js")),
    };
    for (int i = 0; i < 6; ++i)
        scripts.push_back(external("same", Url("/same.user.js"), std::nullopt));
    const auto batch = Await(manager->CheckAllScriptUpdatesAsync(scripts, {}));
    EXPECT_EQ(batch.SkippedCount, 1);
    // Ten scripts less the one without an address. The nine split into two with an update, one
    // failed and six up to date.
    EXPECT_EQ(batch.CheckedCount, 9);
    EXPECT_EQ(batch.UpdateAvailableCount, 2);
    EXPECT_EQ(batch.FailedCount, 1);
    ASSERT_EQ(batch.Results.size(), scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i)
        EXPECT_EQ(batch.Results[i].Script, scripts[i]); // in input order
    EXPECT_EQ(batch.Results[1].RemoteVersion, "2.0");
    EXPECT_EQ(batch.Results[3].Status, ScriptUpdateCheckStatus::UpdateAvailable); // the first failure is forgotten
    // The update address answered without a header, so the download address was tried next, and it
    // is the one reported.
    EXPECT_EQ(batch.Results[3].DownloadUrl, Url("/new.user.js"));
    EXPECT_LE(clients->handler->maxInFlight.load(), ScriptManager::MaxParallelChecks);
    // The upper limit alone would also hold for checks run one after another; this shows that they
    // really overlap.
    EXPECT_GE(clients->handler->maxInFlight.load(), 2);
}

// Workshop scripts are looked up by id in a single request, and the answers are then spread over
// the scripts that share an id.
TEST_F(ScriptManagerTest, ChecksWorkshopScriptsInOneRequest)
{
    const Common::Guid id = Common::Guid::NewGuid();
    const Common::Guid unknown = Common::Guid::NewGuid();
    WebService::ScriptInfoDTO info;
    info.Id = id;
    info.Version = "3.0";
    info.UpdateLink = std::string();
    workshop->infos = {info};
    auto make = [](Common::Guid guid, std::string update) {
        auto s = std::make_shared<WebService::ScriptDTO>();
        s->Id = guid;
        s->Version = "1.0";
        s->UpdateLink = std::move(update);
        return s;
    };
    const std::vector<ScriptRecord> scripts{make(id, "https://u.example/s.meta.js"), make(id, ""), make(unknown, "")};
    const auto batch = Await(manager->CheckAllScriptUpdatesAsync(scripts, {}));
    ASSERT_EQ(workshop->requestedIds.size(), 1u);
    // The id carried by two scripts is sent once, in the order of first appearance.
    EXPECT_EQ(workshop->requestedIds[0], (std::vector<Common::Guid>{id, unknown}));
    EXPECT_EQ(batch.Results[0].Status, ScriptUpdateCheckStatus::UpdateAvailable);
    // Comes from the script's own update link, with the ending .meta.js turned into .user.js.
    EXPECT_EQ(batch.Results[0].DownloadUrl, "https://u.example/s.user.js");
    EXPECT_EQ(batch.Results[1].Status, ScriptUpdateCheckStatus::UpdateAvailable);
    // An id that the workshop's answer does not mention counts as a failed check, not as up to
    // date.
    EXPECT_EQ(batch.Results[2].Status, ScriptUpdateCheckStatus::Failed);
    EXPECT_EQ(batch.Results[2].ErrorMessage, "Update check failed");

    // The one request serves all three scripts, so its failure fails each of them and passes on
    // the service's message instead of the general one.
    workshop->failWith = "service down";
    const auto failed = Await(manager->CheckAllScriptUpdatesAsync(scripts, {}));
    EXPECT_EQ(failed.FailedCount, 3);
    EXPECT_EQ(failed.Results[0].ErrorMessage, "service down");
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator::Testing
