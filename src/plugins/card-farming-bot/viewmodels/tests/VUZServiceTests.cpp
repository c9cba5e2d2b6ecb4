// SPDX-License-Identifier: GPL-3.0-or-later
// The bot service over the process control and the fake bot program: toggling, the bot list,
// dropped overlapping requests, importing configuration files into the bot's folder, taking an
// executable that was picked or downloaded (the release server stood in for) with the download's
// desktop notification on a private bus, and the stop of the bot when the console's view model
// is disposed.
#include "plugins/card-farming-bot/viewmodels/DozevAvevuViveZiziPageViewModel.h"
#include "plugins/card-farming-bot/viewmodels/VUZService.h"
#include "plugins/card-farming-bot/viewmodels/VUZSettingsPageViewModel.h"

#include "plugins/card-farming-bot/services/BotReleaseDownloader.h"
#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/settings/ISettings.h"
#include "host/platform/DesktopNotificationService.h"

#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include "AwaitTask.h"
#include "MemorySecureStorage.h"
#include "PrivateBus.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <deque>

namespace {

using namespace Veyra::Zentrix::Services;
using namespace Veyra::Zentrix::Client;
using LumoraTest::Await;
using Veyra::Zentrix::Settings::VUZSettings;
using Veyra::Zentrix::Settings::VUZSettings_;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class BotService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ISettings::ResetForTesting<VUZSettings_>();
        VUZSettings::ResetForTesting();
        ISettings::ConfigureServices configure;
        std::shared_ptr<OptionsMonitor<VUZSettings_>> monitor;
        static_cast<void>(ISettings::Load<VUZSettings_>(true, configure, monitor, data.path()));
        Veyra::Common::ServiceCollection services;
        configure(services);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
        const QString executable = home.filePath(QStringLiteral("ArchiSteamFarm"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMORA_FAKE_BOT), executable));
        ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("config")));
        QTcpServer probe;
        probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
        VUZSettings::IPCPortId().SetValue(probe.serverPort());
        VUZSettings::IPCPortOccupiedRandom().SetValue(false);
        VUZSettings::ArchiSteamFarmExePath().SetValue(executable);

        Veyra::Common::CurlHttpHandlerOptions http;
        http.UseProxy = false;
        auto api = std::make_shared<ArchiSteamFarmWebApiServiceImpl>(
            std::make_shared<Veyra::Common::HttpClient>(std::make_shared<Veyra::Common::CurlHttpHandler>(http)));
        BotProcessOptions options;
        options.ReadinessInterval = std::chrono::milliseconds(50);
        options.PromptSilence = std::chrono::milliseconds(200);
        control = std::make_unique<ArchiSteamFarmServiceImpl>(api, std::make_shared<LumoraTest::MemorySecureStorage>(),
                                                              BotProcessHooks{}, options);
        VUZServiceHooks hooks;
        hooks.Toast = [this](int icon, const QString& text) { toasts << QString::number(icon) + u' ' + text; };
        hooks.LogError = [this](const QString& text) { errors << text; };
        service = std::make_unique<VUZService>(*control, hooks);
    }

    void TearDown() override
    {
        service.reset();
        control.reset();
        VUZSettings::ResetForTesting();
        ISettings::ResetForTesting<VUZSettings_>();
        Veyra::Common::Ioc::SetProvider(nullptr);
    }

    QTemporaryDir home, data, imports;
    std::unique_ptr<ArchiSteamFarmServiceImpl> control;
    std::unique_ptr<VUZService> service;
    QStringList toasts, errors;
};

TEST_F(BotService, TogglesListsBotsAndDropsOverlappingRequests)
{
    auto first = service->ChangeRunningStateAsync(std::nullopt, true);
    Await(service->ChangeRunningStateAsync(std::nullopt, true)); // dropped while the first runs
    Await(std::move(first));
    ASSERT_TRUE(service->IsVUZRuning()) << toasts.join(u'|').toStdString();
    EXPECT_EQ(ReadAll(home.filePath(QStringLiteral("args.txt"))), "--PROCESS-REQUIRED\n") << "one start only";
    EXPECT_EQ(service->Bots().rowCount(), 2);
    EXPECT_FALSE(service->IPCUrl().isEmpty());
    EXPECT_EQ(toasts, (QStringList{u"1 Starting the VUZ service, please..."_qs, u"2 The VUZ service is started"_qs}));

    Await(service->ChangeRunningStateAsync(true, false));
    EXPECT_TRUE(service->IsVUZRuning()) << "asking a running bot to run changes nothing";
    Await(service->ChangeRunningStateAsync(std::nullopt, false));
    EXPECT_FALSE(service->IsVUZRuning());
    EXPECT_EQ(service->Bots().rowCount(), 0) << "a stop empties the bot list";
}

TEST_F(BotService, ImportsAreSavedAndWrittenOwnerOnlyWithABackup)
{
    Await(service->ChangeRunningStateAsync(true, false));
    ASSERT_TRUE(service->IsVUZRuning());
    const QString config = home.filePath(QStringLiteral("config"));
    WriteAll(config + u"/alpha.json"_qs, R"({"Enabled":false})");
    WriteAll(imports.filePath(QStringLiteral("alpha.json")), R"({"Enabled":true,"SteamPassword":"pw"})");
    WriteAll(imports.filePath(QStringLiteral("ASF.json")), R"({"Headless":true})");
    WriteAll(imports.filePath(QStringLiteral("notes.txt")), "x");
    const int count = Await(service->ImportJsonFileAsync(
        {imports.filePath(u"alpha.json"_qs), imports.filePath(u"ASF.json"_qs), imports.filePath(u"notes.txt"_qs)}, true,
        false));
    EXPECT_EQ(count, 1) << "the global file and a non-JSON file are skipped by a bot import";
    EXPECT_EQ(ReadAll(config + u"/alpha.json"_qs), R"({"Enabled":true,"SteamPassword":"pw"})");
    EXPECT_EQ(ReadAll(config + u"/alpha.json.bak"_qs), R"({"Enabled":false})");
    struct stat info {
    };
    ASSERT_EQ(::stat(QString(config + u"/alpha.json"_qs).toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(toasts.last(), u"2 1 file was successfully imported"_qs);
    EXPECT_FALSE(ReadAll(home.filePath(u"requests.log"_qs)).contains("pw")) << "the password is not sent";

    WriteAll(imports.filePath(QStringLiteral("empty.json")), "");
    toasts.clear();
    EXPECT_EQ(Await(service->ImportJsonFileAsync({imports.filePath(u"empty.json"_qs)}, true, false)), 0);
    EXPECT_TRUE(toasts.isEmpty()) << "an import that ends early shows no toast";
    EXPECT_TRUE(errors.last().endsWith(u"json is empty!"_qs));

    EXPECT_EQ(Await(service->ImportJsonFileAsync({imports.filePath(u"ASF.json"_qs)}, false, true)), 1);
    ASSERT_TRUE(service->GlobalConfig());
    EXPECT_TRUE(service->GlobalConfig()->Headless);
    Await(service->ChangeRunningStateAsync(false, false));
}

TEST_F(BotService, TheSettingsPageKeepsValuesWithinTheirRanges)
{
    Veyra::Zentrix::UI::ViewModels::VUZSettingsPageViewModel page;
    page.SetPort(70000);
    EXPECT_EQ(VUZSettings::IPCPortId().Value(), 65535);
    page.SetPort(0);
    EXPECT_EQ(VUZSettings::IPCPortId().Value(), 1);
    page.SetConsoleFontSize(100);
    EXPECT_EQ(VUZSettings::ConsoleFontSize().Value(), 24);
    VUZSettings::MinRangeConsoleMaxLine().SetValue(900); // a range reversed by hand
    VUZSettings::MaxRangeConsoleMaxLine().SetValue(300);
    page.SetConsoleMaxLine(500);
    EXPECT_EQ(VUZSettings::ConsoleMaxLine().Value(), 900);
}

} // namespace

namespace {

TEST_F(BotService, ADownloadSetsThePathOnlyOnceItIsUnpacked)
{
    const QString before = VUZSettings::ExePath();
    std::shared_ptr<Veyra::Common::TaskCompletionSource<QString>> release;
    std::function<void(int)> report;
    QStringList runtimes;
    VUZServiceHooks hooks;
    hooks.Toast = [this](int icon, const QString& text) { toasts << QString::number(icon) + u' ' + text; };
    hooks.Download = [&](QString runtimeId, std::function<void(int)> progress) -> QCoro::Task<QString> {
        runtimes << runtimeId;
        report = std::move(progress);
        release = std::make_shared<Veyra::Common::TaskCompletionSource<QString>>();
        auto done = release->Task();
        QString path = co_await std::move(done);
        co_return path;
    };
    VUZService downloads(*control, hooks);
    QList<int> seen;
    QObject::connect(&downloads, &VUZService::DownloadProgressChanged, [&] { seen << downloads.DownloadProgress(); });

    auto first = downloads.DownloadVUZAsync();
    EXPECT_FALSE(Await(downloads.DownloadVUZAsync())) << "a second request while one runs is dropped";
    EXPECT_EQ(runtimes, QStringList{u"linux-x64"_qs});
    report(40);
    report(99);
    EXPECT_EQ(downloads.DownloadProgress(), 99);
    EXPECT_EQ(VUZSettings::ExePath(), before) << "nothing is set while the archive arrives";
    const QString unpacked = data.filePath(QStringLiteral("VUZ-6.0/ArchiSteamFarm"));
    release->TrySetResult(unpacked);
    EXPECT_TRUE(Await(std::move(first)));
    EXPECT_EQ(VUZSettings::ExePath(), unpacked);
    EXPECT_EQ(downloads.ExePath(), unpacked);
    EXPECT_EQ(seen, (QList<int>{0, 40, 99, -1}));
    EXPECT_EQ(toasts.last(), u"2 VUZ downloaded successfully"_qs);

    // A refused download (a wrong digest, a 404, an unsafe entry) changes nothing and says why.
    auto failing = downloads.DownloadVUZAsync();
    release->TrySetException(std::make_exception_ptr(BotDownloadException("the archive's SHA-256 differs")));
    EXPECT_FALSE(Await(std::move(failing)));
    EXPECT_EQ(VUZSettings::ExePath(), unpacked);
    EXPECT_EQ(downloads.DownloadProgress(), -1);
    EXPECT_EQ(toasts.last(), u"4 An error occurred while downloading VUZ files\nthe archive's SHA-256 differs"_qs);
}

TEST_F(BotService, PickingTheExecutableTakesOnlyARegularFile)
{
    std::optional<QString> answer;
    VUZServiceHooks hooks;
    hooks.PickFile = [&](QString, QStringList patterns) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(patterns, QStringList{u"ArchiSteamFarm"_qs});
        std::optional<QString> picked = answer;
        co_return picked;
    };
    VUZService picker(*control, hooks);
    const QString before = VUZSettings::ExePath();
    Await(picker.SelectVUZProgramLocationAsync()); // cancelled
    answer = home.path(); // a folder
    Await(picker.SelectVUZProgramLocationAsync());
    EXPECT_EQ(VUZSettings::ExePath(), before);
    const QString other = imports.filePath(QStringLiteral("ArchiSteamFarm"));
    WriteAll(other, "#!/bin/sh\n");
    answer = other;
    Await(picker.SelectVUZProgramLocationAsync());
    EXPECT_EQ(VUZSettings::ExePath(), other);
}

TEST_F(BotService, TheConsoleAsksForThePathFirstAndThenStartsTheBotWhenTheSettingSays)
{
    const QString executable = VUZSettings::ExePath();
    VUZSettings::AutoRunArchiSteamFarm().SetValue(true);
    VUZSettings::ArchiSteamFarmExePath().SetValue(QStringLiteral("   "));
    Veyra::Zentrix::UI::ViewModels::DozevAvevuViveZiziPageViewModel console(*service);
    EXPECT_TRUE(console.activate()) << "a blank path is no path: the first-use dialog";
    EXPECT_FALSE(service->IsVUZRuning());

    VUZSettings::ArchiSteamFarmExePath().SetValue(home.path()); // a folder
    EXPECT_FALSE(console.confirmExePath());
    EXPECT_EQ(toasts.last(), u"4 Please select or select the correct VUZ executable path"_qs);
    console.cancelExePath(); // a path is set, but there is nothing to start at it
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !service->IsVUZRunOrStoping(); }, 30000));
    EXPECT_FALSE(service->IsVUZRuning());

    VUZSettings::ArchiSteamFarmExePath().SetValue(executable);
    EXPECT_TRUE(console.confirmExePath());
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return service->IsVUZRuning() && !service->IsVUZRunOrStoping(); }, 30000))
        << toasts.join(u'|').toStdString();
    EXPECT_FALSE(console.activate()) << "a second activation while it runs starts nothing more";
    Await(service->ChangeRunningStateAsync(false, false));
    EXPECT_FALSE(service->IsVUZRuning());
}

} // namespace

namespace {

// The download's notification goes through the host's desktop notification service to a
// notification server on a private bus; the release itself is stood in for.
TEST_F(BotService, ADownloadShowsItsProgressInADesktopNotificationThatEndsWithIt)
{
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    LumoraTest::ScriptedBusObject server(QStringLiteral("org.freedesktop.Notifications"));
    quint32 nextId = 7;
    server.reply = [&](const QDBusMessage& message) {
        if (message.member() != QLatin1String("Notify")) {
            return message.createReply();
        }
        const quint32 replaces = message.arguments().value(1).toUInt();
        return message.createReply(QVariant::fromValue(replaces != 0 ? replaces : ++nextId));
    };
    ASSERT_TRUE(bus.Serve(QStringLiteral("org.freedesktop.Notifications"),
                          QStringLiteral("/org/freedesktop/Notifications"), &server));
    DesktopNotificationService notifications(bus.Connect(QStringLiteral("client")));

    std::shared_ptr<Veyra::Common::TaskCompletionSource<QString>> release;
    std::function<void(int)> report;
    VUZServiceHooks hooks;
    hooks.Toast = [this](int icon, const QString& text) { toasts << QString::number(icon) + u' ' + text; };
    hooks.Download = [&](QString, std::function<void(int)> progress) -> QCoro::Task<QString> {
        report = std::move(progress);
        release = std::make_shared<Veyra::Common::TaskCompletionSource<QString>>();
        auto done = release->Task();
        QString path = co_await std::move(done);
        co_return path;
    };
    hooks.NotifyDownload = [&](std::function<QString()> text) {
        return notifications.NotifyDownload(std::move(text), NotificationType::NewVersion);
    };
    VUZService downloads(*control, hooks);
    // (member, body, progress hint) of each call the server received.
    const auto calls = [&] {
        QStringList seen;
        for (const auto& call : server.received) {
            if (call.member == QLatin1String("Notify")) {
                const QVariantMap hints = qdbus_cast<QVariantMap>(call.arguments.value(6));
                seen << call.arguments.value(4).toString() + u'@' + hints.value(u"value"_qs).toString();
            } else {
                seen << call.member;
            }
        }
        return seen;
    };

    auto first = downloads.DownloadVUZAsync();
    EXPECT_EQ(toasts.last(), u"1 Waiting for files to download in the background"_qs);
    report(40);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received[0].arguments.value(3).toString(), u"Zentra Dadodev"_qs) << "no title: the product's";
    report(100); // the downloader's report once the archive is unpacked
    release->TrySetResult(data.filePath(QStringLiteral("VUZ-6.0/ArchiSteamFarm")));
    EXPECT_TRUE(Await(std::move(first)));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return server.received.size() == 3; }));
    EXPECT_EQ(calls(),
              (QStringList{u"Starting VUZ download @0"_qs, u"Starting VUZ download @40"_qs, u"CloseNotification"_qs}));

    // A refused download takes its notification away as well; the error toast says why.
    server.received.clear();
    auto failing = downloads.DownloadVUZAsync();
    report(10);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return server.received.size() == 2; }));
    release->TrySetException(std::make_exception_ptr(BotDownloadException("404")));
    EXPECT_FALSE(Await(std::move(failing)));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return server.received.size() == 3; }));
    EXPECT_EQ(calls().last(), u"CloseNotification"_qs);
    EXPECT_EQ(toasts.last(), u"4 An error occurred while downloading VUZ files\n404"_qs);

    // Where the desktop shows no download notifications the page's own progress is all.
    hooks.NotifyDownload = [](std::function<QString()>) { return std::function<void(float)>(); };
    VUZService plain(*control, hooks);
    toasts.clear();
    auto quiet = plain.DownloadVUZAsync();
    report(50);
    EXPECT_EQ(plain.DownloadProgress(), 50);
    release->TrySetResult(data.filePath(QStringLiteral("VUZ-6.0/ArchiSteamFarm")));
    EXPECT_TRUE(Await(std::move(quiet)));
    EXPECT_EQ(toasts, QStringList{u"2 VUZ downloaded successfully"_qs});
}

bool ProcessGone(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

TEST_F(BotService, DisposingTheConsoleStopsTheBotItStartedOnce)
{
    using Veyra::Zentrix::UI::ViewModels::DozevAvevuViveZiziPageViewModel;
    Veyra::Common::ServiceCollection services;
    services.AddSingleton<DozevAvevuViveZiziPageViewModel>([this](Veyra::Common::IServiceProvider&) {
        return std::make_shared<DozevAvevuViveZiziPageViewModel>(*service);
    });
    const auto provider = services.BuildServiceProvider();
    const auto console = provider->GetRequiredService<DozevAvevuViveZiziPageViewModel>();
    const auto exits = [&] { return ReadAll(home.filePath(u"requests.log"_qs)).count("/Api/ASF/Exit"); };

    // A start under way when the container shuts down: it is waited for, then the bot stopped.
    auto starting = service->ChangeRunningStateAsync(true, false);
    ASSERT_TRUE(service->IsVUZRunOrStoping());
    Await(provider->DisposeAsync());
    Await(std::move(starting));
    EXPECT_FALSE(service->IsVUZRuning());
    EXPECT_EQ(exits(), 1) << "the bot is asked to exit before anything is killed";
    EXPECT_EQ(toasts,
              (QStringList{u"1 Stopping assafe service, please wait..."_qs, u"1 The VUZ service has stopped"_qs}));

    // After the host's exit hook killed the bot, disposing stops nothing a second time.
    DozevAvevuViveZiziPageViewModel again(*service);
    Await(service->ChangeRunningStateAsync(true, false));
    ASSERT_TRUE(service->IsVUZRuning());
    const std::optional<qint64> pid = control->VUZProcessId();
    ASSERT_TRUE(pid);
    control->KillStartedProcess();
    EXPECT_TRUE(ProcessGone(*pid));
    toasts.clear();
    Await(again.DisposeAsync());
    Await(again.DisposeAsync());
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
    EXPECT_EQ(exits(), 1);
    Await(console->DisposeAsync()); // disposed once already
    EXPECT_EQ(exits(), 1);
}

} // namespace

namespace {

TEST_F(BotService, BotsAreListedLastNameFirstWithSteamIdsAndAvatarsAndADeleteAsksFirst)
{
    QStringList questions;
    std::deque<bool> answers{false, true};
    VUZServiceHooks hooks;
    hooks.Toast = [this](int icon, const QString& text) { toasts << QString::number(icon) + u' ' + text; };
    hooks.Confirm = [&](QString text) -> QCoro::Task<bool> {
        questions << text;
        const bool answer = answers.front();
        answers.pop_front();
        co_return answer;
    };
    service = std::make_unique<VUZService>(*control, hooks);
    VUZSettings::SteamAvatarUrl().SetValue(u"http://127.0.0.1:9/avatars/"_qs);
    Await(service->ChangeRunningStateAsync(true, false));
    ASSERT_TRUE(service->IsVUZRuning());
    auto& bots = service->Bots();
    ASSERT_EQ(bots.rowCount(), 2);
    using Model = Veyra::Zentrix::UI::ViewModels::BotListModel;
    const auto at = [&](int row, int role) { return bots.data(bots.index(row), role); };
    EXPECT_EQ(at(0, Model::NameRole).toString(), u"beta"_qs);
    EXPECT_EQ(at(1, Model::NameRole).toString(), u"alpha"_qs);
    EXPECT_EQ(at(1, Model::SteamIdRole).toString(), u"76561198000000001"_qs);
    EXPECT_EQ(at(1, Model::AvatarUrlRole).toString(),
              u"http://127.0.0.1:9/avatars/a1b2c3d4e5f60718293a4b5c6d7e8f9012345678_full.jpg"_qs);
    EXPECT_TRUE(at(1, Model::KeepRunningRole).toBool());
    EXPECT_FALSE(at(0, Model::KeepRunningRole).toBool());
    EXPECT_EQ(Model::AvatarUrl(u"http://x"_qs, u"../etc"_qs), QString()) << "only a hexadecimal hash";

    const auto deletes = [&] {
        return ReadAll(home.filePath(QStringLiteral("requests.log"))).count("DELETE /Api/Bot/beta");
    };
    EXPECT_FALSE(Await(service->DeleteBotAsync(u"beta"_qs)));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(u"“beta”"_qs)) << questions[0].toStdString();
    EXPECT_EQ(deletes(), 0) << "declined: nothing is sent";
    EXPECT_EQ(bots.rowCount(), 2);

    EXPECT_TRUE(Await(service->DeleteBotAsync(u"beta"_qs)));
    EXPECT_EQ(deletes(), 1);
    ASSERT_EQ(bots.rowCount(), 1);
    EXPECT_EQ(at(0, Model::NameRole).toString(), u"alpha"_qs);
    EXPECT_EQ(toasts.last(), u"2 Bot deleted successfully"_qs);
    Await(service->ChangeRunningStateAsync(false, false));
}

} // namespace

namespace {

TEST_F(BotService, TheReplacedBotStaysUntilTheDownloadedOneHasStartedOnce)
{
    // Two releases as the downloader leaves them: "VUZ-<tag>" folders with the digest record.
    const auto release = [this](const QString& tag, bool working) {
        const QString folder = data.filePath(u"VUZ-"_qs + tag);
        EXPECT_TRUE(QDir().mkpath(folder + u"/config"_qs));
        const QString executable = folder + u"/ArchiSteamFarm"_qs;
        if (working) {
            EXPECT_TRUE(QFile::copy(QStringLiteral(LUMORA_FAKE_BOT), executable));
        } else {
            WriteAll(executable, "#!/bin/sh\nexit 3\n");
            QFile(executable).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        WriteAll(BotReleaseDownloader::DigestRecordPath(executable), QByteArray(64, '0'));
        return executable;
    };
    const QString old = release(u"1.0"_qs, true);
    const QString broken = release(u"2.0"_qs, false);
    const QString good = release(u"3.0"_qs, true);
    VUZSettings::ArchiSteamFarmExePath().SetValue(old);
    QString next;
    VUZServiceHooks hooks;
    hooks.Toast = [this](int icon, const QString& text) { toasts << QString::number(icon) + u' ' + text; };
    hooks.Download = [&](QString, std::function<void(int)>) -> QCoro::Task<QString> { co_return QString(next); };
    service = std::make_unique<VUZService>(*control, hooks);

    // A download that does not start: the previous bot is taken back, nothing is removed.
    next = broken;
    ASSERT_TRUE(Await(service->DownloadVUZAsync()));
    EXPECT_EQ(VUZSettings::ExePath(), broken);
    Await(service->ChangeRunningStateAsync(true, false));
    EXPECT_FALSE(service->IsVUZRuning());
    EXPECT_EQ(VUZSettings::ExePath(), old);
    EXPECT_EQ(toasts.last(), u"4 The downloaded bot did not start: the previous one is used again."_qs);
    EXPECT_TRUE(QFileInfo::exists(old));

    // One that starts: only then the replaced release goes.
    next = good;
    ASSERT_TRUE(Await(service->DownloadVUZAsync()));
    EXPECT_TRUE(QFileInfo::exists(old)) << "kept until the new one has started";
    Await(service->ChangeRunningStateAsync(true, false));
    ASSERT_TRUE(service->IsVUZRuning());
    EXPECT_FALSE(QFileInfo::exists(data.filePath(u"VUZ-1.0"_qs)));
    EXPECT_TRUE(QFileInfo::exists(good));
    EXPECT_EQ(VUZSettings::PreviousArchiSteamFarmExePath().Value().value_or(QString()), QString());
    Await(service->ChangeRunningStateAsync(false, false));
}

} // namespace

namespace {

// The console keeps its last ConsoleMaxLine lines, and at most MaxConsoleCharacters of them:
// lines as long as the bot's output reader lets through do not make it hold megabytes. What comes
// in is shown in one update for all of it, and the edits the view is told of (drop from the front,
// append) leave it showing exactly the kept text, however much came in between two updates.
TEST_F(BotService, TheConsoleKeepsItsLastLinesWithinItsBoundAndTellsTheViewEachEdit)
{
    QString view;
    int edits = 0;
    QObject::connect(service.get(), &VUZService::consoleEdited, [&](int removed, const QString& added, int length) {
        ASSERT_LE(removed, view.size());
        view = view.mid(removed) + added;
        EXPECT_EQ(view.size(), length);
        ++edits;
    });
    VUZSettings::ConsoleMaxLine().SetValue(200);
    for (int i = 0; i < 1000; ++i) {
        emit control->OnConsoleWirteLine(QStringLiteral("line %1\n").arg(i));
    }
    EXPECT_EQ(edits, 0) << "shown in one update, not once a line";
    service->FlushConsole();
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(service->ConsoleText().count(u'\n'), 200);
    EXPECT_TRUE(service->ConsoleText().startsWith(u"line 800\n"_qs));
    EXPECT_EQ(view, service->ConsoleText());

    const QString wide = QString(8000, u'w') + u'\n';
    for (int round = 0; round < 3; ++round) {
        // 100 lines, then 400 (more than the bound between two updates), then 1.
        for (int i = 0; i < (round == 0 ? 100 : round == 1 ? 400 : 1); ++i) {
            emit control->OnConsoleWirteLine(wide);
        }
        service->FlushConsole();
        EXPECT_LE(service->ConsoleText().size(), VUZService::MaxConsoleCharacters);
        EXPECT_EQ(view, service->ConsoleText()) << round;
    }
    EXPECT_TRUE(service->ConsoleText().startsWith(wide)) << "whole lines go";
    emit control->OnConsoleWirteLine(QStringLiteral("a\r\nb\rlast\r\n"));
    // The update comes by itself.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return view.endsWith(u"last\n"_qs); }));
    EXPECT_TRUE(service->ConsoleText().endsWith(u"\na\nb\nlast\n"_qs)) << "line ends kept as line feeds";
    EXPECT_EQ(view, service->ConsoleText());
}

} // namespace
