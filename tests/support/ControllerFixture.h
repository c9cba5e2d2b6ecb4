// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's world in one temporary folder: the proxy settings file, a hosts file, the
// user's desktop proxy settings in a private GSettings key file with the registry stand-in, and
// a fake accelerator that serves the contract on a real channel endpoint of this process.
#pragma once

#include "plugins/accelerator/web-acceleration/controller/ProxyService.h"

#include "common/core/ipc/IpcEndpoint.h"
#include "common/core/settings/ISettings.h"
#include "host/platform/HostsFileServiceImpl.h"
#include "host/platform/SystemProxyService.h"
#include "plugins/accelerator/web-acceleration/records/ReverseProxySettings.h"
#include "plugins/accelerator/web-acceleration/services/AcceleratorRemote.h"
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Registry.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/essentials/MainThread.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ControllerTest {

using namespace Veyra::Zentrix::Plugins::Accelerator;
namespace Client = Veyra::Zentrix::Client;
namespace Common = Veyra::Common;
namespace WebService = Veyra::Zentrix::WebService;
using LumoraTest::Await;
using LumoraTest::WaitUntil;

// Answers the contract from its fields and keeps its listener state as a real one would.
class FakeAccelerator final : public IReverseProxyService, public ICertificateManager
{
public:
    // Tests set these fields directly before acting and read them afterwards; the calls that
    // arrive over the channel use this same object.
    bool RootTrusted = true; // what IsRootCertificateInstalled answers
    bool Running = false;
    // The settings of the latest StartProxyAsync call, empty until the first one. They are stored
    // before Answer is consulted, so a start that is answered with a failure is recorded too.
    std::optional<ReverseProxySettings> Received;
    // What StartProxyAsync returns. Any code other than Ok also leaves Running false, even if it
    // was true before the call.
    StartProxyResult Answer{StartProxyResultCode::Ok, std::nullopt};
    // One result shared by the trust, setup and delete calls that end in WithResult. The plain
    // bool variants ignore it and answer true.
    StartProxyResultCode Certificate = StartProxyResultCode::Ok;
    // Counts every stop request, including those that arrive while Running is already false.
    int Stops = 0;

    void Dispose() override {}
    QCoro::Task<bool> ProxyRunning() override { co_return Running; }
    QCoro::Task<ScriptList> Scripts() override { co_return std::nullopt; }
    QCoro::Task<> SetScripts(ScriptList) override { co_return; }
    QCoro::Task<StartProxyResult> StartProxyAsync(Bytes settings) override
    {
        Received = ReverseProxySettings::Decode(settings);
        Running = Answer.Code == StartProxyResultCode::Ok;
        co_return Answer;
    }
    void Exit() override {}
    QCoro::Task<> StopProxyAsync() override
    {
        ++Stops;
        Running = false;
        co_return;
    }
    QCoro::Task<bool> WirtePemCertificateToGoGSteamPlugins() override { co_return false; }
    QCoro::Task<std::optional<Bytes>> GetFlowStatistics_Bytes() override
    {
        // Constant figures, independent of Running, encoded as the contract's bytes so that a
        // caller has to decode them.
        co_return FlowStatistics::Encode(FlowStatistics{5, 7, 1.0, 2.0});
    }
    QCoro::Task<std::optional<ProxyLogUpdate>> GetLogUpdateAsync(Common::Guid, std::int64_t) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Bytes>> PfxPassword() override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::string>> PfxFilePath() override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::string>> CerFilePath() override { co_return std::nullopt; }
    QCoro::Task<std::optional<Bytes>> RootCertificatePackable() override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::string>> GetCerFilePathGeneratedWhenNoFileExists() override
    {
        co_return std::nullopt;
    }
    void TrustRootCertificate() override {}
    QCoro::Task<StartProxyResultCode> TrustRootCertificateWithResult() override { co_return Certificate; }
    QCoro::Task<bool> SetupRootCertificate() override { co_return true; }
    QCoro::Task<StartProxyResultCode> SetupRootCertificateWithResult() override { co_return Certificate; }
    QCoro::Task<bool> DeleteRootCertificate() override { co_return true; }
    QCoro::Task<StartProxyResultCode> DeleteRootCertificateWithResult() override { co_return Certificate; }
    QCoro::Task<bool> IsRootCertificateInstalled() override { co_return RootTrusted; }
    // Answers true whatever RootTrusted holds; only the variant above follows that field.
    QCoro::Task<std::optional<bool>> IsRootCertificateInstalled2() override { co_return true; }
    QCoro::Task<std::optional<bool>> GenerateCertificate() override { co_return true; }
    QCoro::Task<std::optional<std::string>> GetCertificateInfo() override { co_return std::nullopt; }
};

// Builds a project that is switched on; a caller that wants it off clears Checked afterwards, as
// Catalogue does. Both name lists are single strings with semicolons between the entries.
inline WebService::AccelerateProjectDTO Project(const char* id, const char* name, const char* match, const char* listen,
                                                std::int64_t order)
{
    WebService::AccelerateProjectDTO project;
    project.Id = Common::Guid::Parse(id);
    project.Name = name;
    project.MatchDomainNames = match;
    project.ListenDomainNames = listen;
    project.Order = order;
    project.Checked = true;
    return project;
}

// Two groups: "Steam community" (on; its listening names include three that must be refused)
// and "Other" (off).
inline ProjectGroups Catalogue()
{
    WebService::AccelerateProjectGroupDTO steam;
    steam.Name = "Steam community";
    steam.Order = 2;
    // Items has to be given a value before the push_back below can reach into it.
    steam.Items.emplace();
    // Split at the semicolons, the listening names are six entries: two plain names under the
    // match, bank.example that no match pattern covers, a pair of address and name, a pair whose
    // first half is no IP address, and a name with a line break. In a hosts file that break would
    // begin a new line.
    steam.Items->push_back(Project("0f8fad5b-d9cb-469f-a165-70867728950e", "Community",
                                   "steamcommunity.com;*.steamcommunity.com",
                                   "steamcommunity.com;www.steamcommunity.com;bank.example;"
                                   "10.0.0.8 store.steamcommunity.com;not-an-ip evil.steamcommunity.com;"
                                   "steamcommunity.com\nx",
                                   5));
    WebService::AccelerateProjectGroupDTO other;
    other.Name = "Other";
    // Order disagrees with the position in the returned list: this group has 1 but comes second,
    // after the Steam group with 2. Code that sorts by Order therefore gives another sequence than
    // code that keeps the list as it is.
    other.Order = 1;
    other.Items.emplace();
    auto off = Project("7c9e6679-7425-40de-944b-e07fc1f90ae7", "Off project", "other.example", "other.example", 1);
    off.Checked = false;
    other.Items->push_back(off);
    return {steam, other};
}

// A file that is missing or cannot be opened gives the same empty array as an empty file, so check
// existence separately where the difference matters.
inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. A failed open records a fatal test failure but returns only from
// this function, so the caller goes on running; the assertion also requires the return type to
// stay void.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs the command-line tool, which inherits this process's environment and so reads the private
// key file once a World exists. Strings come back in GVariant text with their quotes, for example
// 'none'. A tool that cannot start gives an empty string.
inline QString GSettings(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

const QByteArray HostsBefore = "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost\n# a comment kept as it is\n";

// The environment of one controller, in `root`.
class World
{
public:
    // Sets environment variables, the registry folder, the settings and the service provider, all
    // of them process-wide, so only one World may be alive at a time. The folder `root` must exist
    // for as long as the World does.
    explicit World(const QString& root) : root_(root)
    {
        QDir().mkpath(Path("run"));
        // Private, or the channel falls back to the shared runtime folder, where tests running
        // side by side would meet each other's endpoint.
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(Path("data"));
        qputenv("XDG_RUNTIME_DIR", Path("run").toLocal8Bit());
        // The key file backend keeps its file below XDG_CONFIG_HOME, so the two variables belong
        // together: without the next one the tests would write to the user's own configuration
        // folder.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", Path("config").toLocal8Bit());
        Common::Registry::SetStoreDirectory(Path("Registry"));
        mainThread_ = std::make_shared<Common::MainThreadPlatformServiceImpl>(true);
        // The resets come before Load, so that values held from an earlier World in this process
        // do not carry over into the new folder.
        ProxySettings::ResetForTesting();
        Client::ISettings::ResetForTesting<ProxySettingsFile_>();
        Client::ISettings::ConfigureServices configure;
        std::shared_ptr<Client::OptionsMonitor<ProxySettingsFile_>> monitor;
        // Load hands back the registrations in `configure`, which is why it has to run before they
        // are applied to the services below.
        Client::ISettings::Load<ProxySettingsFile_>(true, configure, monitor, Path("settings"));
        Common::ServiceCollection services;
        configure(services);
        services.AddSingleton<Common::IMainThreadPlatformService>(mainThread_);
        Common::Ioc::SetProvider(services.BuildServiceProvider());
        Common::MainThread::ResetForTesting();
        ProxySettings::ProxyBeforeDNSCheck().SetValue(false);
        // An existing file is kept, so a second World on the same folder meets the hosts file as
        // the first one left it, as after a restart.
        if (!QFile::exists(Path("hosts"))) {
            WriteFile(Path("hosts"), HostsBefore);
        }
        accelerator = std::make_shared<FakeAccelerator>();
    }

    ~World()
    {
        // The service goes first, while the provider and settings it may use are still in place.
        // The other members follow after this body in reverse order of declaration, so the client
        // is destroyed before the endpoint.
        service.reset();
        ProxySettings::ResetForTesting();
        Common::Ioc::SetProvider(nullptr);
        Common::MainThread::ResetForTesting();
        Common::Registry::SetStoreDirectory(QString());
    }

    QString Path(const char* name) const { return QDir(root_).filePath(QLatin1String(name)); }

    // Listens, and connects the fake accelerator as module "Accelerator".
    bool Connect()
    {
        // The endpoint outlives Disconnect, so connecting again reuses its socket and token. After
        // a failed Listen it is dropped, and the next call starts afresh.
        if (!endpoint) {
            endpoint = std::make_unique<Client::IpcEndpoint>(QStringLiteral("ctl_test"), nullptr);
            if (!endpoint->Listen(&connectError)) {
                endpoint.reset();
                return false;
            }
        }
        Client::IpcConnectOptions options;
        options.SocketPath = endpoint->SocketPath();
        options.Name = endpoint->PeerNameOf(QStringLiteral("Accelerator"));
        options.Token = endpoint->Token();
        // Both ends of the channel live in this process, so the server's process id is our own.
        options.ServerPid = QCoreApplication::applicationPid();
        // Await keeps the event loop turning, which lets the listening end answer in the same
        // thread. The accelerator is passed twice because one object implements both contracts.
        client = Await(
            Client::ConnectIpcPeerAsync(options, AcceleratorServiceTable(accelerator, accelerator), &connectError));
        const QString name = options.Name;
        // A client in hand does not yet mean that the endpoint lists the peer, and Make's lookup
        // needs it listed. Without a client the wait is skipped and the result is false.
        return client && WaitUntil([&] { return endpoint->Peer(name) != nullptr; }, 30000);
    }

    // Needs an endpoint, so call it only after a Connect that succeeded. It waits until the peer
    // is gone from the endpoint, so that what follows sees the loss.
    void Disconnect()
    {
        client.reset();
        const QString name = endpoint->PeerNameOf(QStringLiteral("Accelerator"));
        WaitUntil([&] { return endpoint->Peer(name) == nullptr; }, 30000);
    }

    // Builds the service over the real channel proxies, hosts file and system proxy. It may be
    // called before Connect. A further call replaces the service, and the reference returned
    // earlier is then no longer valid.
    ProxyService& Make(std::function<void(ProxyService::Dependencies&)> adjust = {})
    {
        ProxyService::Dependencies deps;
        // A lookup rather than a stored pointer: it gives null before Connect and after
        // Disconnect, and the new peer after a reconnect, without the service being made again.
        const auto source = [this]() -> Client::IpcPeer* {
            return endpoint ? endpoint->Peer(endpoint->PeerNameOf(QStringLiteral("Accelerator"))) : nullptr;
        };
        deps.Proxy = MakeReverseProxyServiceProxy(source);
        deps.Certificates = MakeCertificateManagerProxy(source);
        hosts = std::make_shared<Client::HostsFileServiceImpl>(Path("hosts"));
        deps.Hosts = hosts;
        systemProxy = std::make_shared<Client::SystemProxyService>(QStringList{QStringLiteral("localhost")});
        deps.SystemProxy = systemProxy;
        deps.DataDirectory = Path("data");
        // The member is read at each call, so a test can change the catalogue, or empty it to act
        // out a failed load, after Make.
        deps.LoadCatalogue = [this]() -> QCoro::Task<std::optional<ProjectGroups>> { co_return catalogue; };
        deps.Toast = [this](Common::ToastIcon icon, const QString& text) { toasts.emplace_back(icon, text); };
        // The clock moves only when a test changes `now`: adding five seconds turns 1000 into 1005
        // at once, with no waiting.
        deps.Now = [this] { return now; };
        deps.HostsPort = 0; // an unusable port: "free" for the check (443 may be taken here)
        // Runs after every default is set, so whatever it assigns wins.
        if (adjust) {
            adjust(deps);
        }
        service = std::make_unique<ProxyService>(std::move(deps));
        return *service;
    }

    // Searches all toasts since construction, not just the latest; the match is case-sensitive,
    // and an empty `part` matches any text with that icon.
    bool HasToast(Common::ToastIcon icon, const QString& part) const
    {
        return std::any_of(toasts.begin(), toasts.end(),
                           [&](const auto& t) { return t.first == icon && t.second.contains(part); });
    }

    std::shared_ptr<FakeAccelerator> accelerator;
    std::unique_ptr<Client::IpcEndpoint> endpoint;
    std::unique_ptr<Client::IpcPeer> client;
    QString connectError; // why the last Connect failed
    // This and systemProxy are null until Make, which creates new ones at each call and shares
    // them with the service.
    std::shared_ptr<Client::HostsFileServiceImpl> hosts;
    std::shared_ptr<Client::SystemProxyService> systemProxy;
    std::optional<ProjectGroups> catalogue = Catalogue();
    std::vector<std::pair<Common::ToastIcon, QString>> toasts;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    std::unique_ptr<ProxyService> service;

private:
    QString root_;
    std::shared_ptr<Common::MainThreadPlatformServiceImpl> mainThread_;
};

} // namespace ControllerTest
