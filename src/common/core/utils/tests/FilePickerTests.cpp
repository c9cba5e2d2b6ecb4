// SPDX-License-Identifier: GPL-3.0-or-later
#include "utils/FilePicker2.h"

#include "common/Ioc.h"
#include "common/ServiceCollection.h"
#include "common/ServiceProvider.h"
#include "system/Exceptions.h"
#include "toast/IToast.h"

#include "QtTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Veyra::Common;

namespace {

class PermissionException final : public Exception
{
public:
    using Exception::Exception;
    std::string_view TypeFullName() const noexcept override { return "Veyra.Common.PermissionException"; }
};

class ScriptedDialog final : public IOpenFileDialogService
{
public:
    std::function<std::optional<std::vector<std::shared_ptr<IFileResult>>>()> answer;
    QCoro::Task<std::optional<std::vector<std::shared_ptr<IFileResult>>>> PlatformPickAsync(std::optional<PickOptions>,
                                                                                            bool) override
    {
        co_return answer();
    }
};

class RecordingToast final : public IToast
{
public:
    std::vector<QString> shown;
    void Show(ToastIcon, const QString& text, std::optional<int>) override { shown.push_back(text); }
    void Show(ToastIcon, const QString& text, ToastLength) override { shown.push_back(text); }
};

struct PickerFixture : ::testing::Test {
    std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
    std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
    void SetUp() override
    {
        ServiceCollection services;
        services.AddSingleton<IOpenFileDialogService>(dialog);
        services.AddSingleton<IToast>(toast);
        Ioc::SetProvider(services.BuildServiceProvider());
    }
    void TearDown() override { Ioc::SetProvider(nullptr); }
};

} // namespace

TEST_F(PickerFixture, CancelledEmptyAndFailedPicks)
{
    dialog->answer = [] { return std::vector<std::shared_ptr<IFileResult>>{}; };
    EXPECT_FALSE(LumoraTest::RunTask(FilePicker2::PickAsync()));
    int calls = 0;
    dialog->answer = [] {
        return std::vector<std::shared_ptr<IFileResult>>{
            std::make_shared<LocalFileResult>(QString(), QStringLiteral("x"))};
    };
    LumoraTest::RunTask(FilePicker2::PickAsync([&](const QString&) { ++calls; }));
    EXPECT_EQ(calls, 0); // no path, no callback

    dialog->answer = []() -> std::optional<std::vector<std::shared_ptr<IFileResult>>> {
        throw OperationCanceledException();
    };
    EXPECT_FALSE(LumoraTest::RunTask(FilePicker2::PickAsync()));
    EXPECT_TRUE(toast->shown.empty());

    dialog->answer = []() -> std::optional<std::vector<std::shared_ptr<IFileResult>>> {
        throw PermissionException("Access to the documents folder was denied.");
    };
    EXPECT_FALSE(LumoraTest::RunTask(FilePicker2::PickAsync()));
    EXPECT_EQ(toast->shown, std::vector<QString>{QStringLiteral("Access to the documents folder was denied.")});

    dialog->answer = []() -> std::optional<std::vector<std::shared_ptr<IFileResult>>> {
        throw IOException("Access to the documents folder was denied.");
    };
    EXPECT_THROW(LumoraTest::RunTask(FilePicker2::PickAsync()), IOException);
}

TEST(FilePickerResultsTests, NamesReadingAndWriting)
{
    EXPECT_EQ(LocalFileResult(QStringLiteral("/a/b/c.txt"), QStringLiteral("given")).FileName(),
              QStringLiteral("given"));
    EXPECT_EQ(LocalFileResult(QStringLiteral("/a/b/c.txt")).FileName(), QStringLiteral("c.txt"));
    EXPECT_THROW(LocalFileResult(QString()).FileName(), InvalidOperationException);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("export.txt"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("a much longer old content");
    }
    {
        auto file = SaveFileResult(target).OpenWrite();
        file->write("short");
    }
    auto read = LocalFileResult(target).OpenRead();
    EXPECT_EQ(read->readAll(), "short"); // no stale tail
    EXPECT_THROW(SaveFileResult(QString()).OpenWrite(), NotSupportedException);

    // A named pipe is no file to import: refused at once instead of blocking.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_THROW(LocalFileResult(fifo).OpenRead(), IOException);
}
