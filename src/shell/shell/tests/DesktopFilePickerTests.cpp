// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialogs' filters from the program's file types, the chosen files' paths, and a dialog
// asked for from a worker thread running on the UI thread.
#include "shell/shell/DesktopFilePicker.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace Veyra::Zentrix::Client {
namespace {

using Picker = DesktopFilePickerPlatformService;

TEST(DesktopFilePickerTest, ExtensionValuesBecomePatternsAndOthersAreLeftOut)
{
    // A bare extension, a dotted one and a finished wildcard all normalise to the same pattern,
    // and duplicates are dropped, so three inputs leave a single "*.json".
    EXPECT_EQ(Picker::PatternsOf({QStringLiteral("json"), QStringLiteral(".json"), QStringLiteral("*.json")}),
              QStringList{QStringLiteral("*.json")});
    // MIME types and dotted identifiers give no pattern. Neither does the bare word "jpeg",
    // although "json" above does, so having no slash or dot is not enough to count as an
    // extension.
    EXPECT_TRUE(Picker::PatternsOf({QStringLiteral("image/png"), QStringLiteral("public.png"),
                                    QStringLiteral("com.adobe.pdf"), QStringLiteral("jpeg")})
                    .isEmpty());

    const Veyra::Common::FilePickerFileType named(
        {{QStringLiteral("Archives"), {QStringLiteral("zip"), QStringLiteral(".7z")}},
         {QStringLiteral("Types only"), {QStringLiteral("application/zip")}}});
    // The conversion keeps an entry for a type that yields no patterns. Such a type is dropped
    // only later, when NameFilters builds the dialog's lines.
    const auto types = Picker::ToolkitTypes(&named);
    ASSERT_EQ(types.size(), 2U);
    EXPECT_EQ(types[0].Patterns, QStringList({QStringLiteral("*.zip"), QStringLiteral("*.7z")}));
    EXPECT_TRUE(types[1].Patterns.isEmpty());
    // A type without patterns offers no filter line.
    EXPECT_EQ(Picker::NameFilters(types), QStringList{QStringLiteral("Archives (*.zip *.7z)")});

    Picker picker;
    const auto images = Picker::ToolkitTypes(picker.Images().get());
    ASSERT_EQ(images.size(), 1U);
    EXPECT_EQ(images[0].Patterns.size(), 6);
    EXPECT_EQ(images[0].Patterns.front(), QStringLiteral("*.webp"));
    EXPECT_EQ(images[0].MimeTypes->size(), 5);
    EXPECT_EQ(images[0].AppleUniformTypeIdentifiers->size(), 5);
    // The platform list is flat: 6 patterns, 5 MIME types and 5 identifiers make 16 entries.
    // Adding an image format changes this sum along with the counts above.
    EXPECT_EQ(picker.Images()->GetPlatformFileType().size(), 16);
}

TEST(DesktopFilePickerTest, ChosenFilesComeBackAsLocalPaths)
{
    // The space must come back as a plain space, not percent-encoded, because callers open the
    // result as a path.
    EXPECT_EQ(Picker::PathOf(QUrl::fromLocalFile(QStringLiteral("/home/me/My Files/a.txt"))),
              QStringLiteral("/home/me/My Files/a.txt"));
    // A URL that is not a local file has no local path, so its whole text is kept instead of an
    // empty string.
    EXPECT_EQ(Picker::PathOf(QUrl(QStringLiteral("smb://nas/share/b.txt"))), QStringLiteral("smb://nas/share/b.txt"));

    auto picker = std::make_shared<Picker>();
    std::vector<Picker::DialogRequest> requests;
    // Replacing RunDialog keeps a real dialog from opening. Each request is copied into the vector
    // so it can be inspected after the call has ended.
    picker->RunDialog = [&requests](const Picker::DialogRequest& request) {
        requests.push_back(request);
        return QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/one.png")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/two.png"))};
    };
    Veyra::Common::PickOptions options{QStringLiteral("Pick pictures"), picker->Png(), std::nullopt};
    const auto files = LumoraTest::Await(picker->PlatformPickAsync(options, true));
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->size(), 2U);
    // Checking the second entry shows that the files keep the order in which the dialog returned
    // them.
    EXPECT_EQ(files->at(1)->FullPath(), QStringLiteral("/tmp/two.png"));
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_TRUE(requests[0].Multiple);
    EXPECT_EQ(requests[0].Title, QStringLiteral("Pick pictures"));
    EXPECT_EQ(requests[0].NameFilters, QStringList{QStringLiteral("PNG image (*.png)")});

    // A folder: the dialog asks for one, without the file filters.
    options.Folder = true;
    // The new handler appends to the same vector, so the folder request lands at index 1.
    picker->RunDialog = [&requests](const Picker::DialogRequest& request) {
        requests.push_back(request);
        return QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/me/Games"))};
    };
    // The options still carry the PNG file type from the first pick, so the empty NameFilters
    // below comes from the Folder flag and not from missing types.
    const auto folder = LumoraTest::Await(picker->PlatformPickAsync(options, false));
    ASSERT_TRUE(folder && folder->size() == 1U);
    EXPECT_EQ(folder->front()->FullPath(), QStringLiteral("/home/me/Games"));
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_TRUE(requests[1].Folder);
    EXPECT_TRUE(requests[1].NameFilters.isEmpty());

    picker->RunDialog = [](const Picker::DialogRequest&) { return QList<QUrl>{}; }; // cancelled
    // An empty URL list stands for a cancelled dialog and must give no result at all, rather than
    // a result with an empty path.
    EXPECT_FALSE(LumoraTest::Await(picker->PlatformSaveAsync(std::nullopt)).has_value());
}

TEST(DesktopFilePickerTest, ADialogAskedForOnAWorkerThreadRunsOnTheUIThread)
{
    auto picker = std::make_shared<Picker>();
    QThread* dialogThread = nullptr;
    picker->RunDialog = [&dialogThread](const Picker::DialogRequest&) {
        dialogThread = QThread::currentThread();
        return QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/out.json"))};
    };
    // The worker writes both variables, and the test reads them only after the join, which makes
    // those writes visible here.
    std::optional<Veyra::Common::SaveFileResult> saved;
    bool done = false;
    std::thread worker([&] {
        // The coroutine completes synchronously on the worker once the UI thread answered.
        auto task = picker->PlatformSaveAsync(std::nullopt);
        // The lambda captures nothing and takes all it needs as parameters, since a coroutine's
        // captures would die with the temporary lambda. The task is moved into the coroutine,
        // while the two references point to locals that outlive the worker.
        [](auto t, auto& out, bool& finished) -> QCoro::Task<> {
            out = co_await std::move(t);
            finished = true;
        }(std::move(task), saved, done);
    });
    // This wait has to come before the join: the worker needs the UI thread to run its dialog, and
    // joining first would block that thread while the worker waits for it.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return dialogThread != nullptr; }));
    worker.join();
    EXPECT_EQ(dialogThread, QCoreApplication::instance()->thread());
    // The flag tells a coroutine that never finished from one that finished without a file, as
    // both would leave the result empty.
    ASSERT_TRUE(done);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->FilePath(), QStringLiteral("/tmp/out.json"));
}

} // namespace
} // namespace Veyra::Zentrix::Client
