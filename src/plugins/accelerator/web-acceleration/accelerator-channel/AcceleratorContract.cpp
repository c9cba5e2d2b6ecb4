// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-channel/AcceleratorContract.h"

#include "plugins/accelerator/web-acceleration/proxy/CertificateAuthority.h"

#include "common/base/system/File.h"

namespace Veyra::Zentrix::Accelerator {

namespace Wire = Plugins::Accelerator;

AcceleratorContract::AcceleratorContract(AcceleratorService& service, Options options)
    : service_(service), options_(std::move(options))
{
}

void AcceleratorContract::Dispose()
{
    service_.StopProxy();
}

QCoro::Task<bool> AcceleratorContract::ProxyRunning()
{
    co_return service_.ProxyRunning();
}

QCoro::Task<AcceleratorContract::ScriptList> AcceleratorContract::Scripts()
{
    ScriptList scripts;
    {
        std::lock_guard lock(mutex_);
        scripts = scripts_;
    }
    // A copy: co_return of the member itself would move the list out of it.
    co_return scripts;
}

QCoro::Task<> AcceleratorContract::SetScripts(ScriptList scripts)
{
    std::lock_guard lock(mutex_);
    scripts_ = std::move(scripts);
    co_return;
}

QCoro::Task<Wire::StartProxyResult> AcceleratorContract::StartProxyAsync(Bytes bytes)
{
    Wire::ReverseProxySettings settings;
    try {
        settings = Wire::ReverseProxySettings::Decode(bytes);
    } catch (const std::exception& error) {
        service_.Log().Append(std::string("Unreadable start settings: ") + error.what());
        co_return Wire::StartProxyResult{ResultCode::DeserializeReverseProxySettingsFail, std::string(error.what())};
    }
    std::vector<std::string> notes;
    if (options_.OnSettings) {
        notes = options_.OnSettings(settings);
    }
    AcceleratorStartSettings start = ToStartSettings(settings, options_.HostsHttpPort, options_.HostsHttpsPort);
    {
        std::lock_guard lock(mutex_);
        lastSettings_ = start;
        if (settings.Scripts) {
            scripts_ = settings.Scripts;
        }
    }
    const ProxyStartOutcome outcome = service_.StartProxy(start);
    for (const std::string& note : notes) {
        service_.Log().Append(note);
    }
    bool trust = false;
    {
        std::lock_guard lock(mutex_);
        trust = outcome.Code == ProxyStartCode::Ok && std::exchange(trustAfterStart_, false);
    }
    if (trust && !service_.RootCertificatePath().empty() && !service_.RootCertificateTrusted()) {
        // The person asked for trust before this first start: without it the proxy would run
        // while every browser refuses its pages, so the start fails instead. A root the browsers
        // trust already is left as it is in their databases.
        if (const ResultCode trusted = Trust(); trusted != ResultCode::Ok) {
            service_.StopProxy();
            Wire::StartProxyResult failed;
            failed.Code = trusted;
            failed.Exception = "The root certificate could not be trusted in the browsers' certificate databases";
            co_return failed;
        }
    }
    co_return ToStartProxyResult(outcome);
}

void AcceleratorContract::Exit()
{
    if (std::exchange(exited_, true)) {
        return;
    }
    service_.StopProxy();
    if (options_.OnExit) {
        options_.OnExit();
    }
}

QCoro::Task<> AcceleratorContract::StopProxyAsync()
{
    service_.StopProxy();
    co_return;
}

QCoro::Task<bool> AcceleratorContract::WirtePemCertificateToGoGSteamPlugins()
{
    // There is no GOG Galaxy plugin folder to write to on this system.
    co_return false;
}

QCoro::Task<std::optional<AcceleratorContract::Bytes>> AcceleratorContract::GetFlowStatistics_Bytes()
{
    co_return Wire::FlowStatistics::Encode(ToFlowStatistics(service_.FlowStatistics(options_.Now())));
}

QCoro::Task<std::optional<Wire::ProxyLogUpdate>> AcceleratorContract::GetLogUpdateAsync(Common::Guid streamId,
                                                                                        std::int64_t offset)
{
    co_return ToProxyLogUpdate(service_.Log().Read(streamId, offset));
}

QCoro::Task<std::optional<AcceleratorContract::Bytes>> AcceleratorContract::PfxPassword()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> AcceleratorContract::PfxFilePath()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> AcceleratorContract::CerFilePath()
{
    std::string path = service_.RootCertificatePath();
    co_return path.empty() ? std::nullopt : std::optional(std::move(path));
}

QCoro::Task<std::optional<AcceleratorContract::Bytes>> AcceleratorContract::RootCertificatePackable()
{
    const std::string path = service_.RootCertificatePath();
    if (path.empty()) {
        co_return std::nullopt;
    }
    Veyra::Common::RegularFileOptions limits;
    limits.MaxSize = CertificateAuthority::MaxRootFileBytes;
    const auto pem = Veyra::Common::ReadRegularFile(path, limits);
    if (!pem.Ok()) {
        service_.Log().Append(pem.Error().Message);
        co_return std::nullopt;
    }
    const auto* begin = reinterpret_cast<const std::byte*>(pem.Value().data());
    co_return Bytes(begin, begin + pem.Value().size());
}

AcceleratorContract::ResultCode AcceleratorContract::EnsureRoot()
{
    std::optional<AcceleratorStartSettings> settings;
    {
        std::lock_guard lock(mutex_);
        settings = lastSettings_;
    }
    if (!settings) {
        service_.Log().Append("The root certificate is made for the catalogue's domains at the first start");
        return ResultCode::GenerateCertificateFail;
    }
    std::string error;
    return service_.EnsureRootCertificate(*settings, error) ? ResultCode::Ok : ResultCode::GenerateCertificateFail;
}

AcceleratorContract::ResultCode AcceleratorContract::Trust()
{
    std::string error;
    if (!service_.TrustRootCertificate(error)) {
        service_.Log().Append("Cannot trust the root certificate: " + error);
        return service_.HasBrowserCertificateStore() ? ResultCode::TrustRootCertificateFail
                                                     : ResultCode::NoBrowserCertificateStore;
    }
    return ResultCode::Ok;
}

AcceleratorContract::ResultCode AcceleratorContract::Setup()
{
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        // The next start may renew the root for other domains; that root needs trust as well.
        trustAfterStart_ = true;
        known = lastSettings_.has_value();
    }
    if (!known) {
        return ResultCode::Ok;
    }
    const ResultCode made = EnsureRoot();
    return made == ResultCode::Ok ? Trust() : made;
}

QCoro::Task<std::optional<std::string>> AcceleratorContract::GetCerFilePathGeneratedWhenNoFileExists()
{
    if (EnsureRoot() != ResultCode::Ok) {
        co_return std::nullopt;
    }
    co_return service_.RootCertificatePath();
}

void AcceleratorContract::TrustRootCertificate()
{
    Trust();
}

QCoro::Task<AcceleratorContract::ResultCode> AcceleratorContract::TrustRootCertificateWithResult()
{
    co_return Trust();
}

QCoro::Task<bool> AcceleratorContract::SetupRootCertificate()
{
    co_return Setup() == ResultCode::Ok;
}

QCoro::Task<AcceleratorContract::ResultCode> AcceleratorContract::SetupRootCertificateWithResult()
{
    co_return Setup();
}

QCoro::Task<bool> AcceleratorContract::DeleteRootCertificate()
{
    std::string error;
    co_return service_.DeleteRootCertificate(error);
}

QCoro::Task<AcceleratorContract::ResultCode> AcceleratorContract::DeleteRootCertificateWithResult()
{
    std::string error;
    co_return service_.DeleteRootCertificate(error) ? ResultCode::Ok : ResultCode::CertificateOperationFailed;
}

QCoro::Task<bool> AcceleratorContract::IsRootCertificateInstalled()
{
    co_return service_.RootCertificateTrusted();
}

QCoro::Task<std::optional<bool>> AcceleratorContract::IsRootCertificateInstalled2()
{
    co_return service_.RootCertificateTrusted();
}

QCoro::Task<std::optional<bool>> AcceleratorContract::GenerateCertificate()
{
    co_return EnsureRoot() == ResultCode::Ok;
}

QCoro::Task<std::optional<std::string>> AcceleratorContract::GetCertificateInfo()
{
    const std::string path = service_.RootCertificatePath();
    if (path.empty()) {
        co_return std::nullopt;
    }
    co_return "Lumora Accelerator root certificate " + path + " for " + service_.RootCertificateDomains();
}

} // namespace Veyra::Zentrix::Accelerator
