// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/FilePicker.h"

#include "common/core/utils/EssentialsServices.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/toast/IToast.h"

#include "QtTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Veyra::Common;

namespace {

// Checks the file picker from the dialog's answer to the opened file. The fixture puts a scripted
// dialog, a recording toast and an application name into Ioc; FilePicker then runs against them,
// and each test step swaps the dialog's answer. The remaining tests need no provider: they open,
// read and write result objects directly and check the fallback's extension lists.
class PermissionException final : public Exception
{
public:
    using Exception::Exception;
    // The class is local to this file, so the picker cannot name it in a catch clause; this type
    // name is what it can go by.
    std::string_view TypeFullName() const noexcept override { return "Veyra.Common.PermissionException"; }
};

class ScriptedDialog final : public IOpenFileDialogService
{
public:
    // Must be set before each pick, since calling an empty std::function throws. An answer may
    // itself throw, and the exception then leaves through the awaited task.
    std::function<std::optional<std::vector<std::shared_ptr<IFileResult>>>()> answer;
    std::optional<QString> lastTitle;
    QCoro::Task<std::optional<std::vector<std::shared_ptr<IFileResult>>>>
    PlatformPickAsync(std::optional<PickOptions> options, bool) override
    {
        // Recorded before the answer runs, so the title is known even when the answer throws.
        lastTitle = options ? options->Title : std::nullopt;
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

class AppVersion final : public IApplicationVersionService
{
public:
    QString ApplicationName() const override { return QStringLiteral("Zentra Dadodev"); }
    QString VersionString() const override { return QStringLiteral("1.0.0.0"); }
};

struct PickerFixture : ::testing::Test {
    std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
    std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
    void SetUp() override
    {
        ServiceCollection services;
        services.AddSingleton<IOpenFileDialogService>(dialog);
        services.AddSingleton<IToast>(toast);
        services.AddSingleton<IApplicationVersionService>(std::make_shared<AppVersion>());
        Ioc::SetProvider(services.BuildServiceProvider());
    }
    // Drops the provider, so the fakes do not stay reachable through Ioc after the test.
    void TearDown() override { Ioc::SetProvider(nullptr); }
};

} // namespace

TEST_F(PickerFixture, CancelledEmptyAndFailedPicks)
{
    // An engaged optional holding an empty list, which is not the same as nullopt, yet still
    // counts as no pick.
    dialog->answer = [] { return std::vector<std::shared_ptr<IFileResult>>{}; };
    EXPECT_FALSE(LumoraTest::RunTask(FilePicker::PickAsync()));
    int calls = 0;
    dialog->answer = [] {
        return std::vector<std::shared_ptr<IFileResult>>{
            std::make_shared<LocalFileResult>(QString(), QStringLiteral("x"))};
    };
    LumoraTest::RunTask(FilePicker::PickAsync([&](const QString&) { ++calls; }));
    EXPECT_EQ(calls, 0); // no path, no callback
    EXPECT_EQ(dialog->lastTitle, QStringLiteral("Zentra Dadodev")); // untitled: the application's name
    LumoraTest::RunTask(FilePicker::PickAsync([&](const QString&) { ++calls; }, nullptr, QStringLiteral("Import")));
    EXPECT_EQ(dialog->lastTitle, QStringLiteral("Import"));

    // A cancel reported by exception ends like an empty pick: no result and no toast.
    dialog->answer = []() -> std::optional<std::vector<std::shared_ptr<IFileResult>>> {
        throw OperationCanceledException();
    };
    EXPECT_FALSE(LumoraTest::RunTask(FilePicker::PickAsync()));
    EXPECT_TRUE(toast->shown.empty());

    // A denied permission is told to the user by its message, and the pick ends without a result.
    dialog->answer = []() -> std::optional<std::vector<std::shared_ptr<IFileResult>>> {
        throw PermissionException("Access to the documents folder was denied.");
    };
    EXPECT_FALSE(LumoraTest::RunTask(FilePicker::PickAsync()));
    EXPECT_EQ(toast->shown, std::vector<QString>{QStringLiteral("Access to the documents folder was denied.")});

    // The same message as before, so only the exception's type can make the difference: this one
    // reaches the caller.
    dialog->answer = []() -> std::optional<std::vector<std::shared_ptr<IFileResult>>> {
        throw IOException("Access to the documents folder was denied.");
    };
    EXPECT_THROW(LumoraTest::RunTask(FilePicker::PickAsync()), IOException);
}

TEST(FilePickerResultsTests, NamesReadingAndWriting)
{
    // A given name wins over the path; without one the last path part is used, and with neither
    // the call throws.
    EXPECT_EQ(LocalFileResult(QStringLiteral("/a/b/c.txt"), QStringLiteral("given")).FileName(),
              QStringLiteral("given"));
    EXPECT_EQ(LocalFileResult(QStringLiteral("/a/b/c.txt")).FileName(), QStringLiteral("c.txt"));
    EXPECT_THROW(LocalFileResult(QString()).FileName(), InvalidOperationException);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("export.txt"));
    {
        // The scope closes the file, so the old text is on disk before the next step.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("a much longer old content");
    }
    {
        // Writing 5 bytes over 25 without truncation would leave "shorth longer old content". The
        // scope ends the writer, which flushes it before the file is read back.
        auto file = SaveFileResult(target).OpenWrite();
        file->write("short");
    }
    auto read = LocalFileResult(target).OpenRead();
    EXPECT_EQ(read->readAll(), "short"); // no stale tail
    EXPECT_THROW(SaveFileResult(QString()).OpenWrite(), NotSupportedException);

    // A named pipe is no file to import: refused at once instead of blocking.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_THROW(LocalFileResult(fifo).OpenRead(), IOException);
}

TEST(FilePickerResultsTests, StreamTargetIsHandedOutAsGiven)
{
    auto buffer = std::make_shared<QBuffer>();
    ASSERT_TRUE(buffer->open(QIODevice::WriteOnly));
    const SaveFileResult target(buffer, QStringLiteral("Documents › export.txt"));
    EXPECT_EQ(target.ToString(), QStringLiteral("Documents › export.txt"));
    // The write goes to the very buffer passed in, so its data can be checked without closing
    // anything.
    target.OpenWrite()->write("exported");
    EXPECT_EQ(buffer->data(), "exported");

    auto closed = std::make_shared<QBuffer>();
    // A device that exists but is not open gives IOException, while a null device below gives
    // NotSupportedException.
    EXPECT_THROW(SaveFileResult(closed).OpenWrite(), IOException); // not open: no silent loss
    EXPECT_EQ(SaveFileResult(closed).ToString(), QStringLiteral("SaveFileResult"));
    EXPECT_THROW(SaveFileResult(std::shared_ptr<QIODevice>()).OpenWrite(), NotSupportedException);
}

TEST(FilePickerResultsTests, FallbackFilterAndImages)
{
    // Leading stars and surplus dots are reduced to a single dot: "**..tar.gz" becomes ".tar.gz"
    // and "json" gains its dot. The entries "*." and " " have nothing left after that and are
    // dropped.
    const FilePickerFileType types({{QStringLiteral("Scripts"),
                                     {QStringLiteral("*.js"), QStringLiteral(".txt"), QStringLiteral("json"),
                                      QStringLiteral("**..tar.gz"), QStringLiteral("*."), QStringLiteral(" ")}}});
    EXPECT_EQ(FilePickerPlatformServiceImpl::ExtensionFilter(&types),
              QStringList(
                  {QStringLiteral(".js"), QStringLiteral(".txt"), QStringLiteral(".json"), QStringLiteral(".tar.gz")}));
    // No type list means no restriction, expressed as the single entry "*".
    EXPECT_EQ(FilePickerPlatformServiceImpl::ExtensionFilter(nullptr), QStringList{QStringLiteral("*")});
    EXPECT_EQ(FilePickerPlatformServiceImpl().Images()->GetPlatformFileType(),
              QStringList({QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                           QStringLiteral(".gif"), QStringLiteral(".bmp")}));
}
