// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator page's view models over the real controller with a fake accelerator on a real
// channel: the refresh throttle on an injected clock, the guards of the certificate actions, the
// running services, the tabs, the traffic feed and the live log.
#include "plugins/accelerator/web-acceleration/viewmodels/AcceleratorFrameViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/AcceleratorPageViewModel.h"

#include "ControllerFixture.h"
#include "GrowthCheck.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

using namespace Veyra::Zentrix::Plugins::Accelerator;
using ControllerTest::World;
using LumoraTest::Await;
using LumoraTest::WaitUntil;
using Veyra::Common::ToastIcon;

// The accelerator's live log, chunk by chunk, recording the cursor of each request.
class LogSource final : public IReverseProxyService
{
public:
    // Handed out from the front, one per request. A nullopt entry is a poll with nothing new,
    // which is also the answer once the list is empty.
    std::vector<std::optional<ProxyLogUpdate>> Chunks;
    // Filled before Fail is looked at, so failed polls are recorded as well.
    std::vector<std::pair<Veyra::Common::Guid, std::int64_t>> Requests;
    bool Fail = false;

    // `end` becomes the cursor as given and is not checked against the length of `text`, so a test
    // can pick the two freely. The bytes are copied singly because Utf8 holds std::byte, which
    // does not convert from char by itself.
    static ProxyLogUpdate Chunk(const Veyra::Common::Guid& id, std::int64_t end, bool reset, const char* text)
    {
        ProxyLogUpdate update{id, end, reset, {}};
        for (const char* c = text; *c; ++c) {
            update.Utf8.push_back(static_cast<std::byte>(*c));
        }
        return update;
    }

    // The tests start and stop the proxy through ProxyService, which has a Proxy dependency of its
    // own, so the rest of this interface needs only fixed answers.
    void Dispose() override {}
    QCoro::Task<bool> ProxyRunning() override { co_return true; }
    QCoro::Task<ScriptList> Scripts() override { co_return std::nullopt; }
    QCoro::Task<> SetScripts(ScriptList) override { co_return; }
    QCoro::Task<StartProxyResult> StartProxyAsync(Bytes) override { co_return StartProxyResult{}; }
    void Exit() override {}
    QCoro::Task<> StopProxyAsync() override { co_return; }
    QCoro::Task<bool> WirtePemCertificateToGoGSteamPlugins() override { co_return false; }
    QCoro::Task<std::optional<Bytes>> GetFlowStatistics_Bytes() override { co_return std::nullopt; }
    QCoro::Task<std::optional<ProxyLogUpdate>> GetLogUpdateAsync(Veyra::Common::Guid id, std::int64_t offset) override
    {
        Requests.emplace_back(id, offset);
        // Thrown inside the coroutine, so the exception reaches the caller when it awaits the
        // task, as a lost connection would.
        if (Fail) {
            throw std::runtime_error("accelerator not reachable");
        }
        if (Chunks.empty()) {
            co_return std::nullopt;
        }
        // Copied before the erase, which destroys the element that front() refers to.
        auto chunk = Chunks.front();
        Chunks.erase(Chunks.begin());
        co_return chunk;
    }
};

// Each test gets a fresh world with a connected fake accelerator and an initialised service, then
// builds its page through Page(). The page's callbacks write into the fixture's members, and the
// tests compare those afterwards.
class AcceleratorPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a world
        // that did not connect.
        ASSERT_TRUE(dir_.isValid());
        world_ = std::make_unique<World>(dir_.path());
        ASSERT_TRUE(world_->Connect()) << world_->connectError.toStdString();
        // The settings are reached through static functions and not through world_, so the mode
        // the tests rely on is set explicitly each time, before the service is made.
        ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
        service_ = &world_->Make([this](ProxyService::Dependencies& deps) { proxy_ = deps.Proxy; });
        Await(service_->InitializeAsync());
        ASSERT_TRUE(service_->IsInitialized());
    }
    void TearDown() override
    {
        // The page holds a plain pointer to service_, which came from world_, so the page has to
        // go first.
        page_.reset();
        world_.reset();
    }

    // Fills in dependencies that record what they are asked and lets `adjust` run last, so a test
    // can override any of them. A second call replaces page_ and destroys the previous page, which
    // leaves references from earlier calls dangling.
    AcceleratorPageViewModel& Page(std::function<void(AcceleratorPageViewModel::Dependencies&)> adjust = {})
    {
        AcceleratorPageViewModel::Dependencies deps;
        deps.Service = service_;
        deps.Proxy = logs_;
        deps.Certificates = world_->accelerator;
        deps.Toast = [this](ToastIcon icon, const QString& text) { toasts_.emplace_back(icon, text); };
        // Reads now_ at each call, so a test moves the page's clock by assigning to now_ and never
        // has to sleep.
        deps.Now = [this] { return now_; };
        deps.ShowCertificateFailure = [this](StartProxyResultCode code) -> QCoro::Task<> {
            failures_.push_back(code);
            co_return;
        };
        deps.LoadGames = [this] { ++gameLoads_; };
        deps.NetworkCheck.RunIpv6AtStart = false;
        if (adjust) {
            adjust(deps);
        }
        page_ = std::make_unique<AcceleratorPageViewModel>(std::move(deps));
        return *page_;
    }

    // Finds the exact pair anywhere in the list, so it says nothing about order or about other
    // toasts. Tests that need more clear toasts_ beforehand or compare the whole list.
    bool Toasted(ToastIcon icon, const QString& text) const
    {
        return std::find(toasts_.begin(), toasts_.end(), std::make_pair(icon, text)) != toasts_.end();
    }

    QTemporaryDir dir_;
    std::unique_ptr<World> world_;
    ProxyService* service_ = nullptr;
    std::shared_ptr<IReverseProxyService> proxy_;
    // Exists before any page does, so a test can fill Chunks before or after it calls Page().
    std::shared_ptr<LogSource> logs_ = std::make_shared<LogSource>();
    std::unique_ptr<AcceleratorPageViewModel> page_;
    std::vector<std::pair<ToastIcon, QString>> toasts_;
    std::vector<StartProxyResultCode> failures_;
    int gameLoads_ = 0;
    // A fixed start, so time differences in the tests are exact and do not depend on the machine's
    // clock.
    QDateTime now_ = QDateTime(QDate(2026, 12, 28), QTime(10, 0, 0));
};

TEST_F(AcceleratorPageTest, RefreshIsRefusedWithinTwoSecondsOfTheLastAcceptedOneAndWhileRunning)
{
    auto& page = Page();
    const QString tooOften = QStringLiteral("Do not operate frequently");
    Await(page.RefreshAsync());
    EXPECT_EQ(gameLoads_, 1);
    EXPECT_TRUE(toasts_.empty());

    now_ = now_.addSecs(1);
    Await(page.RefreshAsync());
    EXPECT_TRUE(Toasted(ToastIcon::Warning, tooOften));
    EXPECT_EQ(gameLoads_, 1);
    // A refused click does not move the time: 2.5 s after the accepted one is accepted.
    now_ = now_.addMSecs(1500);
    toasts_.clear();
    // Only 1.5 s have passed since the refused click, so this succeeds only if the throttle still
    // counts from the first, accepted one.
    Await(page.RefreshAsync());
    EXPECT_TRUE(toasts_.empty());
    EXPECT_EQ(gameLoads_, 2);

    Await(service_->StartOrStopProxyService(true));
    ASSERT_TRUE(service_->ProxyStatus());
    // Three seconds take the throttle out of play, so the warning that follows can come only from
    // the running proxy.
    now_ = now_.addSecs(3);
    toasts_.clear();
    Await(page.RefreshAsync());
    EXPECT_TRUE(Toasted(ToastIcon::Warning, QStringLiteral("Please stop accelerating first")));
    EXPECT_EQ(gameLoads_, 3); // the game list still reloads
}

// The Certificate field of the fake accelerator sets the outcome of the next action. The flag
// given to InstallCertificateAsync decides whether success is announced: false stays silent, true
// shows a toast. A failed installation goes to ShowCertificateFailure with its code.
TEST_F(AcceleratorPageTest, CertificateActionsReportTheirOutcomeAndDeletingWaitsForTheProxyToStop)
{
    auto& page = Page();
    Await(page.InstallCertificateAsync(false));
    EXPECT_TRUE(toasts_.empty());
    Await(page.InstallCertificateAsync(true));
    EXPECT_TRUE(Toasted(ToastIcon::Success, QStringLiteral("The CA certificate was installed successfully")));
    world_->accelerator->Certificate = StartProxyResultCode::TrustRootCertificateFail;
    Await(page.InstallCertificateAsync(true));
    EXPECT_EQ(failures_, std::vector<StartProxyResultCode>{StartProxyResultCode::TrustRootCertificateFail});

    toasts_.clear();
    // A cancelled deletion is the user's own choice and stays silent, while any other failure,
    // such as the one set next, is reported as an error.
    world_->accelerator->Certificate = StartProxyResultCode::TrustRootCertificateCanceled;
    Await(page.DeleteCertificateAsync());
    EXPECT_TRUE(toasts_.empty());
    world_->accelerator->Certificate = StartProxyResultCode::SetupRootCertificateFail;
    Await(page.DeleteCertificateAsync());
    EXPECT_TRUE(Toasted(ToastIcon::Error, QStringLiteral("Failed to delete CA certificate")));

    // With Ok the deletion itself would succeed, so only the running proxy can be what refuses it.
    // The whole list is compared to show that no success toast came after the warning.
    world_->accelerator->Certificate = StartProxyResultCode::Ok;
    Await(service_->StartOrStopProxyService(true));
    toasts_.clear();
    Await(page.DeleteCertificateAsync());
    EXPECT_EQ(toasts_, (std::vector<std::pair<ToastIcon, QString>>{
                           {ToastIcon::Warning, QStringLiteral("Please stop accelerating first")}}));
}

// The list of running services has no value before the first start and is then a snapshot taken at
// each start. The test walks through one start, a change of selection while running, a stop and a
// second start, and watches the selected tab move along.
TEST_F(AcceleratorPageTest, RunningServicesAreTheEnabledGroupsAsTheProxyStarted)
{
    auto& page = Page();
    EXPECT_FALSE(page.EnableProxyDomainGroupVMs().has_value());
    EXPECT_EQ(page.SelectedTab(), AcceleratorPageViewModel::PlatformTab);
    Await(service_->StartOrStopProxyService(true));
    ASSERT_TRUE(service_->ProxyStatus());
    ASSERT_TRUE(page.EnableProxyDomainGroupVMs());
    const auto& groups = *page.EnableProxyDomainGroupVMs();
    // The catalogue also holds the group "Other", but its one project is off, so the group is left
    // out.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->Name, QStringLiteral("Steam community"));
    ASSERT_TRUE(groups[0]->EnableProxyDomainVMs && groups[0]->EnableProxyDomainVMs->size() == 1);
    // Only the first of the names separated by ";".
    EXPECT_EQ(groups[0]->EnableProxyDomainVMs->front()->Url(), QStringLiteral("https://steamcommunity.com"));
    // What the views draw of them, and of the catalogue, under the records' own names.
    const QVariantMap shownGroup = page.EnableProxyDomainGroups().value(0).toMap();
    EXPECT_EQ(shownGroup.value(QStringLiteral("name")), QStringLiteral("Steam community"));
    const QVariantMap shownDomain = shownGroup.value(QStringLiteral("enableProxyDomainVMs")).toList().value(0).toMap();
    // The views look these values up by name at run time, so a renamed key would show up only as
    // an empty field. The loop pins the names and leaves the values alone.
    for (const char* key : {"name", "proxyType", "delayMillseconds", "delayColor", "children"})
        EXPECT_TRUE(shownDomain.contains(QLatin1String(key))) << key;
    // The catalogue's rows: each group, then its projects.
    const std::vector<QVariantMap>& catalogue = page.ProjectGroups().Rows();
    const auto steam = std::find_if(catalogue.begin(), catalogue.end(), [](const QVariantMap& row) {
        return row.value(QStringLiteral("kind")) == QStringLiteral("group") &&
               row.value(QStringLiteral("name")) == QStringLiteral("Steam community");
    });
    ASSERT_NE(steam, catalogue.end());
    EXPECT_TRUE(steam->contains(QStringLiteral("threeStateEnable")));
    // The rows are flat, with a group's projects right after it; this check guards the dereference
    // on the next line.
    ASSERT_NE(steam + 1, catalogue.end());
    const QVariantMap& project = *(steam + 1);
    EXPECT_EQ(project.value(QStringLiteral("kind")), QStringLiteral("project"));
    for (const char* key : {"id", "name", "proxyType", "threeStateEnable", "depth", "last"})
        EXPECT_TRUE(project.contains(QLatin1String(key))) << key;
    EXPECT_EQ(project.value(QStringLiteral("domainNamesArray")).toStringList().value(0),
              QStringLiteral("steamcommunity.com"));
    // Starting shows the services; the running tabs are there, the catalogue is not.
    EXPECT_EQ(page.SelectedTab(), AcceleratorPageViewModel::ServicesTab);
    EXPECT_TRUE(page.tabVisible(AcceleratorPageViewModel::TrafficTab));
    EXPECT_FALSE(page.tabVisible(AcceleratorPageViewModel::PlatformTab));

    // A selection change while running does not rebuild the list; the next start does.
    page.setGroupEnabled(QStringLiteral("Other"), true);
    // "Other" is now switched on, yet the snapshot still has the one group the proxy was started
    // with.
    EXPECT_EQ(page.EnableProxyDomainGroupVMs()->size(), 1u);
    Await(service_->StartOrStopProxyService(false));
    EXPECT_EQ(page.SelectedTab(), AcceleratorPageViewModel::PlatformTab);
    Await(service_->StartOrStopProxyService(true));
    // The new start takes the selection as it is now: "Steam community" and "Other".
    EXPECT_EQ(page.EnableProxyDomainGroupVMs()->size(), 2u);
}

// A catalogue of `sites` projects in groups of 50, all on.
ProjectGroups ManySites(std::size_t sites)
{
    ProjectGroups groups;
    for (std::size_t i = 0; i < sites; ++i) {
        // Every fiftieth site opens a new group: 120 sites give three groups with 50, 50 and 20
        // projects.
        if (i % 50 == 0) {
            groups.emplace_back();
            groups.back().Name = "Group " + std::to_string(i / 50);
            groups.back().Order = static_cast<std::int64_t>(i / 50);
            // Items is optional and has to hold a list before the push_back below can reach into
            // it.
            groups.back().Items.emplace();
        }
        char id[40];
        // The last twelve digits are the site's index, so a test can name a project by its number.
        // The 36 characters and the terminator fit into the 40 bytes.
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", i);
        const std::string name = "site" + std::to_string(i) + ".test";
        groups.back().Items->push_back(
            ControllerTest::Project(id, name.c_str(), name.c_str(), name.c_str(), static_cast<std::int64_t>(i)));
    }
    return groups;
}

// What a list view reads of the catalogue: the count, then each row.
std::size_t ReadEveryRow(const QAbstractItemModel& model)
{
    // Adding up the map sizes makes sure that each row is really fetched through data() and not
    // just counted.
    std::size_t read = 0;
    const int rows = model.rowCount();
    for (int i = 0; i < rows; ++i) {
        read += model.data(model.index(i, 0), ProjectCatalogueModel::RowRole).toMap().size();
    }
    return read;
}

TEST_F(AcceleratorPageTest, TheCatalogueIsAListOfRowsAndASwitchChangesOnlyTheRowsItChanges)
{
    auto& page = Page();
    ProjectCatalogueModel& catalogue = page.ProjectGroups();
    // Follows the model's signals for the whole test and aborts as soon as they break the item
    // model contract, so wrong row ranges are caught even where no line here checks them.
    QAbstractItemModelTester tester(&catalogue, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(page.property("projectGroups").value<QObject*>(), &catalogue);
    // "Other" (order 1) with its one project off, then "Steam community" with its one project on.
    const auto shown = [&] {
        // Writes each row as "kind name state", with " last" behind a group's final project, so
        // one comparison covers order, switches and the end marks.
        QStringList rows;
        for (const QVariantMap& row : catalogue.Rows()) {
            rows << row.value(QStringLiteral("kind")).toString() + QLatin1Char(' ') +
                        row.value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                        row.value(QStringLiteral("threeStateEnable")).toString() +
                        (row.value(QStringLiteral("last")).toBool() ? QStringLiteral(" last") : QString());
        }
        return rows;
    };
    // The state reads 0 for off and 2 for on; a group that is partly on reads 1.
    EXPECT_EQ(shown(),
              (QStringList{QStringLiteral("group Other 0"), QStringLiteral("project Off project 0 last"),
                           QStringLiteral("group Steam community 2"), QStringLiteral("project Community 2 last")}));
    EXPECT_EQ(catalogue.property("count").toInt(), 4);
    EXPECT_EQ(page.EnabledProjectNames(), QStringList{QStringLiteral("Community")});
    EXPECT_EQ(page.NetworkCheckProjects().size(), 2);

    // Switching a project on announces its row and its group's, and nothing is made anew.
    QSignalSpy changed(&catalogue, &QAbstractItemModel::dataChanged);
    // Stays at zero during the switch: a reset would make an attached view drop and rebuild all
    // its rows.
    QSignalSpy reset(&catalogue, &QAbstractItemModel::modelReset);
    page.setProjectEnabled(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7"), true);
    EXPECT_EQ(shown().mid(0, 2),
              (QStringList{QStringLiteral("group Other 2"), QStringLiteral("project Off project 2 last")}));
    EXPECT_EQ(reset.count(), 0);
    // Rows 0 and 1 are neighbours, so a single signal spans the group and its project. The group
    // goes straight from 0 to 2 because it has no other project.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    // The names do not follow the rows: "Other" is shown first, but its project comes last here.
    EXPECT_EQ(page.EnabledProjectNames(), (QStringList{QStringLiteral("Community"), QStringLiteral("Off project")}));

    // A new catalogue is a new list.
    world_->catalogue = ManySites(120);
    Await(service_->InitializeAccelerateAsync());
    // At least one reset is asked for, not exactly one, so loading may announce the new list in
    // more than one step.
    EXPECT_GE(reset.count(), 1);
    // 120 sites in groups of 50 need three group rows.
    EXPECT_EQ(catalogue.Count(), 3 + 120);
}

TEST_F(AcceleratorPageTest, TheCatalogueRowsAreBuiltInStepWithTheNumberOfSites)
{
    auto& page = Page();
    EXPECT_GROWS_IN_STEP(
        "the routing page's catalogue rows", 250, [](std::size_t sites) { return ManySites(sites); },
        [&](const ProjectGroups& groups) {
            world_->catalogue = groups;
            Await(service_->InitializeAccelerateAsync());
            // The rows are read as well as loaded, so a cost that arises only when a view fetches
            // them counts too.
            ReadEveryRow(page.ProjectGroups());
        });
}

// A switch announces the rows it changes and nothing else: no row map is made anew, the
// network check's list is not announced, and its cost is in step with the catalogue's size
// (a light pass over the switches, not a rebuild of every row). Prints the time of one switch.
TEST_F(AcceleratorPageTest, ASwitchAmongThousandsOfSitesAnnouncesOnlyItsRows)
{
    auto& page = Page();
    ProjectCatalogueModel& catalogue = page.ProjectGroups();
    world_->catalogue = ManySites(6'250);
    Await(service_->InitializeAccelerateAsync());
    // 6250 sites in groups of 50 make 125 groups, each with a row of its own.
    ASSERT_EQ(catalogue.Count(), 125 + 6'250);
    QSignalSpy changed(&catalogue, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&catalogue, &QAbstractItemModel::modelReset);
    QSignalSpy checks(&page, &AcceleratorPageViewModel::NetworkCheckProjectsChanged);
    const QString site = QStringLiteral("00000000-0000-4000-8000-000000000100"); // group 2's first
    // The catalogue's sites come switched on: one off, then the rest of its group.
    page.setProjectEnabled(site, false);
    // A group takes 51 rows, its own and 50 projects, so group 2 starts at row 2 * 51 = 102 and
    // site 100, its first project, is row 103.
    ASSERT_EQ(changed.count(), 1); // the group's row and the project's
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 2 * 51);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 2 * 51 + 1);
    EXPECT_EQ(catalogue.Rows()[2 * 51 + 1].value(QStringLiteral("threeStateEnable")).toInt(), 0);
    // One project of fifty is off, so the group is partly on: 1, neither 0 nor 2.
    EXPECT_EQ(catalogue.Rows()[2 * 51].value(QStringLiteral("threeStateEnable")).toInt(), 1);
    EXPECT_FALSE(page.EnabledProjectNames().contains(QStringLiteral("site100.test")));
    EXPECT_EQ(page.EnabledProjectNames().size(), 6'250 - 1);
    page.setGroupEnabled(QStringLiteral("Group 2"), false);
    // Site 100 at row 103 was off already, and that gap splits the announcement: row 102 for the
    // group, then rows 104 to 152 for the other 49 projects.
    ASSERT_EQ(changed.count(), 3); // the group's row, then its 49 other projects in one run
    EXPECT_EQ(changed.at(1).at(1).value<QModelIndex>().row(), 2 * 51);
    EXPECT_EQ(changed.at(2).at(0).value<QModelIndex>().row(), 2 * 51 + 2);
    EXPECT_EQ(changed.at(2).at(1).value<QModelIndex>().row(), 3 * 51 - 1);
    EXPECT_EQ(page.EnabledProjectNames().size(), 6'250 - 50);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(checks.count(), 0);

    // N and 8N sites: the time of a switch, best of three, in processor time.
    bool on = false;
    // Flips the value at each call, because asking twice for the same state would change nothing
    // and the second run would time an empty step.
    const auto toggle = [&](int) {
        on = !on;
        page.setProjectEnabled(site, on);
    };
    std::vector<double> times;
    // The second size is eight times the first, to match the limit for growth at eight times the
    // size.
    for (const std::size_t sites : {std::size_t{6'250}, std::size_t{50'000}}) {
        world_->catalogue = ManySites(sites);
        Await(service_->InitializeAccelerateAsync());
        times.push_back(LumoraTest::BestTimeOf(0, toggle));
        std::printf("A switch among %zu sites: %.2f ms of processor time\n", sites, times.back() * 1000);
    }
    // Compares the ratio of two times from the same run, so the limit does not depend on how fast
    // the machine is.
    EXPECT_LE(times[1] / times[0], LumoraTest::MostGrowthAtEightTimes);
}

TEST_F(AcceleratorPageTest, AProjectWhoseNamesAreNoDomainNamesIsShownSkippedWithTheReason)
{
    world_->catalogue = ControllerTest::Catalogue(); // the first load took it
    // A reference into the catalogue itself, so the projects added below are part of what
    // InitializeAsync loads next.
    auto& steam = *world_->catalogue->front().Items;
    steam.push_back(ControllerTest::Project("5b3f3c1e-8a44-4a8e-9d0c-1f7f4e1c2a07", "Broken", "bad name.test", "", 6));
    // Two names separated by ";": the first can be used, the second has a tab in it. The project
    // is therefore kept, with a note about the second name only.
    steam.push_back(
        ControllerTest::Project("5b3f3c1e-8a44-4a8e-9d0c-1f7f4e1c2a08", "Half", "good.test;bad\tname.test", "", 7));
    Await(service_->InitializeAsync());
    auto& page = Page();
    // Finds a project's row by its name and passes over the group rows. A name that is not there
    // gives an empty map, which reads as false and as empty text.
    const auto row = [&](const QString& name) {
        for (const QVariantMap& project : page.ProjectGroups().Rows()) {
            if (project.value(QStringLiteral("kind")) == QStringLiteral("project") &&
                project.value(QStringLiteral("name")) == name) {
                return project;
            }
        }
        return QVariantMap();
    };
    const QVariantMap broken = row(QStringLiteral("Broken"));
    EXPECT_TRUE(broken.value(QStringLiteral("skipped")).toBool());
    EXPECT_EQ(broken.value(QStringLiteral("skippedText")), QStringLiteral("Skipped"));
    EXPECT_EQ(broken.value(QStringLiteral("skippedReason")),
              QStringLiteral("Skipped: 'bad name.test' is not a domain name"));
    // A project that keeps a name is steered by it: only the note says what is left out.
    const QVariantMap half = row(QStringLiteral("Half"));
    EXPECT_FALSE(half.value(QStringLiteral("skipped")).toBool());
    EXPECT_EQ(half.value(QStringLiteral("skippedReason")),
              QStringLiteral("Skipped: 'bad\tname.test' is not a domain name"));
    EXPECT_FALSE(row(QStringLiteral("Community")).value(QStringLiteral("skipped")).toBool());
    EXPECT_EQ(row(QStringLiteral("Community")).value(QStringLiteral("skippedReason")), QString());

    // Running, the services list shows it left out rather than on.
    Await(service_->StartOrStopProxyService(true));
    ASSERT_TRUE(service_->ProxyStatus());
    // Collects "name=reason" for each running domain, so the comparison below also fixes their
    // order and number.
    QStringList reasons;
    for (const QVariant& group : page.EnableProxyDomainGroups()) {
        for (const QVariant& domain : group.toMap().value(QStringLiteral("enableProxyDomainVMs")).toList()) {
            reasons << domain.toMap().value(QStringLiteral("name")).toString() + QLatin1Char('=') +
                           domain.toMap().value(QStringLiteral("skippedReason")).toString();
        }
    }
    // "Broken" stays in the list with its reason. "Half" carries none here, although its catalogue
    // row does, because it runs on the name it kept.
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("Community="),
                                    QStringLiteral("Broken=Skipped: 'bad name.test' is not a domain name"),
                                    QStringLiteral("Half=")}));
}

// The description is made from the name, "What Dark store does" for "Dark store", so a test can
// tell which script a card was built from.
Veyra::Zentrix::WebService::ScriptDTO Script(const char* name, const char* author, const char* version,
                                             const char* icon)
{
    Veyra::Zentrix::WebService::ScriptDTO script;
    script.Name = name;
    script.AuthorName = author;
    script.Version = version;
    script.Describe = std::string("What ") + name + " does";
    script.IconUrl = icon;
    return script;
}

// ScriptsStarted copies `listed` into `started` when the proxy starts, and the page reads
// `started` through ActiveScripts. The cards have to match the scripts of that start, appear
// together with their tab and go when the proxy stops.
TEST_F(AcceleratorPageTest, ActiveScriptsAreTheOnesTheProxyStartedWithAndShowTogetherWithTheirTab)
{
    // The script list as it stands, and what it recorded of the last successful start.
    std::vector<Veyra::Zentrix::WebService::ScriptDTO> listed{Script("Market helper", "ann", "1.2", ""),
                                                              Script("Dark store", "bo", "0.9", "file:///i.png")};
    std::vector<Veyra::Zentrix::WebService::ScriptDTO> started;
    // A second service with script callbacks takes the place of the one from SetUp, so it has to
    // be initialised again before the page is built on it.
    service_ = &world_->Make([&](ProxyService::Dependencies& deps) {
        deps.EnabledScripts =
            []() -> QCoro::Task<std::optional<std::vector<Veyra::Zentrix::WebService::ScriptIPCDTO>>> {
            // One blank script is enough, since the cards are built from `started` and not from
            // this list.
            co_return std::vector<Veyra::Zentrix::WebService::ScriptIPCDTO>(1);
        };
        deps.ScriptsStarted = [&] { started = listed; };
    });
    Await(service_->InitializeAsync());
    auto& page = Page([&](AcceleratorPageViewModel::Dependencies& deps) {
        deps.Service = service_;
        deps.ActiveScripts = [&] { return started; };
    });
    // What a view sees when it hears of the new status.
    std::vector<std::pair<bool, qsizetype>> heard;
    // Connected after the page was made. Qt calls slots in the order of their connection, so this
    // records what a view that connects later finds during the same signal.
    QObject::connect(service_, &ProxyService::ProxyStatusChanged, [&] {
        heard.emplace_back(page.tabVisible(AcceleratorPageViewModel::ScriptsTab), page.ActiveScripts().size());
    });
    EXPECT_TRUE(page.ActiveScripts().isEmpty());
    EXPECT_FALSE(page.tabVisible(AcceleratorPageViewModel::ScriptsTab));

    struct Case {
        const char* what;
        bool scriptsOn;
        std::vector<std::pair<bool, qsizetype>> heard;
    };
    // Each case expects two entries, one for the start and one for the stop. With scripts switched
    // off, the tab stays hidden and the cards stay empty even while the proxy runs.
    const Case cases[] = {
        {"scripts switched on", true, {{true, 2}, {false, 0}}},
        {"scripts switched off", false, {{false, 0}, {false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        // Emptied so that nothing recorded in the previous case can pass for a result of this one.
        started.clear();
        ProxySettings::IsEnableScript().SetValue(c.scriptsOn);
        Await(service_->StartOrStopProxyService(true));
        ASSERT_TRUE(service_->ProxyStatus());
        if (c.scriptsOn) {
            const QVariantList cards = page.ActiveScripts();
            ASSERT_EQ(cards.size(), 2);
            const QVariantMap second = cards[1].toMap();
            EXPECT_EQ(cards[0].toMap().value(QStringLiteral("name")), QStringLiteral("Market helper"));
            EXPECT_EQ(second.value(QStringLiteral("authorName")), QStringLiteral("bo"));
            EXPECT_EQ(second.value(QStringLiteral("version")), QStringLiteral("0.9"));
            EXPECT_EQ(second.value(QStringLiteral("describe")), QStringLiteral("What Dark store does"));
            EXPECT_EQ(second.value(QStringLiteral("iconUrl")), QStringLiteral("file:///i.png"));
            // Changing the list while running leaves the cards as the proxy has them.
            listed.pop_back();
            // Changes the page's source as well, so only a copy taken at the start can still give
            // two cards.
            started = listed;
            EXPECT_EQ(page.ActiveScripts().size(), 2);
        }
        Await(service_->StartOrStopProxyService(false));
        EXPECT_TRUE(page.ActiveScripts().isEmpty());
        // Compares the whole sequence, so an additional status signal, or one sent before the
        // cards were ready, would fail here.
        EXPECT_EQ(heard, c.heard);
    }
}

// The stored tab index is used only if that tab shows when the page is made, and it is written
// only when a visible tab is chosen. The proxy never runs in this test, so the log and traffic
// tabs stay hidden throughout.
TEST_F(AcceleratorPageTest, RemembersOnlyTabsThatShowedWhenThePageWasMade)
{
    ProxySettings::AcceleratorTabsSelectedIndex().SetValue(AcceleratorPageViewModel::LogTab);
    auto& page = Page();
    // The log tab was hidden (stopped): the stored choice is ignored and not overwritten.
    EXPECT_EQ(page.SelectedTab(), AcceleratorPageViewModel::PlatformTab);
    // The traffic tab is hidden while the proxy is stopped, so choosing it leaves the setting at
    // LogTab. The network tab does show, so the next choice is stored.
    page.selectTab(AcceleratorPageViewModel::TrafficTab);
    EXPECT_EQ(ProxySettings::AcceleratorTabsSelectedIndex().Value(), AcceleratorPageViewModel::LogTab);
    page.selectTab(AcceleratorPageViewModel::NetworkTab);
    EXPECT_EQ(ProxySettings::AcceleratorTabsSelectedIndex().Value(), AcceleratorPageViewModel::NetworkTab);
}

TEST_F(AcceleratorPageTest, AdvertisementsAreTheOwnersBannersReadAgainOnReloadAndOpenedByIndex)
{
    std::vector<AcceleratorPageViewModel::Advertisement> banners{
        {QStringLiteral("Summer sale"), QUrl(QStringLiteral("https://ads.example/komaasharu/images/1"))}};
    std::vector<int> opened;
    auto& page = Page([&](AcceleratorPageViewModel::Dependencies& deps) {
        // Returns a copy of `banners` as it is at the time of the call, so ReloadAdvertisements
        // sees the changes made further down.
        deps.Advertisements = [&] { return banners; };
        deps.OpenAdvertisement = [&](int index) { opened.push_back(index); };
    });
    ASSERT_EQ(page.Advertisements().size(), 1);
    const QVariantMap first = page.Advertisements().front().toMap();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("Summer sale"));
    EXPECT_EQ(first.value(QStringLiteral("imageUrl")).toString(),
              QStringLiteral("https://ads.example/komaasharu/images/1"));

    // Only indexes of the list shown are opened.
    page.openAdvertisement(0);
    // The list has one banner, so 1 is just past its end and -1 lies before its start. Neither may
    // reach OpenAdvertisement.
    page.openAdvertisement(1);
    page.openAdvertisement(-1);
    EXPECT_EQ(opened, std::vector<int>{0});

    // Not to be shown any more: the slot empties, with one change notice; an equal list sends none.
    int changes = 0;
    QObject::connect(&page, &AcceleratorPageViewModel::AdvertisementsChanged, [&] { ++changes; });
    banners.clear();
    page.ReloadAdvertisements();
    // The list is empty already, so this second reload changes nothing and must not raise the
    // count.
    page.ReloadAdvertisements();
    EXPECT_TRUE(page.Advertisements().isEmpty());
    EXPECT_EQ(changes, 1);
    // Index 0 was valid a moment ago. The check has to use the list as it is now, not the one the
    // page began with.
    page.openAdvertisement(0);
    EXPECT_EQ(opened, std::vector<int>{0});
}

// The support button opens only a web address; the game accelerator's buttons act only where
// its partner client can run.
TEST_F(AcceleratorPageTest, SupportOpensOnlyAWebAddressAndGameButtonsNeedTheGameAccelerator)
{
    struct Case {
        const char* address;
        bool shown;
    } cases[] = {{"https://help.example/support", true}, {"http://help.example/", true}, {"", false},
                 {"javascript:alert(1)", false},         {"file:///etc/passwd", false},  {"https://", false}};
    // The address is handed over with the dependencies, so each case builds a page of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        QStringList opened;
        auto& page = Page([&](AcceleratorPageViewModel::Dependencies& deps) {
            deps.SupportAddress = QString::fromLatin1(c.address);
            deps.OpenBrowser = [&](const QString& address) { opened << address; };
        });
        EXPECT_EQ(page.HasSupportAddress(), c.shown);
        // Called even when the button would not be shown, because the slot itself has to refuse an
        // address it must not open.
        page.openSupport();
        EXPECT_EQ(opened, c.shown ? QStringList{QString::fromLatin1(c.address)} : QStringList{});
    }
    // Both rounds call the same four slots in the same order. Without support none of them may
    // reach its callback.
    for (const bool supported : {false, true}) {
        SCOPED_TRACE(supported);
        QStringList asked;
        auto& page = Page([&](AcceleratorPageViewModel::Dependencies& deps) {
            deps.GameSupported = supported;
            deps.ShowZentraAccelerator = [&] { asked << QStringLiteral("show"); };
            deps.InstallZentraAccelerator = [&] { asked << QStringLiteral("install"); };
            deps.UninstallZentraAccelerator = [&] { asked << QStringLiteral("uninstall"); };
            deps.OpenGameLibrary = [&] { asked << QStringLiteral("library"); };
        });
        page.showZentraAccelerator();
        page.installZentraAccelerator();
        page.uninstallZentraAccelerator();
        page.openGameLibrary();
        EXPECT_EQ(asked, supported ? QStringList({QStringLiteral("show"), QStringLiteral("install"),
                                                  QStringLiteral("uninstall"), QStringLiteral("library")})
                                   : QStringList{});
    }
    // The wake-up switch is the setting.
    auto& page = Page();
    // Sets the switch to false and then to true, so both directions are seen to reach the setting
    // whatever it held before.
    page.SetAutoShowZentraWindow(false);
    EXPECT_FALSE(ProxySettings::AutoShowZentraAcceleratorWindow().Value());
    EXPECT_FALSE(page.AutoShowZentraWindow());
    page.SetAutoShowZentraWindow(true);
    EXPECT_TRUE(ProxySettings::AutoShowZentraAcceleratorWindow().Value());
}

// Polling needs both the view and the proxy. The test adds them one after the other, takes the
// view away again and finally stops the proxy, looking at the timer state and the series after
// each step.
TEST_F(AcceleratorPageTest, TrafficIsPolledOnlyWhileShownAndRunningAndClearedOnStop)
{
    auto& page = Page();
    TrafficChartViewModel& chart = page.Chart();
    chart.SetPresented(true);
    // Being shown is not enough, since the proxy has not started yet.
    EXPECT_FALSE(chart.Polling());
    Await(service_->StartOrStopProxyService(true));
    EXPECT_TRUE(chart.Polling());
    // now_ stands still, so further polls carry the same time and replace the sample instead of
    // adding one. The count therefore stays at 1 however often the timer fires during the wait.
    ASSERT_TRUE(WaitUntil([&] { return chart.Series().Count() == 1; }, 30000));
    EXPECT_EQ(chart.Series().TotalUpload(), 5);
    EXPECT_EQ(chart.Series().TotalDownload(), 7);
    // The time comes from the page's injected clock, not from the system.
    EXPECT_EQ(chart.Series().At(0).TimestampMs, now_.toMSecsSinceEpoch());
    EXPECT_EQ(chart.Series().At(0).DownloadBytesPerSecond, 2.0);

    chart.SetPresented(false);
    EXPECT_FALSE(chart.Polling());
    // With a later time, a poll that did read would add a second sample; at the old time it would
    // only replace the first and go unnoticed.
    now_ = now_.addSecs(1);
    Await(chart.PollOnceAsync()); // not polling: nothing read
    EXPECT_EQ(chart.Series().Count(), 1);

    Await(service_->StartOrStopProxyService(false));
    EXPECT_EQ(chart.Series().Count(), 0);
    EXPECT_EQ(chart.Series().TotalUpload(), 0);
    // Clear puts the axis back to MinimumScale, which is lower than any value NiceScale gives once
    // samples arrive.
    EXPECT_EQ(chart.Series().Scale(), 1024);
}

// The cursor is a stream id plus an offset, and each request sends the pair taken from the last
// chunk. The test follows it through two chunks, an empty answer, a failure, a new stream and a
// stop.
TEST_F(AcceleratorPageTest, LiveLogFollowsTheCursorReplacesOnResetAndEmptiesOnStop)
{
    auto& page = Page();
    ProxyLogViewModel& log = page.Log();
    log.SetPresented(true);
    const auto stream = Veyra::Common::Guid::NewGuid();
    // The split falls inside "two": the first chunk has 6 bytes and the second 4, which gives the
    // offsets 6 and 10. The text has to join up again without an added line break.
    logs_->Chunks = {LogSource::Chunk(stream, 6, false, "one\ntw"), LogSource::Chunk(stream, 10, false, "o\nth"),
                     std::nullopt};
    Await(service_->StartOrStopProxyService(true));
    ASSERT_TRUE(log.Polling());
    // The start of the proxy brings on the first poll by itself; from here the test polls by hand.
    ASSERT_TRUE(WaitUntil([&] { return log.Offset() == 6; }, 30000));
    Await(log.PollOnceAsync());
    EXPECT_EQ(log.Text(), QStringLiteral("one\ntwo\nth"));
    Await(log.PollOnceAsync()); // none: nothing changes
    EXPECT_EQ(log.Offset(), 10);
    // The first request has no stream yet and asks from 0. The empty answer does not move the
    // cursor, so the next request would ask from 10 again.
    const std::vector<std::pair<Veyra::Common::Guid, std::int64_t>> expected{
        {Veyra::Common::Guid::Empty(), 0}, {stream, 6}, {stream, 10}};
    EXPECT_EQ(logs_->Requests, expected);

    // A failed poll keeps the cursor; a reset chunk replaces the text.
    logs_->Fail = true;
    Await(log.PollOnceAsync());
    EXPECT_EQ(log.Offset(), 10);
    logs_->Fail = false;
    const auto next = Veyra::Common::Guid::NewGuid();
    // Offset 3 is lower than the 10 reached before. It is accepted because the chunk is a reset
    // and brings a new stream id.
    logs_->Chunks = {LogSource::Chunk(next, 3, true, "new")};
    Await(log.PollOnceAsync());
    EXPECT_EQ(log.Text(), QStringLiteral("new"));
    EXPECT_EQ(log.StreamId(), next);

    // Hidden: no requests; shown again: continues from the cursor.
    log.SetPresented(false);
    // Noted after hiding, so any request made by the poll below would show up as a difference.
    const auto asked = logs_->Requests.size();
    Await(log.PollOnceAsync());
    EXPECT_EQ(logs_->Requests.size(), asked);

    // The log is still hidden at this point, so stopping has to empty it whether it is shown or
    // not.
    Await(service_->StartOrStopProxyService(false));
    EXPECT_TRUE(log.Text().isEmpty());
    EXPECT_EQ(log.Offset(), 0);
    EXPECT_EQ(log.StreamId(), Veyra::Common::Guid::Empty());
}

TEST(ProxyLogTest, KeepsTheLastLinesUpToItsCapAndDecodesEachChunkOnItsOwn)
{
    // Apply is called directly, so neither of the first two arguments is needed and both are null.
    // The cap is three lines.
    ProxyLogViewModel log(nullptr, nullptr, 3);
    const auto id = Veyra::Common::Guid::NewGuid();
    log.Apply(LogSource::Chunk(id, 8, false, "a\nb\nc\nd\n"));
    // Four complete lines lose the oldest. The line break at the end does not open a fifth line
    // that would count against the cap.
    EXPECT_EQ(log.Text(), QStringLiteral("b\nc\nd\n"));
    log.Apply(LogSource::Chunk(id, 10, false, "e"));
    // "e" begins a line without ending it, yet it counts: "b" has to go to keep three.
    EXPECT_EQ(log.Text(), QStringLiteral("c\nd\ne"));
    EXPECT_EQ(log.LineCount(), 3);
    // "é" cut between two chunks.
    auto first = LogSource::Chunk(id, 11, true, "x");
    // C3 A9 is "é" in UTF-8. Each half is invalid alone, and as no bytes are carried over from one
    // chunk to the next, each becomes one U+FFFD.
    first.Utf8.push_back(std::byte{0xC3});
    log.Apply(first);
    auto second = LogSource::Chunk(id, 12, false, "");
    second.Utf8.push_back(std::byte{0xA9});
    log.Apply(second);
    EXPECT_EQ(log.Text(), QStringLiteral("x\uFFFD\uFFFD"));
    // A reset replaces the text even when it brings none, so the log ends up empty.
    log.Apply(LogSource::Chunk(id, 12, true, ""));
    EXPECT_TRUE(log.Text().isEmpty());
}

// ---- the frame ----

class FrameTest : public ::testing::Test
{
protected:
    // Builds a frame that reads state_ and obstacle_ through callbacks, so a test can change them
    // after the frame is made. Schedule only stores the action: no time passes, and a test lets
    // the limit of wait n run out by calling timeouts_[n]().
    std::unique_ptr<AcceleratorFrameViewModel> Make()
    {
        AcceleratorFrameViewModel::Dependencies deps;
        deps.State = [this] { return state_; };
        deps.Reinitialize = [this]() -> QCoro::Task<> {
            // Counted before the possible exception, so failed restarts are included in restarts_.
            ++restarts_;
            if (restartFails_) {
                throw std::runtime_error("no accelerator");
            }
            co_return;
        };
        deps.Schedule = [this](std::chrono::milliseconds delay, std::function<void()> action) {
            // Checked in each test that schedules a wait, so the limit of 15 s is pinned here
            // once.
            EXPECT_EQ(delay, std::chrono::milliseconds(15000));
            timeouts_.push_back(std::move(action));
        };
        deps.LogError = [this](const QString& message) { logged_.push_back(message); };
        deps.Obstacle = [this] { return obstacle_; };
        return std::make_unique<AcceleratorFrameViewModel>(std::move(deps));
    }

    using Face = AcceleratorFrameViewModel::Face;
    using State = AcceleratorFrameViewModel::ServicesState;
    State state_ = State::Pending;
    int restarts_ = 0;
    bool restartFails_ = false;
    std::vector<std::function<void()>> timeouts_;
    QStringList logged_;
    QString obstacle_;
};

TEST_F(FrameTest, ReadyServicesShowTheSelectedPageAtOnce)
{
    state_ = State::Ready;
    auto frame = Make();
    frame->loaded();
    EXPECT_EQ(frame->CurrentFace(), Face::Showing);
    EXPECT_EQ(frame->CurrentPage(), AcceleratorFrameViewModel::AcceleratorPage);
    // With the services ready there is nothing to wait for, so no limit may be scheduled.
    EXPECT_TRUE(timeouts_.empty());
    frame->selectTab(1);
    EXPECT_EQ(frame->CurrentPage(), AcceleratorFrameViewModel::ScriptPage);
}

TEST_F(FrameTest, TimeoutShowsTheErrorFaceAndReadinessLaterShowsTheLastSelectedTab)
{
    auto frame = Make();
    frame->loaded();
    EXPECT_EQ(frame->CurrentFace(), Face::Waiting);
    // The choice is only remembered here and takes effect in the last line of the test, once the
    // services are ready.
    frame->selectTab(1); // while waiting: nothing but the choice
    EXPECT_TRUE(frame->CurrentPage().isEmpty());
    ASSERT_EQ(timeouts_.size(), 1u);
    timeouts_[0]();
    EXPECT_EQ(frame->CurrentFace(), Face::Failed);
    // Running out of time shows the error face but is not logged, unlike services that report a
    // failure.
    EXPECT_TRUE(logged_.isEmpty());
    state_ = State::Ready;
    // The frame does not watch state_ itself; it reads the new value when it is told of a change.
    // Readiness still counts after the timeout.
    frame->ServicesStateChanged();
    EXPECT_EQ(frame->CurrentFace(), Face::Showing);
    EXPECT_EQ(frame->CurrentPage(), AcceleratorFrameViewModel::ScriptPage);
}

// Covers both ways to fail, the services' own report and a restart that throws, each with a
// message of its own. The second retry succeeds, so the frame waits again and then shows the page.
TEST_F(FrameTest, FailedServicesAreLoggedAndRetryStartsAfresh)
{
    auto frame = Make();
    frame->loaded();
    state_ = State::Failed;
    frame->ServicesStateChanged();
    EXPECT_EQ(frame->CurrentFace(), Face::Failed);
    EXPECT_EQ(logged_, QStringList{QStringLiteral("Accelerator services could not be initialized.")});

    restartFails_ = true;
    Await(frame->RetryAsync());
    EXPECT_EQ(frame->CurrentFace(), Face::Failed);
    // The message of the first failure is still in the list, so only the newest is compared.
    EXPECT_EQ(logged_.back(), QStringLiteral("Accelerator service restart failed."));
    // The flag has to be cleared on the failing path too, not only after a restart that went well.
    EXPECT_FALSE(frame->Retrying());

    restartFails_ = false;
    state_ = State::Pending;
    Await(frame->RetryAsync());
    // One failed and one successful restart.
    EXPECT_EQ(restarts_, 2);
    EXPECT_EQ(frame->CurrentFace(), Face::Waiting);
    EXPECT_TRUE(frame->WaitPending());
    state_ = State::Ready;
    frame->ServicesStateChanged();
    EXPECT_EQ(frame->CurrentPage(), AcceleratorFrameViewModel::AcceleratorPage);
}

TEST_F(FrameTest, RetryDuringATimedOutWaitOrLeavingThePageEndsTheOldWaitQuietly)
{
    auto frame = Make();
    frame->loaded();
    timeouts_[0]();
    Await(frame->RetryAsync());
    // The retry has scheduled a limit for its own wait, next to the one that ran out.
    ASSERT_EQ(timeouts_.size(), 2u);
    timeouts_[0](); // the old wait's limit again: no effect
    EXPECT_EQ(frame->CurrentFace(), Face::Waiting);
    frame->unloaded();
    EXPECT_FALSE(frame->WaitPending());
    // The page has been left, so this limit belongs to no wait. The face stays at Waiting and
    // nothing is logged.
    timeouts_[1]();
    EXPECT_EQ(frame->CurrentFace(), Face::Waiting);
    EXPECT_TRUE(logged_.isEmpty());
}

// A missing accelerator program is said at once, with its reason in place of the general advice,
// and a retry once it is back waits for the services again.
TEST_F(FrameTest, AnObstacleShowsTheErrorFaceAtOnceWithItsReason)
{
    obstacle_ = QStringLiteral("The network acceleration subprocess file does not exist: /x/Lumora.Accelerator");
    auto frame = Make();
    frame->loaded();
    EXPECT_EQ(frame->CurrentFace(), Face::Failed);
    EXPECT_EQ(frame->FailureText(), obstacle_);
    // The obstacle is found before any wait begins, so no limit is scheduled.
    EXPECT_TRUE(timeouts_.empty());
    EXPECT_EQ(logged_, QStringList{obstacle_});

    obstacle_.clear();
    Await(frame->RetryAsync());
    EXPECT_EQ(frame->CurrentFace(), Face::Waiting);
    EXPECT_TRUE(frame->FailureText().isEmpty());
    // Index 0 is the wait begun by the retry, since the first attempt never scheduled one.
    timeouts_.at(0)();
    EXPECT_EQ(frame->CurrentFace(), Face::Failed);
    // A plain timeout has no reason of its own, so the text stays empty and the earlier obstacle
    // does not come back.
    EXPECT_TRUE(frame->FailureText().isEmpty());
}

} // namespace
