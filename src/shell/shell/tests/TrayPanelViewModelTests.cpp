// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel's state: the acceleration session's figures through On, Stopping and Off, the
// one open section, the accounts read only while their section is open, the feeds ended when an
// entry is replaced, and the action menus' entries with their live bindings.
#include "TrayTestEntries.h"
#include "shell/shell/TrayPanel.h"
#include "shell/shell/TrayPanelViewModel.h"

#include "ui-kit/texts/Strings.h"

#include "QtTestSupport.h"

#include <QThreadPool>
#include <QVariantList>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace Veyra::Zentrix::Client {
namespace {

// Drives a TrayPanelViewModel by hand: tests build tray entries, pass them in through
// SetAccelerator, SetAccounts or SetOtherActions, and push states through the callbacks the view
// model hands over on subscribing. A callback therefore exists only after its entry has been set
// or its section opened. Live subscriptions are counted, so a feed that should have ended shows up
// as a wrong count. Where time matters, Now is replaced by a fixed or movable clock in
// nanoseconds, of which `second` is one second's worth. Traffic reads can still be running on the
// global thread pool, so tests that start them wait for it before their entries go away.
constexpr std::int64_t second = 1'000'000'000;

// A key missing from the table gives an empty string, so comparing with this alone could match two
// missing texts.
QString Text(const char16_t* key)
{
    return Resources::Strings::GetString(QStringView(key)).value_or(QString());
}

// An entry whose feed the test drives; `Subscribed` counts live subscriptions.
struct AcceleratorEntry {
    std::shared_ptr<TrayMenuItem> Item = std::make_shared<TrayMenuItem>();
    // Empty until the view model subscribes; calling it then plays the part of the accelerator
    // changing state.
    std::function<void(TrayToggleState)> Feed;
    // Held by a shared pointer so that a subscription can still count itself out whatever the
    // lifetime of the entry.
    std::shared_ptr<int> Subscribed = std::make_shared<int>(0);
    std::shared_ptr<TrayAccelerationSession> Session = std::make_shared<TrayAccelerationSession>();
    // Atomic because reads can run on a pool thread while the test looks at the count.
    std::atomic<int> Reads{0};
    bool FailReads = false;

    AcceleratorEntry()
    {
        Item->Command = [] {};
        // The lambdas hold `this`, so the entry has to outlive the view model that uses it; the
        // tests declare it first for that.
        Item->ToggleState = [this](std::function<void(TrayToggleState)> feed) -> TraySubscription {
            Feed = std::move(feed);
            ++*Subscribed;
            // A shared_ptr runs its deleter even for a null pointer, so dropping the last copy of
            // the subscription lowers the count.
            return std::shared_ptr<void>(nullptr, [count = Subscribed](void*) { --*count; });
        };
        Item->SessionProvider = [this] { return Session; };
        // The session starts at 100 seconds on the test's clock, not at zero, so the duration has
        // to be a difference.
        Session->StartedTimestamp = 100 * second;
        Session->Projects = {QStringLiteral("Steam Store"), QStringLiteral("Community")};
        Session->ReadTraffic = [this]() -> std::optional<TrayTrafficSample> {
            // Counted before the possible throw, so failed reads are included.
            ++Reads;
            if (FailReads) {
                throw std::runtime_error("counter gone");
            }
            // In order: bytes sent, bytes received, the sending rate and the receiving rate, as
            // the upload and download texts expected below show.
            return TrayTrafficSample{10485760, 2048, 1536, 0};
        };
    }
};

TEST(TrayPanelViewModelTest, StatusTextsComeFromTheTextTable)
{
    // The last row casts 42, a value with no name in this table, which has to read as unavailable
    // rather than as nothing.
    const std::pair<TrayToggleState, const char16_t*> states[] = {
        {TrayToggleState::Unavailable, u"Tray_AcceleratorUnavailable"},
        {TrayToggleState::Loading, u"Tray_AcceleratorLoading"},
        {TrayToggleState::Off, u"Off"},
        {TrayToggleState::Starting, u"Tray_AcceleratorStarting"},
        {TrayToggleState::On, u"On"},
        {TrayToggleState::Stopping, u"Tray_AcceleratorStopping"},
        {TrayToggleState::Preparing, u"Tray_AcceleratorPreparing"},
        {static_cast<TrayToggleState>(42), u"Tray_AcceleratorUnavailable"},
    };
    for (const auto& [state, key] : states) {
        EXPECT_EQ(TrayPanelViewModel::StatusText(state), Text(key)) << int(state);
        // Catches a key that is missing from the table, where both sides of the comparison above
        // could be empty.
        EXPECT_FALSE(TrayPanelViewModel::StatusText(state).isEmpty());
    }
    EXPECT_EQ(TrayPanelViewModel::AccountsStatusText(TrayAccountsStatus::Loading), Text(u"Loading"));
    // Loaded has the text for an empty list, as it is only with no rows that a loaded state needs
    // words.
    EXPECT_EQ(TrayPanelViewModel::AccountsStatusText(TrayAccountsStatus::Loaded), Text(u"Tray_NoSavedAccounts"));
    EXPECT_EQ(TrayPanelViewModel::AccountsStatusText(TrayAccountsStatus::Failed), Text(u"Tray_AccountReadFailed"));
}

TEST(TrayPanelViewModelTest, TheSessionsFiguresRunWhileOnFreezeWhileStoppingAndResetWhenOff)
{
    AcceleratorEntry entry;
    // 159.5 seconds on the clock, 59.5 after the session's start; the half second is cut off, not
    // rounded, so the duration reads 00:00:59.
    std::int64_t now = 100 * second + 59 * second + second / 2;
    TrayPanelViewModel viewModel(nullptr);
    // Captured by reference, so raising `now` later moves the view model's clock.
    viewModel.Now = [&now] { return now; };
    EXPECT_EQ(viewModel.AccelerationStatus(), Text(u"Tray_AcceleratorUnavailable"));
    EXPECT_FALSE(viewModel.CanToggleAcceleration());

    viewModel.SetAccelerator(entry.Item, TrayToggleState::Off);
    EXPECT_TRUE(viewModel.CanToggleAcceleration());
    EXPECT_FALSE(viewModel.HasAccelerationSession());
    ASSERT_TRUE(entry.Feed);

    entry.Feed(TrayToggleState::On);
    EXPECT_TRUE(viewModel.HasAccelerationSession());
    EXPECT_EQ(viewModel.AccelerationProjects().size(), 2);
    EXPECT_EQ(viewModel.AccelerationDuration(), QStringLiteral("00:00:59"));
    EXPECT_TRUE(viewModel.IsMetricsTimerActive());
    // The figures stay unknown until the first read has delivered its sample, so the test waits
    // instead of checking at once.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return viewModel.UploadTraffic() != TrayPanelTexts::Unknown(); }));
    EXPECT_EQ(viewModel.UploadTraffic(), TrayPanelTexts::Traffic(1536, 10485760));
    EXPECT_EQ(viewModel.DownloadTraffic(), TrayPanelTexts::Traffic(0, 2048));
    // Another half second makes exactly 60, which has to carry over into the minutes.
    now += second / 2;
    viewModel.UpdateSessionMetrics();
    EXPECT_EQ(viewModel.AccelerationDuration(), QStringLiteral("00:01:00"));
    viewModel.SetAreProjectsExpanded(true);
    EXPECT_TRUE(viewModel.AreProjectsExpanded());

    entry.Feed(TrayToggleState::Stopping); // frozen: same session, no timer, no switch
    EXPECT_TRUE(viewModel.IsAccelerationOn());
    EXPECT_FALSE(viewModel.CanToggleAcceleration());
    EXPECT_FALSE(viewModel.IsMetricsTimerActive());
    // Ten more seconds pass and the metrics are updated by hand, yet the duration must stay where
    // Stopping froze it.
    now += 10 * second;
    viewModel.UpdateSessionMetrics();
    EXPECT_EQ(viewModel.AccelerationDuration(), QStringLiteral("00:01:00"));

    // Off ends the session, and with it go the figures and the open projects section.
    entry.Feed(TrayToggleState::Off);
    EXPECT_FALSE(viewModel.HasAccelerationSession());
    EXPECT_EQ(viewModel.AccelerationDuration(), TrayPanelTexts::Unknown());
    EXPECT_EQ(viewModel.UploadTraffic(), TrayPanelTexts::Unknown());
    EXPECT_EQ(viewModel.DownloadTraffic(), TrayPanelTexts::Unknown());
    EXPECT_FALSE(viewModel.AreProjectsExpanded());
    // A read started while On may still be using `entry`, which is destroyed when this test
    // returns.
    QThreadPool::globalInstance()->waitForDone();
}

TEST(TrayPanelViewModelTest, AFailingTrafficReadShowsNothingAndTheNextTickReadsAgain)
{
    AcceleratorEntry entry;
    // Set before the view model gets the entry, so that no read can have started yet.
    entry.FailReads = true;
    TrayPanelViewModel viewModel(nullptr);
    viewModel.Now = [] { return 200 * second; };
    viewModel.SetAccelerator(entry.Item, TrayToggleState::On);
    // Reaching a second read proves that a failed one does not stay outstanding for good and block
    // those after it.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] {
        viewModel.UpdateSessionMetrics(); // skipped while a read is outstanding
        return entry.Reads >= 2;
    }));
    EXPECT_EQ(viewModel.UploadTraffic(), TrayPanelTexts::Unknown());
    QThreadPool::globalInstance()->waitForDone(); // reads still running use the entry
}

TEST(TrayPanelViewModelTest, ReplacingTheEntryEndsItsFeedAndTheSameEntryChangesNothing)
{
    AcceleratorEntry first;
    // Within this test `second` is an entry and hides the time constant of that name.
    AcceleratorEntry second;
    TrayPanelViewModel viewModel(nullptr);
    viewModel.SetAccelerator(first.Item, TrayToggleState::Off);
    first.Feed(TrayToggleState::Starting);
    // The Off passed here is ignored: for an entry already in place, the state its feed last
    // reported holds, and no second subscription is made.
    viewModel.SetAccelerator(first.Item, TrayToggleState::Off); // same entry: state kept
    EXPECT_EQ(viewModel.State(), TrayToggleState::Starting);
    EXPECT_EQ(*first.Subscribed, 1);
    // With a new entry the state passed in does count, until its own feed reports something.
    viewModel.SetAccelerator(second.Item, TrayToggleState::Loading);
    EXPECT_EQ(*first.Subscribed, 0);
    EXPECT_EQ(*second.Subscribed, 1);
    EXPECT_EQ(viewModel.State(), TrayToggleState::Loading);
    // Disposing has to release the subscription as well, not only replacing the entry.
    viewModel.Dispose();
    EXPECT_EQ(*second.Subscribed, 0);
}

TEST(TrayPanelViewModelTest, OneSectionOpensAtATimeAndAccountsAreReadOnlyWhileTheirsIsOpen)
{
    AcceleratorEntry entry;
    auto group = std::make_shared<TrayMenuItem>();
    // Receives the view model's callback when the accounts section opens; calling it delivers a
    // snapshot of the accounts.
    std::function<void(const TrayAccountsSnapshot&)> snapshots;
    auto subscribed = std::make_shared<int>(0);
    group->AccountSnapshots = [&](std::function<void(const TrayAccountsSnapshot&)> feed) -> TraySubscription {
        snapshots = std::move(feed);
        ++*subscribed;
        return std::shared_ptr<void>(nullptr, [subscribed](void*) { --*subscribed; });
    };
    TrayPanelViewModel viewModel(nullptr);
    viewModel.Now = [] { return 0; };

    viewModel.SetAreProjectsExpanded(true); // no session: stays closed
    EXPECT_FALSE(viewModel.AreProjectsExpanded());
    viewModel.SetAccounts(group);
    EXPECT_TRUE(viewModel.HasAccountGroup());
    // Having a group is not enough to read accounts; the subscription waits for the section to
    // open.
    EXPECT_EQ(*subscribed, 0);

    viewModel.SetAreAccountsExpanded(true);
    EXPECT_EQ(*subscribed, 1);
    // Until the first snapshot arrives the section counts as loading, with no rows.
    EXPECT_EQ(viewModel.AccountsStatus(), TrayAccountsStatus::Loading);
    EXPECT_TRUE(viewModel.HasNoAccounts());
    snapshots({TrayAccountsStatus::Loaded, {}});
    EXPECT_TRUE(viewModel.HasNoAccounts());
    EXPECT_EQ(viewModel.AccountStatusText(), Text(u"Tray_NoSavedAccounts"));
    // This account is both current and recent, and the row expected below has no recent badge:
    // being current takes precedence.
    TrayAccountItem current{
        QStringLiteral("gabe"), {}, QStringLiteral("https://avatars.example/gabe.jpg"), nullptr, true, true};
    // Recent but not current, so it does get the badge. Its detail is only spaces, which has to
    // count as having none.
    TrayAccountItem recent{QStringLiteral("alt"), QStringLiteral("  "), {}, nullptr, false, true};
    snapshots({TrayAccountsStatus::Loaded, {current, recent}});
    ASSERT_EQ(viewModel.AccountRows().size(), 2);
    const QVariantMap first = viewModel.AccountRows().at(0).toMap();
    const QVariantMap second = viewModel.AccountRows().at(1).toMap();
    EXPECT_TRUE(first.value(QStringLiteral("isCurrent")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("avatarUrl")).toString(), QStringLiteral("https://avatars.example/gabe.jpg"));
    EXPECT_FALSE(first.value(QStringLiteral("showRecentBadge")).toBool());
    EXPECT_TRUE(second.value(QStringLiteral("showRecentBadge")).toBool());
    EXPECT_FALSE(second.value(QStringLiteral("hasDetail")).toBool());

    // The projects open and close the accounts (their feed ends), and back.
    entry.Feed = nullptr;
    // An accelerator that is on brings a session, which is what the projects section lacked when
    // it refused to open above.
    viewModel.SetAccelerator(entry.Item, TrayToggleState::On);
    viewModel.SetAreProjectsExpanded(true);
    EXPECT_TRUE(viewModel.AreProjectsExpanded());
    EXPECT_FALSE(viewModel.AreAccountsExpanded());
    EXPECT_EQ(*subscribed, 0);
    viewModel.SetAreAccountsExpanded(true);
    EXPECT_FALSE(viewModel.AreProjectsExpanded());
    // Opening the section again subscribes afresh; the count is back at one, not two.
    EXPECT_EQ(*subscribed, 1);

    // A group without a feed reads as failed; refreshing needs its command.
    auto silent = std::make_shared<TrayMenuItem>();
    // The accounts section is still open here, so the new group is used at once.
    viewModel.SetAccounts(silent);
    EXPECT_EQ(viewModel.AccountsStatus(), TrayAccountsStatus::Failed);
    EXPECT_FALSE(viewModel.CanRefreshAccounts());
    auto refreshable = std::make_shared<TrayMenuItem>();
    refreshable->RefreshCommand = [] {};
    // A refresh command alone is enough to allow refreshing, even though this group has no feed
    // either.
    viewModel.SetAccounts(refreshable);
    EXPECT_TRUE(viewModel.CanRefreshAccounts());
    viewModel.SetAccounts(nullptr); // the open section closes with its group
    EXPECT_FALSE(viewModel.AreAccountsExpanded());
    // The accelerator was switched on above, so a traffic read may still be using `entry`.
    QThreadPool::globalInstance()->waitForDone();
}

// Gives null past the end of the list or when the item is not a TrayActionEntry.
TrayActionEntry* EntryAt(const QVariantList& list, qsizetype index)
{
    return index < list.size() ? qobject_cast<TrayActionEntry*>(list.at(index).value<QObject*>()) : nullptr;
}

TEST(TrayPanelViewModelTest, TheActionMenusKeepTheEntriesThatDoSomethingAndRunThemById)
{
    TrayPanelViewModel viewModel(nullptr);
    int changes = 0;
    QObject::connect(&viewModel, &TrayPanelViewModel::otherActionsChanged, [&changes] { ++changes; });
    EXPECT_TRUE(viewModel.TokenActions().isEmpty());
    EXPECT_EQ(viewModel.TokenCount(), QStringLiteral("0"));

    QStringList ran;
    // Makes a command that appends its name to `ran`, so the list shows which commands ran and in
    // what order.
    const auto run = [&ran](const char* what) { return [&ran, what] { ran.append(QString::fromLatin1(what)); }; };
    // "no command" and "nothing" can do nothing and are left out at the top of their menus, while
    // "Idle" stays because it sits inside a group.
    viewModel.SetOtherActions(
        Action("Authenticator", nullptr, {Action("alice", run("alice")), Action("no command", nullptr)}),
        {{QStringLiteral("Tools"), Action("Tools", nullptr, {Action("Clean", run("clean")), Action("Idle", nullptr)})},
         {QStringLiteral("Empty"), Action("nothing", nullptr)}});
    // Both lists are replaced by one call, which signals a single change.
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(viewModel.TokenActions().size(), 1);
    EXPECT_EQ(viewModel.TokenCount(), QStringLiteral("1"));
    EXPECT_EQ(EntryAt(viewModel.TokenActions(), 0)->Name(), QStringLiteral("alice"));
    ASSERT_EQ(viewModel.PluginActions().size(), 1); // "nothing" is left out
    TrayActionEntry* tools = EntryAt(viewModel.PluginActions(), 0);
    // An entry with no command of its own, such as this group, has no id to run by.
    EXPECT_EQ(tools->ActionId(), -1);
    ASSERT_EQ(tools->Children().size(), 2); // below the top every entry shows
    EXPECT_EQ(EntryAt(tools->Children(), 1)->Name(), QStringLiteral("Idle"));

    EXPECT_TRUE(viewModel.RunAction(EntryAt(tools->Children(), 0)->ActionId()));
    EXPECT_TRUE(viewModel.RunAction(EntryAt(viewModel.TokenActions(), 0)->ActionId()));
    // The -1 that groups carry must not run anything, nor may an id that was never given out.
    EXPECT_FALSE(viewModel.RunAction(-1));
    EXPECT_FALSE(viewModel.RunAction(99));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("clean"), QStringLiteral("alice")}));

    viewModel.SetOtherActions(nullptr, {});
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(viewModel.TokenActions().isEmpty());
    EXPECT_TRUE(viewModel.PluginActions().isEmpty());
    EXPECT_FALSE(viewModel.RunAction(0)); // the old ids are gone with their entries
}

// Each entry shows, is usable and is checked as its bindings and checked feed say, live, until
// the entries are replaced or the panel ends.
TEST(TrayPanelViewModelTest, AnActionEntryFollowsItsBindingsAndItsCheckedFeed)
{
    // With this argument "visible" starts out false while "usable" starts true, as the first
    // checks on the entry show.
    EntrySwitches switches(false);
    auto entry = Action("Overlay", [] {});
    // A binding names an object and one of its properties; the entry takes its value from there.
    entry->IsVisibleBinding = {&switches, "visible"};
    entry->IsEnabledBinding = {&switches, "usable"};
    std::function<void(bool)> checkedFeed;
    auto feeds = std::make_shared<int>(0);
    // Having this feed is what makes an entry checkable; "Plain" has none and must not be.
    entry->CheckedState = [&checkedFeed, feeds](std::function<void(bool)> feed) -> TraySubscription {
        checkedFeed = std::move(feed);
        ++*feeds;
        return std::shared_ptr<void>(nullptr, [feeds](void*) { --*feeds; });
    };
    auto plain = Action("Plain", [] {});
    plain->IsVisibleBinding = {&switches, "noSuchProperty"}; // applies nothing

    TrayPanelViewModel viewModel(nullptr);
    viewModel.SetOtherActions(nullptr, {{QStringLiteral("A"), entry}, {QStringLiteral("B"), plain}});
    TrayActionEntry* shown = EntryAt(viewModel.PluginActions(), 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->Checkable());
    EXPECT_FALSE(EntryAt(viewModel.PluginActions(), 1)->Checkable());
    EXPECT_TRUE(EntryAt(viewModel.PluginActions(), 1)->Shown());
    struct Case {
        const char* property;
        bool value;
        // The getter to check goes with the property it should follow, so one loop can serve both
        // bindings.
        bool (TrayActionEntry::*read)() const;
    };
    EXPECT_FALSE(shown->Shown());
    EXPECT_TRUE(shown->Enabled());
    // Each property is switched one way and then back, so a binding that follows only its first
    // change would fail. The loop leaves "visible" false and "usable" true.
    for (const Case& c :
         {Case{"visible", true, &TrayActionEntry::Shown}, Case{"usable", false, &TrayActionEntry::Enabled},
          Case{"visible", false, &TrayActionEntry::Shown}, Case{"usable", true, &TrayActionEntry::Enabled}}) {
        SCOPED_TRACE(std::string(c.property) + (c.value ? " on" : " off"));
        switches.setProperty(c.property, c.value);
        EXPECT_EQ((shown->*c.read)(), c.value);
    }
    ASSERT_TRUE(checkedFeed);
    EXPECT_FALSE(shown->Checked());
    checkedFeed(true);
    EXPECT_TRUE(shown->Checked());
    EXPECT_EQ(*feeds, 1);

    // Replaced entries follow nothing any more; the panel's end stops the new ones.
    viewModel.SetOtherActions(nullptr, {{QStringLiteral("A"), entry}});
    // Still one: the old entry's feed has ended and the new entry has subscribed, although both
    // come from the same item.
    EXPECT_EQ(*feeds, 1);
    TrayActionEntry* again = EntryAt(viewModel.PluginActions(), 0);
    // The loop left this false, so the new entry can show only by following the change.
    switches.setProperty("visible", true);
    EXPECT_TRUE(again->Shown());
    viewModel.Dispose();
    EXPECT_EQ(*feeds, 0);
    // After Dispose the switch no longer reaches the entry, which keeps the value it had last.
    switches.setProperty("visible", false);
    EXPECT_TRUE(again->Shown());
}

} // namespace
} // namespace Veyra::Zentrix::Client
