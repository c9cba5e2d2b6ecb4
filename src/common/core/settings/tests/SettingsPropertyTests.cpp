// SPDX-License-Identifier: GPL-3.0-or-later
// Settings properties over a real store: change notification and its thread, model writes,
// saving, following the file, accessors, and the collection, dictionary and list-of-records kinds.
#include "SettingsTestSupport.h"

#include "common/core/settings/SettingsCollectionProperty.h"
#include "common/core/settings/SettingsDeclaration.h"
#include "common/core/settings/SettingsProperty.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

#include "QtTestSupport.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

namespace {

using namespace SettingsTest;

using Text = SettingsProperty<std::optional<QString>, TestSettings_>;
// Fixes the model class, so a test names just the value type. That type must match the named
// member exactly: the accessor lookup treats a member of another type as missing.
template <typename T>
using Plain = SettingsStructProperty<T, TestSettings_>;
using Names = SettingsCollectionProperty<QString, OrderedSet<QString>, TestSettings_>;
using Notes = SettingsDictionaryProperty<QString, std::optional<QString>, TestSettings_::NoteMap, TestSettings_>;
using Entries = SettingsPropertyOf<std::shared_ptr<std::vector<TestEntry>>, TestSettings_>;
using EntryList = std::shared_ptr<std::vector<TestEntry>>;

// What one notification carried. For the collection, dictionary and list kinds T is a shared_ptr,
// so Old and New share the object with whoever else holds it: a later edit in place would show
// here, while a replaced object would not.
template <typename T>
struct Change {
    T Old;
    T New;
    // Taken inside the handler, because after the call nothing tells on which thread it ran.
    bool OnUiThread;
};

// Records the notifications of one property.
template <typename T>
class Notifications
{
public:
    // Subscribes for good: the lambda captures this and nothing here removes it, so the recorder
    // must live as long as notifications of the property can still arrive.
    template <typename P>
    explicit Notifications(P& property)
    {
        property.AddValueChanged([this](auto&, const SettingsPropertyValueChangedEventArgs<T>& args) {
            std::lock_guard lock(mutex_);
            changes_.push_back({args.OldValue, args.NewValue, QThread::currentThread() == qApp->thread()});
        });
    }
    // Returns a copy taken under the lock, so a test can index into it while further notifications
    // are being added. Each call is a new snapshot; take one copy when several entries have to
    // belong together.
    std::vector<Change<T>> Get() const
    {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    std::size_t Count() const { return Get().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<Change<T>> changes_;
};

class SettingsPropertyTest : public ::testing::Test
{
protected:
    // ISettings::Load writes a file of defaults when none exists, so a test has a file and an
    // inode to compare with before it makes its first change. Properties are built in the test
    // bodies, after this, and find the store loaded.
    void SetUp() override
    {
        env_.Load<TestSettings_>(false);
        path_ = env_.PathOf(TestSettings_::Name);
    }

    // Each save replaces the file by another one.
    ino_t FileVersion() const
    {
        struct stat status = {};
        // The inode tells a rewrite even when the new text equals the old one, which comparing
        // contents cannot. A file that stat does not find gives 0.
        return ::stat(QFile::encodeName(path_).constData(), &status) == 0 ? status.st_ino : 0;
    }
    // Asks the monitor each time instead of keeping the pointer: a reload puts a new model object
    // in place, and a kept one would go on showing the values from before the outside edit.
    std::shared_ptr<TestSettings_> Model() const { return env_.Monitor<TestSettings_>()->CurrentValue(); }
    QByteArray File() const { return ReadAll(path_); }

    SettingsEnvironment env_;
    QString path_;
};

// The order can be seen only from inside a handler, since all three steps are done once SetValue
// returns. The handler therefore notes whether the model already has the new value and whether the
// file is still the old one.
TEST_F(SettingsPropertyTest, AChangeWritesTheModelThenNotifiesThenSaves)
{
    Plain<std::int32_t> number(7, true, QStringLiteral("Number"));
    const ino_t saved = FileVersion();
    // Both flags start at the value that fails the test, so a handler that is never called cannot
    // pass for the right order.
    bool modelHadValue = false;
    bool savedBeforeNotification = true;
    number.AddValueChanged([&](auto&, const auto& args) {
        modelHadValue = Model()->Number == args.NewValue;
        savedBeforeNotification = FileVersion() != saved;
    });
    Notifications<std::int32_t> changes(number);

    number.SetValue(7); // the stored value: nothing at all
    EXPECT_EQ(changes.Count(), 0U);
    EXPECT_EQ(FileVersion(), saved);

    // From 7 to 12 on the UI thread: the handler runs within SetValue, without an event loop, sees
    // 12 in the model and the old inode on disk, and the file is replaced before SetValue returns.
    number.SetValue(12);
    ASSERT_EQ(changes.Count(), 1U);
    EXPECT_EQ(changes.Get()[0].Old, 7);
    EXPECT_EQ(changes.Get()[0].New, 12);
    EXPECT_TRUE(changes.Get()[0].OnUiThread);
    EXPECT_TRUE(modelHadValue);
    EXPECT_FALSE(savedBeforeNotification);
    EXPECT_NE(FileVersion(), saved);
    // The comma is part of the match: without it a number such as 120 would be found as well.
    EXPECT_TRUE(File().contains("\"Number\": 12,"));
    EXPECT_EQ(number.Value(), 12);
    EXPECT_EQ(number.ToString(), QStringLiteral("12"));
}

// Three views of one setting are kept apart here: Value is what was set, ActualValue falls back to
// the default when that is blank, and the model holds nothing for a blank or default text, so the
// file says null.
TEST_F(SettingsPropertyTest, ReferenceValuesAtTheirDefaultOrBlankAreAbsentInTheModel)
{
    Text text(QStringLiteral("initial"), true, QStringLiteral("Text"));
    Notifications<std::optional<QString>> changes(text);
    EXPECT_EQ(text.Value(), QStringLiteral("initial"));

    // Three blanks count as a change and are announced as they are, yet ActualValue gives
    // "initial" and the model's Text has no value.
    text.SetValue(QStringLiteral("   "));
    EXPECT_EQ(text.ActualValue(), QStringLiteral("initial"));
    EXPECT_EQ(text.ToString(), QStringLiteral("   "));
    EXPECT_FALSE(Model()->Text.has_value());
    EXPECT_TRUE(File().contains("\"Text\": null,"));
    ASSERT_EQ(changes.Count(), 1U);
    EXPECT_EQ(changes.Get()[0].Old, QStringLiteral("initial"));
    EXPECT_EQ(changes.Get()[0].New, QStringLiteral("   "));

    text.SetValue(QStringLiteral("x"));
    EXPECT_EQ(Model()->Text, QStringLiteral("x"));
    text.SetValue(QStringLiteral("initial")); // the default: stored, announced, absent in the model
    // One announcement each for the blanks, for "x" and for the default.
    EXPECT_EQ(changes.Count(), 3U);
    EXPECT_FALSE(Model()->Text.has_value());

    // Reset writes the default itself.
    text.Reset(false);
    // The property already holds "initial", so SetValue with the same text would do nothing; Reset
    // announces it all the same and raises the count from 3 to 4.
    EXPECT_EQ(changes.Count(), 4U) << "a reset is announced even without a change";
    EXPECT_EQ(Model()->Text, QStringLiteral("initial"));
    // The null is left from the last SetValue, which saved the default as absent. Model and file
    // differ until the next save.
    EXPECT_TRUE(File().contains("\"Text\": null,")) << "Reset(false) does not save";
    text.Reset(true);
    EXPECT_TRUE(File().contains("\"Text\": \"initial\","));
}

// A change made off the UI thread is stored at once but announced later, so the value a handler
// finds in the property can be newer than the one it is being told about.
TEST_F(SettingsPropertyTest, ChangesOnAWorkerAreAnnouncedOnTheUiThreadInOrder)
{
    Plain<double> ratio(0.5, true, QStringLiteral("Ratio"));
    Notifications<double> changes(ratio);
    // Zero means not taken yet, which works because neither value set below is zero.
    double heldDuringFirst = 0;
    ratio.AddValueChanged([&](auto& sender, const auto&) {
        if (heldDuringFirst == 0) {
            heldDuringFirst = static_cast<Plain<double>&>(sender).Value();
        }
    });
    std::thread worker([&] {
        ratio.SetValue(1.5);
        ratio.SetValue(2.5);
    });
    // Joining before the event loop runs makes the outcome certain: both values are stored before
    // the first announcement is delivered.
    worker.join();
    EXPECT_EQ(changes.Count(), 0U) << "queued, not run on the worker";
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return changes.Count() == 2; }));
    const auto got = changes.Get();
    EXPECT_EQ(got[0].Old, 0.5);
    EXPECT_EQ(got[0].New, 1.5);
    EXPECT_EQ(got[1].Old, 1.5);
    EXPECT_EQ(got[1].New, 2.5);
    EXPECT_TRUE(got[0].OnUiThread && got[1].OnUiThread);
    // The first announcement says 0.5 to 1.5, but the property holds 2.5 by then. A handler that
    // needs each step must use the arguments, not the sender's value.
    EXPECT_EQ(heldDuringFirst, 2.5);
}

// An exception from a handler ends the round for the handlers after it and goes to the
// process-wide handler instead of the caller of SetValue. The value stays and the save still
// follows.
TEST_F(SettingsPropertyTest, AFailingHandlerStopsTheNotificationButNotTheChange)
{
    Plain<bool> flag(false, true, QStringLiteral("Flag"));
    std::exception_ptr reported;
    SettingsPropertyBase<>::SetUnhandledExceptionHandler(
        [&](std::exception_ptr failure, const QString&) { reported = failure; });
    bool laterCalled = false;
    flag.AddValueChanged([](auto&, const auto&) { throw std::runtime_error("handler failed"); });
    flag.AddValueChanged([&](auto&, const auto&) { laterCalled = true; });
    EXPECT_NO_THROW(flag.SetValue(true));
    // Removed before the assertions: the handler refers to a local of this test, and an ASSERT
    // that fails leaves the function at once.
    SettingsPropertyBase<>::SetUnhandledExceptionHandler(nullptr);
    EXPECT_FALSE(laterCalled);
    ASSERT_TRUE(reported);
    EXPECT_EQ(Veyra::Common::ExceptionMessage(reported), "handler failed");
    EXPECT_TRUE(flag.Value());
    EXPECT_TRUE(File().contains("\"Flag\": true,"));
}

// A subscription is identified by the shared pointer, so the same handler object must be passed to
// take it off again. Adding it twice gives two calls for each change, and a null handler adds
// none.
TEST_F(SettingsPropertyTest, ThePropertyChangedBridgeAnnouncesValue)
{
    Plain<TestMode> mode(TestMode::Sleep, true, QStringLiteral("Mode"));
    int calls = 0;
    QString name;
    auto handler = std::make_shared<const SettingsPropertyBase<>::PropertyChangedHandler>(
        [&](SettingsPropertyBase<>&, const QString& property) {
            ++calls;
            name = property;
        });
    mode.AddPropertyChanged(handler);
    mode.AddPropertyChanged(handler);
    mode.AddPropertyChanged(nullptr);
    mode.SetValue(TestMode::Lock);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(name, QStringLiteral("Value"));
    mode.RemovePropertyChanged(handler); // only the later subscription goes
    mode.RemovePropertyChanged(handler);
    mode.SetValue(TestMode::Shutdown);
    // Two calls from the change to Lock and one from the change to Shutdown: the second removal
    // takes nothing more away, so one of the two subscriptions is still there.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(mode.ToString(), QStringLiteral("Shutdown"));
}

TEST_F(SettingsPropertyTest, SubscribeGivesTheActualValueAndThenEveryNewValue)
{
    Text text(QStringLiteral("fallback"), true, QStringLiteral("Text"));
    text.SetValue(std::nullopt);
    std::vector<std::optional<QString>> seen;
    // With true as the last argument the callback runs before Subscribe returns. It gets the
    // actual value, so for the missing text set above it sees "fallback" and not an empty
    // optional.
    auto listener = text.Subscribe([&](const std::optional<QString>& value) { seen.push_back(value); }, true);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0], QStringLiteral("fallback"));
    text.SetValue(QStringLiteral("a"));
    listener->Dispose();
    // Disposing a second time has no effect, so an owner need not remember whether it has done so.
    // The "b" set afterwards is not seen.
    listener->Dispose();
    text.SetValue(QStringLiteral("b"));
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1], QStringLiteral("a"));
}

// The test writes the file behind the store's back, so each change has to come through the file
// watcher and OptionsMonitor's Reload. Reload replaces the model and tells its listeners, and a
// property announces a change only if its own value differs.
TEST_F(SettingsPropertyTest, AnOutsideEditIsTakenOverAndAnnouncedWithoutSaving)
{
    Plain<std::int32_t> number(7, true, QStringLiteral("Number"));
    Text text(QStringLiteral("initial"), true, QStringLiteral("Text"));
    Notifications<std::int32_t> numberChanges(number);
    Notifications<std::optional<QString>> textChanges(text);

    // A model of its own, not the store's: changing the store's model here would hide whether the
    // value really came from the file.
    TestSettings_ edited;
    edited.Number = 99;
    // Equal to what the text property already holds, so this edit must be announced for the number
    // alone.
    edited.Text = QStringLiteral("initial");
    WriteAll(path_, SettingsExtensions::SaveToBytes(edited));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return numberChanges.Count() == 1; }, 30000));
    EXPECT_EQ(number.Value(), 99);
    EXPECT_EQ(numberChanges.Get()[0].Old, 7);
    EXPECT_TRUE(numberChanges.Get()[0].OnUiThread);
    EXPECT_EQ(Model()->Number, 99);
    EXPECT_EQ(File(), SettingsExtensions::SaveToBytes(edited)) << "a reload does not save";

    // A later edit of the text: its announcement comes after anything the first edit announced,
    // so once it is here the unchanged text of the first edit must not have been announced.
    edited.Text = QStringLiteral("second");
    WriteAll(path_, SettingsExtensions::SaveToBytes(edited));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return textChanges.Count() >= 1; }, 30000));
    ASSERT_EQ(textChanges.Count(), 1U) << "an unchanged value is not announced";
    EXPECT_EQ(textChanges.Get()[0].Old, QStringLiteral("initial"));
    EXPECT_EQ(textChanges.Get()[0].New, QStringLiteral("second"));
    EXPECT_EQ(numberChanges.Count(), 1U);

    // A disposed property no longer follows the file. The text changes in the same edit: the
    // reload that announces it has handled the number too.
    number.Dispose();
    edited.Number = 100;
    edited.Text = QStringLiteral("third");
    WriteAll(path_, SettingsExtensions::SaveToBytes(edited));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return textChanges.Count() >= 2; }, 30000));
    // The file now says 100, but the disposed property keeps the last value it took over. It can
    // still be set, as the 5 below shows; it just no longer hears of reloads.
    EXPECT_EQ(number.Value(), 99);
    EXPECT_EQ(numberChanges.Count(), 1U);
    number.SetValue(5);
    EXPECT_EQ(number.Value(), 5);
}

TEST_F(SettingsPropertyTest, AccessorsAreFoundByExactNameAndShared)
{
    using A = SettingsPropertyAccessors<std::int32_t, TestSettings_>;
    // Both lookups give the same accessor, so properties of one member share it.
    EXPECT_EQ(A::Get(QStringLiteral("Number")), A::Get(QStringLiteral("Number")));
    try {
        A::Get(QStringLiteral("number"));
        FAIL();
    } catch (const MissingMemberException& error) {
        // The message names the class with its namespace and the member as it was asked for, lower
        // case n included, since the lookup does not ignore case.
        EXPECT_STREQ(error.what(), "Member 'SettingsTest.TestSettings_.number' not found.");
    }
    EXPECT_THROW(A::Get(QStringLiteral("Text")), MissingMemberException) << "a member of another type";
    // A default-constructed QString is null, and a property without a member name is refused in
    // its constructor.
    EXPECT_THROW(Plain<bool>(false, true, QString()), Veyra::Common::ArgumentNullException);
}

// Forgetting the class after the property is built leaves the save as the one step that can fail.
// Unlike a failed write, which goes to the save failure handler, this failure reaches the caller
// of SetValue; by then the property and the model already hold the new value.
TEST_F(SettingsPropertyTest, AClassThatWasNeverLoadedFailsToSaveAfterTheChange)
{
    Plain<bool> flag(false, true, QStringLiteral("Flag"));
    ISettings::ResetForTesting<TestSettings_>();
    EXPECT_THROW(flag.SetValue(true), Veyra::Common::KeyNotFoundException);
    EXPECT_TRUE(flag.Value());
    EXPECT_TRUE(Model()->Flag);
}

// A settings file linked to where nothing can be written (a read-only checkout, a full disk; here
// a folder that is a plain file, which stops root too): the change holds in this run, the save's
// failure reaches the handler with the file and the system's reason, and nothing is thrown.
TEST_F(SettingsPropertyTest, ASaveThatCannotBeWrittenIsReportedAndTheValueHolds)
{
    const QString blocker = QFileInfo(path_).absolutePath() + QStringLiteral("/blocker");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::remove(path_));
    // The link leads to a path below a plain file. The system refuses that with "Not a directory"
    // whatever the user's rights are, which a folder without write permission would not do for
    // root.
    ASSERT_TRUE(QFile::link(blocker + QStringLiteral("/TestSettings.json"), path_));
    std::vector<std::pair<QString, QString>> reported;
    SettingsStoreDetail::SetSaveFailureHandler(
        [&reported](const QString& file, const QString& reason) { reported.emplace_back(file, reason); });
    Plain<std::int32_t> number(7, true, QStringLiteral("Number"));
    Plain<bool> flag(false, true, QStringLiteral("Flag"));

    EXPECT_NO_THROW(number.SetValue(12));
    EXPECT_NO_THROW(flag.SetValue(true));
    // Taken off before the assertions, because it writes to a vector of this test.
    SettingsStoreDetail::SetSaveFailureHandler(nullptr);

    EXPECT_EQ(number.Value(), 12);
    EXPECT_TRUE(flag.Value());
    EXPECT_EQ(Model()->Number, 12);
    // One report for each change, not for each try: TrySave repeats a failing write up to four
    // times before it throws, and two changes give two entries.
    ASSERT_EQ(reported.size(), 2U);
    // The file is reported by the name the program uses for it, not by the place the link leads
    // to.
    EXPECT_EQ(reported[0].first, path_);
    EXPECT_EQ(reported[0].second, QStringLiteral("Not a directory"));
    EXPECT_TRUE(QFileInfo(path_).isSymLink()) << "the link stays";
}

TEST_F(SettingsPropertyTest, CollectionOperationsWorkOnACopyOfTheDefault)
{
    const auto defaults =
        std::make_shared<OrderedSet<QString>>(OrderedSet<QString>{QStringLiteral("A"), QStringLiteral("B")});
    Names names(defaults, true, QStringLiteral("Names"));
    Notifications<std::shared_ptr<OrderedSet<QString>>> changes(names);

    // As long as the property has no collection of its own, Count and Items see nothing, while
    // Contains and ActualValue look at the default.
    EXPECT_EQ(names.Count(), 0U);
    EXPECT_TRUE(names.Items().empty());
    EXPECT_TRUE(names.Contains(QStringLiteral("A")));
    EXPECT_EQ(names.ActualValue(), defaults);

    // The first Add copies the default and changes the copy: A and B become A, B and C, and the
    // shared default keeps its two elements.
    names.Add(QStringLiteral("C"));
    EXPECT_EQ(names.Items(), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(defaults->Count(), 2U);
    EXPECT_EQ(changes.Count(), 1U);
    EXPECT_TRUE(File().contains("\"Names\": [\n    \"A\",\n    \"B\",\n    \"C\"\n  ],"));
    EXPECT_EQ(Model()->Names, names.Value()) << "the model holds the property's own collection";

    const ino_t saved = FileVersion();
    // Once there is a collection of its own, Remove announces and saves even if the element is
    // absent. Only the return value tells the difference.
    EXPECT_FALSE(names.Remove(QStringLiteral("X")));
    EXPECT_EQ(changes.Count(), 2U) << "announced also when nothing was removed";
    EXPECT_NE(FileVersion(), saved);

    EXPECT_TRUE(names.Remove(QStringLiteral("A")));
    EXPECT_EQ(names.Items(), (std::vector<QString>{QStringLiteral("B"), QStringLiteral("C")}));

    // Assigning an equal collection changes nothing.
    const ino_t before = FileVersion();
    names.SetValue(
        std::make_shared<OrderedSet<QString>>(OrderedSet<QString>{QStringLiteral("B"), QStringLiteral("C")}));
    // Still 3, from Add and the two Remove calls: another object with the same elements in the
    // same order counts as equal.
    EXPECT_EQ(changes.Count(), 3U);
    EXPECT_EQ(FileVersion(), before);
    // In another order it is a change.
    names.SetValue(
        std::make_shared<OrderedSet<QString>>(OrderedSet<QString>{QStringLiteral("C"), QStringLiteral("B")}));
    EXPECT_EQ(changes.Count(), 4U);
    EXPECT_TRUE(File().contains("\"Names\": [\n    \"C\",\n    \"B\"\n  ],"));

    // Clear works in two stages. The first call goes back to no collection, written as null, and
    // the default applies again. The second, finding none, makes an empty one, written as [],
    // which hides the default: Contains no longer finds A.
    names.Clear(); // drops the own collection
    EXPECT_EQ(names.Count(), 0U);
    EXPECT_EQ(names.ActualValue(), defaults);
    EXPECT_TRUE(File().contains("\"Names\": null,"));
    names.Clear(); // an empty own collection
    EXPECT_EQ(names.Count(), 0U);
    EXPECT_FALSE(names.Contains(QStringLiteral("A")));
    EXPECT_TRUE(File().contains("\"Names\": [],"));
}

// With neither a collection of its own nor elements in the default there is nothing to copy, so
// Remove returns false without an announcement, unlike a Remove that misses in an existing
// collection.
TEST_F(SettingsPropertyTest, RemovingWithoutAnyElementsAnnouncesNothing)
{
    Names names(nullptr, true, QStringLiteral("Names"));
    Notifications<std::shared_ptr<OrderedSet<QString>>> changes(names);
    EXPECT_FALSE(names.Remove(QStringLiteral("A")));
    Names emptyDefault(std::make_shared<OrderedSet<QString>>(), true, QStringLiteral("Names"));
    EXPECT_FALSE(emptyDefault.Remove(QStringLiteral("A")));
    EXPECT_EQ(changes.Count(), 0U);
    EXPECT_FALSE(names.Contains(QStringLiteral("A")));
}

TEST_F(SettingsPropertyTest, DictionaryOperations)
{
    const auto defaults =
        std::make_shared<TestSettings_::NoteMap>(TestSettings_::NoteMap{{QStringLiteral("a"), QStringLiteral("1")}});
    Notes notes(defaults, true, QStringLiteral("Notes"));
    Notifications<std::shared_ptr<TestSettings_::NoteMap>> changes(notes);

    EXPECT_TRUE(notes.ContainsKey(QStringLiteral("a")));
    EXPECT_EQ(notes.Get(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(notes.Get(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(notes.Keys(), std::vector<QString>{QStringLiteral("a")});
    // Like the set, Count sees just the property's own entries, while Get, ContainsKey and Keys
    // above answer from the default.
    EXPECT_EQ(notes.Count(), 0U);

    notes.Add(QStringLiteral("b"), QStringLiteral("2"));
    notes.Add(QStringLiteral("a"), QStringLiteral("one")); // replaces, keeps its place
    EXPECT_EQ(changes.Count(), 2U);
    // The first Add copied the default, so replacing "a" did not reach the map that was passed in.
    EXPECT_EQ(defaults->Find(QStringLiteral("a"))->value(), QStringLiteral("1"));
    EXPECT_TRUE(File().contains("\"Notes\": {\n    \"a\": \"one\",\n    \"b\": \"2\"\n  }"));

    const ino_t saved = FileVersion();
    // The new value is in memory only; the file still says "2" for b until something else saves.
    notes.Set(QStringLiteral("b"), QStringLiteral("two")); // the indexer neither announces nor saves
    EXPECT_EQ(notes.Get(QStringLiteral("b")), QStringLiteral("two"));
    EXPECT_EQ(changes.Count(), 2U);
    EXPECT_EQ(FileVersion(), saved);
    EXPECT_EQ(notes.Get(QStringLiteral("missing")), std::nullopt);

    EXPECT_TRUE(notes.Remove(QStringLiteral("a")));
    EXPECT_FALSE(notes.ContainsKey(QStringLiteral("a")));
    // This save also carries the "two" that Set left unsaved.
    EXPECT_TRUE(File().contains("\"Notes\": {\n    \"b\": \"two\"\n  }"));
}

TEST_F(SettingsPropertyTest, AListOfRecordsChangesOnlyWhenARecordDiffers)
{
    // Settles at compile time that a shared vector of records selects the list property, the kind
    // that compares record by record.
    static_assert(std::is_same_v<Entries, SettingsListProperty<TestEntry, TestSettings_>>);
    Entries entries(nullptr, true, QStringLiteral("Entries"));
    Notifications<EntryList> changes(entries);
    EXPECT_FALSE(entries.Value());
    EXPECT_TRUE(entries.Items().empty());

    const std::vector<TestEntry> first{{QStringLiteral("game"), 2, std::nullopt, TestMode::Hibernate},
                                       {QStringLiteral("other"), 0, QStringLiteral("n"), TestMode::Sleep}};
    entries.SetItems(first);
    ASSERT_EQ(changes.Count(), 1U);
    EXPECT_FALSE(changes.Get()[0].Old);
    ASSERT_TRUE(changes.Get()[0].New);
    EXPECT_EQ(*changes.Get()[0].New, first);
    ASSERT_TRUE(Model()->Entries);
    EXPECT_EQ(*Model()->Entries, first);
    EXPECT_TRUE(File().contains("\"Entries\": [\n    {\n      \"Name\": \"game\",\n      \"Count\": 2,\n"
                                "      \"Note\": null,\n      \"Mode\": \"Hibernate\"\n    },"))
        << File().constData();

    // A new list with equal records, and the stored list itself, are no change.
    const ino_t saved = FileVersion();
    entries.SetItems(first);
    // The first call brings a new list with equal records, the second the very pointer that is
    // stored; neither may announce or save.
    entries.SetValue(entries.Value());
    EXPECT_EQ(changes.Count(), 1U);
    EXPECT_EQ(FileVersion(), saved);

    // One differing member of one record is.
    std::vector<TestEntry> second = first;
    second[1].Count = 5;
    entries.SetItems(second);
    ASSERT_EQ(changes.Count(), 2U);
    // Old is a shared pointer, so it can still show a count of 0 in the second record only because
    // SetItems put a new list in place instead of editing the old one.
    EXPECT_EQ(*changes.Get()[1].Old, first);
    EXPECT_NE(FileVersion(), saved);
    EXPECT_EQ(entries.Items(), second);

    // Back to no list: written as null.
    entries.SetValue(nullptr);
    EXPECT_EQ(changes.Count(), 3U);
    EXPECT_TRUE(File().contains("\"Entries\": null"));
}

TEST_F(SettingsPropertyTest, AListOfRecordsIsReadWithDefaultsForMissingMembers)
{
    Entries entries(nullptr, true, QStringLiteral("Entries"));
    Notifications<EntryList> changes(entries);
    // An outside edit: a record with its name only, another with the enumeration as a number and
    // a property this program does not know.
    WriteAll(path_, QByteArrayLiteral("{\"TestSettings\":{\"Entries\":[{\"Name\":\"only\"},"
                                      "{\"Name\":\"b\",\"Mode\":1,\"Extra\":true}]}}"));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return changes.Count() == 1; }, 30000));
    // Members absent from a record keep their defaults: a count of 0, no note, and Sleep as the
    // mode. The number 1 is taken as the enumeration's value, and the unknown Extra is passed over
    // without an error.
    const std::vector<TestEntry> expected{{QStringLiteral("only"), 0, std::nullopt, TestMode::Sleep},
                                          {QStringLiteral("b"), 0, std::nullopt, static_cast<TestMode>(1)}};
    EXPECT_EQ(entries.Items(), expected);

    // A failure names the place in the list.
    const struct {
        QByteArray Bytes;
        // The path starts below the settings name and counts elements from zero, so Entries[1] is
        // the bare 1 after the empty record.
        const char* Path;
    } refused[] = {
        {QByteArrayLiteral("{\"TestSettings\":{\"Entries\":{}}}"), "Entries"},
        {QByteArrayLiteral("{\"TestSettings\":{\"Entries\":[{},1]}}"), "Entries[1]"},
        {QByteArrayLiteral("{\"TestSettings\":{\"Entries\":[{\"Count\":\"two\"}]}}"), "Entries[0].Count"},
        {QByteArrayLiteral("{\"TestSettings\":{\"Entries\":[{\"Mode\":\"Nowhere\"}]}}"), "Entries[0].Mode"},
    };
    for (const auto& c : refused) {
        try {
            // Read directly, not through the file: Reload swallows every exception and keeps the
            // current settings, so the path of the failure could not be seen there.
            SettingsExtensions::ReadFromBytes<TestSettings_>(c.Bytes);
            // Does not leave the test, so the remaining texts are still tried after one that was
            // wrongly accepted.
            ADD_FAILURE() << c.Bytes.constData();
        } catch (const SettingsJsonException& failure) {
            EXPECT_EQ(failure.MemberPath(), c.Path) << failure.what();
        }
    }
}

} // namespace

namespace Veyra::Zentrix::Client {
// Stands outside the unnamed namespace, in the namespace of the store's templates. An explicit
// instantiation may appear only once in a program, so another source linked into the same tests
// must not repeat it for this model.
VEYRA_INSTANTIATE_SETTINGS_STORE(SettingsTest::TestSettings_)
} // namespace Veyra::Zentrix::Client
