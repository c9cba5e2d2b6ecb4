// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaner page's logic over a temporary home: scan, selection, the guarded clean, the one
// clean per process, and sizes as the page shows them.
#include "plugins/game-tools/shader-cache/page/ShaderCachePageViewModel.h"

#include "AwaitTask.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::UI::ViewModels {
namespace {

using LumoraTest::Await;
using Services::GameTools::GameProcess;

TEST(ShaderCacheSizes, FormatSize)
{
    // The expected texts use a comma for groups and a point for decimals, so the default locale is
    // pinned; under another machine locale the same numbers would be written differently.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The unit is picked from the byte count before rounding: 1048575 is one byte short of 1 MB,
    // so it stays in KB, and 1023.999 rounds up to 1,024.00. Plain bytes carry no decimals, and a
    // negative count stays in bytes.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 B"},           {1023, "1,023 B"},       {1024, "1.00 KB"}, {1048575, "1,024.00 KB"},
                 {1048576, "1.00 MB"}, {1073741824, "1.00 GB"}, {-5, "-5 B"}};
    for (const auto& c : cases)
        EXPECT_EQ(ShaderCachePageViewModel::FormatSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// Gives each test its own HOME with three caches: Mesa with 2048 bytes, Steam app 570 with 4 and
// app 440 with 2. The pages made here see the fixture's process list and write to its message
// list, so a test steers a clean through processes_ and reads the outcome from messages_ and the
// disk.
class ShaderCachePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(home_.isValid());
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home_.path()));
        File(QStringLiteral(".cache/mesa_shader_cache/a"), QByteArray(2048, 'x'));
        // No app manifest is written for 570 or 440, so their rows are named by the id, as in
        // "Steam shader cache · 570".
        File(QStringLiteral(".local/share/Steam/steamapps/shadercache/570/b"), "1234");
        File(QStringLiteral(".local/share/Steam/steamapps/shadercache/440/c"), "12");
        QDir().mkpath(Path(QStringLiteral(".local/share/Steam/steamapps/common/Dota 2")));
    }
    void TearDown() override { qputenv("HOME", oldHome_); }
    QString Path(const QString& relative) const { return home_.path() + QLatin1Char('/') + relative; }
    // The assertion sits in a void helper, so a failed open ends this call and marks the test
    // failed, but the caller still runs on.
    void File(const QString& relative, const QByteArray& bytes)
    {
        const QString path = Path(relative);
        QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The callbacks capture the fixture and read processes_ at call time, so a test may change the
    // list between two cleans or in the middle of one. A page must not outlive the fixture.
    std::unique_ptr<ShaderCachePageViewModel> Make()
    {
        ShaderCachePageViewModel::Environment environment;
        environment.Processes = [this] { return processes_; };
        environment.ShowMessage = [this](QString text, bool warning) -> QCoro::Task<> {
            // The level is folded into the text, so a test can tell a warning from a plain message
            // by its prefix.
            messages_.append((warning ? QStringLiteral("warning: ") : QString()) + text);
            co_return;
        };
        // The files are written during the test, so moving the clock forward 40 days is what makes
        // them look old.
        environment.UtcNow = [] { return QDateTime::currentDateTimeUtc().addDays(40); };
        auto model = std::make_unique<ShaderCachePageViewModel>(std::move(environment));
        // Checks the row model's consistency as it changes. The fixture holds the tester while the
        // test owns the page, so the page goes first.
        testers_.push_back(std::make_unique<QAbstractItemModelTester>(model->RowsModel()));
        return model;
    }
    int RowOf(const ShaderCachePageViewModel& model, const char* name) const
    {
        for (std::size_t i = 0; i < model.Rows().size(); ++i) {
            if (model.Rows()[i].Name() == QString::fromUtf8(name))
                return static_cast<int>(i);
        }
        return -1;
    }

    QTemporaryDir home_;
    QByteArray oldHome_;
    std::vector<GameProcess> processes_;
    QStringList messages_;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

TEST_F(ShaderCachePageTest, ScanShowsRowsAndSelectionsReplaceEachOther)
{
    auto page = Make();
    Await(page->RescanAsync());
    ASSERT_EQ(page->Rows().size(), 3u);
    // 2048 + 4 + 2 = 2054 bytes, and 2054 / 1024 = 2.006, shown as 2.01 KB.
    EXPECT_EQ(page->StatusText(), QStringLiteral("Total cache size 2.01 KB. Unreadable or skipped entries 0."));
    const int dota = RowOf(*page, "Steam shader cache · 570");
    // RowOf gives -1 for a missing row, which the cast below would turn into a huge index.
    ASSERT_GE(dota, 0);
    EXPECT_EQ(page->Rows()[static_cast<std::size_t>(dota)].Size(), QStringLiteral("4 B"));
    EXPECT_FALSE(page->CanClean());

    page->setSelected(RowOf(*page, "Mesa"), true);
    EXPECT_TRUE(page->CanClean());
    page->MinimumSizeMb = 0.001; // about 1 KB
    page->selectLargeCaches();
    // 0.001 MB is about 1,049 bytes: Mesa's 2048 pass, the Steam caches with 4 and 2 bytes do not.
    EXPECT_EQ(page->SelectedRowCount(), 1);
    page->MinimumSizeMb = 1;
    page->selectLargeCaches();
    EXPECT_EQ(page->SelectedRowCount(), 0) << "a row above no threshold is deselected";
    page->selectOldSteamCaches(); // "now" is 40 days ahead: both Steam caches are older than 30 days
    // The Mesa cache is just as old but is no Steam cache, so the earlier choice is replaced by
    // the two Steam rows.
    EXPECT_EQ(page->SelectedRowCount(), 2);
    page->selectAll();
    EXPECT_EQ(page->SelectedRowCount(), 3);
}

TEST_F(ShaderCachePageTest, ThresholdsFromThePageStayInRangeAndDriveTheSelections)
{
    auto page = Make();
    Await(page->RescanAsync());
    // Numbers are clamped to 0 through 36500, while an empty value or text that is no number
    // clears the threshold. The emptied box comes right after 36500, which shows that the old
    // value is dropped and not kept.
    const struct {
        QVariant typed;
        std::optional<double> age;
    } cases[] = {
        {QVariant(45), 45},         {QVariant(-3), 0},
        {QVariant(50000), 36500},   {QVariant::fromValue(nullptr), std::nullopt}, // an emptied box
        {QVariant(), std::nullopt}, {QVariant(QStringLiteral("many")), std::nullopt},
    };
    for (const auto& c : cases) {
        // Set through the Qt property, because the conversion and the clamping happen on that way
        // in; the test above writes the field directly.
        page->setProperty("minimumAgeDays", c.typed);
        EXPECT_EQ(page->MinimumAgeDays, c.age) << qPrintable(c.typed.toString());
    }
    page->setProperty("minimumSizeMb", 2000000);
    EXPECT_EQ(page->MinimumSizeMb, 1000000);

    // "Now" is 40 days after the Steam caches' last writes.
    page->setProperty("minimumAgeDays", 50);
    page->selectOldSteamCaches();
    EXPECT_EQ(page->SelectedRowCount(), 0);
    // 39 days is just under the 40 days the files appear to be, so both Steam caches match; with
    // 50 neither did.
    page->setProperty("minimumAgeDays", 39);
    page->selectOldSteamCaches();
    EXPECT_EQ(page->SelectedRowCount(), 2);
    EXPECT_EQ(page->property("minimumAgeDays").toDouble(), 39);
}

TEST_F(ShaderCachePageTest, ARunningGameBlocksItsCacheAndASecondPageWaitsItsTurn)
{
    // Both pages scan before anything is cleaned, so each has its own rows and selection while
    // they compete for the one lock in the process.
    auto first = Make();
    auto second = Make();
    Await(first->RescanAsync());
    Await(second->RescanAsync());
    const int dota = RowOf(*first, "Steam shader cache · 570");
    first->setSelected(dota, true);
    second->selectAll();

    // A game runs from the library: nothing is deleted, the user is told why.
    const QString steamApps = Path(QStringLiteral(".local/share/Steam/steamapps"));
    processes_ = {GameProcess{7, QStringLiteral("dota2"), steamApps + QStringLiteral("/common/Dota 2/dota2"),
                              steamApps + QStringLiteral("/common/Dota 2/dota2")}};
    bool asked = false;
    Await(first->CleanAsync([&](QString) -> QCoro::Task<bool> {
        asked = true;
        co_return true;
    }));
    // The process check comes before the question, so a blocked clean never reaches the callback.
    EXPECT_FALSE(asked);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("warning: Close these game clients or games")));
    EXPECT_TRUE(messages_[0].endsWith(QStringLiteral("Dota 2 (dota2)")));
    EXPECT_TRUE(QFile::exists(steamApps + QStringLiteral("/shadercache/570/b")));
    EXPECT_FALSE(first->IsBusy());

    // While one page waits for its confirmation, another page's clean is refused at once.
    processes_.clear();
    messages_.clear();
    QString confirmation;
    Await(first->CleanAsync([&](QString text) -> QCoro::Task<bool> {
        confirmation = text;
        // Runs while the first page holds the lock. The refusal has to be immediate: if the second
        // page waited for the lock, the first could not leave its confirmation and neither would
        // ever finish.
        co_await second->CleanAsync([](QString) -> QCoro::Task<bool> { co_return true; });
        co_return true;
    }));
    EXPECT_EQ(second->StatusText(), QStringLiteral("Another page is cleaning game caches."));
    EXPECT_FALSE(second->IsBusy());
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral(".cache/mesa_shader_cache/a")))) << "the second page deleted nothing";
    // The total covers the selected row alone, the 4 bytes of app 570, not the 2054 bytes of the
    // whole scan.
    EXPECT_EQ(confirmation, QStringLiteral("Delete the selected caches? The scan found 4 B in total."));
    EXPECT_FALSE(QDir(steamApps + QStringLiteral("/shadercache/570")).exists());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], QStringLiteral("Freed 4 B. Skipped 0 files and 0 folders."));
    EXPECT_EQ(first->Rows().size(), 2u) << "scanned again after the clean";
    EXPECT_EQ(first->SelectedRowCount(), 0);

    // The lock is free again; a declined confirmation deletes nothing.
    second->selectAll();
    Await(second->CleanAsync([](QString) -> QCoro::Task<bool> { co_return false; }));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral(".cache/mesa_shader_cache/a"))));
}

TEST_F(ShaderCachePageTest, NewDriverCacheUsersAfterTheConfirmationStopTheClean)
{
    auto page = Make();
    Await(page->RescanAsync());
    page->setSelected(RowOf(*page, "Mesa"), true);
    const GameProcess obs{8, QStringLiteral("obs"), QStringLiteral("/usr/bin/obs"), QStringLiteral("/usr/bin/obs")};
    QString confirmation;
    Await(page->CleanAsync([&](QString text) -> QCoro::Task<bool> {
        confirmation = text;
        // The process appears after the first check and before the deletion. The page must
        // therefore read the list again once the user agrees, and compare it with what the
        // confirmation showed.
        processes_ = {obs};
        co_return true;
    }));
    EXPECT_FALSE(confirmation.contains(QStringLiteral("obs")));
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("warning: More processes that may use driver caches")));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral(".cache/mesa_shader_cache/a"))));

    // Listed in the confirmation and still running: the clean goes on.
    messages_.clear();
    // processes_ still holds obs from the callback above, so this time it is known before the
    // question is asked and nothing new turns up afterwards.
    Await(page->CleanAsync([&](QString text) -> QCoro::Task<bool> {
        confirmation = text;
        co_return true;
    }));
    EXPECT_TRUE(confirmation.endsWith(QStringLiteral("obs")));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral(".cache/mesa_shader_cache/a"))));
}

} // namespace
} // namespace Veyra::Zentrix::UI::ViewModels
