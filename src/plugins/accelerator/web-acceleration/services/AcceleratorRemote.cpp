// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/services/AcceleratorRemote.h"

#include "common/base/system/Exceptions.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

using Client::IpcPayloadError;
using Client::IpcPeer;
using Client::IpcPeerSource;
using Client::IpcServiceTable;
using nlohmann::json;
using Context = AcceleratorIpcJsonSerializerContext;
using M = AcceleratorMembers;

std::atomic<long long> ForcedTimeoutMs{0};

std::chrono::milliseconds LimitOf(const AcceleratorMember& member)
{
    const long long forced = ForcedTimeoutMs.load();
    return forced > 0 ? std::chrono::milliseconds(forced) : member.Limit;
}

std::string FullName(const AcceleratorMember& member)
{
    return std::string(member.Interface) + "." + std::string(member.Name);
}

// The channel carries plain JSON values; the record forms are written in declaration order.
json ToWire(const Common::JsonValue& value)
{
    return json(value);
}
Common::JsonValue FromWire(const json& value)
{
    return Common::JsonValue(value);
}

template <class F>
auto Strict(F&& read) -> decltype(read())
{
    try {
        return read();
    } catch (const IpcPayloadError&) {
        throw;
    } catch (const std::exception& e) {
        throw IpcPayloadError(std::string("malformed accelerator payload: ") + e.what());
    }
}

bool ReadBool(const json& value)
{
    if (!value.is_boolean())
        throw IpcPayloadError("expected a boolean");
    return value.get<bool>();
}

std::optional<bool> ReadOptionalBool(const json& value)
{
    if (value.is_null())
        return std::nullopt;
    return ReadBool(value);
}

std::optional<std::string> ReadOptionalText(const json& value)
{
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw IpcPayloadError("expected a string");
    return value.get<std::string>();
}

json FromOptionalText(const std::optional<std::string>& text)
{
    return text ? json(*text) : json(nullptr);
}
json FromOptionalBool(const std::optional<bool>& flag)
{
    return flag ? json(*flag) : json(nullptr);
}

std::optional<Bytes> ReadOptionalBytes(const json& value)
{
    return Strict([&] { return Context::BytesFromJson(FromWire(value)); });
}
json FromOptionalBytes(const std::optional<Bytes>& bytes)
{
    return ToWire(Context::BytesToJson(bytes));
}

StartProxyResultCode ReadCode(const json& value)
{
    return Strict([&] { return Context::CodeFromJson(FromWire(value)); });
}

const json& ArgumentAt(const json& arguments, std::size_t index)
{
    if (!arguments.is_array() || arguments.size() <= index)
        throw IpcPayloadError("a call argument is missing");
    return arguments[index];
}

QCoro::Task<json> Call(IpcPeerSource source, const AcceleratorMember& member, json arguments)
{
    IpcPeer* peer = source ? source() : nullptr;
    if (peer == nullptr)
        throw Common::InvalidOperationException("The accelerator is not connected; " + FullName(member) +
                                                " was not sent.");
    const auto limit = LimitOf(member);
    auto answer = co_await peer->CallAsync(member.ChannelName(), std::move(arguments), limit);
    if (!answer)
        throw Common::TimeoutException(FullName(member) + " got no answer from the accelerator within " +
                                       std::to_string(limit.count()) + " ms.");
    co_return std::move(*answer);
}

QCoro::Task<json> Call(IpcPeerSource source, const AcceleratorMember& member)
{
    json arguments = json::array();
    co_return co_await Call(std::move(source), member, std::move(arguments));
}

void Fire(const IpcPeerSource& source, const AcceleratorMember& member)
{
    IpcPeer* peer = source ? source() : nullptr;
    if (peer == nullptr)
        return;
    [](QCoro::Task<std::optional<json>> call) -> QCoro::Task<> {
        co_await std::move(call);
    }(peer->CallAsync(member.ChannelName(), json::array(), LimitOf(member)));
}

class ReverseProxyServiceProxy final : public IReverseProxyService
{
public:
    explicit ReverseProxyServiceProxy(IpcPeerSource peer) : peer_(std::move(peer)) {}

    void Dispose() override { Fire(peer_, M::Dispose); }
    QCoro::Task<bool> ProxyRunning() override { co_return ReadBool(co_await Call(peer_, M::ProxyRunning)); }
    QCoro::Task<ScriptList> Scripts() override
    {
        const json answer = co_await Call(peer_, M::ScriptsGet);
        co_return Strict([&] { return Context::ScriptsFromJson(FromWire(answer)); });
    }
    QCoro::Task<> SetScripts(ScriptList scripts) override
    {
        json arguments = json::array();
        arguments.push_back(ToWire(Context::ToJson(scripts)));
        co_await Call(peer_, M::ScriptsSet, std::move(arguments));
    }
    QCoro::Task<StartProxyResult> StartProxyAsync(Bytes settings) override
    {
        json arguments = json::array();
        const std::optional<Bytes> sent(std::move(settings));
        arguments.push_back(FromOptionalBytes(sent));
        const json answer = co_await Call(peer_, M::StartProxyAsync, std::move(arguments));
        co_return Strict([&] { return Context::StartProxyResultFromJson(FromWire(answer)); });
    }
    void Exit() override { Fire(peer_, M::Exit); }
    QCoro::Task<> StopProxyAsync() override { co_await Call(peer_, M::StopProxyAsync); }
    QCoro::Task<bool> WirtePemCertificateToGoGSteamPlugins() override
    {
        co_return ReadBool(co_await Call(peer_, M::WirtePemCertificateToGoGSteamPlugins));
    }
    QCoro::Task<std::optional<Bytes>> GetFlowStatistics_Bytes() override
    {
        co_return ReadOptionalBytes(co_await Call(peer_, M::GetFlowStatistics_Bytes));
    }
    QCoro::Task<std::optional<ProxyLogUpdate>> GetLogUpdateAsync(Common::Guid streamId, std::int64_t offset) override
    {
        json arguments = json::array();
        arguments.push_back(ToWire(Context::ToJson(streamId)));
        arguments.push_back(offset);
        const json answer = co_await Call(peer_, M::GetLogUpdateAsync, std::move(arguments));
        if (answer.is_null())
            co_return std::nullopt;
        co_return Strict([&] { return Context::ProxyLogUpdateFromJson(FromWire(answer)); });
    }

private:
    IpcPeerSource peer_;
};

class CertificateManagerProxy final : public ICertificateManager
{
public:
    explicit CertificateManagerProxy(IpcPeerSource peer) : peer_(std::move(peer)) {}

    QCoro::Task<std::optional<Bytes>> PfxPassword() override
    {
        co_return ReadOptionalBytes(co_await Call(peer_, M::PfxPassword));
    }
    QCoro::Task<std::optional<std::string>> PfxFilePath() override { return Text(M::PfxFilePath); }
    QCoro::Task<std::optional<std::string>> CerFilePath() override { return Text(M::CerFilePath); }
    QCoro::Task<std::optional<Bytes>> RootCertificatePackable() override
    {
        co_return ReadOptionalBytes(co_await Call(peer_, M::RootCertificatePackable));
    }
    QCoro::Task<std::optional<std::string>> GetCerFilePathGeneratedWhenNoFileExists() override
    {
        return Text(M::GetCerFilePathGeneratedWhenNoFileExists);
    }
    void TrustRootCertificate() override { Fire(peer_, M::TrustRootCertificate); }
    QCoro::Task<StartProxyResultCode> TrustRootCertificateWithResult() override
    {
        return Code(M::TrustRootCertificateWithResult);
    }
    QCoro::Task<bool> SetupRootCertificate() override { return Bool(M::SetupRootCertificate); }
    QCoro::Task<StartProxyResultCode> SetupRootCertificateWithResult() override
    {
        return Code(M::SetupRootCertificateWithResult);
    }
    QCoro::Task<bool> DeleteRootCertificate() override { return Bool(M::DeleteRootCertificate); }
    QCoro::Task<StartProxyResultCode> DeleteRootCertificateWithResult() override
    {
        return Code(M::DeleteRootCertificateWithResult);
    }
    QCoro::Task<bool> IsRootCertificateInstalled() override { return Bool(M::IsRootCertificateInstalled); }
    QCoro::Task<std::optional<bool>> IsRootCertificateInstalled2() override
    {
        return OptionalBool(M::IsRootCertificateInstalled2);
    }
    QCoro::Task<std::optional<bool>> GenerateCertificate() override { return OptionalBool(M::GenerateCertificate); }
    QCoro::Task<std::optional<std::string>> GetCertificateInfo() override { return Text(M::GetCertificateInfo); }

private:
    QCoro::Task<std::optional<std::string>> Text(const AcceleratorMember& member)
    {
        co_return ReadOptionalText(co_await Call(peer_, member));
    }
    QCoro::Task<bool> Bool(const AcceleratorMember& member) { co_return ReadBool(co_await Call(peer_, member)); }
    QCoro::Task<std::optional<bool>> OptionalBool(const AcceleratorMember& member)
    {
        co_return ReadOptionalBool(co_await Call(peer_, member));
    }
    QCoro::Task<StartProxyResultCode> Code(const AcceleratorMember& member)
    {
        co_return ReadCode(co_await Call(peer_, member));
    }

    IpcPeerSource peer_;
};

template <class Handler>
void Serve(IpcServiceTable& table, const AcceleratorMember& member, Handler handler)
{
    table.Add(member.ChannelName(), std::move(handler));
}

} // namespace

QString AcceleratorMember::ChannelName() const
{
    char id[17];
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(Id));
    return QString::fromStdString(FullName(*this) + "@" + id);
}

std::shared_ptr<IReverseProxyService> MakeReverseProxyServiceProxy(IpcPeerSource peer)
{
    return std::make_shared<ReverseProxyServiceProxy>(std::move(peer));
}

std::shared_ptr<ICertificateManager> MakeCertificateManagerProxy(IpcPeerSource peer)
{
    return std::make_shared<CertificateManagerProxy>(std::move(peer));
}

void ServeReverseProxyService(IpcServiceTable& table, std::shared_ptr<IReverseProxyService> service)
{
    if (!service)
        return;
    using Task = QCoro::Task<json>;
    Serve(table, M::Dispose, [service](json) -> Task {
        service->Dispose();
        co_return json(nullptr);
    });
    Serve(table, M::ProxyRunning, [service](json) -> Task { co_return co_await service->ProxyRunning(); });
    Serve(table, M::ScriptsGet,
          [service](json) -> Task { co_return ToWire(Context::ToJson(co_await service->Scripts())); });
    Serve(table, M::ScriptsSet, [service](json a) -> Task {
        auto scripts = Strict([&] { return Context::ScriptsFromJson(FromWire(ArgumentAt(a, 0))); });
        co_await service->SetScripts(std::move(scripts));
        co_return json(nullptr);
    });
    Serve(table, M::StartProxyAsync, [service](json a) -> Task {
        // Built before the await: a temporary inside a co_await operand is not safe with GCC 12.
        std::optional<Bytes> received = ReadOptionalBytes(ArgumentAt(a, 0));
        Bytes settings;
        if (received)
            settings = std::move(*received);
        const StartProxyResult result = co_await service->StartProxyAsync(std::move(settings));
        co_return ToWire(Context::ToJson(result));
    });
    Serve(table, M::Exit, [service](json) -> Task {
        service->Exit();
        co_return json(nullptr);
    });
    Serve(table, M::StopProxyAsync, [service](json) -> Task {
        co_await service->StopProxyAsync();
        co_return json(nullptr);
    });
    Serve(table, M::WirtePemCertificateToGoGSteamPlugins,
          [service](json) -> Task { co_return co_await service->WirtePemCertificateToGoGSteamPlugins(); });
    Serve(table, M::GetFlowStatistics_Bytes,
          [service](json) -> Task { co_return FromOptionalBytes(co_await service->GetFlowStatistics_Bytes()); });
    Serve(table, M::GetLogUpdateAsync, [service](json a) -> Task {
        const auto stream = Strict([&] { return Context::GuidFromJson(FromWire(ArgumentAt(a, 0))); });
        const json& offsetJson = ArgumentAt(a, 1);
        if (!offsetJson.is_number_integer())
            throw IpcPayloadError("expected an offset");
        const std::int64_t offset = offsetJson.get<std::int64_t>();
        const auto update = co_await service->GetLogUpdateAsync(stream, offset);
        co_return update ? ToWire(Context::ToJson(*update)) : json(nullptr);
    });
}

void ServeCertificateManager(IpcServiceTable& table, std::shared_ptr<ICertificateManager> service)
{
    if (!service)
        return;
    using Task = QCoro::Task<json>;
    using S = std::shared_ptr<ICertificateManager>;
    auto text = [](QCoro::Task<std::optional<std::string>> (ICertificateManager::*member)()) {
        return [member](S s) -> Task { co_return FromOptionalText(co_await ((*s).*member)()); };
    };
    auto code = [](QCoro::Task<StartProxyResultCode> (ICertificateManager::*member)()) {
        return [member](S s) -> Task { co_return ToWire(Context::ToJson(co_await ((*s).*member)())); };
    };
    auto flag = [](QCoro::Task<bool> (ICertificateManager::*member)()) {
        return [member](S s) -> Task { co_return co_await ((*s).*member)(); };
    };
    auto optionalFlag = [](QCoro::Task<std::optional<bool>> (ICertificateManager::*member)()) {
        return [member](S s) -> Task { co_return FromOptionalBool(co_await ((*s).*member)()); };
    };
    auto bind = [&](const AcceleratorMember& member, auto body) {
        Serve(table, member, [service, body](json) -> Task { co_return co_await body(service); });
    };
    bind(M::PfxPassword, [](S s) -> Task { co_return FromOptionalBytes(co_await s->PfxPassword()); });
    bind(M::PfxFilePath, text(&ICertificateManager::PfxFilePath));
    bind(M::CerFilePath, text(&ICertificateManager::CerFilePath));
    bind(M::RootCertificatePackable,
         [](S s) -> Task { co_return FromOptionalBytes(co_await s->RootCertificatePackable()); });
    bind(M::GetCerFilePathGeneratedWhenNoFileExists,
         text(&ICertificateManager::GetCerFilePathGeneratedWhenNoFileExists));
    bind(M::TrustRootCertificate, [](S s) -> Task {
        s->TrustRootCertificate();
        co_return json(nullptr);
    });
    bind(M::TrustRootCertificateWithResult, code(&ICertificateManager::TrustRootCertificateWithResult));
    bind(M::SetupRootCertificate, flag(&ICertificateManager::SetupRootCertificate));
    bind(M::SetupRootCertificateWithResult, code(&ICertificateManager::SetupRootCertificateWithResult));
    bind(M::DeleteRootCertificate, flag(&ICertificateManager::DeleteRootCertificate));
    bind(M::DeleteRootCertificateWithResult, code(&ICertificateManager::DeleteRootCertificateWithResult));
    bind(M::IsRootCertificateInstalled, flag(&ICertificateManager::IsRootCertificateInstalled));
    bind(M::IsRootCertificateInstalled2, optionalFlag(&ICertificateManager::IsRootCertificateInstalled2));
    bind(M::GenerateCertificate, optionalFlag(&ICertificateManager::GenerateCertificate));
    bind(M::GetCertificateInfo, text(&ICertificateManager::GetCertificateInfo));
}

std::shared_ptr<IpcServiceTable> AcceleratorServiceTable(std::shared_ptr<IReverseProxyService> proxy,
                                                         std::shared_ptr<ICertificateManager> certificates)
{
    auto table = std::make_shared<IpcServiceTable>();
    ServeReverseProxyService(*table, std::move(proxy));
    ServeCertificateManager(*table, std::move(certificates));
    return table;
}

QCoro::Task<std::optional<FlowStatistics>>
ReverseProxyServiceExtensions::GetFlowStatistics(IReverseProxyService& service)
{
    const auto bytes = co_await service.GetFlowStatistics_Bytes();
    if (!bytes)
        co_return std::nullopt;
    co_return FlowStatistics::Decode(*bytes);
}

void SetAcceleratorTimeoutForTesting(std::chrono::milliseconds timeout)
{
    ForcedTimeoutMs.store(timeout.count());
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
