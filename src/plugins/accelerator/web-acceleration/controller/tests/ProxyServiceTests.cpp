// SPDX-License-Identifier: GPL-3.0-or-later
// The controller against real files, keyfile-backed desktop proxy settings and a fake
// accelerator on a real channel.
#include "ControllerFixture.h"

#include "plugin-api/TrayMenus.h"
#include "plugins/accelerator/web-acceleration/controller/AccelerateCacheFile.h"
#include "plugins/accelerator/web-acceleration/controller/HostsSteering.h"
#include "web-service/client/DisplayText.h"

#include <QHostAddress>
#include <QLocale>
#include <QSignalSpy>
#include <QTcpServer>

#include "common/core/common/TaskCompletionSource.h"

#include <atomic>
#include <thread>

namespace ControllerTest {
namespace {

using Common::ToastIcon;

// Gives each test its own folder and a world with a connected fake accelerator. Tests that need
// changed dependencies call world_->Make with a callback and initialise the service themselves;
// the others use Initialized().
class ProxyServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test's body, so no test runs
        // against a folder or channel that does not exist.
        ASSERT_TRUE(dir_.isValid());
        world_ = std::make_unique<World>(dir_.path());
        ASSERT_TRUE(world_->Connect()) << world_->connectError.toStdString();
    }
    // The world goes first, while the folder its files are in still exists.
    void TearDown() override { world_.reset(); }

    // Makes a service with the world's usual dependencies and runs its initialisation to the end.
    // Settings that a test wants in force from the beginning must be set before this call.
    ProxyService& Initialized()
    {
        ProxyService& service = world_->Make();
        Await(service.InitializeAsync());
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(service.IsInitialized());
        return service;
    }

    // Declared before world_, so it is destroyed after it even if TearDown did not run.
    QTemporaryDir dir_;
    std::unique_ptr<World> world_;
};

TEST_F(ProxyServiceTest, TheIpv6CheckWaitsUntilRoutingStarts)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    int lookups = 0;
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        // An empty string is an answer without an address, which differs from no answer at all.
        // The counter outlives the calls because the test awaits both the start and the stop.
        deps.QueryIpv6 = [&lookups]() -> QCoro::Task<std::optional<std::string>> {
            ++lookups;
            co_return std::string();
        };
    });
    Await(service.InitializeAsync());
    ASSERT_TRUE(service.IsInitialized());
    EXPECT_EQ(lookups, 0) << "no outside address is asked at start";
    Await(service.StartOrStopProxyService(true));
    // At least one, not exactly one: the test fixes when the lookup may first happen, not how
    // often a start repeats it.
    EXPECT_GE(lookups, 1);
    Await(service.StartOrStopProxyService(false));
}

// What the pages bind on the service itself: the script switch is the setting, both ways, and
// the outside IPv6 address and the script state announce their changes.
TEST_F(ProxyServiceTest, ThePagesBindTheScriptSwitchTheIpv6AddressAndTheScriptState)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    // Starts from off, so that switching on below is a real change and gives a signal.
    ProxySettings::IsEnableScript().SetValue(false);
    ProxyService& service = world_->Make([](ProxyService::Dependencies& deps) {
        deps.QueryIpv6 = []() -> QCoro::Task<std::optional<std::string>> { co_return std::string("2001:db8::7"); };
    });
    Await(service.InitializeAsync());
    ASSERT_TRUE(service.IsInitialized());

    // The spy is made after the initialisation, so it counts just the changes that follow.
    QSignalSpy switched(&service, &ProxyService::IsEnableScriptChanged);
    ASSERT_TRUE(service.setProperty("isEnableScript", true));
    EXPECT_TRUE(ProxySettings::IsEnableScript().Value());
    // The signal may come during the call or later through the event loop. The count is looked at
    // first because wait() waits for a further signal, and would run into its timeout if this one
    // had already arrived.
    EXPECT_TRUE(switched.count() == 1 || switched.wait());
    // A change made elsewhere (the script page's switch) is heard too.
    ProxySettings::IsEnableScript().SetValue(false);
    // Two in all: one for switching on through the property and one for switching off through the
    // setting.
    EXPECT_TRUE(switched.count() == 2 || switched.wait());
    EXPECT_FALSE(service.property("isEnableScript").toBool());

    QSignalSpy address(&service, &ProxyService::IPv6AddresStringChanged);
    // Initialisation leaves the address empty; the start below fills it from the lookup given
    // above.
    EXPECT_EQ(service.property("ipv6AddresString").toString(), QString());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());
    EXPECT_EQ(service.property("ipv6AddresString").toString(), QStringLiteral("2001:db8::7"));
    // Going from empty to the found address is one change, and it is announced once.
    EXPECT_EQ(address.count(), 1);
    // No script was sent while the switch was off.
    EXPECT_FALSE(service.property("isAnyProxyScripts").toBool());
    Await(service.StartOrStopProxyService(false));
    EXPECT_FALSE(service.ProxyStatus());
}

TEST_F(ProxyServiceTest, HostsModeSteersOnlyCheckedNamesAndStopRestoresTheFileExactly)
{
    // The mode is a global setting, read from there by the service, so it is chosen before the
    // service is made.
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    ProxyService& service = Initialized();
    EXPECT_EQ(service.GetTrayState(), ProxyTrayState::Off);

    Await(service.StartOrStopProxyService(true));
    // A failed start tells its reason in a toast, so the last one is printed; the check for an
    // empty list keeps back() from being called on no toasts.
    ASSERT_TRUE(service.ProxyStatus()) << (world_->toasts.empty() ? "" : world_->toasts.back().second.toStdString());
    EXPECT_EQ(service.GetTrayState(), ProxyTrayState::On);
    EXPECT_TRUE(world_->HasToast(ToastIcon::Success, QStringLiteral("Routing started")));

    // The accelerator got the enabled project only, on the default port.
    ASSERT_TRUE(world_->accelerator->Received);
    // A reference into what the fake accelerator holds, good only until Received is reset or
    // replaced by another start.
    const ReverseProxySettings& sent = *world_->accelerator->Received;
    ASSERT_TRUE(sent.ProxyDomains && sent.ProxyDomains->size() == 1);
    EXPECT_EQ(sent.ProxyDomains->at(0).Name, std::optional<std::string>("Community"));
    EXPECT_EQ(sent.ProxyPort, ProxyService::DefaultProxyPort);
    EXPECT_EQ(sent.ProxyMode, ProxyMode::Hosts);
    // The default any-address is never handed on: the proxy listens on loopback only.
    EXPECT_EQ(sent.ProxyIp, std::optional<std::string>("127.0.0.1"));
    // With no scripts to send the member is absent, not an empty list.
    EXPECT_FALSE(sent.Scripts.has_value());

    const QString hosts = QString::fromUtf8(ReadFile(world_->Path("hosts")));
    // The person's text must stay unchanged at the front; what routing writes comes after it.
    EXPECT_TRUE(hosts.startsWith(QString::fromUtf8(HostsBefore))) << hosts.toStdString();
    EXPECT_TRUE(hosts.contains(QStringLiteral("127.0.0.1 steamcommunity.com")));
    EXPECT_TRUE(hosts.contains(QStringLiteral("127.0.0.1 www.steamcommunity.com")));
    EXPECT_TRUE(hosts.contains(QStringLiteral("10.0.0.8 store.steamcommunity.com")));
    // These names are in the catalogue's project too, but its matched domains do not cover them,
    // so they must never reach the file.
    for (const char* refused : {"bank.example", "evil.steamcommunity.com", "other.example"}) {
        EXPECT_FALSE(hosts.contains(QLatin1String(refused))) << refused;
    }
    // The journal exists for as long as the steering does; it is what a later start would restore
    // from.
    EXPECT_TRUE(QFile::exists(world_->Path("data/SteeringJournal.json")));

    // Elapsed time counts from the finished start, on the injected clock.
    world_->now += std::chrono::seconds(3);
    // The injected clock moves only by hand, so the expected time is exactly 3 seconds. The shown
    // value is refreshed while events run, hence the wait, whose 30 seconds are real time.
    ASSERT_TRUE(WaitUntil([&] { return service.AccelerateTime() == std::chrono::seconds(3); }, 30000));

    const auto traffic = Await(service.ReadTrafficSampleAsync());
    ASSERT_TRUE(traffic);
    EXPECT_EQ(traffic->TotalRead, 5);

    Await(service.StartOrStopProxyService(false));
    EXPECT_FALSE(service.ProxyStatus());
    EXPECT_FALSE(world_->accelerator->Running);
    // Compared byte for byte: a leftover marker, blank line or changed line ending would fail
    // here.
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
    EXPECT_FALSE(QFile::exists(world_->Path("data/SteeringJournal.json")));
    // The session is optional and is empty again once routing is off.
    EXPECT_FALSE(service.Session().has_value());
}

// A line of the person's own that names a steered name among others comes first for the
// resolver: routing runs for the other names and says which line stands in the way.
TEST_F(ProxyServiceTest, AHostsLineThatShadowsASteeredNameIsToldAndRoutingRunsForTheRest)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    // The line names a routed name together with community.example, which is not routed. It cannot
    // be set aside for routing without taking the other name away from the person too.
    WriteFile(world_->Path("hosts"), QByteArray(HostsBefore) + "9.9.9.9 steamcommunity.com community.example\n");
    ProxyService& service = Initialized();
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());
    // The warning quotes the whole line, so that the person can find it in the file.
    EXPECT_TRUE(world_->HasToast(ToastIcon::Warning, QStringLiteral("9.9.9.9 steamcommunity.com community.example")));
    EXPECT_FALSE(world_->HasToast(ToastIcon::Warning, QStringLiteral("www.steamcommunity.com"))) << "that one works";
    // The shadowed name does not hold up the others: the www name is written as usual.
    EXPECT_TRUE(QString::fromUtf8(ReadFile(world_->Path("hosts")))
                    .contains(QStringLiteral("127.0.0.1 www.steamcommunity.com")));
    Await(service.StartOrStopProxyService(false));
    // The person's line was left in place during routing, so the stop has just the written block
    // to take away.
    EXPECT_EQ(ReadFile(world_->Path("hosts")),
              QByteArray(HostsBefore) + "9.9.9.9 steamcommunity.com community.example\n");
}

// Without the right to open ports below 1024 the sockets come from the elevated helper, which
// says what kept them; nothing else is touched then.
TEST_F(ProxyServiceTest, HostsModeGetsItsPortsFromTheHelperAndShowsWhatKeptThem)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    // Records each request for ports, with its address and port list, to count requests and check
    // their order.
    std::vector<std::pair<QString, std::vector<std::uint16_t>>> asked;
    // Both the reason and the switch of the fake helper: a text means the ports were refused, an
    // empty string means they were handed over. The callback reads it at each call, so changing it
    // changes the next answer.
    QString answer = QStringLiteral("The acceleration service could not get port 443: nginx (4242) uses it.");
    // Whether the accelerator's proxy was told to stop since the ports were handed over.
    bool held = false;
    int released = 0;
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        deps.HostsPort = 443;
        deps.ProvideHostsListeners = [&](QString address, std::vector<std::uint16_t> ports) -> QCoro::Task<QString> {
            asked.emplace_back(address, ports);
            // Only an empty answer hands the ports over, so a refused request leaves nothing to
            // give back.
            held = answer.isEmpty();
            const QString copy = answer;
            co_return copy;
        };
        deps.HostsListenersReleased = [&] {
            // The order matters: the accelerator must have been told to stop before the ports are
            // reported as released, as its proxy is what uses them.
            EXPECT_GT(world_->accelerator->Stops, 0);
            held = false;
            ++released;
        };
        // Asked only when the root is not trusted yet, which the last part of this test arranges;
        // the person then says no.
        deps.ConfirmCertificateTrust = [&]() -> QCoro::Task<bool> { co_return false; };
    });
    Await(service.InitializeAsync());
    // Called directly rather than through the switch, so that the result itself can be examined.
    OperateProxyServiceResult result = Await(service.StartProxyServiceAsync());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, QStringLiteral("127.0.0.1"));
    // The port set in HostsPort and port 80 are asked for together, in that order.
    EXPECT_EQ(asked[0].second, (std::vector<std::uint16_t>{443, 80}));
    EXPECT_EQ(result.Error.value_or(QString()), answer) << "shown as the hub says it, nothing added";
    EXPECT_FALSE(world_->accelerator->Received) << "the accelerator is not asked";
    // The ports are asked for before the hosts file is touched, so a refusal leaves nothing to
    // undo.
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);

    // The switch keeps what kept it, for a request from the command line to tell.
    Await(service.StartOrStopProxyService(true));
    EXPECT_FALSE(service.ProxyStatus());
    EXPECT_EQ(service.LastFailure(), answer);

    answer.clear();
    Await(service.StartOrStopProxyService(true));
    EXPECT_TRUE(service.ProxyStatus());
    EXPECT_TRUE(held);
    // A start that succeeds clears the failure kept from the one before.
    EXPECT_TRUE(service.LastFailure().isEmpty());
    EXPECT_TRUE(world_->accelerator->Received);
    // Switched off: the ports go with the proxy, and the next start asks for them again.
    Await(service.StartOrStopProxyService(false));
    EXPECT_FALSE(held);
    Await(service.StartOrStopProxyService(true));
    // Four requests: the direct start, the refused switch and the two starts that got their ports.
    // Nothing is reused from an earlier hand-over.
    EXPECT_EQ(asked.size(), 4u);
    Await(service.StartOrStopProxyService(false));
    // Two hand-overs, two releases. The two refused requests do not count.
    EXPECT_EQ(released, 2);
    // A start that fails after the hand-over (here: the person keeps our root out of their
    // browsers) gives them back too.
    world_->accelerator->RootTrusted = false;
    Await(service.StartOrStopProxyService(true));
    EXPECT_FALSE(service.ProxyStatus());
    EXPECT_EQ(asked.size(), 5u);
    // The fifth request was granted, and the declined trust came after it, so the failing start
    // itself had to release the ports.
    EXPECT_FALSE(held);
}

TEST_F(ProxyServiceTest, TheTraySwitchFollowsTheControllerAndItsSessionReadsTrafficOffTheUiThread)
{
    using Client::TrayToggleState;
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    Client::TrayMenus tray;
    // The plugin's preliminary entry, which the switch replaces.
    auto preliminary = std::make_shared<Client::TrayMenuItem>();
    // Put in under the same key first, so the check below can tell a replaced entry from one that
    // was added beside it.
    tray.UpdateMenuItems(Client::TrayMenus::AcceleratorKey(), preliminary);
    // The service gets a pointer to this local object. The test destroys the service further down,
    // while the tray still exists.
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) { deps.Tray = &tray; });
    Await(service.InitializeAsync());
    const std::shared_ptr<Client::TrayMenuItem> entry = tray.Find(Client::TrayMenus::AcceleratorKey());
    ASSERT_TRUE(entry && entry != preliminary);
    EXPECT_EQ(entry->Name, QStringLiteral("Network routing"));
    EXPECT_EQ(entry->NameResourceKey, QStringLiteral("CommunityFix"));
    ASSERT_TRUE(entry->Command && entry->ToggleState && entry->SessionProvider);
    // The provider is there from the start but gives no session while routing is off.
    EXPECT_FALSE(entry->SessionProvider());

    std::vector<TrayToggleState> states;
    // The subscription is kept in a variable for the rest of the test, since the callback writes
    // to the local list. That list begins with Off, the state held before the first command.
    const Client::TraySubscription subscription =
        entry->ToggleState([&](TrayToggleState state) { states.push_back(state); });
    entry->Command();
    // The command gives nothing to await, so the test polls. Both conditions are needed: the start
    // is complete only when the proxy is on and no longer starting.
    ASSERT_TRUE(WaitUntil([&] { return service.ProxyStatus() && !service.ProxyStarting(); }));
    EXPECT_EQ(states, (std::vector{TrayToggleState::Off, TrayToggleState::Starting, TrayToggleState::On}));

    const std::shared_ptr<const Client::TrayAccelerationSession> session = entry->SessionProvider();
    ASSERT_TRUE(session && session->ReadTraffic);
    // Asked twice during one session, the provider gives the same object, not an equal copy.
    EXPECT_EQ(entry->SessionProvider(), session);
    EXPECT_EQ(session->Projects, std::vector<QString>{QStringLiteral("Community")});
    // On the UI thread a read cannot wait for the channel's reply (it arrives on this thread).
    EXPECT_FALSE(session->ReadTraffic());
    // From a worker, as the tray reads, the figures come through while this thread runs on.
    std::optional<Client::TrayTrafficSample> sample;
    // The flag is shared by two threads and therefore atomic. The sample is a plain variable,
    // which is fine because it is read only after the join.
    std::atomic<bool> read{false};
    std::thread worker([&] {
        sample = session->ReadTraffic();
        read = true;
    });
    // The wait keeps this thread's events running, so the reply can reach the worker. Joining
    // first would block the thread the reply arrives on, and both would wait for each other.
    const bool answered = WaitUntil([&] { return read.load(); });
    worker.join();
    // Checked after the join: a fatal failure returns from the test, and destroying a thread that
    // is still joinable ends the program.
    ASSERT_TRUE(answered);
    EXPECT_EQ(sample, (Client::TrayTrafficSample{5, 7, 1.0, 2.0}));

    entry->Command();
    ASSERT_TRUE(WaitUntil([&] { return !service.ProxyStatus() && !service.ProxyStarting(); }));
    // The list now holds the whole round: each change appears once and in order, with Stopping
    // between On and Off.
    EXPECT_EQ(states, (std::vector{TrayToggleState::Off, TrayToggleState::Starting, TrayToggleState::On,
                                   TrayToggleState::Stopping, TrayToggleState::Off}));
    EXPECT_FALSE(entry->SessionProvider());

    // A second initialisation registers nothing again, and the ended session's reader answers
    // none once the controller is gone.
    Await(service.InitializeAsync());
    EXPECT_EQ(tray.Find(Client::TrayMenus::AcceleratorKey()), entry);
    // The controller goes, but the test still holds the session, as a tray might. Its reader must
    // notice that there is nothing left to ask.
    world_->service.reset();
    // Starts with a value, so the final check proves that the reader returned none and not merely
    // that the variable was never written.
    std::optional<Client::TrayTrafficSample> late = Client::TrayTrafficSample{};
    std::thread after([&] { late = session->ReadTraffic(); });
    // Joining at once is possible here: with no controller there is no reply for this thread to
    // deliver.
    after.join();
    EXPECT_FALSE(late);
}

TEST_F(ProxyServiceTest, SystemAndPacModesSetTheDesktopProxyAndStopPutsItBack)
{
    // The person's own proxy host, set before routing, so that putting it back can be told from
    // merely clearing it. The tool's output is searched for "error" to be sure the value was
    // stored.
    ASSERT_FALSE(GSettings({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy.http"),
                            QStringLiteral("host"), QStringLiteral("'corp.example'")})
                     .contains(QStringLiteral("error")));
    // The any-address is what a listener may use but not an address to connect to; both modes are
    // expected to turn it into 127.0.0.1.
    ProxySettings::SystemProxyIp().SetValue(QStringLiteral("0.0.0.0"));
    struct Case {
        ProxyMode Mode;
        const char* ExpectedMode;
    };
    // System mode writes the proxy itself, which the desktop calls manual; PAC mode writes the
    // address of a script, which it calls auto. The values carry the quotes the settings tool
    // prints.
    for (const Case& c : {Case{ProxyMode::System, "'manual'"}, Case{ProxyMode::PAC, "'auto'"}}) {
        SCOPED_TRACE(ToString(c.Mode));
        ProxySettings::ProxyMode().SetValue(c.Mode);
        // Each pass makes a new service, after the mode has been set for it.
        ProxyService& service = Initialized();
        Await(service.StartOrStopProxyService(true));
        ASSERT_TRUE(service.ProxyStatus());
        EXPECT_EQ(world_->accelerator->Received->ProxyIp, std::optional<std::string>("127.0.0.1"));
        EXPECT_EQ(GSettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")}),
                  QLatin1String(c.ExpectedMode));
        if (c.Mode == ProxyMode::PAC) {
            // The script's address is built from the loopback address and the proxy port, here
            // 26561, with the path /pac.
            EXPECT_EQ(GSettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"),
                                 QStringLiteral("autoconfig-url")}),
                      QStringLiteral("'http://127.0.0.1:26561/pac'"));
        } else {
            // The port is a number in the settings, so it is printed without quotes, unlike the
            // host.
            EXPECT_EQ(GSettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"),
                                 QStringLiteral("port")}),
                      QStringLiteral("26561"));
        }
        // These modes steer through the desktop's settings and must leave the hosts file alone.
        EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);

        Await(service.StartOrStopProxyService(false));
        EXPECT_FALSE(service.ProxyStatus());
        EXPECT_EQ(GSettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")}),
                  QStringLiteral("'none'"));
        // The host returns to the earlier value, not to an empty one: the values were captured
        // before they were overwritten.
        EXPECT_EQ(
            GSettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")}),
            QStringLiteral("'corp.example'"));
        // Checked after both modes, so System mode must not leave a script address behind either.
        EXPECT_EQ(GSettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"),
                             QStringLiteral("autoconfig-url")}),
                  QStringLiteral("''"));
        EXPECT_FALSE(QFile::exists(world_->Path("data/SteeringJournal.json")));
    }
}

// The program ends at once (its display went): what System and PAC modes set in the desktop's
// settings is put back with no event loop, and the journal goes with it; a journal of an
// earlier run that this one has not restored yet stays for the next start.
TEST_F(ProxyServiceTest, AnAbruptEndPutsTheDesktopProxyBackAtOnceAndOnlyThisRunsJournalGoes)
{
    // Reads one key through the settings tool, so the checks see what is stored and not what the
    // service believes.
    const auto get = [](const char* schema, const char* key) {
        return GSettings({QStringLiteral("get"), QLatin1String(schema), QLatin1String(key)});
    };
    ASSERT_FALSE(GSettings({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy.http"),
                            QStringLiteral("host"), QStringLiteral("'corp.example'")})
                     .contains(QStringLiteral("error")));
    ProxySettings::SystemProxyIp().SetValue(QStringLiteral("127.0.0.1"));
    const QString journal = world_->Path("data/SteeringJournal.json");
    for (const ProxyMode mode : {ProxyMode::System, ProxyMode::PAC}) {
        SCOPED_TRACE(ToString(mode));
        ProxySettings::ProxyMode().SetValue(mode);
        // A new service for each mode: the one before it has been ended and is not started again.
        ProxyService& service = Initialized();
        Await(service.StartOrStopProxyService(true));
        ASSERT_TRUE(service.ProxyStatus());
        // This and the journal check make sure there is something to undo; without them the checks
        // after the end could pass for nothing.
        ASSERT_NE(get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
        ASSERT_TRUE(QFile::exists(journal));

        // Not awaited, and no events run before the checks below: the settings and the journal
        // must be dealt with by the time the call returns.
        service.EndAtOnce();
        EXPECT_EQ(get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
        EXPECT_EQ(get("org.gnome.system.proxy.http", "host"), QStringLiteral("'corp.example'"));
        EXPECT_EQ(get("org.gnome.system.proxy", "autoconfig-url"), QStringLiteral("''"));
        EXPECT_FALSE(QFile::exists(journal));
    }

    SteeringRecord earlier;
    earlier.Mode = ProxyMode::System;
    earlier.ProxyCaptured = true;
    // The key is the schema and the setting's name with a space between, and the value is the text
    // the settings tool prints, quotes included.
    earlier.ProxySettings[QStringLiteral("org.gnome.system.proxy mode")] = QStringLiteral("'none'");
    QString error;
    ASSERT_TRUE(SteeringJournal(journal).Write(earlier, &error)) << error.toStdString();
    // This service has neither started nor restored anything, so it has no steering of its own to
    // end. Deleting the journal here would lose the person's settings that the earlier run
    // recorded.
    world_->Make().EndAtOnce();
    EXPECT_TRUE(QFile::exists(journal));
}

// Desktop settings that cannot be written at the abrupt end (here the key file's folder is a
// file) keep the journal, and the next start puts the person's settings back from it.
TEST_F(ProxyServiceTest, AnAbruptEndThatCannotPutTheProxyBackLeavesItToTheNextStart)
{
    // Reads the stored host, so that each stage shows whose value is in the settings.
    const auto host = [] {
        return GSettings(
            {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")});
    };
    ASSERT_FALSE(GSettings({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy.http"),
                            QStringLiteral("host"), QStringLiteral("'corp.example'")})
                     .contains(QStringLiteral("error")));
    ProxySettings::SystemProxyIp().SetValue(QStringLiteral("127.0.0.1"));
    ProxySettings::ProxyMode().SetValue(ProxyMode::System);
    ProxyService& service = Initialized();
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());
    // The host is now ours; the person's value is in the journal.
    ASSERT_EQ(host(), QStringLiteral("'127.0.0.1'"));

    // The settings folder is moved aside and a plain file takes its name, so writing the key file
    // inside it must fail. The stored values survive in the renamed folder.
    const QString settings = world_->Path("config/glib-2.0/settings");
    ASSERT_TRUE(QDir().rename(settings, settings + QStringLiteral(".kept")));
    WriteFile(settings, "not a folder");
    service.EndAtOnce();
    // The undo failed, and the journal is now the only record of the person's values, so it must
    // not be deleted.
    EXPECT_TRUE(QFile::exists(world_->Path("data/SteeringJournal.json")));

    ASSERT_TRUE(QFile::remove(settings));
    ASSERT_TRUE(QDir().rename(settings + QStringLiteral(".kept"), settings));
    // With the folder back, our value is still there, which proves that the ended service did not
    // restore it and that the next start has work to do.
    ASSERT_EQ(host(), QStringLiteral("'127.0.0.1'"));
    ProxyService& next = world_->Make();
    // True means that something was restored. Only after that does the journal go.
    EXPECT_TRUE(Await(next.RestoreLeftoverSteeringAsync()));
    EXPECT_EQ(host(), QStringLiteral("'corp.example'"));
    EXPECT_FALSE(QFile::exists(world_->Path("data/SteeringJournal.json")));
}

// An administrator's lock on the desktop's proxy settings (KDE's "[$i]") keeps their values
// whatever we write: System and PAC modes do not start, say which file holds the lock, and leave
// the desktop's settings and the hosts file as they were.
TEST_F(ProxyServiceTest, ALockedDesktopProxyStopsSystemAndPacModesAndSaysWhere)
{
    // Taken from the settings rather than assumed, so the later comparison shows that nothing was
    // written.
    const QString before =
        GSettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")});
    ProxyService& service = world_->Make([](ProxyService::Dependencies& deps) {
        // Reports the file that holds the lock; no value means that nothing is locked. The path is
        // only an answer given to the service, so the test needs no such file.
        deps.DesktopProxyLockedIn = [] { return std::optional<QString>(QStringLiteral("/etc/xdg/kioslaverc")); };
    });
    Await(service.InitializeAsync());
    ProxySettings::SystemProxyIp().SetValue(QStringLiteral("127.0.0.1"));
    for (const ProxyMode mode : {ProxyMode::System, ProxyMode::PAC}) {
        SCOPED_TRACE(ToString(mode));
        ProxySettings::ProxyMode().SetValue(mode);
        const auto result = Await(service.StartProxyServiceAsync());
        // The refusal comes back as an error text. It is asserted first because the next check
        // looks into it.
        ASSERT_TRUE(result.Error) << result.ToString().toStdString();
        EXPECT_TRUE(result.Error->contains(QStringLiteral("locked the system proxy settings in /etc/xdg/kioslaverc")))
            << result.Error->toStdString();
        EXPECT_FALSE(service.ProxyStatus());
        EXPECT_EQ(GSettings({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")}),
                  before);
        EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
        // The refusal comes before anything is captured, so no journal is left for a later start
        // to act on.
        EXPECT_FALSE(QFile::exists(world_->Path("data/SteeringJournal.json")));
    }
}

// System and PAC modes take the person's proxy away from the desktop: the accelerator goes out
// through it instead, with the hosts they reach directly, unless they chose an upstream proxy
// here.
TEST_F(ProxyServiceTest, SystemModeHandsThePersonsProxyToTheAccelerator)
{
    Common::ProxySettings desktop;
    desktop.UseProxy = true;
    // The user name and password are percent-encoded: user%40corp stands for user@corp and p%3Bss
    // for p;ss. The list must be split at its semicolons before decoding, or the password would be
    // cut in two.
    desktop.Proxy = QStringLiteral("http=user%40corp:p%3Bss@proxy.corp.test:3128;https=other.test:443");
    // The list is handed on in its order, with the host names in lower case: *.Corp.test arrives
    // as *.corp.test.
    desktop.ProxyBypass = QStringLiteral("intranet.test;*.Corp.test;10.0.0.0/8");
    // Replaces the reading of the real desktop, so the result does not depend on the machine the
    // test runs on.
    ProxyService& service =
        world_->Make([&](ProxyService::Dependencies& deps) { deps.ReadDesktopProxy = [&desktop] { return desktop; }; });
    Await(service.InitializeAsync());
    ProxySettings::SystemProxyIp().SetValue(QStringLiteral("127.0.0.1"));

    struct Case {
        const char* Label;
        ProxyMode Mode;
        bool OwnUpstream; // the person set an upstream proxy in our settings
        std::optional<std::string> Ip;
    };
    // The last column is the upstream address the accelerator receives. In hosts mode it is the
    // address from our settings even though that upstream is switched off, so the address alone
    // does not show whether it is used.
    const Case cases[] = {
        {"System mode", ProxyMode::System, false, "proxy.corp.test"},
        {"PAC mode", ProxyMode::PAC, false, "proxy.corp.test"},
        {"hosts mode leaves the desktop's proxy in place", ProxyMode::Hosts, false, "192.0.2.5"},
        {"the person's own upstream setting wins", ProxyMode::System, true, "192.0.2.5"},
        {"the person's own upstream setting wins in PAC mode", ProxyMode::PAC, true, "192.0.2.5"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        ProxySettings::ProxyMode().SetValue(each.Mode);
        // Set in each pass, since the settings are global and the choice of the pass before would
        // still hold.
        ProxySettings::TwoLevelAgentEnable().SetValue(each.OwnUpstream);
        ProxySettings::TwoLevelAgentIp().SetValue(QStringLiteral("192.0.2.5"));
        Await(service.StartOrStopProxyService(true));
        ASSERT_TRUE(service.ProxyStatus());
        const auto& received = world_->accelerator->Received;
        ASSERT_TRUE(received);
        EXPECT_EQ(received->TwoLevelAgentIp, each.Ip);
        // One row of the desktop's list supplies all of this: the http entry is taken, not the
        // https one, which would give other.test and port 443.
        if (each.Ip == "proxy.corp.test") {
            EXPECT_TRUE(received->TwoLevelAgentEnable);
            EXPECT_EQ(received->TwoLevelAgentProxyType, ExternalProxyType::Http);
            EXPECT_EQ(received->TwoLevelAgentPortId, 3128);
            EXPECT_EQ(received->TwoLevelAgentUserName, std::optional<std::string>("user@corp"));
            EXPECT_EQ(received->TwoLevelAgentPassword, std::optional<std::string>("p;ss"));
            EXPECT_EQ(received->TwoLevelAgentBypass,
                      std::optional<std::string>("intranet.test;*.corp.test;10.0.0.0/8"));
            EXPECT_TRUE(received->TwoLevelAgentFromDesktop);
        } else {
            // Without the desktop's proxy the switch follows the person's own setting, and the
            // bypass list is absent rather than empty.
            EXPECT_EQ(received->TwoLevelAgentEnable, each.OwnUpstream);
            EXPECT_FALSE(received->TwoLevelAgentBypass);
            EXPECT_FALSE(received->TwoLevelAgentFromDesktop);
        }
        // Stopped in each pass, so that the next start is a full one and sends its settings anew.
        Await(service.StartOrStopProxyService(false));
    }
}

TEST(DesktopUpstreamTest, TheProxyOfTheDesktopSettings)
{
    struct Case {
        const char* Proxy; // null: no proxy set
        const char* Host; // null: none results
        std::uint16_t Port;
        const char* Socks = nullptr; // the desktop's SOCKS proxy
        bool IsSocks = false; // the result is that one
    };
    const Case cases[] = {
        {"http=proxy.test:3128", "proxy.test", 3128, "socks.test:1080"}, // HTTP first
        {nullptr, "socks.test", 1081, "socks.test:1081", true},
        {nullptr, "2001:db8::2", 1080, "[2001:db8::2]:1080", true},
        {nullptr, nullptr, 0, "socks.test:99999"},
        {"http=proxy.test:3128;https=secure.test:443", "proxy.test", 3128},
        {"https=secure.test:8443", "secure.test", 8443},
        {"proxy.test:8080", "proxy.test", 8080},
        {"http=proxy.test", "proxy.test", 80},
        {"http=[2001:db8::1]:3128", "2001:db8::1", 3128},
        {"http=socks5://proxy.test:1080", nullptr, 0},
        {"http=https://proxy.test:443", nullptr, 0},
        {"http=127.0.0.1:26561", nullptr, 0}, // our own, left by an earlier run
        {"http=localhost:26561", nullptr, 0},
        {"http=127.0.0.1:3128", "127.0.0.1", 3128},
        {"", nullptr, 0},
        {nullptr, nullptr, 0},
    };
    for (const Case& each : cases) {
        // A null text must not reach the trace, so rows without a proxy get a label instead.
        SCOPED_TRACE(each.Proxy ? each.Proxy : "(none)");
        Common::ProxySettings settings;
        // The flag speaks for the ordinary proxy. Rows with only a SOCKS proxy leave it off and
        // are still expected to give a result.
        settings.UseProxy = each.Proxy != nullptr;
        if (each.Proxy) {
            settings.Proxy = QString::fromLatin1(each.Proxy);
        }
        if (each.Socks) {
            settings.SocksProxy = QString::fromLatin1(each.Socks);
        }
        // The address and port of our own proxy are passed in so that it can be recognised;
        // otherwise a leftover entry would make the accelerator its own upstream.
        const auto upstream = UpstreamFromDesktop(settings, QStringLiteral("127.0.0.1"), 26561);
        ASSERT_EQ(upstream.has_value(), each.Host != nullptr);
        if (upstream) {
            EXPECT_EQ(upstream->Host, QString::fromLatin1(each.Host));
            EXPECT_EQ(upstream->Port, each.Port);
            EXPECT_EQ(upstream->Socks, each.IsSocks);
            // None of these rows carries credentials, and then the user name is absent, not empty.
            EXPECT_FALSE(upstream->UserName);
        }
    }
    // A proxy that only the listed hosts use (KDE's reversed exceptions) carries nothing else.
    Common::ProxySettings reversed;
    reversed.Proxy = QStringLiteral("http=proxy.test:3128");
    reversed.ProxyBypass = QStringLiteral("only.test");
    // Reversed, the list means that only.test alone goes through the proxy. Using it as the
    // general upstream would send everything else there.
    reversed.BypassReversed = true;
    reversed.UseProxy = true;
    EXPECT_FALSE(UpstreamFromDesktop(reversed, QStringLiteral("127.0.0.1"), 26561));
}

// Removal from the hosts file fails on the way out, or waits for a gate, as a removal through the
// elevated helper waits for its answer; `beforeUpdate` runs as an update reaches the helper.
class RemovalHosts final : public Client::IHostsFileService
{
public:
    // Fails answers with an error and leaves the file alone. WaitsForGate holds the removals by
    // tag until the test completes the gate. Works passes everything on, for tests that only need
    // beforeUpdate.
    enum class Removal { Fails, WaitsForGate, Works };
    RemovalHosts(std::shared_ptr<Client::IHostsFileService> inner, Removal removal)
        : inner_(std::move(inner)), removal_(removal)
    {
    }
    // The controller tests do not need these, so they do nothing.
    void OpenFile() override {}
    void OpenFileDir() override {}
    QCoro::Task<bool> ResetFile() override { co_return false; }
    Client::OperationResultPairs ReadHostsAllLines() override { return inner_->ReadHostsAllLines(); }
    QCoro::Task<Client::OperationResult> UpdateHosts(QString a, QString d) override
    {
        co_return co_await inner_->UpdateHosts(a, d);
    }
    QCoro::Task<Client::OperationResult> UpdateHosts(std::vector<Client::TextPair> p) override
    {
        co_return co_await inner_->UpdateHosts(p);
    }
    // The form that takes a map is the one a start writes its names with. The hook runs before the
    // real service is asked, so a test can see what was already on disk at that moment.
    QCoro::Task<Client::OperationResult> UpdateHosts(std::map<QString, QString> m) override
    {
        if (beforeUpdate) {
            beforeUpdate();
        }
        co_return co_await inner_->UpdateHosts(m);
    }
    QCoro::Task<Client::OperationResult> RemoveHosts(QString a, QString d) override
    {
        // The real service is asked only in the second branch. These removals of single names do
        // not wait for the gate.
        co_return removal_ == Removal::Fails ? Fail() : co_await inner_->RemoveHosts(a, d);
    }
    QCoro::Task<Client::OperationResult> RemoveHosts(QString d) override
    {
        co_return removal_ == Removal::Fails ? Fail() : co_await inner_->RemoveHosts(d);
    }
    QCoro::Task<Client::OperationResult> RemoveHostsByTag() override
    {
        if (removal_ == Removal::Fails) {
            co_return Fail();
        }
        // Waits before the real removal, so the file still holds the block until the test opens
        // the gate.
        if (removal_ == Removal::WaitsForGate) {
            co_await gate->Task();
        }
        co_return co_await inner_->RemoveHostsByTag();
    }
    // The removal that is also told what was written and which lines were kept aside. It must fail
    // and wait just as the plain one does, because either may be used to undo the steering.
    QCoro::Task<Client::OperationResult> RemoveHostsByTag(std::map<QString, QString> written,
                                                          QStringList backups) override
    {
        if (removal_ == Removal::Fails) {
            co_return Fail();
        }
        if (removal_ == Removal::WaitsForGate) {
            co_await gate->Task();
        }
        co_return co_await inner_->RemoveHostsByTag(std::move(written), std::move(backups));
    }
    QStringList ReadBackupLines(std::map<QString, QString> entries, QStringList known) override
    {
        return inner_->ReadBackupLines(std::move(entries), std::move(known));
    }
    QString HostsPath() const override { return inner_->HostsPath(); }
    // Does nothing, so a file that is restored in these tests was restored by one of the removals.
    QCoro::Task<> OnExitRestoreHosts() override { co_return; }
    bool ContainsHostsByTag() override { return inner_->ContainsHostsByTag(); }

    // Shared and completed from outside, by a test that keeps its own pointer to this object.
    std::shared_ptr<Common::TaskCompletionSource<void>> gate = std::make_shared<Common::TaskCompletionSource<void>>();
    // Optional: an empty function is skipped.
    std::function<void()> beforeUpdate;

private:
    // A fixed error whose text a test can look for in the toast.
    static Client::OperationResult Fail()
    {
        return Client::OperationResult(Client::OperationResultType::Error, QStringLiteral("read-only file system"));
    }
    std::shared_ptr<Client::IHostsFileService> inner_;
    Removal removal_;
};

TEST_F(ProxyServiceTest, AFailedHostsRemovalKeepsTheProxyRunningAndSaysSo)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    ProxyService& service = world_->Make([](ProxyService::Dependencies& deps) {
        // The world's service is moved into the wrapper, which then takes its place; the wrapper
        // is made first, from the old value.
        deps.Hosts = std::make_shared<RemovalHosts>(deps.Hosts, RemovalHosts::Removal::Fails);
    });
    Await(service.InitializeAsync());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());

    // The names still point at the proxy, as the removal failed. Stopping the proxy now would cut
    // them off, so it keeps running and the state stays on.
    Await(service.StartOrStopProxyService(false));
    EXPECT_TRUE(service.ProxyStatus());
    // The attempt is over all the same: neither flag may remain set, or the switch would stay
    // blocked.
    EXPECT_FALSE(service.ProxyStarting());
    EXPECT_FALSE(service.ProxyStopping());
    EXPECT_TRUE(world_->accelerator->Running);
    EXPECT_TRUE(service.Session().has_value());
    // The toast carries the operation, the kind of result and the reason given by the hosts
    // service.
    EXPECT_TRUE(world_->HasToast(ToastIcon::Error, QStringLiteral("Operation Hosts Error read-only file system")));
    // The journal stays, so a later start can still remove the block.
    EXPECT_TRUE(QFile::exists(world_->Path("data/SteeringJournal.json")));
}

TEST_F(ProxyServiceTest, AServiceGoneWhileTheHostsBlockIsRemovedAtTheEndLeavesTheJournalForTheNextStart)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    // The test keeps its own pointer, which serves to open the gate and also keeps the wrapper
    // alive: the suspended removal resumes inside it after the service is gone.
    std::shared_ptr<RemovalHosts> held;
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        held = std::make_shared<RemovalHosts>(deps.Hosts, RemovalHosts::Removal::WaitsForGate);
        deps.Hosts = held;
    });
    Await(service.InitializeAsync());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());

    // Not awaited: it runs as far as the gate and is left suspended there. The task is kept so
    // that its end can be seen.
    auto stopping = service.StopProxyServiceAsync(true);
    world_->service.reset(); // the program ends while the removal is under way
    // The removal goes on now and then returns into a stop whose service no longer exists. That
    // stop has to finish without using it.
    held->gate->SetResult();
    ASSERT_TRUE(WaitUntil([&] { return stopping.isReady(); }));
    // The block is gone because the hosts service completed the removal by itself.
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
    // Deleting the journal was the controller's step. Left in place, it costs the next start a
    // restore that finds little to do, while losing it too early could not be made good.
    EXPECT_TRUE(QFile::exists(world_->Path("data/SteeringJournal.json")));
}

// The person's lines that routing keeps aside are in the journal before the helper rewrites the
// file, and so is a line the person adds for a routed name while routing runs: a kill of both at
// any moment leaves the record that puts them back.
TEST_F(ProxyServiceTest, TheJournalNamesThePersonsLinesKeptAsideBeforeEachRewrite)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    WriteFile(world_->Path("hosts"), HostsBefore + "10.9.8.7 steamcommunity.com\n");
    const SteeringJournal journal(world_->Path("data/SteeringJournal.json"));
    // Reads the journal from disk each time, as a later start would; without a readable journal
    // the list is empty.
    const auto journalled = [&journal] {
        QString error;
        const std::optional<SteeringRecord> record = journal.Read(&error);
        return record ? record->HostsBackups : QStringList();
    };
    // Optional, so that a hook that never ran can be told from one that found no lines in the
    // journal.
    std::optional<QStringList> aheadOfTheUpdate;
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        auto hosts = std::make_shared<RemovalHosts>(deps.Hosts, RemovalHosts::Removal::Works);
        // Takes the journal's state at the moment the update reaches the helper, before the file
        // is rewritten.
        hosts->beforeUpdate = [&] { aheadOfTheUpdate = journalled(); };
        deps.Hosts = hosts;
    });
    Await(service.InitializeAsync());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());
    // A line kept aside is written as a comment with the number of the line it came from, here 4.
    const QString kept = QStringLiteral("#4 10.9.8.7 steamcommunity.com");
    ASSERT_TRUE(aheadOfTheUpdate);
    // Had the journal been written after the update, this would be empty or missing: a kill
    // between the two would then leave a changed file and no record of the line.
    EXPECT_EQ(*aheadOfTheUpdate, QStringList{kept});
    EXPECT_TRUE(QString::fromUtf8(ReadFile(world_->Path("hosts"))).contains(kept));

    // The person adds a line for another routed name, as line 2, saved in place; the helper's
    // watch keeps it aside in its turn, and the journal follows.
    const QByteArray routed = ReadFile(world_->Path("hosts"));
    const qsizetype end = routed.indexOf('\n') + 1;
    QFile file(world_->Path("hosts"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(end));
    // Writes the new line and then the whole rest of the file after it. The text grows, so nothing
    // old remains at its end, and the file stays the same one rather than being replaced by a new
    // file.
    ASSERT_GT(file.write("10.1.1.1 www.steamcommunity.com\n" + routed.mid(end)), 0);
    file.close();
    // Kept with the number 2, since that is where the person put it.
    const QString added = QStringLiteral("#2 10.1.1.1 www.steamcommunity.com");
    ASSERT_TRUE(WaitUntil([&] { return QString::fromUtf8(ReadFile(world_->Path("hosts"))).contains(added); }, 30000));
    // Waited for separately, because the file and the journal are written in two steps by
    // different sides.
    ASSERT_TRUE(WaitUntil([&] { return journalled().contains(added); }, 30000))
        << journalled().join(QLatin1Char(' ')).toStdString();
    // The new line is added to the record; the earlier one must not be lost from it.
    EXPECT_TRUE(journalled().contains(kept));

    Await(service.StartOrStopProxyService(false));
    EXPECT_EQ(ReadFile(world_->Path("hosts")).toStdString(),
              "127.0.0.1\tlocalhost\n10.1.1.1 www.steamcommunity.com\n::1\tlocalhost ip6-localhost\n"
              "# a comment kept as it is\n10.9.8.7 steamcommunity.com\n");
    EXPECT_FALSE(QFile::exists(journal.Path()));
}

TEST_F(ProxyServiceTest, ALostAcceleratorUndoesSteeringAndTheStateFollowsTheListener)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    ProxyService& service = Initialized();
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());

    // Disconnected before the call, so the undoing cannot count on any answer from the
    // accelerator.
    world_->Disconnect();
    world_->accelerator->Running = false; // a restarted accelerator has no listener
    Await(service.OnAcceleratorLostAsync());
    EXPECT_FALSE(service.ProxyStatus());
    // The hosts file is restored without the accelerator, or the names would go on pointing at a
    // proxy that no longer listens.
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
    EXPECT_TRUE(world_->HasToast(ToastIcon::Warning, QStringLiteral("switched off")));

    // Reconnected: a start works again, and the state follows what ProxyRunning reports.
    ASSERT_TRUE(world_->Connect()) << world_->connectError.toStdString();
    // Both sides are off here, so the comparison must change nothing.
    Await(service.SyncWithAcceleratorAsync());
    EXPECT_FALSE(service.ProxyStatus());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());
    // The channel still works; only the listener is gone. The answer to the running question is
    // then the one sign of it.
    world_->accelerator->Running = false; // the listener went away behind our back
    Await(service.SyncWithAcceleratorAsync());
    EXPECT_FALSE(service.ProxyStatus());
    // Noticing the lost listener is not enough: the steering is undone as well.
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
}

TEST_F(ProxyServiceTest, StartFailuresChangeNothingAndSayWhy)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    ProxyService& service = Initialized();

    // The certificate is dealt with before the proxy is started, so this failure comes before
    // anything is sent.
    world_->accelerator->Certificate = StartProxyResultCode::TrustRootCertificateFail;
    auto result = Await(service.StartProxyServiceAsync());
    // The code is kept beside the text, which lets a caller tell certificate failures from the
    // others.
    EXPECT_EQ(result.CertificateError, std::optional(StartProxyResultCode::TrustRootCertificateFail));
    EXPECT_EQ(result.Error, std::optional<QString>(QStringLiteral("Acceleration certificate unavailable")));
    EXPECT_FALSE(world_->accelerator->Received);
    // Set back, so that the following cases get as far as the answer to the start itself.
    world_->accelerator->Certificate = StartProxyResultCode::Ok;

    struct Case {
        StartProxyResultCode Code;
        bool HttpToHttps;
        const char* Expected;
    };
    // BindPortError names both ports because HTTP is being redirected to HTTPS in that row; with
    // the redirect off, one port is named. 126 is not a known code and comes through as a number
    // in a general text.
    for (const Case& c : {Case{StartProxyResultCode::BindPortError, true, "port 443、80 in use"},
                          Case{StartProxyResultCode::ListenerBindFailed, false, "Cannot listen on proxy port (443)"},
                          Case{static_cast<StartProxyResultCode>(126), false, "StaartProxyErrorCode:$126"},
                          Case{StartProxyResultCode::CertificateOperationFailed, false, "Certificate operation"}}) {
        ProxySettings::EnableHttpProxyToHttps().SetValue(c.HttpToHttps);
        // The fake accelerator gives this answer to the next start.
        world_->accelerator->Answer = StartProxyResult{c.Code, std::nullopt};
        result = Await(service.StartProxyServiceAsync());
        EXPECT_TRUE(result.Error.value_or(QString()).contains(QString::fromUtf8(c.Expected)))
            << result.ToString().toStdString();
    }
    // More sites than one root may name: both counts and what to do, as a start failure (no
    // certificate dialog, whose advice would be to remove the certificate).
    world_->accelerator->Answer = StartProxyResult{StartProxyResultCode::TooManySites, std::string("250000 41120")};
    result = Await(service.StartProxyServiceAsync());
    // The detail "250000 41120" is split into the number of sites switched on and the largest
    // number allowed. Both are shown in the locale's way of writing numbers, so the expected text
    // is built with the same locale.
    const QString said = result.Error.value_or(QString());
    EXPECT_FALSE(result.CertificateError);
    EXPECT_TRUE(said.contains(QLocale().toString(250000) + QStringLiteral(" sites are switched on")) &&
                said.contains(QStringLiteral("at most ") + QLocale().toString(41120)) &&
                said.contains(QStringLiteral("Switch some projects off")))
        << said.toStdString();
    // Checked once after all these failures: a trace left by any of them would show here.
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
    EXPECT_FALSE(service.Session().has_value());
    EXPECT_FALSE(QFile::exists(world_->Path("data/SteeringJournal.json")));

    // Port taken in hosts mode: nothing is asked of the accelerator.
    world_->accelerator->Received.reset();
    // Listens on a port the system picks, so the test does not depend on a fixed port being free.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    ProxySettings::SystemProxyIp().SetValue(QStringLiteral("127.0.0.1"));
    // The port that is already in use becomes the hosts port, so the start must find it taken and
    // name it.
    ProxyService& busy = world_->Make([&](ProxyService::Dependencies& deps) { deps.HostsPort = taken.serverPort(); });
    Await(busy.InitializeAsync());
    result = Await(busy.StartProxyServiceAsync());
    EXPECT_TRUE(result.Error.value_or(QString()).contains(QString::number(taken.serverPort())))
        << result.ToString().toStdString();
    // Received was reset above, since the earlier failures did reach the accelerator.
    EXPECT_FALSE(world_->accelerator->Received);
}

TEST_F(ProxyServiceTest, CatalogueFallsBackToTheCacheFileAndTheSelectionSurvivesARestart)
{
    ProxyService& first = Initialized();
    EXPECT_FALSE(first.IsLoadingAccelerate());
    ASSERT_EQ(first.Groups().size(), 2u);
    // The flat list has an order of its own: the first group of the catalogue begins with the
    // community project, yet "Other" leads here.
    EXPECT_EQ(first.ProxyDomainsList().front().Name, std::optional<std::string>("Other"));
    EXPECT_TRUE(QFile::exists(world_->Path("data/LOCAL_ACCELERATE.json")));
    // Switch the "Other" project on and the community one off: the set is saved.
    EXPECT_TRUE(first.SetProjectEnabled(Common::Guid::Parse("7c9e6679-7425-40de-944b-e07fc1f90ae7"), true));
    EXPECT_TRUE(first.SetProjectEnabled(Common::Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e"), false));
    const auto saved = ProxySettings::SupportProxyServicesStatus().Value();
    ASSERT_TRUE(saved);
    // One entry remains: switching off removes an id from the set, and switching on adds it.
    EXPECT_EQ(saved->Count(), 1);
    EXPECT_TRUE(saved->Contains(QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7")));

    // The web service is down now: the file's catalogue comes back with the saved switches.
    world_->catalogue.reset();
    // A new service stands for the next run of the program. It shares nothing with the first but
    // the settings and the files.
    ProxyService& second = world_->Make();
    Await(second.InitializeAsync());
    ASSERT_EQ(second.Groups().size(), 2u);
    const auto enabled = second.GetEnableProxyDomains();
    ASSERT_EQ(enabled.size(), 2u); // the file's checked project and the restored one
    std::vector<std::string> names;
    for (const auto& project : enabled) {
        names.push_back(project.Name.value_or(""));
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Off project"), names.end());

    // A damaged cache file and no service: an empty catalogue, and still no failure.
    WriteFile(world_->Path("data/LOCAL_ACCELERATE.json"), QByteArray("\x93\xc1", 2));
    ProxyService& third = world_->Make();
    Await(third.InitializeAsync());
    // Unreadable counts as having no cached catalogue. The service still becomes ready, so the
    // page can be used and loaded again.
    EXPECT_TRUE(third.Groups().empty());
    EXPECT_TRUE(third.IsInitialized());
    EXPECT_FALSE(third.IsLoadingAccelerate());
}

// A cache file saved before the answers' texts were bounded: its names reach the page bounded;
// one whose domain list is longer than any real one is not used.
TEST_F(ProxyServiceTest, ACacheFileWithOversizedTextsIsReadBoundedOrNotAtAll)
{
    world_->catalogue.reset();
    WebService::AccelerateProjectDTO project;
    // Four times the limit for shown texts, so it is certain to be shortened.
    project.Name = std::string(4 * WebService::MaxDisplayTextBytes, 'p');
    project.MatchDomainNames = "steamcommunity.com";
    project.Id = Common::Guid::Parse("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    WebService::AccelerateProjectGroupDTO group;
    group.Name = std::string(4 * WebService::MaxDisplayTextBytes, 'g');
    group.Items.emplace().push_back(project);
    const QString path = world_->Path("data/LOCAL_ACCELERATE.json");
    QString error;
    // Written through the cache file's own code, so the reader finds a well-formed file whose only
    // fault is its size.
    ASSERT_TRUE(AccelerateCacheFile::Save(path, {group}, &error)) << error.toStdString();
    ProxyService& first = world_->Make();
    Await(first.InitializeAsync());
    ASSERT_EQ(first.Groups().size(), 1u);
    const WebService::AccelerateProjectGroupDTO& read = first.Groups()[0];
    // The limit counts bytes and includes the mark that shows the cut.
    EXPECT_LE(read.Name->size(), WebService::MaxDisplayTextBytes);
    EXPECT_TRUE(read.Name->ends_with("\xE2\x80\xA6"));
    ASSERT_TRUE(read.Items && read.Items->size() == 1);
    EXPECT_LE((*read.Items)[0].Name->size(), WebService::MaxDisplayTextBytes);
    // Domain names are data, not shown text: shortening them would change which sites are matched,
    // so they come through whole.
    EXPECT_EQ((*read.Items)[0].MatchDomainNames, project.MatchDomainNames);

    (*group.Items)[0].MatchDomainNames = std::string(WebService::MaxDataTextBytes + 1, 'a');
    // One byte above the larger limit for data. Here the catalogue is refused as a whole, as a cut
    // list could end in the middle of a name.
    ASSERT_TRUE(AccelerateCacheFile::Save(path, {group}, &error)) << error.toStdString();
    ProxyService& second = world_->Make();
    Await(second.InitializeAsync());
    EXPECT_TRUE(second.Groups().empty());
}

TEST_F(ProxyServiceTest, AProjectWithoutUpstreamCertificateCheckStaysOffUntilAllowed)
{
    // The catalogue has the community project checked, and says it skips the upstream check.
    const Common::Guid community = Common::Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    // Changed before the service is made, so it sees the flag from its first load.
    world_->catalogue->front().Items->front().IgnoreSSLCertVerification = true;
    ProxyService& service = Initialized();
    EXPECT_TRUE(service.IsUnverifiedProject(community));
    // The catalogue has the project checked, but that alone is not the person's agreement.
    EXPECT_TRUE(service.GetEnableProxyDomains().empty());
    // Neither its own switch nor its group's turns it on.
    EXPECT_FALSE(service.SetProjectEnabled(community, true));
    // True, because the group's switch itself was carried out; the project inside it is passed
    // over, as the next check shows.
    EXPECT_TRUE(service.SetGroupEnabled(QStringLiteral("Steam community"), true));
    EXPECT_TRUE(service.GetEnableProxyDomains().empty());

    // Allowed knowingly: on, and still on at the next start.
    EXPECT_TRUE(service.AllowUnverifiedProject(community));
    ASSERT_EQ(service.GetEnableProxyDomains().size(), 1u);
    ProxyService& next = world_->Make();
    Await(next.InitializeAsync());
    // The agreement is stored with the settings: a new service with the same catalogue has the
    // project on without asking again.
    ASSERT_EQ(next.GetEnableProxyDomains().size(), 1u);
    EXPECT_EQ(next.GetEnableProxyDomains().front().Id, community);
    // A project that checks its upstream cannot be "allowed".
    EXPECT_FALSE(next.AllowUnverifiedProject(Common::Guid::Parse("7c9e6679-7425-40de-944b-e07fc1f90ae7")));
}

TEST_F(ProxyServiceTest, TheRootIsTrustedOnlyWithThePersonsAgreement)
{
    // The fake accelerator reports a root that is not trusted yet, which makes the start ask.
    world_->accelerator->RootTrusted = false;
    int asked = 0;
    bool agree = false;
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        // Counts the questions and gives the answer held at that moment, so one service can be
        // declined first and agreed to later.
        deps.ConfirmCertificateTrust = [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return agree;
        };
    });
    Await(service.InitializeAsync());
    // Declined: no start, nothing steered, and no failure dialog (the person chose so).
    Await(service.StartOrStopProxyService(true));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(service.ProxyStatus());
    // The question comes before the start is sent, so a refusal leaves the accelerator without
    // settings.
    EXPECT_FALSE(world_->accelerator->Received);
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
    // Agreed: the root is set up and the proxy starts.
    agree = true;
    Await(service.StartOrStopProxyService(true));
    // A refusal is not remembered: the next start asks again.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(service.ProxyStatus());
    Await(service.StartOrStopProxyService(false));
    // Once trusted nobody is asked again.
    world_->accelerator->RootTrusted = true;
    Await(service.StartOrStopProxyService(true));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(service.ProxyStatus());
    Await(service.StartOrStopProxyService(false));
}

TEST_F(ProxyServiceTest, WithoutAGameServiceAddressTheStartSaysWhereItGoes)
{
    // A fresh install: no service address, so no catalogue and no cached one.
    world_->catalogue.reset();
    world_->accelerator->RootTrusted = false;
    int asked = 0;
    // A path means that no address is set, and names the file to set it in; no value means that
    // there is one. The service only quotes the path.
    std::optional<QString> unset = QStringLiteral("/home/p/.local/share/Lumora/Settings/WebServiceSettings.json");
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        deps.UnsetServiceAddressFile = [&] { return unset; };
        deps.ConfirmCertificateTrust = [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        };
    });
    Await(service.InitializeAsync());
    const auto result = Await(service.StartProxyServiceAsync());
    // The message gives both the name of the setting and the file's path, so the person knows what
    // to write and where.
    EXPECT_TRUE(result.Error.value_or(QString()).contains(
        QStringLiteral("no game service address is set: set it as ApiBaseUrl in ") + *unset))
        << result.ToString().toStdString();
    EXPECT_FALSE(result.CertificateError);
    // Nothing else was asked or started, and no word of an empty selection.
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(world_->accelerator->Received);
    EXPECT_FALSE(world_->HasToast(ToastIcon::Warning, QStringLiteral("No acceleration is enabled")));
}

TEST_F(ProxyServiceTest, WithAServiceThatGaveNoListAndNoneKeptTheStartSaysSoAndStartsNothing)
{
    // An address is set, but the service does not answer and no list was ever kept.
    world_->catalogue.reset();
    world_->accelerator->RootTrusted = false;
    int asked = 0;
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        // No value: an address is set, so the reason must be a different one from that of the test
        // above.
        deps.UnsetServiceAddressFile = [] { return std::optional<QString>(); };
        deps.ServiceAddress = [] { return QStringLiteral("https://service.example/"); };
        deps.ConfirmCertificateTrust = [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        };
    });
    Await(service.InitializeAsync());
    Await(service.StartOrStopProxyService(true));
    EXPECT_FALSE(service.ProxyStatus());
    // The message names the address that was tried, which shows a mistyped one to the person.
    EXPECT_TRUE(world_->HasToast(ToastIcon::Error,
                                 QStringLiteral("the game service at https://service.example/ could not give it")))
        << (world_->toasts.empty() ? "" : world_->toasts.back().second.toStdString());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(world_->accelerator->Received);
    EXPECT_FALSE(world_->HasToast(ToastIcon::Warning, QStringLiteral("No acceleration is enabled")));

    // A service that answers with an empty list: the start goes on, with the word that nothing
    // is selected.
    world_->catalogue = ProjectGroups{};
    // Loads the list again on the same service. An empty list is an answer, whereas the missing
    // one before was none, and the start treats the two differently.
    Await(service.InitializeAccelerateAsync());
    // Trusted now, so the start runs through without a question.
    world_->accelerator->RootTrusted = true;
    Await(service.StartOrStopProxyService(true));
    EXPECT_TRUE(world_->HasToast(ToastIcon::Warning, QStringLiteral("No acceleration is enabled")));
    // With nothing selected the start still reaches the accelerator; the toast is a word of
    // warning, not a refusal.
    EXPECT_TRUE(world_->accelerator->Received);
    Await(service.StartOrStopProxyService(false));
}

TEST_F(ProxyServiceTest, AStartWhileTheListOfSitesLoadsTakesTheListItGets)
{
    // Completed by the test when it likes, so the list is certain to be still loading when the
    // start is made.
    auto answer = std::make_shared<Common::TaskCompletionSource<std::optional<ProjectGroups>>>();
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        deps.LoadCatalogue = [answer]() -> QCoro::Task<std::optional<ProjectGroups>> {
            co_return co_await answer->Task();
        };
        deps.UnsetServiceAddressFile = [] { return std::optional<QString>(); };
    });
    // Neither task is awaited yet: the load is suspended in its request, and the start has to wait
    // for that same load.
    auto load = service.InitializeAccelerateAsync();
    auto start = service.StartOrStopProxyService(true);
    // The service gives no answer: the start says so rather than run with nothing.
    answer->TrySetResult(std::nullopt);
    // The load is finished first and then the start, which takes the outcome of the load it waited
    // for.
    Await(std::move(load));
    Await(std::move(start));
    EXPECT_FALSE(service.ProxyStatus());
    EXPECT_FALSE(world_->accelerator->Received);
    EXPECT_TRUE(world_->HasToast(ToastIcon::Error, QStringLiteral("could not give it")));
}

TEST_F(ProxyServiceTest, AStopTheAcceleratorDoesNotAnswerEndsItAndLeavesRoutingOff)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    int ended = 0;
    // Counts how often the service has the accelerator ended, instead of ending a real process.
    ProxyService& service =
        world_->Make([&](ProxyService::Dependencies& deps) { deps.EndAccelerator = [&] { ++ended; }; });
    Await(service.InitializeAsync());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());
    // Makes sure that there is steering to undo before the accelerator falls silent.
    ASSERT_NE(ReadFile(world_->Path("hosts")), HostsBefore);

    // The accelerator no longer answers: its calls fail.
    world_->Disconnect();
    // Clears the word of the start, so that the count below covers the stop alone.
    world_->toasts.clear();
    Await(service.StartOrStopProxyService(false));
    EXPECT_FALSE(service.ProxyStatus());
    EXPECT_FALSE(service.ProxyStarting());
    // The fake is ended once. A proxy left running without an answer would otherwise keep its
    // ports.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(service.GetTrayState(), ProxyTrayState::Off);
    // Restored although the stop call failed, since undoing the hosts file does not need the
    // accelerator.
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
    // Said in the person's words, and only so.
    ASSERT_EQ(world_->toasts.size(), 1u);
    EXPECT_EQ(world_->toasts[0],
              std::make_pair(ToastIcon::Warning,
                             QStringLiteral("The acceleration service did not answer when asked to stop, so it was "
                                            "ended. Routing is off and your connections go direct again.")));
    // The timer is gone: the shown time no longer runs.
    const qint64 shown = service.AccelerateTimeMs();
    world_->now += std::chrono::seconds(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.AccelerateTimeMs(), shown);

    // A new accelerator: routing starts again.
    ASSERT_TRUE(world_->Connect()) << world_->connectError.toStdString();
    Await(service.StartOrStopProxyService(true));
    EXPECT_TRUE(service.ProxyStatus());
    Await(service.StartOrStopProxyService(false));
    EXPECT_FALSE(service.ProxyStatus());
    // Still one: an accelerator that answers its stop is left running.
    EXPECT_EQ(ended, 1);
}

TEST(DnsPreCheckTest, ServersAreAskedAtThePortTheirLineNames)
{
    struct Case {
        const char* Line;
        std::optional<ProxyService::DnsCheckServer> Expected;
    };
    // Spaces around a line are dropped, and the port is 53 unless the line names one. An IPv6
    // address needs brackets to carry a port, so the last part of 2001:db8::1 is not taken for
    // one; brackets without a port are refused. An https address is kept whole, with port 443 and
    // the flag set. Ports 0, 99999 and x make the line unusable.
    const Case cases[] = {
        {"223.5.5.5", ProxyService::DnsCheckServer{QStringLiteral("223.5.5.5"), 53, false}},
        {" 127.0.0.1:5353 ", ProxyService::DnsCheckServer{QStringLiteral("127.0.0.1"), 5353, false}},
        {"[2001:db8::1]:54", ProxyService::DnsCheckServer{QStringLiteral("2001:db8::1"), 54, false}},
        {"2001:db8::1", ProxyService::DnsCheckServer{QStringLiteral("2001:db8::1"), 53, false}},
        {"System Default", ProxyService::DnsCheckServer{QStringLiteral("System Default"), 53, false}},
        {"https://dns.example/dns-query",
         ProxyService::DnsCheckServer{QStringLiteral("https://dns.example/dns-query"), 443, true}},
        {"1.2.3.4:0", std::nullopt},
        {"1.2.3.4:99999", std::nullopt},
        {"1.2.3.4:x", std::nullopt},
        {"[::1]", std::nullopt},
    };
    for (const Case& each : cases) {
        // Compares the whole result, so address, port and flag must all agree, and an unusable
        // line must give no value.
        EXPECT_EQ(ProxyService::SplitDnsServer(QString::fromLatin1(each.Line)), each.Expected) << each.Line;
    }
    // The check asks each usable line with its port, in order, until one answers.
    std::vector<std::pair<QString, quint16>> asked;
    const bool answered = Await(ProxyService::CheckDnsServersWith(
        {QStringLiteral("1.2.3.4:0"), QStringLiteral("127.0.0.1:5353"), QStringLiteral("10.0.0.1")},
        [&](QString server, quint16 port, bool) -> QCoro::Task<bool> {
            asked.emplace_back(server, port);
            co_return port == 53;
        }));
    EXPECT_TRUE(answered);
    EXPECT_EQ(asked, (std::vector<std::pair<QString, quint16>>{{QStringLiteral("127.0.0.1"), 5353},
                                                               {QStringLiteral("10.0.0.1"), 53}}));
}

TEST_F(ProxyServiceTest, AWebServiceThatNeverAnswersGivesWayToTheCacheFile)
{
    Initialized(); // writes the cache file
    // Stays open throughout the initialisation, as a service does that accepts the request and
    // then says nothing.
    auto never = std::make_shared<Common::TaskCompletionSource<std::optional<ProjectGroups>>>();
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        deps.LoadCatalogue = [never]() -> QCoro::Task<std::optional<ProjectGroups>> {
            co_return co_await never->Task();
        };
        // A short limit keeps the test quick; the wait for the list ends after 50 ms and the file
        // is read.
        deps.CatalogueTimeout = std::chrono::milliseconds(50);
    });
    Await(service.InitializeAsync());
    EXPECT_TRUE(service.IsInitialized());
    EXPECT_EQ(service.Groups().size(), 2u);
    // Completed at the end, so the suspended request can finish instead of being left waiting. By
    // then the service has its list from the file.
    never->TrySetResult(std::optional<ProjectGroups>(ProjectGroups{}));
}

TEST_F(ProxyServiceTest, AFailedScriptLoadLeavesTheControllerUnavailableUntilARetry)
{
    bool fail = true;
    // The callback reads the flag at each call, so the same service can fail first and succeed on
    // the retry.
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        deps.InitializeScripts = [&]() -> QCoro::Task<> {
            if (fail) {
                throw std::runtime_error("script table unreadable");
            }
            co_return;
        };
    });
    Await(service.InitializeAsync());
    // The exception does not leave InitializeAsync: it becomes the unavailable state and a toast
    // with its text.
    EXPECT_FALSE(service.IsInitialized());
    EXPECT_EQ(service.GetTrayState(), ProxyTrayState::Unavailable);
    EXPECT_TRUE(world_->HasToast(ToastIcon::Error, QStringLiteral("script table unreadable")));
    fail = false;
    // The failed attempt must not count as done, or this call would return without loading the
    // scripts.
    Await(service.InitializeAsync());
    EXPECT_TRUE(service.IsInitialized());
    EXPECT_EQ(service.GetTrayState(), ProxyTrayState::Off);
}

TEST_F(ProxyServiceTest, TheServerSideTokenIsCachedUntilItExpiresOrTheUserSignsOut)
{
    int requests = 0;
    QString user = QStringLiteral("user-a");
    // A project of this kind needs the token; the catalogue is changed before the service loads
    // it.
    world_->catalogue->front().Items->front().ProxyType = WebService::ProxyType::ServerAccelerate;
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    ProxyService& service = world_->Make([&](ProxyService::Dependencies& deps) {
        // The token is held for a user, so the service asks who is signed in and compares.
        deps.CurrentUser = [&]() -> QCoro::Task<QString> { co_return QString(user); };
        // Each token carries the number of its request, so the text received shows which request
        // it came from. It is good for ten minutes on the injected clock.
        deps.RequestServerSideToken = [&]() -> QCoro::Task<std::optional<ServerSideProxyToken>> {
            ++requests;
            co_return ServerSideProxyToken{QStringLiteral("token-%1").arg(requests),
                                           world_->now + std::chrono::minutes(10)};
        };
    });
    Await(service.InitializeAsync());
    // Two full rounds at the same clock time: the second start uses the token of the first, and
    // the count stays at 1.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Await(service.StartProxyServiceAsync()).IsSuccess());
        Await(service.StopProxyServiceAsync());
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(world_->accelerator->Received->ServerSideProxyToken, std::optional<std::string>("token-1"));
    // Eleven minutes later the ten of token-1 have run out, so the next start requests token-2.
    world_->now += std::chrono::minutes(11);
    ASSERT_TRUE(Await(service.StartProxyServiceAsync()).IsSuccess());
    Await(service.StopProxyServiceAsync());
    EXPECT_EQ(world_->accelerator->Received->ServerSideProxyToken, std::optional<std::string>("token-2"));
    // Another user (or none, after a sign-out) never gets the held token.
    user = QStringLiteral("user-b");
    // The clock has not moved since token-2 was given, so it is still good in time. Only the
    // changed user makes the third request necessary.
    ASSERT_TRUE(Await(service.StartProxyServiceAsync()).IsSuccess());
    Await(service.StopProxyServiceAsync());
    EXPECT_EQ(world_->accelerator->Received->ServerSideProxyToken, std::optional<std::string>("token-3"));
    // Drops the held token at once, without waiting for its time to run out.
    service.ClearServerSideToken();
    EXPECT_FALSE(service.HasServerSideToken());
}

TEST_F(ProxyServiceTest, NetworkRepairUndoesEverythingAndClearsTheRunningState)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::Hosts);
    bool flushed = false;
    ProxyService& service =
        world_->Make([&](ProxyService::Dependencies& deps) { deps.FlushResolverCache = [&] { flushed = true; }; });
    Await(service.InitializeAsync());
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());
    // Run while routing is on, so the repair has to take down a live session and not only
    // leftovers.
    Await(service.FixNetwork());
    EXPECT_FALSE(service.ProxyStatus());
    EXPECT_FALSE(world_->accelerator->Running);
    EXPECT_TRUE(flushed);
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
    EXPECT_TRUE(world_->HasToast(ToastIcon::Success, QStringLiteral("Repairing the network is complete")));
    // A start after the repair steers again.
    Await(service.StartOrStopProxyService(true));
    ASSERT_TRUE(service.ProxyStatus());
    // The repair leaves no state behind that would keep a later start from writing the file.
    EXPECT_NE(ReadFile(world_->Path("hosts")), HostsBefore);
    // Leaving the program while routing is on restores the file too, with no stop before it.
    Await(service.ExitAsync());
    EXPECT_EQ(ReadFile(world_->Path("hosts")), HostsBefore);
}

TEST(HostsSteeringPlanTest, RefusesWhatTheProjectDoesNotCover)
{
    // Plans one project without touching a file. The second argument is the address for names
    // without one of their own, and the third is an extra local name that is planned along with
    // them.
    const auto plan = BuildHostsSteeringPlan({Catalogue().front().Items->front()}, QStringLiteral("127.0.0.1"),
                                             QStringLiteral("local.lumora.app"));
    // Four names: steamcommunity.com, its www and store names, and the local one. The three
    // refused are the ones the project lists without covering them.
    EXPECT_EQ(plan.DomainToAddress.size(), 4u);
    EXPECT_EQ(plan.DomainToAddress.at(QStringLiteral("store.steamcommunity.com")), QStringLiteral("10.0.0.8"));
    EXPECT_EQ(plan.DomainToAddress.at(QStringLiteral("local.lumora.app")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(plan.Refused.size(), 3u);
}

TEST(OperateProxyServiceResultTest, FormsAndText)
{
    // Absent members are written as nothing, but their labels and the spaces around them stay.
    EXPECT_EQ(OperateProxyServiceResult().ToString(),
              QStringLiteral("OperateProxyServiceResult { Error = , Exception = , CertificateError =  }"));
    // The exception's own text becomes the error, so a caller can show it without looking at the
    // exception.
    const auto fromException =
        OperateProxyServiceResult::FromException(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(fromException.Error, std::optional<QString>(QStringLiteral("x")));
    EXPECT_FALSE(fromException.IsSuccess());
    const OperateProxyServiceResult text(QStringLiteral("y"));
    EXPECT_FALSE(text.Exception);
    EXPECT_FALSE(text.CertificateError);
    // A text of nothing but spaces counts as no error.
    EXPECT_TRUE(OperateProxyServiceResult(QStringLiteral("  ")).IsSuccess());
    // The code is printed by its name, after the other members.
    EXPECT_TRUE(
        OperateProxyServiceResult::Certificate(QStringLiteral("c"), StartProxyResultCode::TrustRootCertificateCanceled)
            .ToString()
            .endsWith(QStringLiteral("CertificateError = TrustRootCertificateCanceled }")));
}

} // namespace
} // namespace ControllerTest
