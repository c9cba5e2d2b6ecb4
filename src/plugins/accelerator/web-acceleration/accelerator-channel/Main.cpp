// SPDX-License-Identifier: GPL-3.0-or-later
// Lumora.Accelerator: the accelerator process. Runs the proxy with the rules given on its
// command line until SIGINT, SIGTERM or SIGHUP (one it was started ignoring stays ignored), then
// closes every connection and exits; with
// --channel it is driven by the controller over the inter-process channel instead.
// Unprivileged: the ports below 1024 come as listening sockets from the elevated helper
// (--listen-fd), never from a capability on this file.
#include "plugins/accelerator/web-acceleration/accelerator-channel/ChannelMode.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/AcceleratorService.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/CommandLine.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/StartSettings.h"
#include "plugins/accelerator/web-acceleration/proxy/Resolver.h"
#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>
#include <signal.h>

#ifndef LUMORA_VERSION
#define LUMORA_VERSION "0.0.0"
#endif

namespace {

using namespace Veyra::Zentrix::Accelerator;

constexpr const char* Usage = R"(Usage: Lumora.Accelerator [options]

Runs the web accelerator's local proxy until it receives SIGINT, SIGTERM or SIGHUP.

Listening:
  --listen ADDRESS        address of every listener (default 127.0.0.1; another
                          address opens the proxy to the network and is warned about)
  --proxy-port PORT       the HTTP proxy with CONNECT and the PAC file at /pac
  --http-port PORT        the plain HTTP listener of hosts mode (routes by Host)
  --https-port PORT       the TLS listener of hosts mode (routes by server name)
  --socks5-port PORT      the SOCKS5 proxy (CONNECT, no authentication)
  --listen-fd KIND=FD     use an already listening socket for KIND (proxy, http,
                          https, socks5), as the elevated helper hands it over
Rules (each --rule starts a rule; the options after it apply to it):
  --rule NAMES            ";"-separated names the rule matches ("*.x" = subdomains)
  --upstream HOST[:PORT]  connect there instead of what the name resolves to
  --intercept             answer TLS with our own certificate and open TLS upstream
  --sni NAME              server name presented upstream (empty: none)
  --user-agent TEXT       user agent sent upstream
  --no-verify             do not verify the upstream certificate
  --inject                inject the markup of --inject-markup into HTML pages
Other:
  --data-dir DIR          folder of the root certificate (default
                          $XDG_DATA_HOME/Lumora/Accelerator)
  --upstream-ca FILE      extra trust anchors for upstream certificates (PEM)
  --inject-markup TEXT    markup inserted into the pages of --inject rules
  --trust                 trust the root in this user's browser certificate
                          databases (Chromium, Firefox profiles) once started
  --remove-root           remove the root from those databases and delete its
                          certificate and key, then exit
  --help                  show this text
  --version               show the version
)";

struct Options {
    ProxyConfig Config;
    std::string DataDir;
    std::string Markup;
    bool Trust = false;
    bool RemoveRoot = false;
    std::vector<std::pair<ListenerKind, int>> Adopted;
};

std::string DefaultDataDir()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        return std::string(data) + "/Lumora/Accelerator";
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::string(home) + "/.local/share/Lumora/Accelerator";
    }
    return {};
}

// 0 to go on, otherwise the exit code (after --help, --version or a usage error).
int ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    ProxyRule* rule = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                std::cerr << "Lumora.Accelerator: " << name << " needs a value\n";
                return false;
            }
            out = args[++i];
            return true;
        };
        const auto needRule = [&] {
            if (!rule) {
                std::cerr << "Lumora.Accelerator: " << name << " must follow --rule\n";
            }
            return rule != nullptr;
        };
        std::string text;
        if (name == "--help" || name == "-h") {
            std::cout << Usage;
            return -1;
        }
        if (name == "--version") {
            std::cout << "Lumora.Accelerator " << LUMORA_VERSION << '\n';
            return -1;
        }
        if (name == "--listen") {
            if (!value(options.Config.ListenAddress)) {
                return 2;
            }
        } else if (name == "--proxy-port" || name == "--http-port" || name == "--https-port" ||
                   name == "--socks5-port") {
            std::uint16_t port = 0;
            if (!value(text) || !ParsePortOption(text, port)) {
                std::cerr << "Lumora.Accelerator: invalid port for " << name << '\n';
                return 2;
            }
            (name == "--proxy-port"   ? options.Config.HttpProxyPort
             : name == "--http-port"  ? options.Config.HttpPort
             : name == "--https-port" ? options.Config.HttpsPort
                                      : options.Config.Socks5Port) = port;
        } else if (name == "--listen-fd") {
            if (!value(text)) {
                return 2;
            }
            const auto adopted = ParseListenFdOption(text);
            if (!adopted) {
                std::cerr << "Lumora.Accelerator: invalid --listen-fd '" << text << "'\n";
                return 2;
            }
            options.Adopted.push_back(*adopted);
        } else if (name == "--rule") {
            if (!value(text)) {
                return 2;
            }
            AcceleratorProject project;
            project.MatchDomainNames = text;
            AcceleratorStartSettings settings;
            settings.ProxyDomains.push_back(project);
            ProxyConfig mapped = StartSettingsToConfig(settings);
            if (mapped.Rules.empty()) {
                std::cerr << "Lumora.Accelerator: --rule names no domain\n";
                return 2;
            }
            options.Config.Rules.push_back(mapped.Rules.front());
            rule = &options.Config.Rules.back();
            rule->Intercept = false;
        } else if (name == "--upstream") {
            if (!needRule() || !value(text)) {
                return 2;
            }
            const std::size_t colon = text.rfind(':');
            if (colon != std::string::npos && text.find(':') == colon) {
                if (!ParsePortOption(text.substr(colon + 1), rule->UpstreamPort)) {
                    std::cerr << "Lumora.Accelerator: invalid port in --upstream\n";
                    return 2;
                }
                text.resize(colon);
            }
            rule->UpstreamHost = text;
        } else if (name == "--intercept") {
            if (!needRule()) {
                return 2;
            }
            rule->Intercept = true;
        } else if (name == "--sni") {
            if (!needRule() || !value(text)) {
                return 2;
            }
            rule->ServerName = text;
        } else if (name == "--user-agent") {
            if (!needRule() || !value(text)) {
                return 2;
            }
            rule->UserAgent = text;
        } else if (name == "--no-verify") {
            if (!needRule()) {
                return 2;
            }
            rule->VerifyUpstream = false;
        } else if (name == "--inject") {
            if (!needRule()) {
                return 2;
            }
            rule->InjectScripts = true;
        } else if (name == "--data-dir") {
            if (!value(options.DataDir)) {
                return 2;
            }
        } else if (name == "--upstream-ca") {
            if (!value(options.Config.UpstreamTrustFile)) {
                return 2;
            }
        } else if (name == "--trust") {
            options.Trust = true;
        } else if (name == "--remove-root") {
            options.RemoveRoot = true;
        } else if (name == "--inject-markup") {
            if (!value(options.Markup)) {
                return 2;
            }
        } else {
            std::cerr << "Lumora.Accelerator: unknown option '" << name << "' (see --help)\n";
            return 2;
        }
    }
    for (const ProxyRule& each : options.Config.Rules) {
        if (each.ServerName && !each.Intercept) {
            std::cerr << "Lumora.Accelerator: --sni needs --intercept (a tunnel cannot change the server name)\n";
            return 2;
        }
    }
    if (options.DataDir.empty()) {
        options.DataDir = DefaultDataDir();
    }
    options.Config.Limits.Workers = 0; // a loop per core (up to sixteen)
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (IsChannelMode(argc, argv)) {
        return RunChannelMode(argc, argv);
    }
    Options options;
    if (const int code = ParseOptions(argc, argv, options); code != 0) {
        return code < 0 ? 0 : code;
    }

    // The stop signals are taken by sigwait below; every thread (resolvers included) blocks them.
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    SystemResolver resolver;
    FixedScriptInjection injection(options.Markup);
    AcceleratorServiceOptions serviceOptions;
    serviceOptions.DataDir = options.DataDir;
    serviceOptions.Resolver = &resolver;
    serviceOptions.Injection = options.Markup.empty() ? nullptr : &injection;
    serviceOptions.Echo = [](std::string_view line) { std::cerr << "Lumora.Accelerator: " << line << '\n'; };
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        serviceOptions.NssHome = home;
    }
    AcceleratorService service(serviceOptions);
    if (options.RemoveRoot) {
        std::string error;
        if (!service.DeleteRootCertificate(error)) {
            std::cerr << "Lumora.Accelerator: " << error << '\n';
            return 1;
        }
        return 0;
    }
    for (const auto& [kind, fd] : options.Adopted) {
        service.AdoptListener(kind, fd);
    }
    const ProxyStartOutcome outcome = service.StartProxy(options.Config);
    if (outcome.Code != ProxyStartCode::Ok) {
        std::cerr << "Lumora.Accelerator: " << outcome.Error << '\n';
        return 1;
    }
    if (const std::string root = service.RootCertificatePath(); !root.empty()) {
        std::cerr << "Lumora.Accelerator: root certificate " << root << '\n';
        if (std::string error; options.Trust && !service.TrustRootCertificate(error)) {
            std::cerr << "Lumora.Accelerator: warning: " << error << '\n';
        }
    }
    const std::pair<ListenerKind, const char*> kinds[] = {{ListenerKind::HttpProxy, "proxy"},
                                                          {ListenerKind::Http, "http"},
                                                          {ListenerKind::Https, "https"},
                                                          {ListenerKind::Socks5, "socks5"}};
    for (const auto& [kind, label] : kinds) {
        if (const std::uint16_t port = service.Port(kind); port != 0) {
            std::cout << "listening " << label << ' ' << options.Config.ListenAddress << ':' << port << std::endl;
        }
    }

    int received = 0;
    sigwait(&signals, &received);
    service.StopProxy();
    const FlowSnapshot totals = service.FlowStatistics(std::chrono::steady_clock::now());
    std::cerr << "Lumora.Accelerator: stopped; " << totals.TotalWrite << " bytes up, " << totals.TotalRead
              << " bytes down\n";
    return 0;
}
