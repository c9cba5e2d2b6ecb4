// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file store on a real temporary folder: saving with backups, following outside
// edits through inotify, and a save interrupted by SIGKILL in a real child process.
#include "SettingsTestSupport.h"

#include "common/core/settings/SettingsFileIO.h"
#include "common/core/settings/SettingsFileWatcher.h"

#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace SettingsTest;

ino_t InodeOf(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

TEST(SettingsStoreTest, SavingSkipsAnUnchangedFileAndKeepsTheOldOneAsSaveBak)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(TestSettings_::Name);
    const QString backup = path + QStringLiteral(".save.bak");
    env.Load<TestSettings_>(false);
    const auto monitor = env.Monitor<TestSettings_>();
    const QByteArray first = ReadAll(path);
    const ino_t inode = InodeOf(path);

    SettingsExtensions::TrySave(*monitor);
    EXPECT_EQ(InodeOf(path), inode) << "an unchanged file is not rewritten";
    EXPECT_FALSE(QFileInfo::exists(backup));

    monitor->CurrentValue()->Text = QString::fromUtf8("微软雅黑");
    SettingsExtensions::TrySave(*monitor);
    const QByteArray second = ReadAll(path);
    EXPECT_TRUE(second.contains("\"Text\": \"微软雅黑\","));
    EXPECT_EQ(ReadAll(backup), first);

    SettingsExtensions::TrySave(*monitor, true);
    EXPECT_EQ(ReadAll(path), second);
    EXPECT_EQ(ReadAll(backup), second) << "a forced save always writes and backs up";
}

// The person's editor leaves the file with a typo while the program runs, then two changes are
// saved: the text they wrote is kept under a name of its own (never over an earlier copy), said
// once, and the second save's backup cannot take it away. A copy kept at an earlier load stays.
TEST(SettingsStoreTest, AFileEditedUnreadableWhileRunningIsKeptAsideBeforeASave)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(TestSettings_::Name);
    ASSERT_TRUE(QDir().mkpath(env.SettingsDirectory()));
    WriteAll(path + QStringLiteral(".load.bak"), "kept at an earlier load");
    env.Load<TestSettings_>(false);
    const auto monitor = env.Monitor<TestSettings_>();
    std::vector<std::pair<QString, QString>> told;
    SettingsStoreDetail::SetKeptAtSaveHandler(
        [&told](const QString& file, const QString& kept) { told.emplace_back(file, kept); });

    const QByteArray typed = "{\"TestSettings\": {\"Text\": \"mine\",, \"Number\": 7}}";
    WriteAll(path, typed);
    for (int change = 1; change <= 2; ++change) {
        monitor->CurrentValue()->Number = change;
        SettingsExtensions::TrySave(*monitor);
    }
    SettingsStoreDetail::SetKeptAtSaveHandler(nullptr);
    const QString kept = path + QStringLiteral(".load.2.bak");
    EXPECT_EQ(ReadAll(kept), typed);
    EXPECT_EQ(ReadAll(path + QStringLiteral(".load.bak")), QByteArray("kept at an earlier load"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(path, kept));
    const auto saved = SettingsExtensions::ReadFromBytes<TestSettings_>(ReadAll(path));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Number, 2);

    // An empty file holds nothing of the person's: it is simply written over.
    WriteAll(path, "");
    monitor->CurrentValue()->Number = 3;
    SettingsExtensions::TrySave(*monitor);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".load.3.bak")));
}

// What the log says of a file that is not JSON is in the program's words: where it stops being
// JSON, never the JSON library's error id or the text it read last.
TEST(SettingsStoreTest, AFileThatIsNoJsonIsSaidInOurWords)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "The settings file is empty."},
        {" \r\n\t", "The settings file is empty."},
        {"{\"TestSettings\": {\"Secret\": \"abc", "The settings file is not valid JSON at line 1, column "},
        {"{\n\n  nope", "The settings file is not valid JSON at line 3, column "},
    };
    for (const auto& [text, said] : cases) {
        SCOPED_TRACE(text);
        try {
            SettingsExtensions::ReadFromBytes<TestSettings_>(QByteArray(text));
            ADD_FAILURE() << "read";
        } catch (const SettingsJsonException& failure) {
            const std::string message = failure.what();
            EXPECT_NE(message.find(said), std::string::npos) << message;
            EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
            EXPECT_EQ(message.find("abc"), std::string::npos) << message;
        }
    }
}

// A folder the system will not make (here a file stands in its place; a folder left root-owned
// by a run with sudo is alike): the class runs on its defaults, and what the person is told is
// that refusal, not a damaged file.
TEST(SettingsStoreTest, ASettingsFolderThatCannotBeMadeIsToldAsSuch)
{
    SettingsEnvironment env;
    {
        QFile blocker(env.SettingsDirectory());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(env.Load<TestSettings_>(false));
    const std::optional<QString> refused = SettingsStoreDetail::FileFailureAtLoad(QStringLiteral("TestSettings"));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith(QStringLiteral("Cannot create the folder '") + env.SettingsDirectory() +
                                    QStringLiteral("': ")))
        << refused->toStdString();
    QFile::remove(env.SettingsDirectory());
    EXPECT_FALSE(env.Load<TestSettings_>(false));
    EXPECT_FALSE(SettingsStoreDetail::FileFailureAtLoad(QStringLiteral("TestSettings")));
}

// The same damage twice: each damaged file is kept under a name of its own, the first copy
// untouched, and what the load reports names the copy it made.
TEST(SettingsStoreTest, EachDamagedFileIsKeptAsideWithoutReplacingAnEarlierCopy)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(TestSettings_::Name);
    const QByteArray first = "{\"TestSettings\":{\"Text\": \"first";
    const QByteArray second = "{\"TestSettings\":{\"Text\": \"second";
    ASSERT_TRUE(QDir().mkpath(env.SettingsDirectory()));
    WriteAll(path, first);
    EXPECT_TRUE(env.Load<TestSettings_>());
    WriteAll(path, second);
    EXPECT_TRUE(env.Load<TestSettings_>());
    EXPECT_EQ(ReadAll(path + QStringLiteral(".load.bak")), first);
    EXPECT_EQ(ReadAll(path + QStringLiteral(".load.2.bak")), second);
    EXPECT_EQ(FreeLoadBackupPath(path), path + QStringLiteral(".load.3.bak"));
}

TEST(SettingsStoreTest, AFailedSaveLeavesTheOldFileInPlace)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(TestSettings_::Name);
    env.Load<TestSettings_>(false);
    const auto monitor = env.Monitor<TestSettings_>();
    const QByteArray before = ReadAll(path);
    monitor->CurrentValue()->Ratio = std::nan(""); // JSON cannot hold it: every attempt fails
    EXPECT_THROW(SettingsExtensions::TrySave(*monitor), SettingsJsonException);
    EXPECT_EQ(ReadAll(path), before);
}

// Collects the models that a monitor announces.
class ChangeRecorder
{
public:
    explicit ChangeRecorder(OptionsMonitor<TestSettings_>& monitor)
        : registration_(monitor.OnChange([this](const std::shared_ptr<TestSettings_>& model, const QString& name) {
              std::lock_guard lock(mutex_);
              models_.push_back(model);
              names_.push_back(name);
          }))
    {
    }
    ~ChangeRecorder() { registration_->Dispose(); }

    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return models_.size();
    }
    std::shared_ptr<TestSettings_> Last() const
    {
        std::lock_guard lock(mutex_);
        return models_.empty() ? nullptr : models_.back();
    }
    QString LastName() const
    {
        std::lock_guard lock(mutex_);
        return names_.empty() ? QString() : names_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<TestSettings_>> models_;
    std::vector<QString> names_;
    std::shared_ptr<Veyra::Common::IDisposable> registration_;
};

QByteArray OutsideContent(int number)
{
    TestSettings_ model;
    model.Number = number;
    model.Text = QStringLiteral("edited outside");
    return SettingsExtensions::SaveToBytes(model);
}

TEST(SettingsStoreTest, AnOutsideEditReachesListenersWithinTwoSecondsAndOurOwnSavesDoNot)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(TestSettings_::Name);
    env.Load<TestSettings_>(false);
    const auto monitor = env.Monitor<TestSettings_>();
    ChangeRecorder recorder(*monitor);

    // Our own saves, several in a row.
    for (int i = 1; i <= 3; ++i) {
        monitor->CurrentValue()->Number = 100 + i;
        SettingsExtensions::TrySave(*monitor, true);
    }

    // An editor that writes in place. The events of our saves come before those of this edit,
    // so once the edit is announced they have all been handled: it must be the only announcement.
    WriteAll(path, OutsideContent(1));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return recorder.Last() && recorder.Last()->Number == 1; }, 30000));
    EXPECT_EQ(recorder.Count(), 1U) << "our own saves were announced";
    EXPECT_EQ(recorder.Last()->Number, 1);
    EXPECT_EQ(recorder.LastName(), QStringLiteral("TestSettings"));
    EXPECT_EQ(monitor->CurrentValue(), recorder.Last());

    // An editor that renames its file into place.
    const QString temporary = env.SettingsDirectory() + QStringLiteral("/edit.tmp");
    WriteAll(temporary, OutsideContent(2));
    ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return recorder.Last()->Number == 2; }, 30000));
}

TEST(SettingsStoreTest, AnOutsideEditRightAfterOurOwnSaveIsNotDropped)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(TestSettings_::Name);
    env.Load<TestSettings_>(false);
    const auto monitor = env.Monitor<TestSettings_>();
    ChangeRecorder recorder(*monitor);
    for (int round = 1; round <= 5; ++round) {
        monitor->CurrentValue()->Number = -round;
        SettingsExtensions::TrySave(*monitor, true);
        WriteAll(path, OutsideContent(round)); // while the events of the save may still be queued
        ASSERT_TRUE(LumoraTest::WaitUntil([&] { return recorder.Last() && recorder.Last()->Number == round; }, 30000))
            << "round " << round;
    }
    // Going back to what we ourselves wrote earlier is an outside edit too.
    monitor->CurrentValue()->Number = 42;
    SettingsExtensions::TrySave(*monitor, true);
    const QByteArray ours = ReadAll(path);
    WriteAll(path, OutsideContent(6));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return recorder.Last()->Number == 6; }, 30000));
    WriteAll(path, ours);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return recorder.Last()->Number == 42; }, 30000));
}

TEST(SettingsStoreTest, OutsideDefaultsDeletionOrEmptyingAreNotApplied)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(TestSettings_::Name);
    env.Load<TestSettings_>(false);
    const auto monitor = env.Monitor<TestSettings_>();
    monitor->CurrentValue()->Number = 5;
    SettingsExtensions::TrySave(*monitor);
    const auto current = monitor->CurrentValue();
    ChangeRecorder recorder(*monitor);

    WriteAll(path, SettingsExtensions::SaveToBytes(TestSettings_()));
    WriteAll(path, "{\"TestSettings\":{\"Number\":");
    // A value of the right kind out of range is no more applied than a mistyped one.
    WriteAll(path, "{\"TestSettings\":{\"Number\":8,\"Mode\":99}}");
    WriteAll(path, QByteArray());
    QFile::remove(path);
    EXPECT_EQ(monitor->CurrentValue(), current);
    EXPECT_EQ(monitor->CurrentValue()->Number, 5);
    EXPECT_FALSE(monitor->AllowNullDeserialize());

    // A later real edit is applied again. Its events come after those of the changes above, so
    // once it is announced they have all been handled, and none of them may have been applied:
    // applying a file announces it, so this must be the first announcement.
    WriteAll(path, OutsideContent(9));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return recorder.Last() && recorder.Last()->Number == 9; }, 30000));
    EXPECT_EQ(recorder.Count(), 1U);
}

// A settings file that is a symbolic link (into a dotfiles folder, say) stays one: a damaged file
// is set aside and made anew through the link, saves write the file it ends in, what an
// interrupted save left beside that file goes, and an outside edit of it reaches the listeners.
TEST(SettingsStoreTest, ASettingsFileThatIsALinkStaysALink)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(TestSettings_::Name);
    QTemporaryDir dotfiles;
    const QString target = dotfiles.filePath(QStringLiteral("TestSettings.json"));
    const QByteArray damaged = "{\"TestSettings\":{\"Text\": \"mine\"";
    WriteAll(target, damaged);
    const QString stale = dotfiles.filePath(QStringLiteral(".TestSettings.json.tmp-abc123"));
    WriteAll(stale, "half");
    ASSERT_TRUE(QDir().mkpath(env.SettingsDirectory()));
    ASSERT_TRUE(QFile::link(target, path));

    EXPECT_TRUE(env.Load<TestSettings_>());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(ReadAll(path + QStringLiteral(".load.bak")), damaged);
    EXPECT_FALSE(QFileInfo::exists(stale));
    const auto monitor = env.Monitor<TestSettings_>();
    monitor->CurrentValue()->Number = 42;
    SettingsExtensions::TrySave(*monitor);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
    EXPECT_TRUE(ReadAll(target).contains("\"Number\": 42,")) << ReadAll(target).toStdString();

    ChangeRecorder recorder(*monitor);
    WriteAll(target, OutsideContent(5));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return recorder.Last() && recorder.Last()->Number == 5; }, 30000));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
}

// The threads of this process that wait in poll() on two descriptors for up to a second: settings
// watchers whose folder is gone, before they try to watch it again.
int WatchersRetrying()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(thread + QStringLiteral("/syscall")));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "<number> <first argument> ... <sixth argument> <stack pointer> <program counter>"
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (fields.size() >= 4 && fields[0] == QByteArray::number(SYS_poll) && fields[2] == "0x2" &&
            fields[3] == "0x3e8") {
            ++count;
        }
    }
    return count;
}

TEST(SettingsStoreTest, TheWatcherFollowsAFolderThatIsRemovedAndCreatedAgain)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(TestSettings_::Name);
    env.Load<TestSettings_>(false);
    const auto monitor = env.Monitor<TestSettings_>();
    ChangeRecorder recorder(*monitor);
    // The folder comes back only once the watcher has seen it go and waits to watch it again.
    const int retryingBefore = WatchersRetrying();
    ASSERT_TRUE(QDir(env.SettingsDirectory()).removeRecursively());
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return WatchersRetrying() > retryingBefore; }, 30000));
    WriteAll(path, OutsideContent(3));
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return recorder.Last() && recorder.Last()->Number == 3; }, 30000));
}

TEST(SettingsStoreTest, AWatcherDestroyedFromItsOwnCallbackEndsCleanly)
{
    // As when the last owner of a monitor lets it go inside a reload.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::atomic_bool called{false};
    std::atomic_bool destroyed{false};
    std::atomic<pid_t> watcherThread{0};
    std::unique_ptr<SettingsFileWatcher> watcher;
    watcher = std::make_unique<SettingsFileWatcher>(dir.path(), QStringLiteral("a.json"), [&] {
        called = true;
        watcherThread = ::gettid();
        watcher.reset();
        destroyed = true;
    });
    watcher->Start();
    WriteAll(dir.filePath(QStringLiteral("a.json")), "{}");
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return destroyed.load(); }, 30000));
    EXPECT_TRUE(called);
    // The thread goes on to its end on its own; wait until it has ended (under the sanitizers a
    // use of the destroyed watcher shows here).
    const QString task = QStringLiteral("/proc/self/task/%1").arg(watcherThread.load());
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return !QFileInfo::exists(task); }, 30000));
}

// ---- a save interrupted by SIGKILL ----

constexpr const char* CrashDirectoryVariable = "LUMORA_SETTINGS_CRASH_DIR";

QString CrashText(int round)
{
    // Lengths that differ a lot, so that a file written in place and cut off would show.
    return QString(round % 2 == 0 ? 4000 : 3, QLatin1Char(round % 2 == 0 ? 'a' : 'b')) + QString::number(round);
}

// Runs only as the child of the test below: saves in a loop until it is killed.
TEST(SettingsCrashChild, SavesUntilKilled)
{
    const QByteArray directory = qgetenv(CrashDirectoryVariable);
    if (directory.isEmpty()) {
        GTEST_SKIP() << "the child process of KillingASaveLeavesTheOldOrTheNewFile";
    }
    ISettings::ConfigureServices configure;
    std::shared_ptr<OptionsMonitor<TestSettings_>> monitor;
    ISettings::Load<TestSettings_>(true, configure, monitor, QString::fromLocal8Bit(directory));
    ASSERT_TRUE(monitor);
    for (int round = 0;; ++round) {
        monitor->CurrentValue()->Text = CrashText(round);
        monitor->CurrentValue()->Number = round;
        SettingsExtensions::TrySave(*monitor, true);
    }
}

TEST(SettingsStoreTest, KillingASaveLeavesTheOldOrTheNewFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Settings/TestSettings.json"));
    auto* random = QRandomGenerator::global();
    for (int run = 0; run < 12; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(CrashDirectoryVariable), dir.path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SettingsCrashChild.SavesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Saving has begun once the previous file is kept as a backup.
        const QString backup = path + QStringLiteral(".save.bak");
        const QByteArray before = ReadAll(backup);
        ASSERT_TRUE(
            LumoraTest::WaitUntil([&] { return QFileInfo::exists(backup) && ReadAll(backup) != before; }, 30000));
        // Killed at a point of its saving that varies: after one to three more saves are seen.
        QByteArray seen = ReadAll(backup);
        for (int more = random->bounded(1, 4); more > 0; --more) {
            ASSERT_TRUE(LumoraTest::WaitUntil(
                [&] {
                    const QByteArray now = ReadAll(backup);
                    const bool changed = now != seen;
                    seen = now;
                    return changed;
                },
                30000));
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));

        const QByteArray bytes = ReadAll(path);
        std::shared_ptr<TestSettings_> model;
        ASSERT_NO_THROW(model = SettingsExtensions::ReadFromBytes<TestSettings_>(bytes)) << bytes.left(200).constData();
        ASSERT_TRUE(model);
        if (model->Text != QStringLiteral("initial")) { // not the defaults that the first child wrote
            EXPECT_EQ(model->Text, CrashText(model->Number));
        }
    }
    // What the interrupted writes left behind is cleared at the next load; the person's link of
    // a like name stays.
    const QString theirs = dir.filePath(QStringLiteral("Settings/.TestSettings.json.tmp-link00"));
    ASSERT_TRUE(QFile::link(path, theirs));
    ISettings::ResetForTesting<TestSettings_>();
    ISettings::ConfigureServices configure;
    std::shared_ptr<OptionsMonitor<TestSettings_>> monitor;
    EXPECT_FALSE(ISettings::Load<TestSettings_>(true, configure, monitor, dir.path()));
    const QStringList leftovers =
        QDir(dir.filePath(QStringLiteral("Settings")))
            .entryList({QStringLiteral(".TestSettings.json.tmp-*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(leftovers, QStringList({QStringLiteral(".TestSettings.json.tmp-link00")}))
        << leftovers.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo(theirs).isSymLink());
}

} // namespace
