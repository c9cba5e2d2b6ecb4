// SPDX-License-Identifier: GPL-3.0-or-later
// The process control against the fake bot program (a real child process on 127.0.0.1): start
// and readiness, every endpoint with its body, the console both ways, the reply codes, the exit
// grace, a bot that never answers, "IPC.config" kept intact, and bot names that could change a
// request's path.
#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"
#include "plugins/card-farming-bot/services/ArchiSteamFarmService.h"
#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "common/base/system/ProcessIdentity.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/http/CurlHttpHandler.h"
#include "common/core/settings/ISettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "AwaitTask.h"
#include "MemorySecureStorage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <tuple>

namespace {

using namespace Veyra::Zentrix::Services;
using namespace Veyra::Zentrix::Client;
using ArchiSteamFarm::BotPauseRequest;
using LumoraTest::Await;
using LumoraTest::WaitUntil;
using Veyra::Zentrix::Settings::VUZSettings;
using Veyra::Zentrix::Settings::VUZSettings_;

int FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return server.serverPort();
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class BotProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && data.isValid());
        ISettings::ResetForTesting<VUZSettings_>();
        VUZSettings::ResetForTesting();
        ISettings::ConfigureServices configure;
        std::shared_ptr<OptionsMonitor<VUZSettings_>> monitor;
        static_cast<void>(ISettings::Load<VUZSettings_>(true, configure, monitor, data.path()));
        Veyra::Common::ServiceCollection services;
        configure(services);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());

        executable = home.filePath(QStringLiteral("ArchiSteamFarm"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMORA_FAKE_BOT), executable));
        ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("config")));
        port = FreePort();
        VUZSettings::ArchiSteamFarmExePath().SetValue(executable);
        VUZSettings::IPCPortId().SetValue(port);
        VUZSettings::IPCPortOccupiedRandom().SetValue(false);
    }

    void TearDown() override
    {
        service.reset();
        VUZSettings::ResetForTesting();
        ISettings::ResetForTesting<VUZSettings_>();
        Veyra::Common::Ioc::SetProvider(nullptr);
    }

    void Make(BotProcessOptions options = {})
    {
        Veyra::Common::CurlHttpHandlerOptions http;
        http.UseProxy = false;
        auto client =
            std::make_shared<Veyra::Common::HttpClient>(std::make_shared<Veyra::Common::CurlHttpHandler>(http));
        api = std::make_shared<ArchiSteamFarmWebApiServiceImpl>(
            client, [this](const QString& path, const ApiRsp<>&) { shownErrors << path; });
        BotProcessHooks hooks;
        hooks.ErrorToast = [this](const QString& text) { errorToasts << text; };
        hooks.InfoToast = [this](const QString& text) { infoToasts << text; };
        hooks.LogError = [this](const QString& text) { logged << text; };
        hooks.AskCryptKey = [this]() -> QCoro::Task<std::optional<QString>> { co_return cryptKeyAnswer; };
        hooks.AskIPCPassword = [this](QString why) -> QCoro::Task<std::optional<QString>> {
            passwordQuestions << why;
            co_return passwordAnswer;
        };
        service = std::make_unique<ArchiSteamFarmServiceImpl>(api, storage, hooks, options);
        QObject::connect(service.get(), &ArchiSteamFarmServiceImpl::OnConsoleWirteLine,
                         [this](const QString& text) { console << text; });
    }

    static BotProcessOptions Quick()
    {
        BotProcessOptions options;
        options.ReadinessInterval = std::chrono::milliseconds(50);
        options.ReadinessTimeout = std::chrono::milliseconds(20000);
        options.PromptSilence = std::chrono::milliseconds(200);
        options.ExitGrace = std::chrono::milliseconds(1000);
        return options;
    }

    void Mode(const char* mode) { Write(home.filePath(QStringLiteral("fake-bot.mode")), mode); }
    QByteArray Requests() const { return Read(home.filePath(QStringLiteral("requests.log"))); }

    QTemporaryDir home;
    QTemporaryDir data;
    QString executable;
    int port = 0;
    std::shared_ptr<LumoraTest::MemorySecureStorage> storage = std::make_shared<LumoraTest::MemorySecureStorage>();
    std::shared_ptr<ArchiSteamFarmWebApiServiceImpl> api;
    std::unique_ptr<ArchiSteamFarmServiceImpl> service;
    QStringList console, errorToasts, infoToasts, logged, shownErrors;
    std::optional<QString> cryptKeyAnswer;
    QStringList passwordQuestions;
    std::optional<QString> passwordAnswer;
};

TEST_F(BotProcess, StartsServesEveryEndpointAndStops)
{
    Make(Quick());
    const auto [root, ok] = Await(service->StartAsync());
    ASSERT_TRUE(ok) << errorToasts.join(u'|').toStdString() << logged.join(u'|').toStdString();
    EXPECT_EQ(root, QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_TRUE(service->IsIPCReady());
    EXPECT_EQ(Read(home.filePath(QStringLiteral("args.txt"))), "--PROCESS-REQUIRED\n");
    EXPECT_EQ(Read(home.filePath(QStringLiteral("config/IPC.config"))),
              QByteArray(R"({"Kestrel":{"Endpoints":{"Http":{"Url":"http://127.0.0.1:)") + QByteArray::number(port) +
                  R"("}}}})");
    EXPECT_TRUE(Requests().startsWith("GET /Api/ASF ")) << "ready only once the bot answered";

    // The console: whole lines at once, the prompt after the silence, typed input to stdin.
    ASSERT_TRUE(WaitUntil([&] { return service->IsAwaitingInput(); }));
    EXPECT_EQ(console, (QStringList{u"Fake bot starting\r\n"_qs, u"Initialized\n"_qs, u"Enter command: "_qs}));
    Await(service->ShellMessageInput(QStringLiteral("my password")));
    ASSERT_TRUE(WaitUntil([&] { return console.contains(u"Got input: my password\n"_qs); }));
    EXPECT_EQ(Read(home.filePath(QStringLiteral("stdin.txt"))), "my password\n");
    EXPECT_FALSE(service->IsAwaitingInput());
    Await(service->ShellMessageInput(QStringLiteral("/ status")));
    EXPECT_EQ(console.last(), u"\r\nResponse to !status"_qs);
    Await(service->ShellMessageInput(QStringLiteral("/   ")));
    EXPECT_EQ(console.last(), u"\r\nResponse to !status"_qs) << "a bare slash sends nothing";

    // Bots listed, paused, resumed, started, stopped, deleted and saved; configuration round trip.
    const auto bots = Await(service->GetReadOnlyAllBots());
    ASSERT_TRUE(bots);
    ASSERT_EQ(bots->size(), 2u);
    EXPECT_EQ(bots->at("alpha").Nickname, "Alpha");
    BotPauseRequest pause;
    pause.Permanent = true;
    pause.ResumeInSeconds = 30;
    EXPECT_TRUE(Await(service->BotPauseAsync(QStringLiteral("alpha"), pause)).IsSuccess());
    EXPECT_TRUE(Await(service->BotResumeAsync(QStringLiteral("alpha"))).IsSuccess());
    EXPECT_TRUE(Await(service->BotStartAsync(QStringLiteral("alpha,beta"))).IsSuccess());
    EXPECT_TRUE(Await(service->BotStopAsync(QStringLiteral("beta"))).IsSuccess());
    EXPECT_TRUE(Await(service->BotDeleteAsync(QStringLiteral("beta"))).IsSuccess());
    ArchiSteamFarm::BotConfig config = *bots->at("alpha").BotConfig;
    EXPECT_EQ(config.SteamPassword, "hunter2");
    EXPECT_TRUE(Await(service->SaveBot(QStringLiteral("alpha"), config)));
    const auto global = Await(service->GetGlobalConfig());
    ASSERT_TRUE(global);
    EXPECT_EQ(global->CommandPrefix, "!");
    EXPECT_TRUE(Await(service->SaveGlobalConfig(*global)));

    const QByteArray log = Requests();
    for (const char* expected : {"POST /Api/Bot/alpha/Pause auth= {\"Permanent\":true,\"ResumeInSeconds\":30}\n",
                                 "POST /Api/Bot/alpha/Resume auth= \n", "POST /Api/Bot/alpha,beta/Start auth= \n",
                                 "POST /Api/Bot/beta/Stop auth= \n", "DELETE /Api/Bot/beta auth= \n",
                                 "POST /Api/Command auth= {\"Command\":\"!status\"}\n",
                                 "POST /Api/Bot/alpha auth= {\"BotConfig\":{\"AcceptGifts\":false,",
                                 "POST /Api/ASF auth= {\"GlobalConfig\":{\"AutoRestart\":true,"}) {
        EXPECT_TRUE(log.contains(expected)) << expected << "\n" << log.toStdString();
    }
    EXPECT_FALSE(log.contains("hunter2")) << "secrets never leave in a request";
    EXPECT_FALSE(log.contains("\"IPCPassword\""));

    // A second start while the bot runs does nothing.
    EXPECT_TRUE(Await(service->StartAsync()).second);
    EXPECT_EQ(Read(home.filePath(QStringLiteral("args.txt"))), "--PROCESS-REQUIRED\n");

    QPointer<QProcess> process = service->VUZProcess();
    Await(service->StopAsync());
    EXPECT_EQ(service->VUZProcess(), nullptr);
    EXPECT_TRUE(Requests().contains("POST /Api/ASF/Exit"));
    EXPECT_FALSE(service->IsIPCReady());
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(u'|').toStdString();
}

TEST_F(BotProcess, RepliesBecomeTheirCodes)
{
    struct Case {
        const char* mode;
        ApiRspCode code;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"fail", static_cast<ApiRspCode>(400), std::string("bot failure")},
        {"empty", ApiRspCode::NoResponseContent, std::nullopt},
        {"malformed", ApiRspCode::ClientException, std::string("Serialize response fail")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Mode(c.mode);
        shownErrors.clear();
        Make(Quick());
        ASSERT_TRUE(Await(service->StartAsync()).second);
        const ApiRsp<> reply = Await(service->BotResumeAsync(QStringLiteral("alpha")));
        EXPECT_EQ(reply.Code, c.code);
        EXPECT_EQ(reply.InternalMessage, c.message);
        EXPECT_EQ(shownErrors, QStringList{u"Api/Bot/alpha/Resume"_qs}) << "every failed reply is shown";
        EXPECT_EQ(Await(service->GetReadOnlyAllBots()), std::nullopt);
        Await(service->StopAsync());
    }
}

TEST_F(BotProcess, ABotThatIgnoresExitIsKilledAfterTheGrace)
{
    Mode("slowexit");
    BotProcessOptions options = Quick();
    options.ExitGrace = std::chrono::milliseconds(300);
    Make(options);
    ASSERT_TRUE(Await(service->StartAsync()).second);
    QPointer<QProcess> process = service->VUZProcess();
    Await(service->StopAsync());
    EXPECT_TRUE(Requests().contains("POST /Api/ASF/Exit"));
    EXPECT_TRUE(!process || process->state() == QProcess::NotRunning);
}

TEST_F(BotProcess, APortHeldByAnotherProgramIsNoReadyBot)
{
    Mode("nolisten");
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port)));
    QObject::connect(&other, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = other.nextPendingConnection()) {
            socket->close(); // answers nothing a bot would
        }
    });
    BotProcessOptions options = Quick();
    options.ReadinessTimeout = std::chrono::milliseconds(400);
    options.ExitGrace = std::chrono::milliseconds(200);
    Make(options);
    const auto [root, ok] = Await(service->StartAsync());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(root.isEmpty());
    // Said why, once: the bot was stopped because nothing answered at its address.
    EXPECT_EQ(errorToasts, QStringList{QStringLiteral("ArchiSteamFarm did not answer at http://127.0.0.1:%1 within 1 "
                                                      "second, so it was stopped.")
                                           .arg(port)});
    EXPECT_EQ(service->VUZProcess(), nullptr) << "the failed start stops the bot it started";
}

TEST_F(BotProcess, AnExecutableThatFailsItsCheckIsNotStarted)
{
    VUZSettings::CheckArchiSteamFarmExe().SetValue(true);
    Make(Quick()); // no check that could pass
    EXPECT_FALSE(Await(service->StartAsync()).second);
    EXPECT_EQ(errorToasts, (QStringList{u"Файл ArchiSteamFarm.exe небезопасен."_qs, u"VUZ Start Fail."_qs}));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("args.txt")))) << "nothing was run";
}

TEST_F(BotProcess, ErrorOutputIsLoggedNotFatal)
{
    Mode("stderr");
    Make(Quick());
    ASSERT_TRUE(Await(service->StartAsync()).second);
    ASSERT_TRUE(WaitUntil([&] { return !logged.isEmpty(); }));
    EXPECT_EQ(logged.first(), u"VUZ stderr: a warning on the error stream"_qs);
    EXPECT_NE(service->VUZProcess(), nullptr);
    Await(service->StopAsync());
}

TEST_F(BotProcess, IpcConfigKeepsItsOtherMembersAndRefusesWhatIsNotAnAddress)
{
    const QString file = home.filePath(QStringLiteral("config/IPC.config"));
    Make(Quick());
    Write(file, R"({"Kestrel":{"Endpoints":{"Http":{"Url":"http://127.0.0.1:1/"}},"Limits":{"A":1}},"Other":true})");
    EXPECT_EQ(service->GetIPCUrl(), QStringLiteral("http://127.0.0.1:%1").arg(port));
    const auto rewritten = ArchiSteamFarm::ArchiSteamFarmJson::ParseFirstValue(Read(file).toStdString());
    EXPECT_EQ((*rewritten)["Kestrel"]["Endpoints"]["Http"]["Url"],
              QStringLiteral("http://127.0.0.1:%1").arg(port).toStdString());
    EXPECT_EQ((*rewritten)["Kestrel"]["Limits"]["A"], 1);
    EXPECT_EQ((*rewritten)["Other"], true);
    EXPECT_TRUE(Read(file + QStringLiteral(".bak")).contains("127.0.0.1:1/")) << "the old file is kept as backup";

    const QByteArray same = QByteArray(R"({"Kestrel":{"Endpoints":{"Http":{"Url":"http://127.0.0.1:)") +
                            QByteArray::number(port) + R"(/"}}}, "x": 1})";
    Write(file, same);
    static_cast<void>(service->GetIPCUrl());
    EXPECT_EQ(Read(file), same) << "an equal address leaves the file untouched";

    for (const char* bad : {R"({"Kestrel":{"Endpoints":{"Http":{"Url":{}}}}})", "{broken", "[1]"}) {
        SCOPED_TRACE(bad);
        Write(file, bad);
        errorToasts.clear();
        EXPECT_FALSE(Await(service->StartAsync()).second);
        EXPECT_EQ(errorToasts, QStringList{u"VUZ Start Fail."_qs});
        EXPECT_EQ(Read(file), bad) << "a file it cannot read stays as it was";
    }
}

TEST_F(BotProcess, NotReadyAndInvalidNamesReachNoBot)
{
    Make(Quick());
    const ApiRsp<> notRunning = Await(service->BotStartAsync(QStringLiteral("alpha")));
    EXPECT_EQ(notRunning.Code, ApiRspCode::Fail);
    EXPECT_EQ(errorToasts, QStringList{u"Run the VUZ feature first"_qs});
    EXPECT_FALSE(Await(service->SaveBot(QStringLiteral("alpha"), {})));

    ASSERT_TRUE(Await(service->StartAsync()).second);
    for (const char* name : {"../x", "a/b", "", "a?b", "..", "x%2F"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Await(service->BotStartAsync(QString::fromUtf8(name))).Code, ApiRspCode::Fail);
    }
    EXPECT_FALSE(Requests().contains("/Start")) << Requests().toStdString();
    Await(service->StopAsync());
}

// Every user of the computer reads a process's command line: the key goes in the bot's
// environment, which only its user and root read.
TEST_F(BotProcess, TheCryptKeyReachesTheBotOffItsCommandLineAndACancelledDialogChangesNothing)
{
    const QByteArray key = "MyOwnCryptKey-k1";
    storage->values[QStringLiteral("VUZ_CRYPTKEY")] = key;
    Make(Quick());
    ASSERT_TRUE(Await(service->StartAsync()).second);
    EXPECT_EQ(Read(home.filePath(QStringLiteral("args.txt"))), "--PROCESS-REQUIRED\n");
    EXPECT_EQ(Read(home.filePath(QStringLiteral("cryptkey.sha256"))),
              QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex() + '\n')
        << "the bot got the key";
    ASSERT_TRUE(service->VUZProcessId());
    const QByteArray cmdline = Read(QStringLiteral("/proc/%1/cmdline").arg(*service->VUZProcessId()));
    ASSERT_FALSE(cmdline.isEmpty());
    EXPECT_FALSE(cmdline.contains(key)) << cmdline.toStdString();
    EXPECT_FALSE(qEnvironmentVariableIsSet("ASF_CRYPTKEY")) << "our own environment keeps no key";
    cryptKeyAnswer.reset();
    Await(service->SetEncryptionKeyAsync());
    EXPECT_EQ(storage->values.at(QStringLiteral("VUZ_CRYPTKEY")), key);
    EXPECT_TRUE(infoToasts.isEmpty());
    cryptKeyAnswer = QString();
    Await(service->SetEncryptionKeyAsync());
    EXPECT_FALSE(storage->values.contains(QStringLiteral("VUZ_CRYPTKEY")));
    EXPECT_EQ(service->StartArguments(), QStringList{u"--PROCESS-REQUIRED"_qs});
    Await(service->StopAsync());
}

// A configuration that keeps the IPC password hashed, as ArchiSteamFarm's documentation shows
// (IPCPasswordFormat 2, the Base64 of the password's PBKDF2 hash): the hash is never sent, the
// person is asked for the plain password, which is kept in secure storage; a wrong one stops at
// its first refusal, said once, and is asked for again next time.
TEST_F(BotProcess, AHashedIPCPasswordIsAskedForAndAWrongOneStopsAtOnce)
{
    const QByteArray hash = "nDBrl6iESIZmofAZvXxaNa2Ul0/GEiIOa2HHayUBiPY="; // "secret", default crypt key
    Write(home.filePath(QStringLiteral("config/ASF.json")),
          R"({"IPCPassword": ")" + hash + R"(", "IPCPasswordFormat": 2})");
    Make(Quick());

    // Not given: refused before the bot is run, saying why.
    EXPECT_FALSE(Await(service->StartAsync()).second);
    ASSERT_EQ(passwordQuestions.size(), 1);
    EXPECT_TRUE(passwordQuestions[0].contains(u"IPCPasswordFormat Pbkdf2"_qs)) << passwordQuestions[0].toStdString();
    EXPECT_EQ(errorToasts, QStringList{passwordQuestions[0]});
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("args.txt"))));

    // A wrong one: one request, one "wrong IPC password", and it is forgotten.
    passwordAnswer = u"guess"_qs;
    errorToasts.clear();
    EXPECT_FALSE(Await(service->StartAsync()).second);
    EXPECT_EQ(Requests(), "GET /Api/ASF auth=guess \n");
    EXPECT_EQ(shownErrors, QStringList{u"Api/ASF"_qs});
    EXPECT_TRUE(errorToasts.isEmpty()) << errorToasts.join(u'|').toStdString();
    EXPECT_FALSE(storage->values.contains(QString::fromLatin1(ArchiSteamFarmServiceImpl::IPCPasswordStorageKey)));
    EXPECT_EQ(service->VUZProcess(), nullptr);
    // The page keeps saying why once the toast is gone, however long the bot stays stopped.
    EXPECT_TRUE(service->StartRefusal().contains(u"wrong IPC password"_qs)) << service->StartRefusal().toStdString();

    // The same wrong one again: still said. Another password lifts it, and the bot answering too.
    EXPECT_FALSE(Await(service->StartAsync()).second);
    EXPECT_TRUE(service->StartRefusal().contains(u"wrong IPC password"_qs));
    int refusalChanges = 0;
    QObject::connect(service.get(), &ArchiSteamFarmServiceImpl::StartRefusalChanged, [&] { ++refusalChanges; });
    // The right one: connected, and kept (sealed) for the next start, which asks nothing.
    passwordAnswer = u"secret"_qs;
    ASSERT_TRUE(Await(service->StartAsync()).second);
    EXPECT_TRUE(service->StartRefusal().isEmpty());
    EXPECT_EQ(refusalChanges, 1);
    EXPECT_EQ(storage->values.at(QString::fromLatin1(ArchiSteamFarmServiceImpl::IPCPasswordStorageKey)), "secret");
    Await(service->StopAsync());
    passwordQuestions.clear();
    ASSERT_TRUE(Await(service->StartAsync()).second);
    EXPECT_TRUE(passwordQuestions.isEmpty());
    EXPECT_FALSE(Requests().contains(hash)) << "the stored hash never travels";
    EXPECT_TRUE(Requests().contains("GET /Api/Bot/ASF auth=secret") || Requests().contains("GET /Api/ASF auth=secret"));
    Await(service->StopAsync());
}

// IPC.config as ArchiSteamFarm's wiki writes it: endpoints of the person's own names are followed
// (the first plain-HTTP one on a loopback address, or on all addresses), and the file stays as it
// is; with none that fits, the start is refused saying why.
TEST_F(BotProcess, AnIpcConfigWithNamedEndpointsIsFollowed)
{
    const QString file = home.filePath(QStringLiteral("config/IPC.config"));
    const QByteArray named = QByteArray(R"({"Kestrel": {"Endpoints": {)") +
                             R"("example-https4": {"Url": "https://127.0.0.1:1243"},)" +
                             R"("example-lan": {"Url": "http://192.168.1.5:1242"},)" +
                             R"("example-http4": {"Url": "http://127.0.0.1:)" + QByteArray::number(port) + R"("}}}})";
    Write(file, named);
    Make(Quick());
    const auto [root, ok] = Await(service->StartAsync());
    ASSERT_TRUE(ok);
    EXPECT_EQ(root, QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_EQ(Read(file), named);
    Await(service->StopAsync());

    Write(file, QByteArray(R"({"Kestrel": {"Endpoints": {"all": {"Url": "http://*:)") + QByteArray::number(port) +
                    R"("}}}})");
    EXPECT_EQ(service->GetIPCUrl(), QStringLiteral("http://127.0.0.1:%1").arg(port));

    const QByteArray none = R"({"Kestrel": {"Endpoints": {"example-https4": {"Url": "https://127.0.0.1:1243"}}}})";
    Write(file, none);
    errorToasts.clear();
    EXPECT_FALSE(Await(service->StartAsync()).second);
    ASSERT_EQ(errorToasts.size(), 1);
    EXPECT_TRUE(errorToasts[0].startsWith(u"IPC.config lists no HTTP endpoint"_qs)) << errorToasts[0].toStdString();
    EXPECT_EQ(Read(file), none);
}

// A release older than the "Service" member of GET /Api/ASF is ready all the same.
TEST_F(BotProcess, AnOlderReleaseIsReady)
{
    Mode("old");
    Make(Quick());
    ASSERT_TRUE(Await(service->StartAsync()).second);
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(u'|').toStdString();
    Await(service->StopAsync());
}

} // namespace

namespace {

// A record as earlier versions wrote it: id, start time and program file.
QByteArray RecordOf(const Veyra::Common::ProcessIdentity& identity)
{
    return "{\"ProcessId\":" + QByteArray::number(identity.ProcessId) +
           ",\"StartTicks\":" + QByteArray::number(static_cast<qulonglong>(identity.StartTicks)) +
           ",\"Executable\":\"" + QByteArray::fromStdString(identity.Executable) + "\"}";
}

// A record as this version writes it, made before (not answered) or after the bot answered.
QByteArray NewRecordOf(const Veyra::Common::ProcessIdentity& identity, bool answered,
                       const std::string& boot = Veyra::Common::ReadBootId())
{
    const QByteArray old = RecordOf(identity);
    return old.left(old.size() - 1) + ",\"BootId\":\"" + QByteArray::fromStdString(boot) +
           "\",\"Answered\":" + (answered ? "true" : "false") + "}";
}

// What a record says, as (id, start time, boot, program file, answered).
std::tuple<qint64, qulonglong, std::string, std::string, bool> Recorded(const QByteArray& text)
{
    const auto json = ArchiSteamFarm::ArchiSteamFarmJson::ParseFirstValue(text.toStdString());
    if (!json || !json->is_object())
        return {};
    return {json->value("ProcessId", qint64(0)), json->value("StartTicks", qulonglong(0)),
            json->value("BootId", std::string()), json->value("Executable", std::string()),
            json->value("Answered", false)};
}

std::tuple<qint64, qulonglong, std::string, std::string, bool> Answered(const Veyra::Common::ProcessIdentity& identity)
{
    return {identity.ProcessId, identity.StartTicks, Veyra::Common::ReadBootId(), identity.Executable, true};
}

} // namespace

// A bot an earlier run started and left running when it crashed is ended before the next one
// starts: two bots on the same accounts sign each other out. Only the process the record names
// is ended, and only while its start time and program file still match.
TEST_F(BotProcess, ABotAnEarlierRunLeftIsEndedBeforeTheNextStartsAndNoOtherProcess)
{
    const QString record = data.filePath(QStringLiteral("RunningBot.json"));
    BotProcessOptions options = Quick();
    options.RunningRecordPath = record;
    Make(options);

    // This run's own bot is recorded while it runs, and the record goes with it.
    ASSERT_TRUE(Await(service->StartAsync()).second);
    const auto own = Veyra::Common::IdentifyProcess(*service->VUZProcessId());
    ASSERT_TRUE(own);
    EXPECT_EQ(Recorded(Read(record)), Answered(*own));
    Await(service->StopAsync());
    EXPECT_FALSE(QFile::exists(record));

    // Another program's process under the record's id and start time is not the bot.
    QProcess waiting; // blocks on its open standard input
    waiting.start(u"cat"_qs, QStringList());
    ASSERT_TRUE(waiting.waitForStarted());
    const qint64 other = waiting.processId();
    std::optional<Veyra::Common::ProcessIdentity> otherIdentity;
    ASSERT_TRUE(WaitUntil([&] { return (otherIdentity = Veyra::Common::IdentifyProcess(other)).has_value(); }));
    Write(record,
          RecordOf({other, otherIdentity->StartTicks, QFileInfo(executable).canonicalFilePath().toStdString()}));
    ASSERT_TRUE(Await(service->StartAsync()).second);
    EXPECT_TRUE(Veyra::Common::IdentifyProcess(other)) << "a record that does not match ends nothing";
    Await(service->StopAsync());
    waiting.kill();
    waiting.waitForFinished();

    // A bot left by a run that was killed: detached from this one, as an orphan is.
    qint64 left = 0;
    ASSERT_TRUE(QProcess::startDetached(executable, {u"--PROCESS-REQUIRED"_qs}, home.path(), &left));
    std::optional<Veyra::Common::ProcessIdentity> leftIdentity;
    ASSERT_TRUE(WaitUntil([&] {
        return (leftIdentity = Veyra::Common::IdentifyProcess(left)).has_value() &&
               leftIdentity->Executable == QFileInfo(executable).canonicalFilePath().toStdString();
    }));
    Write(record, RecordOf(*leftIdentity));
    ASSERT_TRUE(Await(service->StartAsync()).second);
    EXPECT_FALSE(Veyra::Common::IdentifyProcess(left)) << "the bot left running was ended";
    EXPECT_NE(*service->VUZProcessId(), left);
    EXPECT_EQ(Recorded(Read(record)), Answered(*Veyra::Common::IdentifyProcess(*service->VUZProcessId())));
    Await(service->StopAsync());
}

// The person's bot path is a start script that runs its checks and then exec's the bot: the record
// names the bot it runs once it answers. A bot such a script left running after a crash is ended
// before the next start, whether the run recorded its answer or was killed before it; a record of
// another boot, or one whose answered program is not the one running, ends nothing.
TEST_F(BotProcess, ABotAStartScriptExecdIsRecordedAndEndedWhenLeftBehind)
{
    const QString script = home.filePath(QStringLiteral("start-bot.sh"));
    Write(script, "#!/bin/sh\ntest -x ./ArchiSteamFarm || exit 9\nsleep 0.2\nexec ./ArchiSteamFarm \"$@\"\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner));
    VUZSettings::ArchiSteamFarmExePath().SetValue(script);
    const QString record = data.filePath(QStringLiteral("RunningBot.json"));
    BotProcessOptions options = Quick();
    options.RunningRecordPath = record;
    Make(options);
    const std::string bot = QFileInfo(executable).canonicalFilePath().toStdString();

    ASSERT_TRUE(Await(service->StartAsync()).second);
    const auto own = Veyra::Common::IdentifyProcess(*service->VUZProcessId());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Executable, bot) << "the script exec'd the bot";
    EXPECT_EQ(Recorded(Read(record)), Answered(*own));
    Await(service->StopAsync());

    const auto leave = [&]() -> std::pair<qint64, Veyra::Common::ProcessIdentity> {
        qint64 left = 0;
        EXPECT_TRUE(QProcess::startDetached(script, {u"--PROCESS-REQUIRED"_qs}, home.path(), &left));
        std::optional<Veyra::Common::ProcessIdentity> shell;
        EXPECT_TRUE(WaitUntil([&] { return (shell = Veyra::Common::IdentifyProcess(left)).has_value(); }));
        return {left, shell.value_or(Veyra::Common::ProcessIdentity{})};
    };
    const auto runsTheBot = [&](qint64 pid) {
        return WaitUntil([&] {
            const auto now = Veyra::Common::IdentifyProcess(pid);
            return now && now->Executable == bot;
        });
    };
    const auto botsRunning = [&] {
        int count = 0;
        for (const QString& entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
            if (QFileInfo(u"/proc/"_qs + entry + u"/exe"_qs).symLinkTarget().toStdString() == bot)
                ++count;
        }
        return count;
    };

    // Killed before the bot answered: the record names the script's shell; the bot it became is
    // ended all the same (same id, same start, this boot).
    {
        auto [left, shell] = leave();
        Write(record, NewRecordOf(shell, false));
        ASSERT_TRUE(runsTheBot(left));
        ASSERT_TRUE(Await(service->StartAsync()).second);
        EXPECT_FALSE(Veyra::Common::IdentifyProcess(left)) << "the bot the script became was ended";
        EXPECT_EQ(botsRunning(), 1);
        Await(service->StopAsync());
    }
    // Killed after it answered: the record names the bot itself.
    {
        auto [left, shell] = leave();
        ASSERT_TRUE(runsTheBot(left));
        Write(record, NewRecordOf(*Veyra::Common::IdentifyProcess(left), true));
        ASSERT_TRUE(Await(service->StartAsync()).second);
        EXPECT_FALSE(Veyra::Common::IdentifyProcess(left));
        EXPECT_EQ(botsRunning(), 1);
        Await(service->StopAsync());
    }
    // Records that do not name the running process end nothing.
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered, another program" : "not answered, another boot");
        auto [left, shell] = leave();
        ASSERT_TRUE(runsTheBot(left));
        Veyra::Common::ProcessIdentity named = *Veyra::Common::IdentifyProcess(left);
        if (answered)
            named.Executable = "/usr/bin/other";
        Write(record, NewRecordOf(named, answered,
                                  answered ? Veyra::Common::ReadBootId() : "00000000-0000-0000-0000-000000000000"));
        static_cast<void>(Await(service->StartAsync()));
        EXPECT_TRUE(Veyra::Common::IdentifyProcess(left)) << "a record that does not match ends nothing";
        Await(service->StopAsync());
        ::kill(static_cast<pid_t>(left), SIGKILL);
        WaitUntil([&] { return !Veyra::Common::IdentifyProcess(left); });
    }
}
