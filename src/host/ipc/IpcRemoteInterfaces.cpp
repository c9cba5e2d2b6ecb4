// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/ipc/IpcRemoteInterfaces.h"

#include <stdexcept>

namespace Veyra::Zentrix::Client {

using nlohmann::json;
namespace J = IpcJson;

namespace {

// The member `name` of a payload object (`what`: the payload, for the failure text).
const json& Member(const json& value, const char* what, const char* name)
{
    // A member that is present but null counts as found; the converter that the caller applies
    // decides whether null is acceptable. The returned reference points into `value`, so it must
    // not outlive that object.
    const auto found = value.find(name);
    if (found == value.end()) {
        throw IpcPayloadError(std::string("inter-process payload: ") + what + " without " + name);
    }
    return *found;
}

// Used by the hosts and toast calls, which pass no timeout of their own. The platform operations
// take theirs from the operation list instead.
constexpr long long DefaultTimeoutMs = 8000;

// Not a coroutine itself: it hands back the task of IpcCallAsync. An empty optional means that no
// answer came, which the callers turn into their own failure value.
QCoro::Task<std::optional<json>> Call(const IpcPeerSource& source, QString member, json arguments,
                                      long long timeoutMs = DefaultTimeoutMs)
{
    return IpcCallAsync(source, std::move(member), std::move(arguments), timeoutMs);
}

// The proxy's forwarding macro and the serving macro both build their member names here, so the
// two sides cannot drift apart. An operation `X` in the list becomes "IPCPlatformService.X".
QString PlatformMember(const char* name)
{
    return QStringLiteral("IPCPlatformService.") + QLatin1String(name);
}

// The awaited answer read with `read`; a malformed answer counts as none.
template <typename T, typename Read>
std::optional<T> ReadAnswer(const std::optional<json>& answer, Read read)
{
    // Both kinds of failure, no answer and an answer that `read` throws on, end as an empty
    // optional. Callers add value_or, so a bad payload never reaches them as an exception, but
    // they also cannot tell the two apart.
    if (!answer) {
        return std::nullopt;
    }
    try {
        return read(*answer);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A handler has to return some json, so methods without a result answer with null.
json NoResult()
{
    return nullptr;
}

// The calling side of the hosts service. Each forwarded method packs its parameters by position
// into a JSON array and names a member that ServeHostsFileService registers. Member names are
// matched as text, so a name or an argument position changed here must change there too.
class HostsFileServiceProxy final : public IHostsFileService
{
public:
    explicit HostsFileServiceProxy(IpcPeerSource peer) : peer_(std::move(peer)) {}

    // Opening the file or its folder is the user's own process's work (HostsFileServiceImpl): the
    // elevated process never starts a program for the user.
    void OpenFile() override {}
    void OpenFileDir() override {}
    QCoro::Task<bool> ResetFile() override
    {
        json arguments = json::array();
        const auto answer = co_await Call(peer_, QStringLiteral("IHostsFileService.ResetFile"), std::move(arguments));
        // False stands for a refused reset as well as for a missing or malformed answer.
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
        // Position carries the meaning: the handler reads the address from index 0 and the domain
        // from index 1, and both are plain text, so a swap would not be noticed as a malformed
        // payload.
        json arguments = json::array({J::FromText(address), J::FromText(domain)});
        // The table is keyed by text alone, so overloads need distinct names: #1 takes one address
        // and domain, #2 a list of pairs, #3 a map.
        co_return Result(co_await Call(peer_, QStringLiteral("IHostsFileService.UpdateHosts#1"), std::move(arguments)));
    }
    QCoro::Task<OperationResult> UpdateHosts(std::vector<TextPair> pairs) override
    {
        // The outer array is the argument list and the pairs are its single element. Sent without
        // that wrapping, the handler's argument 0 would be the first pair instead of the whole
        // list.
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
        // The overload by domain alone is #2 and has the domain at index 0, where #1 has the
        // address.
        json arguments = json::array({J::FromText(domain)});
        co_return Result(co_await Call(peer_, QStringLiteral("IHostsFileService.RemoveHosts#2"), std::move(arguments)));
    }
    QCoro::Task<OperationResult> RemoveHostsByTag() override
    {
        json arguments = json::array();
        co_return Result(
            co_await Call(peer_, QStringLiteral("IHostsFileService.RemoveHostsByTag"), std::move(arguments)));
    }
    QCoro::Task<OperationResult> RemoveHostsByTag(std::map<QString, QString> written, QStringList backups) override
    {
        // The written map is argument 0 and the backups are argument 1. The handler takes a list
        // without the second element as having no backups.
        json arguments = json::array({J::FromMap(written), J::FromTexts(backups)});
        co_return Result(
            co_await Call(peer_, QStringLiteral("IHostsFileService.RemoveHostsByTag#2"), std::move(arguments)));
    }
    QCoro::Task<> OnExitRestoreHosts() override
    {
        json arguments = json::array();
        // The answer is awaited but dropped: the caller resumes once the call has ended, and does
        // not learn whether the restore worked.
        co_await Call(peer_, QStringLiteral("IHostsFileService.OnExitRestoreHosts"), std::move(arguments));
    }
    // This method and the two after it are synchronous, so they return fixed values without asking
    // the peer. False here says nothing about the content of the hosts file.
    bool ContainsHostsByTag() override { return false; }
    QStringList ReadBackupLines(std::map<QString, QString>, QStringList) override { return {}; }
    QString HostsPath() const override { return {}; }

private:
    static OperationResult Result(const std::optional<json>& answer)
    {
        // Turns a missing or malformed answer into the general call error, so callers get an
        // OperationResult in either case and need no separate check for a lost connection.
        return ReadAnswer<OperationResult>(answer, J::ToResult).value_or(IpcCallErrorResult());
    }
    IpcPeerSource peer_;
};

// The calling side of the elevated operations. Its methods are generated from
// LUMORA_ELEVATED_OPERATIONS, the same list that ServeIPCPlatformService expands, so an entry
// added there gains both its forwarding method and its handler.
class IPCPlatformServiceProxy final : public IPCPlatformService
{
public:
    explicit IPCPlatformServiceProxy(IpcPeerSource peer) : peer_(std::move(peer)) {}

// `parameters` and `names` arrive with their own parentheses: the first becomes the method's
// parameter list, the second the argument list of std::forward_as_tuple. That tuple holds
// references to the parameters, not copies, and the method is not a coroutine that would keep them
// in a frame, so they are valid only during the call that creates the task.
#define LUMORA_FORWARD_OPERATION(name, result, parameters, names, timeoutMs)                                           \
    QCoro::Task<result> name parameters override                                                                       \
    {                                                                                                                  \
        return IpcForward<result>(peer_, PlatformMember(#name), timeoutMs, std::forward_as_tuple names);               \
    }
    LUMORA_ELEVATED_OPERATIONS(LUMORA_FORWARD_OPERATION)
#undef LUMORA_FORWARD_OPERATION

private:
    IpcPeerSource peer_;
};

template <typename F>
IpcServiceTable::Handler Sync(F body)
{
    // Gives a plain function the coroutine shape that the table expects. An exception from `body`,
    // such as one for a malformed argument, is kept in the task and rethrown to whoever awaits it.
    // The captured `body` lives in the closure, not in the coroutine frame; it is used before any
    // suspension, since a QCoro task starts running at once.
    return [body](json arguments) -> QCoro::Task<json> { co_return body(arguments); };
}

} // namespace

// Registers the handlers that answer HostsFileServiceProxy. Each one holds its own shared_ptr to
// the service, which therefore lives at least as long as the handlers do. Arguments are decoded
// before the service is called, so a payload that fails to decode leaves the hosts file untouched.
void ServeHostsFileService(IpcServiceTable& table, std::shared_ptr<IHostsFileService> service)
{
    table.Add(QStringLiteral("IHostsFileService.ResetFile"),
              [service](json) -> QCoro::Task<json> { co_return json(co_await service->ResetFile()); });
    // Runs to its end without suspending, and the whole result goes back in one answer.
    // HostsFileServiceProxy answers this method locally and does not send it.
    table.Add(QStringLiteral("IHostsFileService.ReadHostsAllLines"),
              Sync([service](const json&) { return J::FromResult(service->ReadHostsAllLines()); }));
    table.Add(QStringLiteral("IHostsFileService.UpdateHosts#1"), [service](json a) -> QCoro::Task<json> {
        // Decoded into locals, which the coroutine frame keeps; they are then moved into the
        // service's by-value parameters.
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
    table.Add(QStringLiteral("IHostsFileService.RemoveHostsByTag#2"), [service](json a) -> QCoro::Task<json> {
        std::map<QString, QString> written = J::ToMap(J::Argument(a, 0));
        // The backups may be absent: with one element in the argument array the list stays empty,
        // with two the second is read as texts.
        QStringList backups = a.is_array() && a.size() > 1 ? J::ToTexts(J::Argument(a, 1)) : QStringList();
        co_return J::FromResult(co_await service->RemoveHostsByTag(std::move(written), std::move(backups)));
    });
    table.Add(QStringLiteral("IHostsFileService.OnExitRestoreHosts"), [service](json) -> QCoro::Task<json> {
        // Awaited before answering, so the null answer tells the caller that the restore has
        // finished and not merely begun.
        co_await service->OnExitRestoreHosts();
        co_return NoResult();
    });
    table.Add(QStringLiteral("IHostsFileService.ContainsHostsByTag"),
              Sync([service](const json&) { return json(service->ContainsHostsByTag()); }));
}

// The keys are the wire format and must match those in Read, which requires all seven. A field
// added on one side alone is either ignored or makes Read throw.
json IpcCodec<CpuSchedulingRequest>::Write(const CpuSchedulingRequest& r)
{
    return json{{"ProcessId", r.ProcessId},
                {"CreationTime", r.CreationTime},
                {"PriorityClass", r.PriorityClass},
                {"AffinityMask", r.AffinityMask},
                {"EfficiencyMode", r.EfficiencyMode},
                {"MemoryPriority", r.MemoryPriority},
                {"Reset", r.Reset}};
}

CpuSchedulingRequest IpcCodec<CpuSchedulingRequest>::Read(const json& value)
{
    if (!value.is_object()) {
        throw IpcPayloadError("inter-process payload: expected a CPU scheduling request");
    }
    // The explicit reference return type matters: without it the lambda would deduce `json` and
    // copy the member on each lookup.
    const auto field = [&value](const char* name) -> const json& {
        return Member(value, "a CPU scheduling request", name);
    };
    CpuSchedulingRequest request;
    request.ProcessId = J::ToInt32(field("ProcessId"));
    request.CreationTime = J::ToInt(field("CreationTime"));
    request.PriorityClass = J::ToInt32(field("PriorityClass"));
    // Read as unsigned because the mask may use all 64 bits. With only bit 63 set it is
    // 9223372036854775808, one more than a signed 64-bit integer can hold.
    request.AffinityMask = J::ToUInt64(field("AffinityMask"));
    request.EfficiencyMode = J::ToInt32(field("EfficiencyMode"));
    request.MemoryPriority = J::ToInt32(field("MemoryPriority"));
    request.Reset = J::ToBool(field("Reset"));
    return request;
}

json IpcCodec<HostsPortsRequest>::Write(const HostsPortsRequest& r)
{
    // Created as an array rather than left null, so an empty port list is written as [] and passes
    // the is_array check in Read; a null would be rejected there.
    json ports = json::array();
    for (const std::uint16_t port : r.Ports) {
        ports.push_back(port);
    }
    return json{{"HandOver", J::FromText(r.HandOver)}, {"Address", J::FromText(r.Address)}, {"Ports", ports}};
}

HostsPortsRequest IpcCodec<HostsPortsRequest>::Read(const json& value)
{
    if (!value.is_object()) {
        throw IpcPayloadError("inter-process payload: expected a hosts ports request");
    }
    const auto field = [&value](const char* name) -> const json& {
        return Member(value, "a hosts ports request", name);
    };
    HostsPortsRequest request;
    request.HandOver = J::ToText(field("HandOver"));
    request.Address = J::ToText(field("Address"));
    const json& ports = field("Ports");
    // The count is bounded before anything is read from the list. Eight ports pass, nine throw,
    // and an empty list is accepted.
    if (!ports.is_array() || ports.size() > 8) {
        throw IpcPayloadError("inter-process payload: expected up to 8 ports");
    }
    for (const json& port : ports) {
        const std::int32_t number = J::ToInt32(port);
        // Checked while the number is still 32 bits wide, because the cast below would wrap: 65537
        // would become port 1. Zero is rejected too, so a decoded request names only real port
        // numbers. One bad entry rejects the whole request.
        if (number < 1 || number > 65535) {
            throw IpcPayloadError("inter-process payload: not a port");
        }
        request.Ports.push_back(static_cast<std::uint16_t>(number));
    }
    return request;
}

json IpcCodec<HostsPortsOutcome>::Write(const HostsPortsOutcome& o)
{
    // The kind travels as its number, which makes the order of the enumerators part of the wire
    // format. Both sides must agree on it.
    return json{{"Result", static_cast<std::int32_t>(o.Result)},
                {"Port", o.Port},
                {"HolderPid", o.HolderPid},
                {"HolderName", J::FromText(o.HolderName)},
                {"Detail", J::FromText(o.Detail)}};
}

HostsPortsOutcome IpcCodec<HostsPortsOutcome>::Read(const json& value)
{
    if (!value.is_object()) {
        throw IpcPayloadError("inter-process payload: expected a hosts ports outcome");
    }
    const auto field = [&value](const char* name) -> const json& {
        return Member(value, "a hosts ports outcome", name);
    };
    HostsPortsOutcome outcome;
    const std::int32_t result = J::ToInt32(field("Result"));
    // Casting an arbitrary number would give a Kind that no enumerator names, so the range is
    // checked first. Failed serves as the upper bound and has to stay the last enumerator; a kind
    // placed after it would be refused here.
    if (result < 0 || result > static_cast<std::int32_t>(HostsPortsOutcome::Kind::Failed)) {
        throw IpcPayloadError("inter-process payload: not a hosts ports outcome");
    }
    outcome.Result = static_cast<HostsPortsOutcome::Kind>(result);
    const std::int32_t port = J::ToInt32(field("Port"));
    // Zero is let through here, unlike in the request, where ports start at 1. The upper bound
    // again keeps the cast to 16 bits from wrapping.
    if (port < 0 || port > 65535) {
        throw IpcPayloadError("inter-process payload: not a port");
    }
    outcome.Port = static_cast<std::uint16_t>(port);
    outcome.HolderPid = J::ToInt(field("HolderPid"));
    outcome.HolderName = J::ToText(field("HolderName"));
    outcome.Detail = J::ToText(field("Detail"));
    return outcome;
}

// Builds the outcome that stands in when the service has not answered. Only Detail is set; the
// kind, the port and the holder keep the defaults of HostsPortsOutcome, so changing those defaults
// changes what a lost call looks like.
HostsPortsOutcome IpcCodec<HostsPortsOutcome>::Failure()
{
    HostsPortsOutcome outcome;
    outcome.Detail = QStringLiteral("the administrator service gave no answer");
    return outcome;
}

void ServeIPCPlatformService(IpcServiceTable& table, std::shared_ptr<IPCPlatformService> service)
{
// Only `name` is used; the timeout concerns the calling side alone. Taking the address of the
// member works only while the name is not overloaded in IPCPlatformService, so an operation in the
// list needs a unique name.
#define LUMORA_SERVE_OPERATION(name, result, parameters, names, timeoutMs)                                             \
    table.Add(PlatformMember(#name), IpcDispatch(service, &IPCPlatformService::name));
    LUMORA_ELEVATED_OPERATIONS(LUMORA_SERVE_OPERATION)
#undef LUMORA_SERVE_OPERATION
}

namespace {

// Null means that the sender gave no value: null becomes an empty optional, 3000 becomes 3000. A
// value of another type, such as a text, makes `get` throw.
std::optional<std::int32_t> OptionalInt(const json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return value.get<std::int32_t>();
}

// The calling side of the toast service. GetTextAsync waits for its answer, while Show and
// ShowAppend return void and go through Send, so their callers continue at once and never learn
// whether the toast appeared.
class IPCToastServiceProxy final : public IPCToastService
{
public:
    explicit IPCToastServiceProxy(IpcPeerSource peer) : peer_(std::move(peer)) {}

    QCoro::Task<QString> GetTextAsync(ToastText text) override
    {
        json arguments = json::array({static_cast<std::int32_t>(text)});
        const auto answer = co_await Call(peer_, QStringLiteral("IPCToastService.GetTextAsync"), std::move(arguments));
        // No answer gives the same empty text as an unknown text number does.
        co_return ReadAnswer<QString>(answer, [](const json& value) { return J::ToText(value); }).value_or(QString());
    }
    void Show(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
              QStringList formatArguments) override
    {
        // The format arguments form a nested array at position 3 of the call, so their number does
        // not shift the other positions. The serving side takes at most 16; with more it throws
        // before showing anything, and Send passes no failure back to the caller.
        json arguments = json::array();
        for (const QString& argument : formatArguments) {
            arguments.push_back(J::FromText(argument));
        }
        // A missing duration is sent as null instead of being left out, which keeps the format
        // arguments at index 3, where the handler looks for them.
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
        // The lambda captures nothing on purpose of lifetime: its closure is a temporary that is
        // gone after this statement, while the coroutine may still be waiting. Peer, name and
        // arguments are parameters, so they are kept in the coroutine frame and outlast even this
        // proxy. The returned task is dropped; a QCoro coroutine carries on without it, and the
        // answer is discarded.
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
        // The number is cast without a range check; IPCToastServiceImpl checks it in TextOf and
        // answers an unknown one with empty text.
        const auto text = static_cast<ToastText>(J::Argument(a, 0).get<std::int32_t>());
        co_return J::FromText(co_await service->GetTextAsync(text));
    });
    table.Add(QStringLiteral("IPCToastService.Show"), Sync([service](const json& a) {
                  QStringList formatArguments;
                  const json& list = J::Argument(a, 3);
                  // Sixteen arguments pass and seventeen throw. The check and the decoding both
                  // come before the call to Show, so a malformed list shows no toast at all
                  // instead of a partly formatted one.
                  if (!list.is_array() || list.size() > 16) {
                      throw std::invalid_argument("format arguments");
                  }
                  for (const json& item : list) {
                      formatArguments.append(J::ToText(item));
                  }
                  service->Show(J::Argument(a, 0).get<std::int32_t>(),
                                static_cast<ToastText>(J::Argument(a, 1).get<std::int32_t>()),
                                OptionalInt(J::Argument(a, 2)), std::move(formatArguments));
                  // Sent as soon as Show returns; it says nothing about how long the toast stays
                  // up.
                  return NoResult();
              }));
    table.Add(QStringLiteral("IPCToastService.ShowAppend"), Sync([service](const json& a) {
                  // Index 3 is a single text here, where Show has an array. The arguments are all
                  // decoded before ShowAppend is entered, so one that throws prevents the toast.
                  service->ShowAppend(J::Argument(a, 0).get<std::int32_t>(),
                                      static_cast<ToastText>(J::Argument(a, 1).get<std::int32_t>()),
                                      OptionalInt(J::Argument(a, 2)), J::ToText(J::Argument(a, 3)));
                  return NoResult();
              }));
}

// The proxy classes are local to this source file, so these factories are the way to obtain one.
// The proxy keeps the peer source rather than a peer, and passes it along with each call.
std::shared_ptr<IPCToastService> MakeIPCToastServiceProxy(IpcPeerSource peer)
{
    return std::make_shared<IPCToastServiceProxy>(std::move(peer));
}

// Only the methods that return a task reach the peer. The synchronous ones give fixed results, so
// code that needs to read the hosts file must use an implementation in its own process.
std::shared_ptr<IHostsFileService> MakeHostsFileServiceProxy(IpcPeerSource peer)
{
    return std::make_shared<HostsFileServiceProxy>(std::move(peer));
}

// Creating the proxy sends nothing; the peer source is first handed on when an operation is
// called.
std::shared_ptr<IPCPlatformService> MakeIPCPlatformServiceProxy(IpcPeerSource peer)
{
    return std::make_shared<IPCPlatformServiceProxy>(std::move(peer));
}

} // namespace Veyra::Zentrix::Client
