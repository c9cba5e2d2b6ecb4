// SPDX-License-Identifier: GPL-3.0-or-later
// The update flow against an HTTPS stand-in that the client trusts through a test authority: a
// newer version is found, downloaded with progress, verified and installed beside the running
// version; each kind of bad offer or bad package is refused with a message and leaves the
// running version and the install root as they were.
#include "host/update/AppUpdateService.h"
#include "host/update/PartialDownload.h"
#include "host/update/UpdatePackage.h"
#include "host/update/UpdateSwitch.h"

#include "common/base/system/File.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/http/HttpClient.h"
#include "ui-kit/texts/Strings.h"
#include "web-service/client/MicroServiceClient.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "RecordingLogger.h"
#include "RecordingToast.h"
#include "StandInService.h"
#include "TestAuthority.h"
#include "UpdateArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

using namespace Veyra::Zentrix::Client::Update;
using namespace Veyra::Zentrix::WebService;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using UpdateTest::Entry;
using Veyra::Common::ArchitectureFlags;
using Veyra::Common::ToastIcon;

namespace {

using LumoraTest::RecordingToast;

// Runs the update service against a temporary install tree and an HTTPS server, with every outside
// effect replaced by a recorder. The constructor lays out the running version, the package and a
// matching offer; a test then bends the members it cares about and builds a service from
// MakeOptions. The callbacks in those options hold `this` and read the members when called, so a
// change to `offered` or `served` also reaches a service that already exists. Afterwards the tests
// compare toasts, opened pages, requests, and the install and cache folders with what should have
// happened.
class AppUpdateServiceTest : public ::testing::Test
{
public:
    AppUpdateServiceTest() : authority(LumoraTest::MakeAuthority()), server(authority.Server)
    {
        // The tests compare whole messages, so the language is fixed and does not follow the
        // machine's.
        Veyra::Zentrix::Client::Resources::Strings::SetCulture(QLocale(QStringLiteral("en")));
        QDir root(dir.path());
        root.mkpath(QStringLiteral("install/lumora-3.4.0.0"));
        root.mkpath(QStringLiteral("cache"));
        root.mkpath(QStringLiteral("data"));
        programFolder = root.filePath(QStringLiteral("install/lumora-3.4.0.0"));
        QFile running(QDir(programFolder).filePath(QStringLiteral("lumora")));
        running.open(QIODevice::WriteOnly);
        running.write("the running version");
        running.close();
        // Taken before any service exists; tests compute it again at the end to show that no file
        // of the running version changed.
        runningDigest = FolderDigest(programFolder.toStdString());

        Veyra::Common::CurlHttpHandlerOptions handler;
        // A proxy configured on the machine must not come between the client and the local server.
        handler.UseProxy = false;
        handler.CaCertificatesPem = authority.CaPem;
        client = std::make_shared<Veyra::Common::HttpClient>(
            std::make_shared<Veyra::Common::CurlHttpHandler>(std::move(handler)));

        package = UpdateTest::WriteArchiveBytes(
            {UpdateTest::Executable("lumora", "#!/bin/true\n"), {Entry::File, "lib/data", std::string(50000, 'd')}});
        // The body is chosen at each request: `served` when a test has set it, else the package
        // that the offer describes. Setting only `served` therefore makes the delivered bytes
        // differ from the published length and digest.
        server.On("/pkg", [this](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.body = served ? *served : package;
            return reply;
        });
        offered.Id = Veyra::Common::Guid();
        offered.Version = "3.5.0.0";
        offered.ReleaseNote = "first;second";
        offered.Platform = Veyra::Common::Platform::Linux;
        offered.SupportedAbis = ArchitectureFlags::X64 | ArchitectureFlags::Arm64;
        AppVersionDTODownload entry;
        entry.DownloadType = CloudFileType::TarGzip;
        entry.DownloadChannelType = UpdateChannelType::GitHub;
        entry.DownloadUrl = server.Url("/pkg").toString().toStdString();
        // Length and digest are taken from the real package. A test that swaps the package and
        // still wants it to pass verification has to update both.
        entry.Length = package.size();
        entry.SHA256 = UpdateTest::HexDigest(package, QCryptographicHash::Sha256);
        offered.Downloads = std::vector<std::optional<AppVersionDTODownload>>{entry};
    }

    // Builds the options for one service; each call gives a fresh set over the same folders and
    // recorders, so two services made in one test act like two runs of the program. The service
    // must not outlive the fixture, because the callbacks point into it.
    AppUpdateServiceBaseImpl::Options MakeOptions()
    {
        AppUpdateServiceBaseImpl::Options options;
        options.CheckUpdate = [this]() -> QCoro::Task<ApiRsp<AppVersionDTO>> {
            // Counted before the outcome is decided, so a failed check counts as well.
            ++checks;
            if (!checkSucceeds) {
                co_return ApiRsp<AppVersionDTO>(ApiRspCode::ClientException);
            }
            co_return ApiRsp<AppVersionDTO>(offered);
        };
        options.Download = [this](DownloadTarget target, std::function<void(double)> progress,
                                  std::shared_ptr<DownloadedFile> written) -> QCoro::Task<ApiRsp<>> {
            auto request =
                std::make_shared<Veyra::Common::HttpRequestMessage>(QByteArrayLiteral("GET"), QUrl(target.Url));
            request->Progress = [progress](std::int64_t received, std::int64_t total) {
                // Without a known total there is no fraction to report, and dividing by zero is
                // avoided.
                if (total > 0) {
                    progress(static_cast<double>(received) / static_cast<double>(total));
                }
            };
            const Veyra::Common::HttpResponsePtr response = co_await client->SendAsync(request);
            QByteArray body = response->Content;
            if (cutDownload) {
                // The connection broke: part of the body reached the file.
                body.truncate(body.size() / 2);
                // Half of the body is left in the file while `written` stays unfilled and the
                // target unrecorded, so the service has only the failure code to go by.
                static_cast<void>(Veyra::Common::ReplaceFileAtomically(target.File.toStdString(), body.toStdString()));
                co_return ApiRsp<>(ApiRspCode::ClientException);
            }
            if (!response->IsSuccessStatusCode() ||
                !Veyra::Common::ReplaceFileAtomically(target.File.toStdString(), body.toStdString())) {
                co_return ApiRsp<>(ApiRspCode::ClientException);
            }
            // Length and digest describe the bytes that really arrived, not the offered values, so
            // the service can compare the two without reading the file again.
            written->Length = body.size();
            written->DigestHex = UpdateTest::HexDigest(
                body, target.Digest == DigestKind::Sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Sha384);
            // Only completed downloads are recorded here; DownloadRequests also counts the ones
            // that failed.
            downloadTargets.push_back(target);
            progress(1.0);
            co_return ApiRsp<>(ApiRspCode::OK);
        };
        options.ServiceAddress = QUrl(QStringLiteral("https://service.example/"));
        options.Toast = toast;
        options.OpenUrl = [this](const QString& url) { opened.push_back(url); };
        options.HasActiveWindow = [] { return true; };
        options.AskToUpdate = [this](QString title, QString text) -> QCoro::Task<bool> {
            asked.push_back(title + QLatin1Char('|') + text);
            co_return true;
        };
        options.NotifyDownload = [this](std::function<QString()>) {
            // The returned callback keeps an index, not a reference: a later notification can make
            // the outer vector reallocate, which would leave a reference dangling.
            const std::size_t index = notifications.size();
            notifications.emplace_back();
            return [this, index](float value) { notifications[index].push_back(value); };
        };
        options.OwnVersion = QStringLiteral("3.4.0.0");
        // Fixed, so that the processor the tests run on does not decide whether the offer fits.
        options.Architecture = ArchitectureFlags::X64;
        options.CacheDirectory = QDir(dir.path()).filePath(QStringLiteral("cache"));
        options.ProgramFolder = programFolder;
        options.DataDirectory = QDir(dir.path()).filePath(QStringLiteral("data"));
        options.WebsiteBase = QStringLiteral("https://lumora.example");
        return options;
    }

    QString NewFolder() const { return QDir(dir.path()).filePath(QStringLiteral("install/lumora-3.5.0.0")); }
    QString RecordPath() const { return UpdateSwitch::RecordPath(QDir(dir.path()).filePath(QStringLiteral("data"))); }
    // Hidden entries are listed too, so a leftover working folder with a dot name would fail a
    // comparison. QDir sorts by name by default, which lets tests compare with a literal list.
    QStringList InstallRoot() const
    {
        return QDir(QDir(dir.path()).filePath(QStringLiteral("install")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // A cache folder that was never created gives an empty list, just like one that was emptied.
    QStringList PackageCache() const
    {
        return QDir(QDir(dir.path()).filePath(QStringLiteral("cache/UpgradePackages")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Counts requests to the fixture's own server over the whole test. Tests that bring their own
    // server count hits there instead.
    std::size_t DownloadRequests() const
    {
        return static_cast<std::size_t>(std::count_if(server.Requests().begin(), server.Requests().end(),
                                                      [](const HttpTestRequest& r) { return r.target == "/pkg"; }));
    }

    // Declared first and so destroyed last: the folder is removed only after the server and the
    // client are gone.
    QTemporaryDir dir;
    // Must stay declared before `server`, whose construction takes the certificate made here.
    LumoraTest::TestAuthority authority;
    LumoraTest::LocalHttpServer server;
    std::shared_ptr<Veyra::Common::HttpClient> client;
    std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
    QString programFolder;
    std::optional<std::string> runningDigest;
    QByteArray package;
    // Empty means that the route delivers `package`.
    std::optional<QByteArray> served;
    AppVersionDTO offered;
    bool checkSucceeds = true;
    bool cutDownload = false;
    // MakeOptions does not look at this; the loop over the refused cases turns it into an http
    // service address.
    bool plainService = false;
    int checks = 0;
    std::vector<QString> opened;
    std::vector<QString> asked;
    // One inner list for each progress notification opened, holding the values it was given in
    // order.
    std::vector<std::vector<float>> notifications;
    std::vector<DownloadTarget> downloadTargets;
};

// The path without trouble: the default offer is newer, fits the machine and carries a correct
// digest, and AskToUpdate answers yes.
TEST_F(AppUpdateServiceTest, ANewerVersionIsDownloadedVerifiedAndInstalledBesideTheRunningOne)
{
    AppUpdateServiceBaseImpl service(MakeOptions());
    std::vector<float> progress;
    // Connected before the check starts, because values emitted earlier would be lost. The value
    // is read inside the slot, so the list keeps the sequence and not just the last state.
    QObject::connect(&service, &AppUpdateServiceBaseImpl::ProgressValueChanged,
                     [&] { progress.push_back(service.ProgressValue()); });
    QStringList texts;
    QObject::connect(&service, &AppUpdateServiceBaseImpl::ProgressStringChanged,
                     [&] { texts.append(service.ProgressString()); });
    Await(service.CheckUpdateAsync(false, false));

    ASSERT_EQ(asked.size(), 1u);
    // The recorder joins title and text with '|'. The text is the note "first;second" after
    // ReleaseNoteLines has turned the ';' into CR LF.
    EXPECT_EQ(asked[0], QStringLiteral("Zentra Dadodev v3.5.0.0 version update|first\r\nsecond"));
    EXPECT_EQ(DownloadRequests(), 1u);
    ASSERT_EQ(downloadTargets.size(), 1u);
    EXPECT_EQ(downloadTargets[0].Length, package.size());
    EXPECT_TRUE(QFileInfo(QDir(NewFolder()).filePath(QStringLiteral("lumora"))).isExecutable());
    EXPECT_EQ(UpdateTest::ReadFile(QDir(NewFolder()).filePath(QStringLiteral("lib/data"))).size(), 50000);
    const std::optional<SwitchRecord> record = UpdateSwitch::Read(RecordPath());
    ASSERT_TRUE(record.has_value());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make two spellings of one folder differ.
    EXPECT_EQ(QFileInfo(record->Folder).canonicalFilePath(), QFileInfo(NewFolder()).canonicalFilePath());
    EXPECT_EQ(record->Previous, programFolder);
    // Installing only records the switch. The new version has not been run yet, and the old folder
    // is kept as the one to go back to.
    EXPECT_FALSE(record->Started);
    EXPECT_EQ(FolderDigest(programFolder.toStdString()), runningDigest);
    // The package went once it was unpacked; no partial download stays.
    EXPECT_TRUE(PackageCache().isEmpty()) << PackageCache().join(u',').toStdString();
    EXPECT_TRUE(InstallRoot() == (QStringList{QStringLiteral("lumora-3.4.0.0"), QStringLiteral("lumora-3.5.0.0")}))
        << InstallRoot().join(u',').toStdString();

    // After a success the service stays in its started state; the refused cases below expect it to
    // be released again.
    EXPECT_FALSE(service.IsNotStartUpdateing());
    EXPECT_TRUE(
        std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith(u"Downloading: "); }));
    // The digest was computed while the package was written: no second pass over the file.
    EXPECT_FALSE(
        std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith(u"Verifying: "); }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith(u"Unzipping: "); }));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100.0f);
    // Each report of 0 opened a progress notification, closed again with 100.
    ASSERT_FALSE(notifications.empty());
    // Every notification has to end with 100, not only the last one, or one would stay open on the
    // desktop.
    for (const auto& reports : notifications) {
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), 100.0f);
    }
    ASSERT_FALSE(toast->shown.empty());
    EXPECT_EQ(toast->shown.back().second,
              QStringLiteral("Version v3.5.0.0 is installed and will be used the next time the program starts"));
    EXPECT_TRUE(opened.empty());
}

// Two runs over the same folders: the first replaces an update that was installed but never
// started, the second reports an update that failed to start.
TEST_F(AppUpdateServiceTest, AnUpdateNeverRunFromIsSupersededAndOneThatCouldNotStartIsSaidAndRemoved)
{
    // An earlier update, installed and never started, then a newer one: only the newer stays.
    QDir install(QDir(dir.path()).filePath(QStringLiteral("install")));
    ASSERT_TRUE(install.mkpath(QStringLiteral("lumora-3.4.5.0/lib")));
    SwitchRecord earlier;
    earlier.Folder = install.filePath(QStringLiteral("lumora-3.4.5.0"));
    // The digest is made up and does not belong to the folder; the earlier update has to be
    // superseded all the same.
    earlier.Digest = QString(96, QLatin1Char('a'));
    earlier.Previous = programFolder;
    ASSERT_TRUE(UpdateSwitch::Write(RecordPath(), earlier));
    AppUpdateServiceBaseImpl service(MakeOptions());
    Await(service.CheckUpdateAsync(false, false));
    EXPECT_TRUE(InstallRoot() == (QStringList{QStringLiteral("lumora-3.4.0.0"), QStringLiteral("lumora-3.5.0.0")}))
        << InstallRoot().join(u',').toStdString();

    // The next start found that the new version could not start: its start-up says so, once, and
    // the folder and the record go; the running version stays.
    std::optional<SwitchRecord> record = UpdateSwitch::Read(RecordPath());
    ASSERT_TRUE(record.has_value());
    // Marks the failure by hand, in place of the start-up that would have found it.
    record->Failed = true;
    ASSERT_TRUE(UpdateSwitch::Write(RecordPath(), *record));
    // Drops the toasts of the installation, so the counts below cover only the second service.
    toast->shown.clear();
    AppUpdateServiceBaseImpl next(MakeOptions());
    next.RemoveStaleDownloads();
    // The second call checks the "once": the first one has removed the record, so there is nothing
    // left to report and the toast count stays at one.
    next.RemoveStaleDownloads();
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].first, ToastIcon::Error);
    EXPECT_EQ(toast->shown[0].second, QStringLiteral("Version v3.5.0.0 could not start, so this version goes on. Its "
                                                     "files were removed; you can update again later"));
    EXPECT_TRUE(InstallRoot() == QStringList{QStringLiteral("lumora-3.4.0.0")})
        << InstallRoot().join(u',').toStdString();
    EXPECT_FALSE(QFile::exists(RecordPath()));
    EXPECT_EQ(FolderDigest(programFolder.toStdString()), runningDigest);
}

// Runs each bad offer through a whole check on the same install tree. A case breaks one thing in
// an otherwise good offer and states whether the package is requested at all and which failure
// code the opened page carries. The checks after the run are the same for all: nothing installed,
// no switch record, an empty cache and an error toast.
TEST_F(AppUpdateServiceTest, BadOffersAndPackagesAreRefusedAndTheRunningVersionStays)
{
    // Resolved against an unpack folder directly under the install root, "../escaped" would land
    // at install/escaped, which is the path checked after each run.
    const QByteArray escaping =
        UpdateTest::WriteArchiveBytes({UpdateTest::Executable("lumora", "x"), {Entry::File, "../escaped", "evil"}});
    const QByteArray withoutProgram = UpdateTest::WriteArchiveBytes({{Entry::File, "readme", "no program"}});
    const struct {
        const char* name;
        std::function<void(AppUpdateServiceTest&)> arrange;
        // Null stands for a package that passes verification but cannot be used; the extraction
        // message is then expected in place of a page with a code.
        const char* failCode;
        // False for offers that must be turned down before any byte is requested.
        bool downloads;
    } cases[] = {
        {"wrong digest", [](AppUpdateServiceTest& t) { t.offered.Downloads->front()->SHA256 = std::string(64, 'e'); },
         "UpdatePackVerificationFail", true},
        {"longer package", [](AppUpdateServiceTest& t) { t.served = t.package + "x"; }, "UpdatePackVerificationFail",
         true},
        {"one byte differs",
         [](AppUpdateServiceTest& t) {
             // Flips the lowest bit of the middle byte. The length still matches the offer, so
             // only the digest can tell, unlike the longer package above.
             t.served = t.package;
             (*t.served)[t.served->size() / 2] = static_cast<char>((*t.served)[t.served->size() / 2] ^ 1);
         },
         "UpdatePackVerificationFail", true},
        {"service over plain http", [](AppUpdateServiceTest& t) { t.plainService = true; }, "DownloadUpdateFail",
         false},
        {"other platform", [](AppUpdateServiceTest& t) { t.offered.Platform = Veyra::Common::Platform::Windows; },
         "UpdateEnumOutOfRange", false},
        {"other processor", [](AppUpdateServiceTest& t) { t.offered.SupportedAbis = ArchitectureFlags::Arm64; },
         "UpdateEnumOutOfRange", false},
        {"cut download", [](AppUpdateServiceTest& t) { t.cutDownload = true; }, "DownloadUpdateFail", true},
        {"entry escaping its folder",
         [escaping](AppUpdateServiceTest& t) {
             // The offer is made to match this archive in length and digest, so it gets through
             // verification and it is the unpacking that has to refuse it.
             t.served = escaping;
             t.offered.Downloads->front()->Length = escaping.size();
             t.offered.Downloads->front()->SHA256 = UpdateTest::HexDigest(escaping, QCryptographicHash::Sha256);
         },
         nullptr, true},
        {"package without the program",
         [withoutProgram](AppUpdateServiceTest& t) {
             t.served = withoutProgram;
             t.offered.Downloads->front()->Length = withoutProgram.size();
             // With SHA-256 taken away the service has to verify by SHA-384, the one case in this
             // table that goes that way.
             t.offered.Downloads->front()->SHA256.reset();
             t.offered.Downloads->front()->SHA384 = UpdateTest::HexDigest(withoutProgram, QCryptographicHash::Sha384);
         },
         nullptr, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // The server's request list grows over all cases, so each case is judged by the
        // difference.
        const std::size_t requestsBefore = DownloadRequests();
        // Puts back everything a case may have changed, since the cases share one fixture; the
        // last one, for example, leaves a SHA-384 and no SHA-256. A new case that changes another
        // member needs its reset here too.
        offered.Downloads->front()->SHA256 = UpdateTest::HexDigest(package, QCryptographicHash::Sha256);
        offered.Downloads->front()->SHA384.reset();
        offered.Downloads->front()->Length = package.size();
        offered.Platform = Veyra::Common::Platform::Linux;
        offered.SupportedAbis = ArchitectureFlags::X64;
        served.reset();
        cutDownload = false;
        plainService = false;
        offered.Downloads->front()->DownloadUrl = server.Url("/pkg").toString().toStdString();
        opened.clear();
        toast->shown.clear();
        // Has to come after the resets, which would undo it, and before the options, because
        // `plainService` is read right after them.
        item.arrange(*this);

        AppUpdateServiceBaseImpl::Options options = MakeOptions();
        if (plainService) {
            // Only the service address changes; the package URL still points to the HTTPS server,
            // and yet no request may reach it.
            options.ServiceAddress = QUrl(QStringLiteral("http://service.example/"));
        }
        AppUpdateServiceBaseImpl service(std::move(options));
        Await(service.CheckUpdateAsync(true, false));

        EXPECT_EQ(DownloadRequests() - requestsBefore, item.downloads ? 1u : 0u);
        EXPECT_TRUE(InstallRoot() == QStringList{QStringLiteral("lumora-3.4.0.0")})
            << InstallRoot().join(u',').toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("install/escaped"))));
        EXPECT_FALSE(QFileInfo::exists(RecordPath()));
        EXPECT_EQ(FolderDigest(programFolder.toStdString()), runningDigest);
        EXPECT_TRUE(PackageCache().isEmpty()) << PackageCache().join(u',').toStdString();
        // A refusal has to release the started state, or the user could not try again.
        EXPECT_TRUE(service.IsNotStartUpdateing());
        ASSERT_FALSE(toast->shown.empty());
        EXPECT_EQ(toast->shown.back().first, ToastIcon::Error);
        EXPECT_FALSE(toast->shown.back().second.isEmpty());
        if (item.failCode) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0],
                      QStringLiteral("https://lumora.example?appUpdFailCode=") + QLatin1String(item.failCode));
        } else {
            // The code-less cases are told apart by their text, because an error toast alone would
            // also fit a failed verification.
            EXPECT_EQ(toast->shown.back().second,
                      QStringLiteral("The update package cannot be extracted, please open the official website to "
                                     "update manually"));
        }
        // Progress ends at 100 after a failure as well, so no progress display is left standing
        // halfway.
        EXPECT_EQ(service.ProgressValue(), 100.0f);
    }
}

// One service goes through four checks, and the toast list is never cleared, so the expected sizes
// add up: 1 after the failed check, 3 after the one that finds nothing newer, 5 after the
// unreadable version.
TEST_F(AppUpdateServiceTest, TheUpToDateNoticeFollowsOnlyARealCheck)
{
    AppUpdateServiceBaseImpl service(MakeOptions());
    const QString checking = QStringLiteral("Checking for updates…");
    const QString latest = QStringLiteral("It is currently the latest version");

    // A failed check says only that it checks: the failure is the web-service client's to say.
    checkSucceeds = false;
    // The second argument asks for the spoken form: with true, "Checking for updates…" is shown;
    // the last check below passes false.
    Await(service.CheckUpdateAsync(false, true));
    EXPECT_EQ(checks, 1);
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].second, checking);

    checkSucceeds = true;
    // The same version as the running one, so the check succeeds without finding an update.
    offered.Version = "3.4.0.0";
    Await(service.CheckUpdateAsync(false, true));
    ASSERT_EQ(toast->shown.size(), 3u);
    EXPECT_EQ(toast->shown[1].second, checking);
    EXPECT_EQ(toast->shown[2].second, latest);
    EXPECT_FALSE(service.IsExistUpdate());

    // A version that cannot be compared is not taken for a new one, and is said so.
    offered.Version = "3.5-beta";
    Await(service.CheckUpdateAsync(false, true));
    // Two more toasts: "Checking for updates…" at index 3 and the message at index 4.
    // ParseDottedVersion refuses "3.5-beta" because its second part does not end after the 5.
    ASSERT_EQ(toast->shown.size(), 5u);
    EXPECT_EQ(toast->shown[4].second,
              QStringLiteral("The offered version \"3.5-beta\" cannot be read; nothing was installed"));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(DownloadRequests(), 0u);
    // A record without any usable digest is no update at all.
    offered.Version = "3.5.0.0";
    // Four characters, where a SHA-256 in hex has 64. The version itself is newer, so only the
    // digest can be what rules this offer out.
    offered.Downloads->front()->SHA256 = std::string("0123");
    Await(service.CheckUpdateAsync(false, false));
    EXPECT_FALSE(service.IsExistUpdate());
    // All four calls reached the service although none was forced: a check that found no update is
    // not remembered as an answer.
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(DownloadRequests(), 0u);
}

// Asked for while a check runs (the start's own, silent one; a second click), the running check
// answers: "Checking for updates…" is said once, and so is what it found.
TEST_F(AppUpdateServiceTest, ACheckAskedForAgainWhileItRunsSaysSoOnceAndAnswersOnce)
{
    AppUpdateServiceBaseImpl::Options options = MakeOptions();
    auto answer = std::make_shared<Veyra::Common::TaskCompletionSource<bool>>();
    // The captured copy of the old callback is made before the assignment replaces it, so the new
    // one waits for `answer` and then passes on to the fixture's counting check.
    options.CheckUpdate = [answer, check = options.CheckUpdate]() -> QCoro::Task<ApiRsp<AppVersionDTO>> {
        QCoro::Task<bool> answered = answer->Task();
        co_await std::move(answered);
        ApiRsp<AppVersionDTO> rsp = co_await check();
        co_return rsp;
    };
    offered.Version = "3.4.0.0";
    AppUpdateServiceBaseImpl service(std::move(options));

    // A QCoro task starts running when called and goes on to its first real wait, here the closed
    // gate. The task is kept, so that this check stays under way during the calls below.
    QCoro::Task<> start = service.CheckUpdateAsync(false, false);
    EXPECT_TRUE(toast->shown.empty());
    // Both calls have to finish while the gate is still closed, since it is opened only further
    // down. If they waited for the running check, the test would get stuck here.
    Await(service.CheckUpdateAsync(true, true));
    Await(service.CheckUpdateAsync(true, true));
    ASSERT_EQ(toast->shown.size(), 1u);
    EXPECT_EQ(toast->shown[0].second, QStringLiteral("Checking for updates…"));
    answer->TrySetResult(true);
    Await(std::move(start));
    // The two later calls asked for a forced check and still started none of their own.
    EXPECT_EQ(checks, 1);
    // The first check was silent, but its result is shown because someone asked in the meantime.
    ASSERT_EQ(toast->shown.size(), 2u);
    EXPECT_EQ(toast->shown[1].second, QStringLiteral("It is currently the latest version"));
}

// Without an active window the update is announced through Notify, and the question waits until
// the main window opens.
TEST_F(AppUpdateServiceTest, AnnouncedWithoutWindowThenShownWhenTheMainWindowOpens)
{
    auto options = MakeOptions();
    options.HasActiveWindow = [] { return false; };
    // Declared before the service, whose Notify callback writes into it by reference.
    QStringList notified;
    options.Notify = [&notified](const QString& text) { notified.append(text); };
    options.AskToUpdate = [this](QString title, QString) -> QCoro::Task<bool> {
        asked.push_back(title);
        // The answer is no, so the test ends at the question and no package may be requested.
        co_return false;
    };
    AppUpdateServiceBaseImpl service(std::move(options));
    Await(service.CheckUpdateAsync(false, false));
    EXPECT_TRUE(notified == QStringList{QStringLiteral("A new version of v3.5.0.0")});
    EXPECT_TRUE(asked.empty());
    // A second check without force announces again without asking the service.
    Await(service.CheckUpdateAsync(false, false));
    // The first check found an update and that answer is reused; the service would be asked again
    // only for a forced check.
    EXPECT_EQ(checks, 1);
    service.OnMainOpenTryShowNewVersionWindow();
    EXPECT_EQ(asked.size(), 1u);
    service.OnMainOpenTryShowNewVersionWindow();
    // The second opening of the window adds no question: a waiting announcement is used up once it
    // has been shown.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(DownloadRequests(), 0u);
}

// When the copy belongs to a package manager, the flow ends in a pointer to the changelog page and
// a toast naming the version. The user's yes, which MakeOptions supplies, must not lead to a
// download.
TEST_F(AppUpdateServiceTest, APackageManagedCopyIsNeverOverwritten)
{
    auto options = MakeOptions();
    options.IsPackageManaged = true;
    AppUpdateServiceBaseImpl service(std::move(options));
    Await(service.CheckUpdateAsync(false, false));
    EXPECT_EQ(DownloadRequests(), 0u);
    EXPECT_TRUE(InstallRoot() == QStringList{QStringLiteral("lumora-3.4.0.0")});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QStringLiteral("https://lumora.example/changelog"));
    ASSERT_FALSE(toast->shown.empty());
    EXPECT_TRUE(toast->shown.back().second.contains(u"v3.5.0.0"));
    EXPECT_TRUE(service.IsNotStartUpdateing());
}

} // namespace

namespace {

// Nobody signed in: a download needs no user.
class NoUsers final : public IUserManager
{
public:
    // Every getter answers with nothing and every setter drops its argument, without ever
    // suspending, so the client under test meets the same signed-out state throughout.
    QCoro::Task<std::optional<CurrentUser>> GetCurrentUserAsync(bool) override { co_return std::nullopt; }
    QCoro::Task<void> SetCurrentUserAsync(std::optional<CurrentUser>) override { co_return; }
    QCoro::Task<std::optional<IdentityUserInfoDTO>> GetCurrentUserInfoAsync() override { co_return std::nullopt; }
    QCoro::Task<void> SetCurrentUserInfoAsync(std::optional<IdentityUserInfoDTO>, bool) override { co_return; }
    QCoro::Task<std::optional<Veyra::Common::JWTEntity>> GetAuthTokenAsync() override { co_return std::nullopt; }
    QCoro::Task<void> SignOutAsync() override { co_return; }
};

// The download as the host wires it: the web-service client's, into the target's file.
std::function<QCoro::Task<ApiRsp<>>(DownloadTarget, std::function<void(double)>, std::shared_ptr<DownloadedFile>)>
DownloadThrough(MicroServiceClient& client)
{
    // Holds the client by reference, so the client has to outlive each service that was given this
    // callback.
    return [&client](DownloadTarget target, std::function<void(double)> progress,
                     std::shared_ptr<DownloadedFile> written) -> QCoro::Task<ApiRsp<>> {
        DownloadExpectation expectation;
        expectation.Length = target.Length;
        expectation.ResumeValidator = target.ResumeValidator.toLatin1();
        // Called with the server's validator, which is handed on to the service as text; a later
        // run needs it to ask for the remaining bytes.
        expectation.Resumable = [resumable = target.Resumable](const QByteArray& validator) {
            resumable(QString::fromLatin1(validator));
        };
        // Shared with the download, which fills it in; it is read only after the wait below has
        // ended.
        auto receipt = std::make_shared<DownloadReceipt>();
        auto download = client.Connection().DownloadAsync({}, target.Url, target.File, std::move(progress), true,
                                                          std::nullopt, true, expectation, receipt);
        ApiRsp<> rsp = co_await std::move(download);
        // Copied whatever the outcome; the returned response tells the service whether the values
        // count.
        written->Length = receipt->Length;
        written->DigestHex = receipt->DigestHex.toStdString();
        co_return rsp;
    };
}

// The whole way a person's update takes below the window: the web-service client's download
// from a stand-in on 127.0.0.1 into the cache, with progress, and the refusal of a package one of
// whose 100 MiB differs from what the service published.
TEST_F(AppUpdateServiceTest, AHundredMebibytePackageStreamsWithProgressAndOneChangedByteIsRefused)
{
    LumoraTest::LocalHttpServer plain;
    QByteArray published(100 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < published.size(); ++i) {
        // The first term repeats every 256 bytes; the second shifts the pattern every 512, so
        // neighbouring blocks differ.
        published[i] = static_cast<char>((i * 31) ^ (i >> 9));
    }
    QByteArray served = published;
    // Writing detaches this copy from `published`, which stays as it was. One bit in the middle
    // differs while the length stays the same.
    served[served.size() / 2] = static_cast<char>(served[served.size() / 2] ^ 1);
    plain.On("/big.tar.gz", [&served](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.body = served;
        return reply;
    });
    LumoraTest::RecordingLoggerFactory logs;
    const std::unique_ptr<MicroServiceClient> client = LumoraTest::StandInClient(
        plain, logs, std::make_shared<LumoraTest::FakeHttpPlatform>(), std::make_shared<NoUsers>());
    // A reference into the fixture's offer, so the edits below are what the check will return.
    AppVersionDTODownload& entry = *offered.Downloads->front();
    entry.DownloadUrl = plain.Url("/big.tar.gz").toString().toStdString();
    // Length and digest come from the published bytes, not the served ones; the mismatch in the
    // digest is the point of the test.
    entry.Length = published.size();
    entry.SHA256 = UpdateTest::HexDigest(published, QCryptographicHash::Sha256);

    AppUpdateServiceBaseImpl::Options options = MakeOptions();
    // The service address names the same plain server as the package, in place of the fixture's
    // https address.
    options.ServiceAddress = QUrl(QString::fromLatin1(plain.Base() + "/"));
    options.Download = DownloadThrough(*client);
    AppUpdateServiceBaseImpl service(std::move(options));
    QStringList texts;
    QObject::connect(&service, &AppUpdateServiceBaseImpl::ProgressStringChanged,
                     [&] { texts.append(service.ProgressString()); });
    Await(service.CheckUpdateAsync(true, false));

    // A package that fails verification is not fetched a second time.
    EXPECT_EQ(plain.Hits("/big.tar.gz"), 1);
    const qsizetype downloading = std::count_if(texts.begin(), texts.end(), [](const QString& t) {
        // 0% and 100% could be shown without any streaming, so only the values in between count as
        // proof that progress came during the transfer.
        return t.startsWith(u"Downloading: ") && t != u"Downloading: 0%" && t != u"Downloading: 100%";
    });
    EXPECT_GT(downloading, 10) << texts.join(u',').toStdString();
    ASSERT_FALSE(toast->shown.empty());
    EXPECT_EQ(toast->shown.back().first, ToastIcon::Error);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QStringLiteral("https://lumora.example?appUpdFailCode=UpdatePackVerificationFail"));
    EXPECT_TRUE(PackageCache().isEmpty()) << PackageCache().join(u',').toStdString();
    EXPECT_TRUE(InstallRoot() == QStringList{QStringLiteral("lumora-3.4.0.0")});
}

} // namespace

namespace {

// Bytes that do not compress, so that a package is as large as its content.
std::string RandomText(std::size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes in every run, and two seeds give two different packages.
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& c : text) {
        c = static_cast<char>(random());
    }
    return text;
}

// A package route that speaks ranges: a "Range: bytes=N-" with the right If-Range is answered
// 206 from byte N, anything else 200 whole; `stallAt` sends only that many bytes and then
// nothing (a transfer the run is killed in).
struct RangedPackage {
    // The fields may be changed between requests: the route reads them anew each time.
    QByteArray Bytes;
    QByteArray Tag = "\"v1\"";
    std::optional<qsizetype> StallAt;
    std::vector<QByteArray> Ranges; // "<Range>|<If-Range>" of each request

    HttpTestReply operator()(const HttpTestRequest& request)
    {
        // Noted before the answer is built, so a stalled request is recorded too. A request with
        // neither header leaves just "|".
        Ranges.push_back(request.Header("Range") + '|' + request.Header("If-Range"));
        HttpTestReply reply = LumoraTest::RangedReply(request, Bytes, Tag);
        reply.holdAfter = StallAt;
        return reply;
    }
};

std::string Joined(const std::vector<QByteArray>& lines)
{
    std::string joined;
    for (const QByteArray& line : lines) {
        joined += line.toStdString() + '\n';
    }
    return joined;
}

// A missing file gives -1 and an empty one 0. A new QFileInfo is made on every call because one
// object may keep old values, which matters when this is polled.
qint64 FileSize(const QString& path)
{
    return QFileInfo(path).exists() ? QFileInfo(path).size() : -1;
}

// A run killed halfway through a download leaves the bytes and their record; the next run
// continues from there when it is after the same package, and starts over (the old bytes gone)
// when the package is another.
TEST_F(AppUpdateServiceTest, ADownloadBrokenOffByAKilledRunIsContinuedOnlyForTheSamePackage)
{
    // 3 MiB that do not compress, so half of the package is still a large piece to continue from.
    const QByteArray first = UpdateTest::WriteArchiveBytes(
        {UpdateTest::Executable("lumora", "#!/bin/true\n"), {Entry::File, "lib/data", RandomText(3 << 20, 7)}});
    // Shared by the test and the routes of both servers, so stalling and the list of requests can
    // be controlled after the first server is gone.
    auto ranged = std::make_shared<RangedPackage>();
    ranged->Bytes = first;
    ranged->StallAt = first.size() / 2;
    auto plain = std::make_unique<LumoraTest::LocalHttpServer>();
    plain->On("/pkg.tar.gz", [ranged](const HttpTestRequest& request) { return (*ranged)(request); });
    LumoraTest::RecordingLoggerFactory logs;
    std::unique_ptr<MicroServiceClient> client = LumoraTest::StandInClient(
        *plain, logs, std::make_shared<LumoraTest::FakeHttpPlatform>(), std::make_shared<NoUsers>());
    // URL, length and digest are set together; call it again whenever the server or the bytes
    // change, or the offer describes something else.
    const auto offer = [this](LumoraTest::LocalHttpServer& server, const QByteArray& bytes) {
        AppVersionDTODownload& entry = *offered.Downloads->front();
        entry.DownloadUrl = server.Url("/pkg.tar.gz").toString().toStdString();
        entry.Length = bytes.size();
        entry.SHA256 = UpdateTest::HexDigest(bytes, QCryptographicHash::Sha256);
    };
    offer(*plain, first);
    const auto makeService = [&](LumoraTest::LocalHttpServer& server) {
        AppUpdateServiceBaseImpl::Options options = MakeOptions();
        options.ServiceAddress = QUrl(QString::fromLatin1(server.Base() + "/"));
        // The client was built with the first server's address but goes on being used with the
        // second; the offer's absolute URL decides where the package comes from.
        options.Download = DownloadThrough(*client);
        return std::make_unique<AppUpdateServiceBaseImpl>(std::move(options));
    };
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("cache/UpgradePackages"));
    // The name is made from the version and the release id, not from the package's digest. The
    // second package below therefore lands on the same path, and only the record can tell its
    // bytes from the old ones.
    const QString partial =
        QDir(folder).filePath(QString::fromStdString(GetPackName(offered)) + QStringLiteral(".download_cache"));
    const QString record = PartialDownload::RecordPath(partial);

    // The run that is killed: what it leaves once the transfer stalls is what a kill leaves.
    QTemporaryDir kept;
    {
        auto killed = makeService(*plain);
        QCoro::Task<> running = killed->CheckUpdateAsync(true, false);
        // Bytes and record are separate files, so both are waited for: exactly half of the
        // package, and a record that already has its validator.
        ASSERT_TRUE(LumoraTest::WaitUntil([&] {
            const auto written = PartialDownload::Read(record);
            return FileSize(partial) == first.size() / 2 && written && !written->Validator.isEmpty();
        })) << FileSize(partial);
        // Copied while the transfer hangs, because the run cleans up after itself once it sees the
        // failure and a killed one could not.
        ASSERT_TRUE(QFile::copy(partial, kept.filePath(QStringLiteral("partial"))));
        ASSERT_TRUE(QFile::copy(record, kept.filePath(QStringLiteral("record"))));
        // Without this the held reply would never end, and neither would the wait below.
        plain.reset(); // the connection breaks; the run ends without the update
        Await(std::move(running));
    }
    // Puts both files back as they were at the stall. The old ones go first because QFile::copy
    // does not overwrite.
    const auto leaveAsKilled = [&] {
        QFile::remove(partial);
        QFile::remove(record);
        ASSERT_TRUE(QFile::copy(kept.filePath(QStringLiteral("partial")), partial));
        ASSERT_TRUE(QFile::copy(kept.filePath(QStringLiteral("record")), record));
    };
    leaveAsKilled();
    const std::optional<PartialDownload> left = PartialDownload::Read(record);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->Version, QStringLiteral("3.5.0.0"));
    EXPECT_EQ(left->Length, first.size());
    // The quotes belong to the entity tag and have to be kept, since it is sent back unchanged in
    // If-Range.
    EXPECT_EQ(left->Validator, QStringLiteral("\"v1\""));

    // The next run, after the same package: the start keeps it, the download asks for the rest.
    plain = std::make_unique<LumoraTest::LocalHttpServer>();
    plain->On("/pkg.tar.gz", [ranged](const HttpTestRequest& request) { return (*ranged)(request); });
    // From here on the route sends everything it is asked for; the cleared list then shows the
    // next run's requests alone.
    ranged->StallAt.reset();
    ranged->Ranges.clear();
    offer(*plain, first);
    {
        auto next = makeService(*plain);
        // Comes before the check, as at a real start. The version is newer than the running one
        // and the record is complete, so the half package has to survive.
        next->RemoveStaleDownloads();
        EXPECT_EQ(FileSize(partial), first.size() / 2);
        Await(next->CheckUpdateAsync(true, false));
    }
    // One request only, beginning at the first byte not yet on disk: with a package of 3,000,000
    // bytes it would read "bytes=1500000-" followed by the tag.
    EXPECT_TRUE(ranged->Ranges == std::vector<QByteArray>{"bytes=" + QByteArray::number(first.size() / 2) + "-|\"v1\""})
        << Joined(ranged->Ranges);
    EXPECT_TRUE(QFileInfo(QDir(NewFolder()).filePath(QStringLiteral("lumora"))).isExecutable());
    EXPECT_TRUE(PackageCache().isEmpty()) << PackageCache().join(u',').toStdString();

    // Killed again, and the service now offers another package of that version: the old bytes
    // go with the check, and the download starts from the first byte.
    QDir(NewFolder()).removeRecursively();
    QFile::remove(RecordPath());
    leaveAsKilled();
    // Another seed and a smaller size under the same version and release id: the cache name stays,
    // while length and digest change.
    const QByteArray second = UpdateTest::WriteArchiveBytes(
        {UpdateTest::Executable("lumora", "#!/bin/true\n"), {Entry::File, "lib/data", RandomText(1 << 20, 8)}});
    ranged->Bytes = second;
    ranged->Ranges.clear();
    offer(*plain, second);
    {
        auto next = makeService(*plain);
        next->RemoveStaleDownloads();
        Await(next->CheckUpdateAsync(true, false));
    }
    // Neither a range nor a tag was sent, so no old byte can end up in the new file.
    EXPECT_TRUE(ranged->Ranges == std::vector<QByteArray>{"|"}) << Joined(ranged->Ranges);
    // The size of the second package's data file, a third of the first one's, shows which of the
    // two was installed.
    EXPECT_EQ(UpdateTest::ReadFile(QDir(NewFolder()).filePath(QStringLiteral("lib/data"))).size(), 1 << 20);
    EXPECT_TRUE(PackageCache().isEmpty()) << PackageCache().join(u',').toStdString();
}

// At start, what no later run could continue goes: bytes without a record or of a version that
// is not newer, a FIFO in a partial's place (never opened), a record without bytes and the
// temporary file of a killed record write. Bytes of a newer version with their record stay.
TEST_F(AppUpdateServiceTest, TheStartRemovesBrokenOffDownloadsThatCannotBeContinued)
{
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("cache/UpgradePackages"));
    QDir().mkpath(folder);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(folder).filePath(name));
        // A failing ASSERT leaves only this lambda and not the test, which then goes on with the
        // file missing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Leaves 100 bytes and a matching record; the arguments vary just what decides whether a later
    // run could continue.
    const auto leave = [&](const QString& name, const char* version, const char* validator, qint64 length) {
        put(name + QStringLiteral(".download_cache"), QByteArray(100, 'p'));
        PartialDownload record;
        record.Version = QLatin1String(version);
        record.Length = length;
        record.DigestHex = QString(64, QLatin1Char('a'));
        record.Validator = QLatin1String(validator);
        ASSERT_TRUE(
            PartialDownload::Write(QDir(folder).filePath(name + QStringLiteral(".download_cache.json")), record));
    };
    leave(QStringLiteral("3.5.0.0@newer"), "3.5.0.0", "\"v1\"", 1000);
    // The running version itself, so there is nothing left to download it for.
    leave(QStringLiteral("3.4.0.0@same"), "3.4.0.0", "\"v1\"", 1000);
    // Without a validator a later run could not make sure that the server still has the same
    // bytes.
    leave(QStringLiteral("3.6.0.0@novalidator"), "3.6.0.0", "", 1000);
    // The record promises 10 bytes and 100 are there, so they cannot be the beginning of that
    // package.
    leave(QStringLiteral("3.6.0.0@longer"), "3.6.0.0", "\"v1\"", 10);
    put(QStringLiteral("3.7.0.0@alone.download_cache"), "no record");
    put(QStringLiteral("3.7.0.0@gone.download_cache.json"), "{}");
    put(QStringLiteral(".3.7.0.0@x.download_cache.json.tmp-a1b2c3"), "half a record");
    const QByteArray fifo = QFile::encodeName(QDir(folder).filePath(QStringLiteral("3.8.0.0@fifo.download_cache")));
    // Opening a FIFO for reading blocks until a writer appears, so a clean-up that opened this one
    // would hang the test.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    AppUpdateServiceBaseImpl(MakeOptions()).RemoveStaleDownloads();

    // Only the complete, newer pair is left, bytes and record together; the names come sorted.
    EXPECT_TRUE(PackageCache() == (QStringList{QStringLiteral("3.5.0.0@newer.download_cache"),
                                               QStringLiteral("3.5.0.0@newer.download_cache.json")}))
        << PackageCache().join(u',').toStdString();
}

} // namespace
