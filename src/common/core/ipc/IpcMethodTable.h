// SPDX-License-Identifier: GPL-3.0-or-later
// What turns one row of a method table (see LUMORA_ELEVATED_OPERATIONS in IpcRemoteInterfaces.h)
// into both sides of a call: IpcForward writes a member's arguments and reads its answer on the
// calling side; IpcDispatch reads the arguments, calls the local object and writes the answer on
// the serving side. Both take their forms from IpcCodec, so a type travels the same way in both
// directions by construction.
//
// An IpcCodec<T> has `static nlohmann::json Write(const T&)` and `static T Read(const json&)`;
// Read is strict and throws (IpcPayloadError) on a value of the wrong kind, which fails the call
// on the serving side and gives the caller the member's failure. A result type also has
// `static T Failure()`: what the caller gets when no answer came (time-out, broken channel, no
// peer, a malformed answer) - false, none, IpcCallErrorResult(); never something that reads like
// a real answer. A result type without it does not compile as a result.
//
// Thread: the calling side's forward runs on the thread of its peer; a dispatch runs on the
// thread of the peer that serves it.
#pragma once

#include "common/core/ipc/IpcPayloads.h"
#include "common/core/ipc/IpcPeer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Veyra::Zentrix::Client {

// How a proxy finds its peer at each call (the peer may be replaced by a reconnection); null
// means no peer now, and the call fails at once.
using IpcPeerSource = std::function<IpcPeer*()>;

// One call to `member` with the argument array; none when there is no peer or no answer came in
// `timeoutMs` (or in the test time-out, see SetIpcTimeoutForTesting).
QCoro::Task<std::optional<nlohmann::json>> IpcCallAsync(IpcPeerSource peer, QString member, nlohmann::json arguments,
                                                        long long timeoutMs);

// Tests only: every call's time-out becomes this one (zero restores the members' own).
void SetIpcTimeoutForTesting(std::chrono::milliseconds timeout);

template <typename T>
struct IpcCodec;

template <>
struct IpcCodec<bool> {
    static nlohmann::json Write(bool value) { return value; }
    static bool Read(const nlohmann::json& value) { return IpcJson::ToBool(value); }
    static bool Failure() { return false; }
};

template <>
struct IpcCodec<std::int32_t> {
    static nlohmann::json Write(std::int32_t value) { return value; }
    static std::int32_t Read(const nlohmann::json& value) { return IpcJson::ToInt32(value); }
};

template <>
struct IpcCodec<std::int64_t> {
    static nlohmann::json Write(std::int64_t value) { return value; }
    static std::int64_t Read(const nlohmann::json& value) { return IpcJson::ToInt(value); }
};

template <>
struct IpcCodec<std::uint64_t> {
    static nlohmann::json Write(std::uint64_t value) { return value; }
    static std::uint64_t Read(const nlohmann::json& value) { return IpcJson::ToUInt64(value); }
};

template <>
struct IpcCodec<QString> {
    static nlohmann::json Write(const QString& value) { return IpcJson::FromText(value); }
    static QString Read(const nlohmann::json& value) { return IpcJson::ToText(value); }
};

template <>
struct IpcCodec<QStringList> {
    static nlohmann::json Write(const QStringList& value) { return IpcJson::FromTexts(value); }
    static QStringList Read(const nlohmann::json& value) { return IpcJson::ToTexts(value); }
};

template <>
struct IpcCodec<QByteArray> {
    static nlohmann::json Write(const QByteArray& value) { return IpcJson::FromBytes(value); }
    static QByteArray Read(const nlohmann::json& value) { return IpcJson::ToBytes(value); }
};

template <>
struct IpcCodec<OperationResult> {
    static nlohmann::json Write(const OperationResult& value) { return IpcJson::FromResult(value); }
    static OperationResult Read(const nlohmann::json& value) { return IpcJson::ToResult(value); }
    static OperationResult Failure() { return IpcCallErrorResult(); }
};

// None travels as null; a result of this form fails as none.
template <typename T>
struct IpcCodec<std::optional<T>> {
    static nlohmann::json Write(const std::optional<T>& value)
    {
        return value ? IpcCodec<T>::Write(*value) : nlohmann::json(nullptr);
    }
    static std::optional<T> Read(const nlohmann::json& value)
    {
        if (value.is_null()) {
            return std::nullopt;
        }
        return IpcCodec<T>::Read(value);
    }
    static std::optional<T> Failure() { return std::nullopt; }
};

namespace IpcMethodDetail {

template <typename R>
QCoro::Task<R> ForwardJson(IpcPeerSource peer, QString member, nlohmann::json arguments, long long timeoutMs)
{
    const std::optional<nlohmann::json> answer =
        co_await IpcCallAsync(std::move(peer), std::move(member), std::move(arguments), timeoutMs);
    std::optional<R> read;
    if (answer) {
        try {
            read = IpcCodec<R>::Read(*answer);
        } catch (const std::exception&) {
            // A malformed answer counts as none.
        }
    }
    if (!read) {
        co_return IpcCodec<R>::Failure();
    }
    co_return std::move(*read);
}

template <typename... A, std::size_t... I>
std::tuple<A...> ReadArguments(const nlohmann::json& arguments, std::index_sequence<I...>)
{
    return std::tuple<A...>{IpcCodec<A>::Read(arguments[I])...};
}

} // namespace IpcMethodDetail

// The calling side of one member: the arguments written now (so nothing the caller passed by
// reference is read after the call returns), the answer read when it comes.
template <typename R, typename... A>
QCoro::Task<R> IpcForward(const IpcPeerSource& peer, QString member, long long timeoutMs,
                          const std::tuple<A...>& arguments)
{
    nlohmann::json written = nlohmann::json::array();
    std::apply([&written](const auto&... each) { (written.push_back(IpcCodec<std::decay_t<A>>::Write(each)), ...); },
               arguments);
    return IpcMethodDetail::ForwardJson<R>(peer, std::move(member), std::move(written), timeoutMs);
}

// The serving side of one member: an argument array of exactly the member's arity, each read
// strictly, then the member of `service` called once; anything unreadable fails the call before
// the member runs.
template <typename S, typename R, typename... A>
IpcServiceTable::Handler IpcDispatch(std::shared_ptr<S> service, QCoro::Task<R> (S::*method)(A...))
{
    return [service, method](nlohmann::json arguments) -> QCoro::Task<nlohmann::json> {
        if (!arguments.is_array() || arguments.size() != sizeof...(A)) {
            throw IpcPayloadError("inter-process payload: expected an array of " + std::to_string(sizeof...(A)) +
                                  " arguments");
        }
        auto read = IpcMethodDetail::ReadArguments<std::decay_t<A>...>(arguments, std::index_sequence_for<A...>{});
        QCoro::Task<R> call =
            std::apply([&service, method](auto&... each) { return ((*service).*method)(std::move(each)...); }, read);
        R result = co_await std::move(call);
        co_return IpcCodec<R>::Write(result);
    };
}

} // namespace Veyra::Zentrix::Client
