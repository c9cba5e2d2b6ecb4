// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/ipc/IpcRemoteInterfaces.h"

#include <atomic>
#include <stdexcept>

namespace Veyra::Zentrix::Client {

using nlohmann::json;
namespace J = IpcJson;

namespace {

std::atomic<long long> TestTimeoutMs{0};

std::chrono::milliseconds TimeoutOf(long long memberMs)
{
    const long long forced = TestTimeoutMs.load();
    return std::chrono::milliseconds(forced > 0 ? forced : memberMs);
}

constexpr long long DefaultTimeoutMs = 8000;

QCoro::Task<std::optional<json>> Call(const IpcPeerSource& source, QString member, json arguments,
                                      long long timeoutMs = DefaultTimeoutMs)
{
    IpcPeer* peer = source ? source() : nullptr;
    if (peer == nullptr) {
        co_return std::nullopt;
    }
    co_return co_await peer->CallAsync(member, std::move(arguments), TimeoutOf(timeoutMs));
}

// The awaited answer read with `read`; a malformed answer counts as none.
template <typename T, typename Read>
std::optional<T> ReadAnswer(const std::optional<json>& answer, Read read)
{
    if (!answer) {
        return std::nullopt;
    }
    try {
        return read(*answer);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

json NoResult()
{
    return nullptr;
}

class HostsFileServiceProxy final : public IHostsFileService
{
public:
    explicit HostsFileServiceProxy(IpcPeerSource peer) : peer_(std::move(peer)) {}

    void OpenFile() override { Fire("IHostsFileService.OpenFile"); }
    void OpenFileDir() override { Fire("IHostsFileService.OpenFileDir"); }
    QCoro::Task<bool> ResetFile() override
    {
        json arguments = json::array();
        const auto answer = co_await Call(peer_, QStringLiteral("IHostsFileService.ResetFile"), std::move(arguments));
        co_return ReadAnswer<bool>(answer, J::ToBool).value_or(false);
    }
    OperationResultPairs ReadHostsAllLines() override
    {
        // Listing runs in the calling process; a proxy cannot wait synchronously on its own
        // thread's event loop without re-entering it.
        return OperationResultPairs(IpcCallErrorResult());
    }
    QCoro::Task<OperationResult> UpdateHosts(QString address, QString domain) override
    {
        json arguments = json::array({J::FromText(address), J::FromText(domain)});
        co_return Result(co_await Call(peer_, QStringLiteral("IHostsFileService.UpdateHosts#1"), std::move(arguments)));
    }
    QCoro::Task<OperationResult> UpdateHosts(std::vector<TextPair> pairs) override
    {
        json arguments = json::array({J::FromPairs(pairs)});
        co_return Result(co_await Call(peer_, QStringLiteral("IHostsFileService.UpdateHosts#2"), std::move(arguments)));
    }
    QCoro::Task<OperationResult> UpdateHosts(std::map<QString, QString> map) override
    {
        json arguments = json::array({J::FromMap(map)});
        co_return Result(co_await Call(peer_, QStringLiteral("IHostsFileService.UpdateHosts#3"), std::move(arguments)));
    }
    QCoro::Task<OperationResult> RemoveHosts(QString address, QString domain) override
    {
        json arguments = json::array({J::FromText(address), J::FromText(domain)});
        co_return Result(co_await Call(peer_, QStringLiteral("IHostsFileService.RemoveHosts#1"), std::move(arguments)));
    }
    QCoro::Task<OperationResult> RemoveHosts(QString domain) override
    {
        json arguments = json::array({J::FromText(domain)});
        co_return Result(co_await Call(peer_, QStringLiteral("IHostsFileService.RemoveHosts#2"), std::move(arguments)));
    }
    QCoro::Task<OperationResult> RemoveHostsByTag() override
    {
        json arguments = json::array();
        co_return Result(
            co_await Call(peer_, QStringLiteral("IHostsFileService.RemoveHostsByTag"), std::move(arguments)));
    }
    QCoro::Task<> OnExitRestoreHosts() override
    {
        json arguments = json::array();
        co_await Call(peer_, QStringLiteral("IHostsFileService.OnExitRestoreHosts"), std::move(arguments));
    }
    bool ContainsHostsByTag() override { return false; }

private:
    static OperationResult Result(const std::optional<json>& answer)
    {
        return ReadAnswer<OperationResult>(answer, J::ToResult).value_or(IpcCallErrorResult());
    }
    void Fire(const char* member)
    {
        if (IpcPeer* peer = peer_ ? peer_() : nullptr) {
            [](QCoro::Task<std::optional<json>> call) -> QCoro::Task<> {
                co_await std::move(call);
            }(peer->CallAsync(QString::fromLatin1(member), json::array(), TimeoutOf(DefaultTimeoutMs)));
        }
    }

    IpcPeerSource peer_;
};

json OptionalCodePage(const std::optional<std::int32_t>& codePage)
{
    return codePage ? json(*codePage) : json(nullptr);
}

json OptionalFlag(const std::optional<bool>& flag)
{
    return flag ? json(*flag) : json(nullptr);
}

class IPCPlatformServiceProxy final : public IPCPlatformService
{
public:
    explicit IPCPlatformServiceProxy(IpcPeerSource peer) : peer_(std::move(peer)) {}

    QCoro::Task<bool> SetUpdatePackageInfo(QString folder, QByteArray digest) override
    {
        return Bool("SetUpdatePackageInfo", json::array({J::FromText(folder), J::FromBytes(digest)}));
    }
    QCoro::Task<bool> IsCertificateInstalled(QByteArray certificate) override
    {
        return Bool("IsCertificateInstalled", json::array({J::FromBytes(certificate)}), 30000);
    }
    QCoro::Task<std::optional<bool>> InstallRootCertificate(QByteArray certificate) override
    {
        return OptionalBool("InstallRootCertificate", json::array({J::FromBytes(certificate)}), 150000);
    }
    QCoro::Task<std::optional<bool>> RemoveCertificate(QByteArray certificate) override
    {
        return OptionalBool("RemoveCertificate", json::array({J::FromBytes(certificate)}), 150000);
    }
    QCoro::Task<std::optional<std::int32_t>> SetCpuSchedulingAsync(CpuSchedulingRequest r) override
    {
        return Int32("SetCpuSchedulingAsync", json::array({r.ProcessId, r.CreationTime, r.PriorityClass, r.AffinityMask,
                                                           r.EfficiencyMode, r.MemoryPriority, r.Reset}));
    }
    QCoro::Task<bool> CopyFile(QString source, QString destination, bool overwrite) override
    {
        return Bool("CopyFile", json::array({J::FromText(source), J::FromText(destination), overwrite}));
    }
    QCoro::Task<bool> CopyFilesRecursive(QString source, QString destination, bool overwrite) override
    {
        return Bool("CopyFilesRecursive", json::array({J::FromText(source), J::FromText(destination), overwrite}));
    }
    QCoro::Task<std::optional<QString>> ReadAllText(QString path, std::optional<std::int32_t> codePage) override
    {
        return Text("ReadAllText", json::array({J::FromText(path), OptionalCodePage(codePage)}));
    }
    QCoro::Task<std::optional<QString>> ReadAllTextAsync(QString path, std::optional<std::int32_t> codePage,
                                                         bool cancelled) override
    {
        return Text("ReadAllTextAsync",
                    json::array({J::FromText(path), OptionalCodePage(codePage), J::FromCancellation(cancelled, true)}));
    }
    QCoro::Task<bool> FileTryDelete(QString path) override
    {
        return Bool("FileTryDelete", json::array({J::FromText(path)}));
    }
    QCoro::Task<bool> WriteAllText(QString path, QString contents, std::optional<std::int32_t> codePage) override
    {
        return Bool("WriteAllText",
                    json::array({J::FromText(path), J::FromText(contents), OptionalCodePage(codePage)}));
    }
    QCoro::Task<bool> WriteAllTextAsync(QString path, QString contents, std::optional<std::int32_t> codePage,
                                        bool cancelled) override
    {
        return Bool("WriteAllTextAsync",
                    json::array({J::FromText(path), J::FromText(contents), OptionalCodePage(codePage),
                                 J::FromCancellation(cancelled, true)}));
    }
    QCoro::Task<bool> WriteAllLines(QString path, QStringList lines, std::optional<std::int32_t> codePage) override
    {
        return Bool("WriteAllLines", json::array({J::FromText(path), J::FromTexts(lines), OptionalCodePage(codePage)}));
    }
    QCoro::Task<bool> WriteAllLinesAsync(QString path, QStringList lines, std::optional<std::int32_t> codePage,
                                         bool cancelled) override
    {
        return Bool("WriteAllLinesAsync",
                    json::array({J::FromText(path), J::FromTexts(lines), OptionalCodePage(codePage),
                                 J::FromCancellation(cancelled, true)}));
    }
    QCoro::Task<bool> WriteAllBytes(QString path, QByteArray contents) override
    {
        return Bool("WriteAllBytes", json::array({J::FromText(path), J::FromBytes(contents)}));
    }
    QCoro::Task<bool> WriteAllBytesAsync(QString path, QByteArray contents, bool cancelled) override
    {
        return Bool("WriteAllBytesAsync",
                    json::array({J::FromText(path), J::FromBytes(contents), J::FromCancellation(cancelled, true)}));
    }
    QCoro::Task<std::optional<QString>> RegexSearchFile(QString path, QString pattern) override
    {
        return Text("RegexSearchFile", json::array({J::FromText(path), J::FromText(pattern)}));
    }
    QCoro::Task<std::optional<QString>> RegexSearchFolder(QString folder, QString pattern, QString filePattern) override
    {
        return Text("RegexSearchFolder",
                    json::array({J::FromText(folder), J::FromText(pattern), J::FromText(filePattern)}));
    }
    QCoro::Task<std::optional<std::int32_t>>
    StartProcessRegeditCoreIPCAsync(QString methodName, QString value, QString contents, std::int32_t delayMs) override
    {
        return Int32("StartProcessRegeditCoreIPCAsync",
                     json::array({J::FromText(methodName), J::FromText(value), J::FromText(contents), delayMs}));
    }
    QCoro::Task<std::optional<QString>> ReadRegistryKey(QString path, Veyra::Common::RegistryView view) override
    {
        return Text("ReadRegistryKey", json::array({J::FromText(path), static_cast<int>(view)}));
    }
    QCoro::Task<bool> SetRegistryKey(QString path, Veyra::Common::RegistryView view, QString value) override
    {
        return Bool("SetRegistryKey", json::array({J::FromText(path), static_cast<int>(view), J::FromText(value)}));
    }
    QCoro::Task<bool> DeleteRegistryKey(QString path, Veyra::Common::RegistryView view) override
    {
        return Bool("DeleteRegistryKey", json::array({J::FromText(path), static_cast<int>(view)}));
    }
    QCoro::Task<bool> SetBootAutoStart(bool isAutoStart, QString name, std::optional<bool> flag) override
    {
        return Bool("SetBootAutoStart", json::array({isAutoStart, J::FromText(name), OptionalFlag(flag)}));
    }
    QCoro::Task<std::optional<std::int64_t>> StartProcessAsAdministratorAsync(QByteArray startParameters) override
    {
        json arguments = json::array({J::FromBytes(startParameters)});
        const auto answer = co_await Call(peer_, Member("StartProcessAsAdministratorAsync"), std::move(arguments));
        co_return ReadAnswer<std::int64_t>(answer, J::ToInt);
    }
    QCoro::Task<std::optional<bool>> KillProcesses(QStringList names) override
    {
        return OptionalBool("KillProcesses", json::array({J::FromTexts(names)}));
    }
    QCoro::Task<bool> CreateShortcut(QString pathLink, QString targetPath, QString arguments, QString description,
                                     QString hotKey, QString iconLocation, QString workingDirectory) override
    {
        return Bool("CreateShortcut",
                    json::array({J::FromText(pathLink), J::FromText(targetPath), J::FromText(arguments),
                                 J::FromText(description), J::FromText(hotKey), J::FromText(iconLocation),
                                 J::FromText(workingDirectory)}));
    }

private:
    static QString Member(const char* name) { return QStringLiteral("IPCPlatformService.") + QLatin1String(name); }
    // Not coroutines themselves: the member name becomes a QString before the call starts.
    QCoro::Task<bool> Bool(const char* name, json arguments, long long timeoutMs = DefaultTimeoutMs)
    {
        return BoolCall(peer_, Member(name), std::move(arguments), timeoutMs);
    }
    QCoro::Task<std::optional<bool>> OptionalBool(const char* name, json arguments,
                                                  long long timeoutMs = DefaultTimeoutMs)
    {
        return OptionalBoolCall(peer_, Member(name), std::move(arguments), timeoutMs);
    }
    QCoro::Task<std::optional<std::int32_t>> Int32(const char* name, json arguments)
    {
        return Int32Call(peer_, Member(name), std::move(arguments));
    }
    QCoro::Task<std::optional<QString>> Text(const char* name, json arguments)
    {
        return TextCall(peer_, Member(name), std::move(arguments));
    }
    static QCoro::Task<bool> BoolCall(IpcPeerSource peer, QString member, json arguments, long long timeoutMs)
    {
        const auto answer = co_await Call(peer, std::move(member), std::move(arguments), timeoutMs);
        co_return ReadAnswer<bool>(answer, J::ToBool).value_or(false);
    }
    static QCoro::Task<std::optional<bool>> OptionalBoolCall(IpcPeerSource peer, QString member, json arguments,
                                                             long long timeoutMs)
    {
        const auto answer = co_await Call(peer, std::move(member), std::move(arguments), timeoutMs);
        if (!answer || answer->is_null()) {
            co_return std::nullopt;
        }
        co_return ReadAnswer<bool>(answer, J::ToBool);
    }
    static QCoro::Task<std::optional<std::int32_t>> Int32Call(IpcPeerSource peer, QString member, json arguments)
    {
        const auto answer = co_await Call(peer, std::move(member), std::move(arguments));
        if (!answer || answer->is_null()) {
            co_return std::nullopt;
        }
        co_return ReadAnswer<std::int32_t>(answer, J::ToInt32);
    }
    static QCoro::Task<std::optional<QString>> TextCall(IpcPeerSource peer, QString member, json arguments)
    {
        const auto answer = co_await Call(peer, std::move(member), std::move(arguments));
        if (!answer || answer->is_null()) {
            co_return std::nullopt;
        }
        co_return ReadAnswer<QString>(answer, J::ToText);
    }

    IpcPeerSource peer_;
};

template <typename F>
IpcServiceTable::Handler Sync(F body)
{
    return [body](json arguments) -> QCoro::Task<json> { co_return body(arguments); };
}

} // namespace

void SetIpcTimeoutForTesting(std::chrono::milliseconds timeout)
{
    TestTimeoutMs = timeout.count();
}

void ServeHostsFileService(IpcServiceTable& table, std::shared_ptr<IHostsFileService> service)
{
    table.Add(QStringLiteral("IHostsFileService.OpenFile"), Sync([service](const json&) {
                  service->OpenFile();
                  return NoResult();
              }));
    table.Add(QStringLiteral("IHostsFileService.OpenFileDir"), Sync([service](const json&) {
                  service->OpenFileDir();
                  return NoResult();
              }));
    table.Add(QStringLiteral("IHostsFileService.ResetFile"),
              [service](json) -> QCoro::Task<json> { co_return json(co_await service->ResetFile()); });
    table.Add(QStringLiteral("IHostsFileService.ReadHostsAllLines"),
              Sync([service](const json&) { return J::FromResult(service->ReadHostsAllLines()); }));
    table.Add(QStringLiteral("IHostsFileService.UpdateHosts#1"), [service](json a) -> QCoro::Task<json> {
        QString address = J::ToText(J::Argument(a, 0));
        QString domain = J::ToText(J::Argument(a, 1));
        co_return J::FromResult(co_await service->UpdateHosts(std::move(address), std::move(domain)));
    });
    table.Add(QStringLiteral("IHostsFileService.UpdateHosts#2"), [service](json a) -> QCoro::Task<json> {
        std::vector<TextPair> pairs = J::ToPairs(J::Argument(a, 0));
        co_return J::FromResult(co_await service->UpdateHosts(std::move(pairs)));
    });
    table.Add(QStringLiteral("IHostsFileService.UpdateHosts#3"), [service](json a) -> QCoro::Task<json> {
        std::map<QString, QString> map = J::ToMap(J::Argument(a, 0));
        co_return J::FromResult(co_await service->UpdateHosts(std::move(map)));
    });
    table.Add(QStringLiteral("IHostsFileService.RemoveHosts#1"), [service](json a) -> QCoro::Task<json> {
        QString address = J::ToText(J::Argument(a, 0));
        QString domain = J::ToText(J::Argument(a, 1));
        co_return J::FromResult(co_await service->RemoveHosts(std::move(address), std::move(domain)));
    });
    table.Add(QStringLiteral("IHostsFileService.RemoveHosts#2"), [service](json a) -> QCoro::Task<json> {
        QString domain = J::ToText(J::Argument(a, 0));
        co_return J::FromResult(co_await service->RemoveHosts(std::move(domain)));
    });
    table.Add(QStringLiteral("IHostsFileService.RemoveHostsByTag"),
              [service](json) -> QCoro::Task<json> { co_return J::FromResult(co_await service->RemoveHostsByTag()); });
    table.Add(QStringLiteral("IHostsFileService.OnExitRestoreHosts"), [service](json) -> QCoro::Task<json> {
        co_await service->OnExitRestoreHosts();
        co_return NoResult();
    });
    table.Add(QStringLiteral("IHostsFileService.ContainsHostsByTag"),
              Sync([service](const json&) { return json(service->ContainsHostsByTag()); }));
}

namespace {

Veyra::Common::RegistryView ToRegistryView(const json& value)
{
    const std::int32_t number = J::ToInt32(value);
    switch (number) {
    case static_cast<int>(Veyra::Common::RegistryView::Default):
    case static_cast<int>(Veyra::Common::RegistryView::Registry64):
    case static_cast<int>(Veyra::Common::RegistryView::Registry32):
        return static_cast<Veyra::Common::RegistryView>(number);
    default:
        throw IpcPayloadError("a registry view");
    }
}

json FromOptionalText(const std::optional<QString>& text)
{
    return text ? J::FromText(*text) : json(nullptr);
}

template <typename T>
json FromOptional(const std::optional<T>& value)
{
    return value ? json(*value) : json(nullptr);
}

} // namespace

void ServeIPCPlatformService(IpcServiceTable& table, std::shared_ptr<IPCPlatformService> service)
{
    const auto add = [&table](const char* name, IpcServiceTable::Handler handler) {
        table.Add(QStringLiteral("IPCPlatformService.") + QLatin1String(name), std::move(handler));
    };
    add("SetUpdatePackageInfo", [service](json a) -> QCoro::Task<json> {
        QString folder = J::ToText(J::Argument(a, 0));
        QByteArray digest = J::ToBytes(J::Argument(a, 1));
        co_return json(co_await service->SetUpdatePackageInfo(std::move(folder), std::move(digest)));
    });
    add("IsCertificateInstalled", [service](json a) -> QCoro::Task<json> {
        QByteArray certificate = J::ToBytes(J::Argument(a, 0));
        co_return json(co_await service->IsCertificateInstalled(std::move(certificate)));
    });
    add("InstallRootCertificate", [service](json a) -> QCoro::Task<json> {
        QByteArray certificate = J::ToBytes(J::Argument(a, 0));
        co_return FromOptional(co_await service->InstallRootCertificate(std::move(certificate)));
    });
    add("RemoveCertificate", [service](json a) -> QCoro::Task<json> {
        QByteArray certificate = J::ToBytes(J::Argument(a, 0));
        co_return FromOptional(co_await service->RemoveCertificate(std::move(certificate)));
    });
    add("SetCpuSchedulingAsync", [service](json a) -> QCoro::Task<json> {
        CpuSchedulingRequest request;
        request.ProcessId = J::ToInt32(J::Argument(a, 0));
        request.CreationTime = J::ToInt(J::Argument(a, 1));
        request.PriorityClass = J::ToInt32(J::Argument(a, 2));
        request.AffinityMask = J::ToUInt64(J::Argument(a, 3));
        request.EfficiencyMode = J::ToInt32(J::Argument(a, 4));
        request.MemoryPriority = J::ToInt32(J::Argument(a, 5));
        request.Reset = J::ToBool(J::Argument(a, 6));
        co_return FromOptional(co_await service->SetCpuSchedulingAsync(request));
    });
    add("CopyFile", [service](json a) -> QCoro::Task<json> {
        QString source = J::ToText(J::Argument(a, 0));
        QString destination = J::ToText(J::Argument(a, 1));
        const bool overwrite = J::ToBool(J::Argument(a, 2));
        co_return json(co_await service->CopyFile(std::move(source), std::move(destination), overwrite));
    });
    add("CopyFilesRecursive", [service](json a) -> QCoro::Task<json> {
        QString source = J::ToText(J::Argument(a, 0));
        QString destination = J::ToText(J::Argument(a, 1));
        const bool overwrite = J::ToBool(J::Argument(a, 2));
        co_return json(co_await service->CopyFilesRecursive(std::move(source), std::move(destination), overwrite));
    });
    add("ReadAllText", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        const auto codePage = J::ToOptionalInt32(J::Argument(a, 1));
        co_return FromOptionalText(co_await service->ReadAllText(std::move(path), codePage));
    });
    add("ReadAllTextAsync", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        const auto codePage = J::ToOptionalInt32(J::Argument(a, 1));
        const bool cancelled = J::ToCancellationRequested(J::Argument(a, 2));
        co_return FromOptionalText(co_await service->ReadAllTextAsync(std::move(path), codePage, cancelled));
    });
    add("FileTryDelete", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        co_return json(co_await service->FileTryDelete(std::move(path)));
    });
    add("WriteAllText", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        QString contents = J::ToText(J::Argument(a, 1));
        const auto codePage = J::ToOptionalInt32(J::Argument(a, 2));
        co_return json(co_await service->WriteAllText(std::move(path), std::move(contents), codePage));
    });
    add("WriteAllTextAsync", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        QString contents = J::ToText(J::Argument(a, 1));
        const auto codePage = J::ToOptionalInt32(J::Argument(a, 2));
        const bool cancelled = J::ToCancellationRequested(J::Argument(a, 3));
        co_return json(co_await service->WriteAllTextAsync(std::move(path), std::move(contents), codePage, cancelled));
    });
    add("WriteAllLines", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        QStringList lines = J::ToTexts(J::Argument(a, 1));
        const auto codePage = J::ToOptionalInt32(J::Argument(a, 2));
        co_return json(co_await service->WriteAllLines(std::move(path), std::move(lines), codePage));
    });
    add("WriteAllLinesAsync", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        QStringList lines = J::ToTexts(J::Argument(a, 1));
        const auto codePage = J::ToOptionalInt32(J::Argument(a, 2));
        const bool cancelled = J::ToCancellationRequested(J::Argument(a, 3));
        co_return json(co_await service->WriteAllLinesAsync(std::move(path), std::move(lines), codePage, cancelled));
    });
    add("WriteAllBytes", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        QByteArray contents = J::ToBytes(J::Argument(a, 1));
        co_return json(co_await service->WriteAllBytes(std::move(path), std::move(contents)));
    });
    add("WriteAllBytesAsync", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        QByteArray contents = J::ToBytes(J::Argument(a, 1));
        const bool cancelled = J::ToCancellationRequested(J::Argument(a, 2));
        co_return json(co_await service->WriteAllBytesAsync(std::move(path), std::move(contents), cancelled));
    });
    add("RegexSearchFile", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        QString pattern = J::ToText(J::Argument(a, 1));
        co_return FromOptionalText(co_await service->RegexSearchFile(std::move(path), std::move(pattern)));
    });
    add("RegexSearchFolder", [service](json a) -> QCoro::Task<json> {
        QString folder = J::ToText(J::Argument(a, 0));
        QString pattern = J::ToText(J::Argument(a, 1));
        QString filePattern = J::ToText(J::Argument(a, 2));
        co_return FromOptionalText(
            co_await service->RegexSearchFolder(std::move(folder), std::move(pattern), std::move(filePattern)));
    });
    add("StartProcessRegeditCoreIPCAsync", [service](json a) -> QCoro::Task<json> {
        QString method = J::ToText(J::Argument(a, 0));
        QString value = J::ToText(J::Argument(a, 1));
        QString contents = J::ToText(J::Argument(a, 2));
        const std::int32_t delay = J::ToInt32(J::Argument(a, 3));
        co_return FromOptional(co_await service->StartProcessRegeditCoreIPCAsync(std::move(method), std::move(value),
                                                                                 std::move(contents), delay));
    });
    add("ReadRegistryKey", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        const auto view = ToRegistryView(J::Argument(a, 1));
        co_return FromOptionalText(co_await service->ReadRegistryKey(std::move(path), view));
    });
    add("SetRegistryKey", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        const auto view = ToRegistryView(J::Argument(a, 1));
        QString value = J::ToText(J::Argument(a, 2));
        co_return json(co_await service->SetRegistryKey(std::move(path), view, std::move(value)));
    });
    add("DeleteRegistryKey", [service](json a) -> QCoro::Task<json> {
        QString path = J::ToText(J::Argument(a, 0));
        const auto view = ToRegistryView(J::Argument(a, 1));
        co_return json(co_await service->DeleteRegistryKey(std::move(path), view));
    });
    add("SetBootAutoStart", [service](json a) -> QCoro::Task<json> {
        const bool on = J::ToBool(J::Argument(a, 0));
        QString name = J::ToText(J::Argument(a, 1));
        const auto flag = J::ToOptionalBool(J::Argument(a, 2));
        co_return json(co_await service->SetBootAutoStart(on, std::move(name), flag));
    });
    add("StartProcessAsAdministratorAsync", [service](json a) -> QCoro::Task<json> {
        QByteArray parameters = J::ToBytes(J::Argument(a, 0));
        co_return FromOptional(co_await service->StartProcessAsAdministratorAsync(std::move(parameters)));
    });
    add("KillProcesses", [service](json a) -> QCoro::Task<json> {
        QStringList names = J::ToTexts(J::Argument(a, 0));
        co_return FromOptional(co_await service->KillProcesses(std::move(names)));
    });
    add("CreateShortcut", [service](json a) -> QCoro::Task<json> {
        QStringList texts;
        for (std::size_t i = 0; i < 7; ++i) {
            texts.append(J::ToText(J::Argument(a, i)));
        }
        co_return json(
            co_await service->CreateShortcut(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]));
    });
}

namespace {

std::optional<std::int32_t> OptionalInt(const json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return value.get<std::int32_t>();
}

class IPCToastServiceProxy final : public IPCToastService
{
public:
    explicit IPCToastServiceProxy(IpcPeerSource peer) : peer_(std::move(peer)) {}

    QCoro::Task<QString> GetTextAsync(ToastText text) override
    {
        json arguments = json::array({static_cast<std::int32_t>(text)});
        const auto answer = co_await Call(peer_, QStringLiteral("IPCToastService.GetTextAsync"), std::move(arguments));
        co_return ReadAnswer<QString>(answer, [](const json& value) { return J::ToText(value); }).value_or(QString());
    }
    void Show(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
              QStringList formatArguments) override
    {
        json arguments = json::array();
        for (const QString& argument : formatArguments) {
            arguments.push_back(J::FromText(argument));
        }
        Send(QStringLiteral("IPCToastService.Show"),
             json::array({icon, static_cast<std::int32_t>(text), durationMs ? json(*durationMs) : json(nullptr),
                          std::move(arguments)}));
    }
    void ShowAppend(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
                    QString appended) override
    {
        Send(QStringLiteral("IPCToastService.ShowAppend"),
             json::array({icon, static_cast<std::int32_t>(text), durationMs ? json(*durationMs) : json(nullptr),
                          J::FromText(appended)}));
    }

private:
    void Send(QString member, json arguments)
    {
        [](IpcPeerSource peer, QString name, json a) -> QCoro::Task<> {
            co_await Call(peer, std::move(name), std::move(a));
        }(peer_, std::move(member), std::move(arguments));
    }

    IpcPeerSource peer_;
};

} // namespace

void ServeIPCToastService(IpcServiceTable& table, std::shared_ptr<IPCToastService> service)
{
    table.Add(QStringLiteral("IPCToastService.GetTextAsync"), [service](json a) -> QCoro::Task<json> {
        const auto text = static_cast<ToastText>(J::Argument(a, 0).get<std::int32_t>());
        co_return J::FromText(co_await service->GetTextAsync(text));
    });
    table.Add(QStringLiteral("IPCToastService.Show"), Sync([service](const json& a) {
                  QStringList formatArguments;
                  const json& list = J::Argument(a, 3);
                  if (!list.is_array() || list.size() > 16) {
                      throw std::invalid_argument("format arguments");
                  }
                  for (const json& item : list) {
                      formatArguments.append(J::ToText(item));
                  }
                  service->Show(J::Argument(a, 0).get<std::int32_t>(),
                                static_cast<ToastText>(J::Argument(a, 1).get<std::int32_t>()),
                                OptionalInt(J::Argument(a, 2)), std::move(formatArguments));
                  return NoResult();
              }));
    table.Add(QStringLiteral("IPCToastService.ShowAppend"), Sync([service](const json& a) {
                  service->ShowAppend(J::Argument(a, 0).get<std::int32_t>(),
                                      static_cast<ToastText>(J::Argument(a, 1).get<std::int32_t>()),
                                      OptionalInt(J::Argument(a, 2)), J::ToText(J::Argument(a, 3)));
                  return NoResult();
              }));
}

std::shared_ptr<IPCToastService> MakeIPCToastServiceProxy(IpcPeerSource peer)
{
    return std::make_shared<IPCToastServiceProxy>(std::move(peer));
}

void ServeIPCSubProcessModuleService(IpcServiceTable& table, std::shared_ptr<IPCSubProcessModuleService> service)
{
    table.Add(QStringLiteral("IPCSubProcessModuleService.Dispose"), Sync([service](const json&) {
                  service->Dispose();
                  return json(true);
              }));
}

std::shared_ptr<IHostsFileService> MakeHostsFileServiceProxy(IpcPeerSource peer)
{
    return std::make_shared<HostsFileServiceProxy>(std::move(peer));
}

std::shared_ptr<IPCPlatformService> MakeIPCPlatformServiceProxy(IpcPeerSource peer)
{
    return std::make_shared<IPCPlatformServiceProxy>(std::move(peer));
}

QCoro::Task<bool> DisposeSubProcessAsync(IpcPeer* peer)
{
    if (peer == nullptr) {
        co_return false;
    }
    const auto answer = co_await peer->CallAsync(QStringLiteral("IPCSubProcessModuleService.Dispose"), json::array(),
                                                 TimeoutOf(DefaultTimeoutMs));
    co_return answer && answer->is_boolean() && answer->get<bool>();
}

} // namespace Veyra::Zentrix::Client
