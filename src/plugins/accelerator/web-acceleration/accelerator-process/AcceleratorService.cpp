// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-process/AcceleratorService.h"

#include "plugins/accelerator/web-acceleration/accelerator-process/NssTrust.h"
#include "plugins/accelerator/web-acceleration/proxy/CertificateAuthority.h"

#include "common/base/system/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace Veyra::Zentrix::Accelerator {

AcceleratorService::AcceleratorService(AcceleratorServiceOptions options) : options_(std::move(options)) {}

AcceleratorService::~AcceleratorService()
{
    StopProxy();
}

ProxyStartOutcome AcceleratorService::StartProxy(const AcceleratorStartSettings& settings)
{
    return StartProxy(StartSettingsToConfig(settings));
}

void AcceleratorService::AdoptListener(ListenerKind kind, int fd)
{
    std::lock_guard lock(mutex_);
    adopted_.emplace_back(kind, fd);
}

ProxyStartOutcome AcceleratorService::StartProxy(ProxyConfig config)
{
    std::lock_guard lock(mutex_);
    StopServerLocked();
    log_.Restart();
    if (config.UpstreamTrustFile.empty()) {
        config.UpstreamTrustFile = options_.UpstreamTrustFile;
    }
    if (!IsLoopbackAddress(config.ListenAddress)) {
        log_.Append("Warning: listening on " + config.ListenAddress +
                    " lets other machines use this intercepting proxy");
    }
    for (const std::string& name : config.SkippedNames) {
        log_.Append("Skipped the catalogue name '" + EscapedForLog(name) + "': not a domain name");
    }
    if (config.Parent) {
        const char* kind = config.Parent->Kind == ParentKind::Http     ? "HTTP"
                           : config.Parent->Kind == ParentKind::Socks4 ? "SOCKS4a"
                                                                       : "SOCKS5";
        log_.Append(std::string("Outgoing connections go through the ") + kind + " upstream proxy " +
                    EscapedForLog(config.Parent->Host) + ':' + std::to_string(config.Parent->Port));
        if (config.Parent->FromDesktop && !PacKeepsParent(config)) {
            log_.Append("The PAC file cannot name the desktop's proxy " + EscapedForLog(config.Parent->Host) +
                        ": it sends the names that are not accelerated direct");
        }
    }
    const std::vector<std::string> intercepted = InterceptedDomains(config);
    // A list one root cannot vouch for is refused whole, before anything listens: routing a part
    // of it would leave the other sites failing in every browser.
    if (const std::size_t atOnce = CertificateAuthority::PermittedAtOnce(intercepted); atOnce < intercepted.size()) {
        ProxyStartOutcome refused{ProxyStartCode::TooManySites,
                                  "The " + std::to_string(intercepted.size()) +
                                      " names to route are more than one root certificate may permit (at most " +
                                      std::to_string(CertificateAuthority::MaxPermittedDomains) + " names and " +
                                      std::to_string(CertificateAuthority::MaxConstraintBytes >> 20) +
                                      " MiB of them, which browsers accept): " + std::to_string(atOnce) +
                                      " of these fit at once",
                                  intercepted.size(), atOnce};
        log_.Append(refused.Error);
        return refused;
    }
    if (std::string error; !intercepted.empty() && !EnsureAuthorityLocked(intercepted, error)) {
        return {ProxyStartCode::GenerateCertificateFail, error};
    }
    ProxyDependencies dependencies;
    dependencies.Resolver = options_.Resolver;
    dependencies.Authority = authority_.get();
    dependencies.Injection = options_.Injection;
    dependencies.Counters = &counters_;
    dependencies.Log = [this](std::string_view line) {
        log_.Append(line);
        if (options_.Echo) {
            options_.Echo(line);
        }
    };
    try {
        const std::string listenAddress = config.ListenAddress;
        auto server = std::make_unique<ProxyServer>(std::move(config), dependencies);
        // Each start listens on a copy: the handed-over sockets outlive a restart with other
        // settings, as nothing here could open those ports again; a stop closes them.
        for (const auto& [kind, fd] : adopted_) {
            if (const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3); copy >= 0) {
                server->AdoptListener(kind, copy);
            } else {
                log_.Append(std::string("Cannot use a handed-over listener: ") + std::strerror(errno));
            }
        }
        if (std::string error = server->Listen(); !error.empty()) {
            log_.Append(error);
            return {ProxyStartCode::ListenerBindFailed, error};
        }
        // The bound ports, for the user's log and for a controller that asked for any port.
        const std::pair<ListenerKind, const char*> kinds[] = {{ListenerKind::HttpProxy, "proxy"},
                                                              {ListenerKind::Http, "http"},
                                                              {ListenerKind::Https, "https"},
                                                              {ListenerKind::Socks5, "socks5"}};
        for (const auto& [kind, label] : kinds) {
            if (const std::uint16_t port = server->Port(kind); port != 0) {
                log_.Append(std::string("Listening ") + label + ' ' + listenAddress + ':' + std::to_string(port));
            }
        }
        server_ = std::move(server);
        thread_ = std::thread([server = server_.get()] { server->Run(); });
    } catch (const std::exception& error) {
        log_.Append(error.what());
        return {ProxyStartCode::Exception, error.what()};
    }
    log_.Append("Proxy started");
    return {};
}

void AcceleratorService::StopProxy()
{
    std::lock_guard lock(mutex_);
    StopServerLocked();
    // The handed-over ports go with the proxy: no copy keeps them bound while routing is off.
    for (const auto& [kind, fd] : adopted_) {
        close(fd);
    }
    adopted_.clear();
}

void AcceleratorService::StopServerLocked()
{
    if (!server_) {
        return;
    }
    server_->Stop();
    thread_.join();
    server_.reset();
    log_.Append("Proxy stopped");
}

bool AcceleratorService::EnsureAuthorityLocked(const std::vector<std::string>& intercepted, std::string& error)
{
    if (authority_ &&
        std::all_of(intercepted.begin(), intercepted.end(), [this](const auto& d) { return authority_->Permits(d); })) {
        return true;
    }
    authority_ = CertificateAuthority::LoadOrCreate(options_.DataDir, intercepted, error);
    if (!authority_) {
        log_.Append(error);
        return false;
    }
    return true;
}

bool AcceleratorService::EnsureRootCertificate(const AcceleratorStartSettings& settings, std::string& error)
{
    const ProxyConfig config = StartSettingsToConfig(settings);
    for (const std::string& name : config.SkippedNames) {
        log_.Append("Skipped the catalogue name '" + EscapedForLog(name) + "': not a domain name");
    }
    const std::vector<std::string> intercepted = InterceptedDomains(config);
    if (intercepted.empty()) {
        error = "No domain to issue certificates for: the start settings intercept no name";
        return false;
    }
    std::lock_guard lock(mutex_);
    return EnsureAuthorityLocked(intercepted, error);
}

bool AcceleratorService::RootCertificateTrusted() const
{
    std::string path;
    {
        std::lock_guard lock(mutex_);
        // The root a start made, or before the first start the one an earlier run left.
        path = authority_ ? authority_->CertificatePath()
                          : options_.DataDir + '/' + CertificateAuthority::CertificateFileName;
    }
    if (options_.NssHome.empty()) {
        return false;
    }
    Common::RegularFileOptions limits;
    limits.MaxSize = CertificateAuthority::MaxRootFileBytes;
    const Common::FileResult<std::string> root = Common::ReadRegularFile(path, limits);
    if (!root) {
        return false;
    }
    const std::vector<std::string> databases = FindNssDatabases(options_.NssHome);
    return !databases.empty() && std::all_of(databases.begin(), databases.end(), [&](const std::string& database) {
        return TrustsCertificate(database, root.Value());
    });
}

std::string AcceleratorService::RootCertificateDomains() const
{
    std::lock_guard lock(mutex_);
    std::string joined;
    if (authority_) {
        for (const std::string& domain : authority_->PermittedDomains()) {
            joined += (joined.empty() ? "" : ";") + domain;
        }
    }
    return joined;
}

bool AcceleratorService::ProxyRunning() const
{
    std::lock_guard lock(mutex_);
    return server_ != nullptr;
}

std::uint16_t AcceleratorService::Port(ListenerKind kind) const
{
    std::lock_guard lock(mutex_);
    return server_ ? server_->Port(kind) : 0;
}

FlowSnapshot AcceleratorService::FlowStatistics(std::chrono::steady_clock::time_point now)
{
    return counters_.Sample(now);
}

bool AcceleratorService::TrustRootCertificate(std::string& error)
{
    std::lock_guard lock(mutex_);
    if (!authority_) {
        error = "There is no root certificate yet";
        return false;
    }
    const std::vector<std::string> databases =
        options_.NssHome.empty() ? std::vector<std::string>() : FindNssDatabases(options_.NssHome);
    if (databases.empty()) {
        // Nothing trusted is no success: the browsers would refuse every intercepted page.
        error = "No browser certificate database was found (Chromium's ~/.pki/nssdb, Firefox profiles, or their "
                "Snap and Flatpak folders): start the browser once, then try again";
        log_.Append(error);
        return false;
    }
    for (const std::string& database : databases) {
        if (!AddNssTrust(database, authority_->CertificatePath(), error)) {
            log_.Append(error);
            return false;
        }
        log_.Append("Root certificate trusted in " + database);
    }
    return true;
}

bool AcceleratorService::HasBrowserCertificateStore() const
{
    return !options_.NssHome.empty() && !FindNssDatabases(options_.NssHome).empty();
}

bool AcceleratorService::DeleteRootCertificate(std::string& error)
{
    StopProxy();
    std::lock_guard lock(mutex_);
    authority_.reset();
    bool ok = true;
    if (!options_.NssHome.empty()) {
        for (const std::string& database : FindNssDatabases(options_.NssHome)) {
            std::string failure;
            if (!RemoveNssTrust(database, failure)) {
                error = failure;
                ok = false;
            }
        }
    }
    for (const char* name : {CertificateAuthority::KeyFileName, CertificateAuthority::CertificateFileName}) {
        const std::string path = options_.DataDir + '/' + name;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = "Cannot remove '" + path + "': " + std::strerror(errno);
            ok = false;
        }
    }
    log_.Append(ok ? "Root certificate removed" : error);
    return ok;
}

std::string AcceleratorService::RootCertificatePath() const
{
    std::lock_guard lock(mutex_);
    return authority_ ? authority_->CertificatePath() : std::string();
}

} // namespace Veyra::Zentrix::Accelerator
