// SPDX-License-Identifier: GPL-3.0-or-later
// A method table's two sides across a real endpoint on a Unix socket: what the calling side
// writes is what the serving side's object receives, an unreadable argument list never reaches
// the object, and a call without an answer gives the member's failure.
#include "common/core/ipc/IpcEndpoint.h"
#include "common/core/ipc/IpcMethodTable.h"
#include "host/ipc/IpcRemoteInterfaces.h"

#include "AwaitTask.h"
#include "IpcTestLogs.h"
#include "QtTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;
using nlohmann::json;

// A small table of the test's own, with the result and argument forms the elevated table may use.
class Sample
{
public:
    virtual ~Sample() = default;
    // Covers text, a list, raw bytes and an optional number in one call. The optional result
    // leaves room for "no answer", which stays distinct from an empty text.
    virtual QCoro::Task<std::optional<QString>> Join(QString text, QStringList list, QByteArray bytes,
                                                     std::optional<std::int32_t> number) = 0;
    // A plain bool has no spare value for a failed call, so a failure reads as false.
    virtual QCoro::Task<bool> Flag() = 0;
    virtual QCoro::Task<OperationResult> Schedule(CpuSchedulingRequest request) = 0;
};

// The object on the serving side. It counts calls and keeps the last request, so a test can see
// both that a call arrived and what it carried.
class RecordingSample final : public Sample
{
public:
    int calls = 0;
    CpuSchedulingRequest lastRequest;

    QCoro::Task<std::optional<QString>> Join(QString text, QStringList list, QByteArray bytes,
                                             std::optional<std::int32_t> number) override
    {
        ++calls;
        // Flattens the arguments into one string that shows small losses: the list {"x", ""} gives
        // "x," with its empty entry visible, and the bytes are written in hex so that a zero byte
        // can be seen.
        co_return text + QLatin1Char('|') + list.join(QLatin1Char(',')) + QLatin1Char('|') +
            QString::fromLatin1(bytes.toHex()) + QLatin1Char('|') +
            (number ? QString::number(*number) : QStringLiteral("none"));
    }
    QCoro::Task<bool> Flag() override
    {
        ++calls;
        // True is the opposite of the value a failed call gives, so a true result proves that an
        // answer came back.
        co_return true;
    }
    QCoro::Task<OperationResult> Schedule(CpuSchedulingRequest request) override
    {
        ++calls;
        lastRequest = request;
        co_return OperationResult(OperationResultType::Success, QStringLiteral("done"));
    }
};

// The calling side. Its member names have to match the ones SetUp() registers, and the order in
// the tuple is the order of the argument list on the wire.
class SampleProxy final : public Sample
{
public:
    explicit SampleProxy(IpcPeerSource peer) : peer_(std::move(peer)) {}
    QCoro::Task<std::optional<QString>> Join(QString text, QStringList list, QByteArray bytes,
                                             std::optional<std::int32_t> number) override
    {
        // Join() is a plain function and not a coroutine, so its parameters end with its return
        // while the task may still run. The tuple holds references to them, so IpcForward() must
        // have read them before it first suspends.
        return IpcForward<std::optional<QString>>(peer_, QStringLiteral("Sample.Join"), 5000,
                                                  std::forward_as_tuple(text, list, bytes, number));
    }
    QCoro::Task<bool> Flag() override
    {
        return IpcForward<bool>(peer_, QStringLiteral("Sample.Flag"), 5000, std::tuple<>());
    }
    QCoro::Task<OperationResult> Schedule(CpuSchedulingRequest request) override
    {
        return IpcForward<OperationResult>(peer_, QStringLiteral("Sample.Schedule"), 5000,
                                           std::forward_as_tuple(request));
    }

private:
    IpcPeerSource peer_;
};

// Both ends of the channel live in this one process: an endpoint serving the sample and a client
// connected to it through a real socket.
class IpcMethodTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LumoraTest::IpcLogs();
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        // The fixture keeps its own reference to the table it gives the endpoint, so a test can
        // replace an entry while the connection is open.
        served_ = std::make_shared<IpcServiceTable>();
        served_->Add(QStringLiteral("Sample.Join"), IpcDispatch<Sample>(sample_, &Sample::Join));
        served_->Add(QStringLiteral("Sample.Flag"), IpcDispatch<Sample>(sample_, &Sample::Flag));
        served_->Add(QStringLiteral("Sample.Schedule"), IpcDispatch<Sample>(sample_, &Sample::Schedule));
        endpoint_ = std::make_unique<IpcEndpoint>(QStringLiteral("ipc_table"), served_);
        QString error;
        ASSERT_TRUE(endpoint_->Listen(&error)) << error.toStdString();
        // The client presents what the endpoint itself reports: socket path, peer name and token.
        // The server's pid is the test's own, because the endpoint runs in the same process.
        IpcConnectOptions options;
        options.SocketPath = endpoint_->SocketPath();
        options.Name = endpoint_->PeerNameOf(QStringLiteral("Caller"));
        options.Token = endpoint_->Token();
        options.ServerPid = QCoreApplication::applicationPid();
        client_ = Await(ConnectIpcPeerAsync(options, nullptr, &error));
        ASSERT_TRUE(client_) << error.toStdString();
    }

    // Members are destroyed in reverse order: the client goes first, then the endpoint, the table
    // and the sample, and the directory with the socket last.
    QTemporaryDir runtime_;
    std::shared_ptr<RecordingSample> sample_ = std::make_shared<RecordingSample>();
    std::shared_ptr<IpcServiceTable> served_;
    std::unique_ptr<IpcEndpoint> endpoint_;
    std::unique_ptr<IpcPeer> client_;
};

TEST_F(IpcMethodTableTest, ArgumentsAndAnswersArriveAsTheyWereWritten)
{
    IpcPeer* peer = client_.get();
    SampleProxy proxy([peer] { return peer; });
    // The values are ones that careless encoding would damage: quotes and a line break in the
    // text, a null string in the list, which arrives as an empty one, and a zero byte. The
    // explicit length 2 is needed because the bytes would otherwise stop at the zero.
    EXPECT_EQ(Await(proxy.Join(QStringLiteral("a \"b\"\n"), {QStringLiteral("x"), QString()}, QByteArray("\x00\xff", 2),
                               std::nullopt)),
              QStringLiteral("a \"b\"\n|x,|00ff|none"));
    // With text, list and bytes empty just the three separators remain in front of the number,
    // which gives "|||-7".
    EXPECT_EQ(Await(proxy.Join(QString(), {}, {}, -7)), QStringLiteral("|||-7"));
    EXPECT_TRUE(Await(proxy.Flag()));

    CpuSchedulingRequest request;
    request.ProcessId = 4242;
    // Too large for a double to hold exactly: near this size doubles are 16 apart, so the final 1
    // would be lost if the number passed through one.
    request.CreationTime = 133000000000000001LL;
    request.PriorityClass = 0x8000;
    // The top bit of 64 fits an unsigned number but not a positive signed one, so this catches a
    // signed conversion.
    request.AffinityMask = std::uint64_t{1} << 63;
    request.EfficiencyMode = 2;
    request.MemoryPriority = 5;
    request.Reset = true;
    const OperationResult scheduled = Await(proxy.Schedule(request));
    EXPECT_EQ(scheduled.ResultType, OperationResultType::Success);
    EXPECT_EQ(scheduled.Message, QStringLiteral("done"));
    const CpuSchedulingRequest& got = sample_->lastRequest;
    // Compares the seven fields as one tuple, so a field that is dropped or swapped on the way
    // makes the test fail.
    EXPECT_EQ(std::tie(got.ProcessId, got.CreationTime, got.PriorityClass, got.AffinityMask, got.EfficiencyMode,
                       got.MemoryPriority, got.Reset),
              std::tie(request.ProcessId, request.CreationTime, request.PriorityClass, request.AffinityMask,
                       request.EfficiencyMode, request.MemoryPriority, request.Reset));
    // Two Join() calls, one Flag() and one Schedule(): none of them was delivered twice.
    EXPECT_EQ(sample_->calls, 4);
}

// Sends bad argument lists straight through the client, since the typed proxy could not produce
// them.
TEST_F(IpcMethodTableTest, UnreadableArgumentsNeverReachTheObject)
{
    // A well-formed request is the base, and the damaged copies differ from it in a single field.
    // The base itself is sent at the end to show that it is readable, so the refusals come from
    // the damage.
    const json request = IpcCodec<CpuSchedulingRequest>::Write(CpuSchedulingRequest{});
    json missingField = request;
    missingField.erase("Reset");
    json wrongKind = request;
    wrongKind["ProcessId"] = "1";
    struct Case {
        const char* name;
        const char* member;
        json arguments;
    };
    // The cases cover the wrong number of arguments, the wrong JSON type, text outside the Base64
    // alphabet, and a request written as a list by position instead of an object with named
    // fields.
    const Case cases[] = {
        {"an argument too many", "Sample.Flag", json::array({1})},
        {"an argument too few", "Sample.Join", json::array({"a", json::array(), ""})},
        {"a number for a text", "Sample.Join", json::array({1, json::array(), "", nullptr})},
        {"bytes that are not Base64", "Sample.Join", json::array({"a", json::array(), "%%", nullptr})},
        {"a request without a field", "Sample.Schedule", json::array({missingField})},
        {"a text for a number", "Sample.Schedule", json::array({wrongKind})},
        {"a request as a list", "Sample.Schedule", json::array({json::array({1, 2, 3, 4, 5, 6, false})})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Await(client_->CallAsync(QString::fromLatin1(c.member), c.arguments, std::chrono::seconds(10))))
            << c.name << ": a failed call, not an answer";
    }
    // The channel drops a peer whose arguments are no array at all; the dispatch refuses it too.
    EXPECT_ANY_THROW(Await((*served_->Find("Sample.Flag"))(json::object())));
    // Checked before the valid request is sent, so the count of one further down can come from
    // that request alone.
    EXPECT_EQ(sample_->calls, 0);
    EXPECT_TRUE(
        Await(client_->CallAsync(QStringLiteral("Sample.Schedule"), json::array({request}), std::chrono::seconds(10))));
    EXPECT_EQ(sample_->calls, 1);
}

// Two ways of getting no usable answer, no peer and a peer whose reply has the wrong form, must
// both end in the failure value of the member's result type.
TEST_F(IpcMethodTableTest, NoAnswerGivesEachResultFormsFailure)
{
    SampleProxy nowhere([] { return static_cast<IpcPeer*>(nullptr); });
    EXPECT_EQ(Await(nowhere.Join(QStringLiteral("a"), {}, {}, 1)), std::nullopt);
    EXPECT_FALSE(Await(nowhere.Flag()));
    // OperationResult carries its failure as an ordinary value, so it is compared with the shared
    // call error in both type and message.
    EXPECT_EQ(Await(nowhere.Schedule({})).ResultType, IpcCallErrorResult().ResultType);
    EXPECT_EQ(Await(nowhere.Schedule({})).Message, IpcCallErrorResult().Message);

    // A peer that answers with the wrong form: the caller reads none, never a default.
    served_->Add(QStringLiteral("Sample.Join"), [](json) -> QCoro::Task<json> { co_return 12; });
    // A text where a bool is due: the caller must not take it as true just because it is not
    // empty.
    served_->Add(QStringLiteral("Sample.Flag"), [](json) -> QCoro::Task<json> { co_return "yes"; });
    IpcPeer* peer = client_.get();
    SampleProxy proxy([peer] { return peer; });
    EXPECT_EQ(Await(proxy.Join(QStringLiteral("a"), {}, {}, 1)), std::nullopt);
    EXPECT_FALSE(Await(proxy.Flag()));
    // The replaced entries answered in place of the sample, and the calls without a peer were
    // never sent.
    EXPECT_EQ(sample_->calls, 0);
}

// Expands the list of elevated operations twice, once to implement the interface and once to look
// up the names, so an operation added to the list is checked without a change here.
TEST_F(IpcMethodTableTest, EveryElevatedOperationIsServedUnderItsName)
{
    class Inert final : public IPCPlatformService
    {
    public:
// Writes one overriding method per row. The override keyword stops the build when a row's
// signature differs from the interface, and the tuple uses the parameters so that they raise no
// warnings.
#define LUMORA_INERT_OPERATION(name, result, parameters, names, timeoutMs)                                             \
    QCoro::Task<result> name parameters override                                                                       \
    {                                                                                                                  \
        static_cast<void>(std::forward_as_tuple names);                                                                \
        co_return IpcCodec<result>::Failure();                                                                         \
    }
        LUMORA_ELEVATED_OPERATIONS(LUMORA_INERT_OPERATION)
#undef LUMORA_INERT_OPERATION
    };
    IpcServiceTable table;
    ServeIPCPlatformService(table, std::make_shared<Inert>());
    int rows = 0;
// The row's name is turned into text and joined to the prefix, which gives the full name under
// which the table must hold a handler. The count guards against an empty list, with which the test
// would pass without checking anything.
#define LUMORA_CHECK_OPERATION(name, result, parameters, names, timeoutMs)                                             \
    ++rows;                                                                                                            \
    EXPECT_NE(table.Find("IPCPlatformService." #name), nullptr) << #name;
    LUMORA_ELEVATED_OPERATIONS(LUMORA_CHECK_OPERATION)
#undef LUMORA_CHECK_OPERATION
    EXPECT_GT(rows, 0);
}

} // namespace
} // namespace Veyra::Zentrix::Client
