// SPDX-License-Identifier: GPL-3.0-or-later
// Awaiting a signal of a QObject, with or without a time-out, in a way that cannot outlive the
// wait:
//
//   const auto finished = co_await WaitForSignal(process, &QProcess::finished, 5s);
//   if (!finished) { ... } // timed out, or the process object went first
//   const auto [code, status] = *finished;
//
// QCoro's own signal awaiter connects its sender to a lambda that holds the awaiter's address
// through a queued connection whose receiver is the sender: a signal that arrives together with
// its time-out (or after the awaiting task was dropped) is still delivered, later, to an awaiter
// that is gone. Here every connection, the time-out and the resumption belong to a small
// context object that the awaiter owns: when the awaiter goes, its pending deliveries go with it.
// The arguments are copied when the signal is emitted (a direct connection, never marshalled
// through the meta-type system), and the coroutine resumes from the event loop after the
// emitting call has returned, whichever comes first of the signal, the time-out and the
// sender's destruction; the others are ignored.
//
// Threads: the sender's thread, which is the awaiting coroutine's.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

class QProcess;

namespace Veyra::Common {

template <typename Sender, typename Class, typename... Args>
class SignalWaitAwaiter
{
public:
    using Arguments = std::tuple<std::remove_cvref_t<Args>...>;
    using Signal = void (Class::*)(Args...);

    SignalWaitAwaiter(Sender* sender, Signal signal, std::chrono::milliseconds timeout)
        : sender_(sender), signal_(signal), timeout_(timeout)
    {
    }
    // A compiler may copy the awaiter into the coroutine's frame before it suspends: nothing is
    // connected before await_suspend, so a copy takes the request only.
    SignalWaitAwaiter(const SignalWaitAwaiter& other)
        : sender_(other.sender_), signal_(other.signal_), timeout_(other.timeout_)
    {
    }
    SignalWaitAwaiter& operator=(const SignalWaitAwaiter&) = delete;
    ~SignalWaitAwaiter() = default;

    bool await_ready() const noexcept { return sender_.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        waiting_ = waiting;
        context_ = std::make_unique<QObject>();
        Sender* sender = static_cast<Sender*>(sender_.data());
        arrived_ = QObject::connect(
            sender, signal_, context_.get(),
            [this](const std::remove_cvref_t<Args>&... args) {
                if (!done_) {
                    result_.emplace(args...);
                    Finish();
                }
            },
            Qt::DirectConnection);
        gone_ = QObject::connect(sender, &QObject::destroyed, context_.get(), [this] { Finish(); });
        if (timeout_.count() >= 0) {
            auto* timer = new QTimer(context_.get());
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, context_.get(), [this] { Finish(); });
            timer->start(timeout_);
        }
    }

    // The signal's arguments when it came; nothing when the time ran out or the sender went
    // first (or was gone already).
    std::optional<Arguments> await_resume() noexcept { return std::move(result_); }

private:
    void Finish()
    {
        if (done_) {
            return;
        }
        done_ = true;
        QObject::disconnect(arrived_);
        QObject::disconnect(gone_);
        // From the event loop: the emitting call (or the timer's own event) returns first. The
        // call is addressed to the context, so it is dropped if the awaiter goes before it.
        const std::coroutine_handle<> waiting = waiting_;
        QMetaObject::invokeMethod(
            context_.get(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }

    QPointer<QObject> sender_;
    Signal signal_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<QObject> context_;
    std::coroutine_handle<> waiting_;
    QMetaObject::Connection arrived_;
    QMetaObject::Connection gone_;
    std::optional<Arguments> result_;
    bool done_ = false;
};

// Waits for `signal` of `sender` for up to `timeout` (a negative one: no limit): the signal's
// arguments as a tuple, or nothing when the time ran out or `sender` was destroyed first.
template <typename Sender, typename Class, typename... Args>
SignalWaitAwaiter<Sender, Class, Args...>
WaitForSignal(Sender* sender, void (Class::*signal)(Args...),
              std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
{
    static_assert(std::is_base_of_v<Class, Sender> && std::is_base_of_v<QObject, Sender>,
                  "the signal is one of the sender's");
    return SignalWaitAwaiter<Sender, Class, Args...>(sender, signal, timeout);
}

// Waits up to `timeout` (negative: no limit) for a started process to leave its starting state:
// true when it runs, false when it failed to start, the time ran out or the object went.
QCoro::Task<bool> WaitForProcessStarted(QProcess* process, std::chrono::milliseconds timeout);

// Waits up to `timeout` (negative: no limit) for the process to end: true when it has ended (or
// was not running, or its object went, which ends it), false when the time ran out.
QCoro::Task<bool> WaitForProcessFinished(QProcess* process, std::chrono::milliseconds timeout);

} // namespace Veyra::Common
