// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-channel/ChannelMode.h"
#include "common/core/common/ApplicationFile.h"

#include "plugins/accelerator/web-acceleration/accelerator-channel/ContractScriptInjection.h"

#include "plugins/accelerator/web-acceleration/accelerator-channel/AcceleratorContract.h"
#include "plugins/accelerator/web-acceleration/accelerator-channel/DnsServerResolver.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/CommandLine.h"
#include "plugins/accelerator/web-acceleration/proxy/Resolver.h"

#include "common/core/ipc/IPCSubProcessService.h"
#include "common/core/ipc/IpcEndpoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

namespace {

struct ChannelOptions {
    QString Pipe;
    qint64 Parent = 0;
    std::uint16_t HostsHttpPort = 80;
    std::uint16_t HostsHttpsPort = 443;
    std::string UpstreamCa;
    std::vector<std::pair<ListenerKind, int>> Adopted;
};

bool ParseChannelOptions(int argc, char** argv, ChannelOptions& options)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) {
            std::cerr << "Lumora.Accelerator: " << name << " needs a value\n";
            return false;
        }
        const std::string& value = args[++i];
        if (name == "--channel") {
            options.Pipe = QString::fromStdString(value);
        } else if (name == "--parent") {
            char* end = nullptr;
            options.Parent = std::strtoll(value.c_str(), &end, 10);
            if (*end != '\0' || options.Parent <= 0) {
                std::cerr << "Lumora.Accelerator: invalid --parent\n";
                return false;
            }
        } else if (name == "--hosts-http-port" || name == "--hosts-https-port") {
            if (!ParsePortOption(value, name == "--hosts-http-port" ? options.HostsHttpPort : options.HostsHttpsPort)) {
                std::cerr << "Lumora.Accelerator: invalid port for " << name << '\n';
                return false;
            }
        } else if (name == "--upstream-ca") {
            options.UpstreamCa = value;
        } else if (name == "--listen-fd") {
            const auto adopted = ParseListenFdOption(value);
            if (!adopted) {
                std::cerr << "Lumora.Accelerator: invalid --listen-fd '" << value << "'\n";
                return false;
            }
            options.Adopted.push_back(*adopted);
        } else {
            std::cerr << "Lumora.Accelerator: unknown option '" << name << "' in channel mode\n";
            return false;
        }
    }
    if (!Client::IsValidIpcModuleName(options.Pipe) || options.Parent <= 0) {
        std::cerr << "Lumora.Accelerator: the channel mode needs --channel and --parent\n";
        return false;
    }
    return true;
}

// The main executable beside which this one is installed, and in test runs the test program
// that stands for it. This process is never elevated, so the setting grants nothing its starter
// lacks.
QStringList ParentExecutables()
{
    const QDir own = QFileInfo(Veyra::Common::ApplicationFilePath()).dir();
    QStringList parents{QFileInfo(own.filePath(QStringLiteral("../../lumora"))).canonicalFilePath()};
    if (const QString extra = qEnvironmentVariable("LUMORA_TEST_PARENT_EXECUTABLE"); !extra.isEmpty()) {
        parents.append(extra);
    }
    parents.removeAll(QString());
    return parents;
}

// The stop signals (a session's end sends them to the whole process group, the main process's
// and ours at once) end the loop in order: blocked in every thread, the threads made later
// included, and read from a signal descriptor on the loop's thread. -1 when there is none.
int TakeStopSignals()
{
    const sigset_t stops = StopSignals();
    if (pthread_sigmask(SIG_BLOCK, &stops, nullptr) != 0) {
        return -1;
    }
    return ::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
}

} // namespace

sigset_t StopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    struct sigaction hangUp = {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN) {
        sigaddset(&stops, SIGHUP);
    }
    return stops;
}

bool IsChannelMode(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--channel") {
            return true;
        }
    }
    return false;
}

int RunChannelMode(int argc, char** argv)
{
    ChannelOptions options;
    if (!ParseChannelOptions(argc, argv, options)) {
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int stopSignals = TakeStopSignals();
    if (stopSignals < 0) {
        std::cerr << "Lumora.Accelerator: the stop signals cannot be taken\n";
        return 1;
    }
    QCoreApplication app(argc, argv);
    QSocketNotifier stopNotifier(stopSignals, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [stopSignals] {
        signalfd_siginfo received{};
        while (::read(stopSignals, &received, sizeof(received)) == static_cast<ssize_t>(sizeof(received))) {
        }
        QCoreApplication::exit(0);
    });

    // Upstream names go to the settings' DNS servers; without any, only outside hosts mode (where
    // the hosts file points the steered names back at us) may the system resolver answer.
    SystemResolver system;
    DnsServerResolver resolver;
    AcceleratorServiceOptions serviceOptions;
    serviceOptions.Resolver = &resolver;
    serviceOptions.UpstreamTrustFile = options.UpstreamCa;
    // The extra anchors trusted for upstream sites are trusted for DNS-over-HTTPS servers too.
    if (!options.UpstreamCa.empty() && !resolver.AddTrustFile(options.UpstreamCa)) {
        std::cerr << "Lumora.Accelerator: cannot read the trust file " << options.UpstreamCa << '\n';
    }
    serviceOptions.Echo = [](std::string_view line) { std::cerr << "Lumora.Accelerator: " << line << '\n'; };
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        serviceOptions.NssHome = home;
    }
    // The folder is known once the hello has been read; the service is made then.
    std::unique_ptr<AcceleratorService> service;
    std::shared_ptr<AcceleratorContract> contract;
    std::unique_ptr<ContractScriptInjection> injection;

    Client::IPCSubProcessService::Options channel;
    channel.FolderName = QStringLiteral("Accelerator");
    channel.AllowedParentExecutables = ParentExecutables();
    auto configure = [&](Client::IpcServiceTable& table, const Client::IpcSubProcessHello& hello,
                         const Client::IpcMainProcess&) {
        serviceOptions.DataDir =
            QDir(hello.AppDataDirectory).filePath(QStringLiteral("Plugins/Accelerator/Certificate")).toStdString();
        // The user scripts' built files are in the plugin's cache folder.
        injection = std::make_unique<ContractScriptInjection>(
            hello.CacheDirectory.isEmpty()
                ? std::string()
                : QDir(hello.CacheDirectory).filePath(QStringLiteral("Plugins/Accelerator")).toStdString());
        serviceOptions.Injection = injection.get();
        service = std::make_unique<AcceleratorService>(serviceOptions);
        for (const auto& [kind, fd] : options.Adopted) {
            service->AdoptListener(kind, fd);
        }
        AcceleratorContract::Options contractOptions;
        contractOptions.HostsHttpPort = options.HostsHttpPort;
        contractOptions.HostsHttpsPort = options.HostsHttpsPort;
        contractOptions.OnExit = [] { QTimer::singleShot(0, [] { QCoreApplication::exit(0); }); };
        contractOptions.OnSettings = [&resolver, &system, scripts = injection.get()](
                                         const Plugins::Accelerator::ReverseProxySettings& settings) {
            std::vector<std::string> notes;
            const ContractScriptInjection::LoadReport loaded = scripts->Configure(settings);
            notes = loaded.Problems;
            if (settings.IsEnableScript) {
                notes.push_back(std::to_string(loaded.Loaded) + " user script(s) ready for injection");
            }
            std::vector<std::string> skipped;
            std::vector<DnsServer> servers = ParseDnsServerList(settings.ProxyDNS.value_or(std::string()), &skipped);
            for (const std::string& entry : skipped) {
                notes.push_back("DNS server '" + entry +
                                "' is left out: it is neither a numeric address nor an https:// address");
            }
            const bool hosts = settings.ProxyMode == Plugins::Accelerator::ProxyMode::Hosts;
            if (servers.empty() && hosts) {
                notes.push_back("No DNS server configured: steered names cannot be resolved in hosts mode");
            }
            resolver.Configure(std::move(servers), hosts ? nullptr : &system);
            return notes;
        };
        contract = std::make_shared<AcceleratorContract>(*service, std::move(contractOptions));
        Plugins::Accelerator::ServeReverseProxyService(table, contract);
        Plugins::Accelerator::ServeCertificateManager(table, contract);
    };
    // Left running when Exit ends the loop first: its frame holds the connection, which the
    // process's end closes. The channel's end may come before the loop runs (a hello that is
    // no hello, a first connection that fails): an exit asked for then would be lost and the
    // process would linger without a parent, so the loop is not entered at all.
    auto ended = std::make_shared<std::optional<int>>();
    auto* driver = new QCoro::Task<>(
        [](QCoro::Task<int> inner, std::shared_ptr<std::optional<int>> end) -> QCoro::Task<> {
            const int code = co_await std::move(inner);
            *end = code;
            QCoreApplication::exit(code);
        }(Client::IPCSubProcessService::MainAsync(options.Pipe, options.Parent, QStringLiteral("Accelerator"),
                                                                            std::move(configure), std::move(channel)),
                                                                            ended));
    (void)driver;
    const int code = ended->has_value() ? **ended : app.exec();
    if (service) {
        service->StopProxy();
    }
    std::cout.flush();
    // The channel's frames still refer to the contract and service: end without unwinding them.
    std::_Exit(code);
}

} // namespace Veyra::Zentrix::Accelerator
