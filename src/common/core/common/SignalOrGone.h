// SPDX-License-Identifier: GPL-3.0-or-later
// Awaiting a signal of an object that may go first: a dialog's closing, say, when its owner and
// the dialog with it are destroyed while it is still open. A plain await on the signal would stay
// suspended for good then; this one resumes with false as the object is destroyed, so that the
// waiting coroutine ends (it checks its own lifetime next) and nothing of it is left behind.
//
//   if (!co_await SignalOrGone(dialog, &Dialog::closed)) co_return; // the dialog went
//
// The signal resumes the coroutine from the event loop, after the emitting call has returned;
// the destruction resumes it at once, inside the destruction.
//
// Threads: the object's thread, which is the awaiting coroutine's.
#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace Veyra::Common {

template <typename T, typename Signal>
class SignalOrGoneAwaiter
{
public:
    SignalOrGoneAwaiter(T* sender, Signal signal) : sender_(sender), signal_(signal) {}
    // GCC copies the awaiter into the coroutine's frame before it suspends: a copy takes the
    // sender and the signal only, as no connection is made before await_suspend.
    SignalOrGoneAwaiter(const SignalOrGoneAwaiter& other) : sender_(other.sender_), signal_(other.signal_) {}
    SignalOrGoneAwaiter& operator=(const SignalOrGoneAwaiter&) = delete;
    ~SignalOrGoneAwaiter() { Disconnect(); }

    bool await_ready() const noexcept { return sender_.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        T* sender = static_cast<T*>(sender_.data());
        // The queued delivery is addressed to a context of the awaiter's own, not to the sender:
        // one still pending when the awaiter goes (its task dropped) goes with it.
        context_ = std::make_unique<QObject>();
        arrived_ = QObject::connect(
            sender, signal_, context_.get(),
            [this, waiting] {
                Disconnect();
                fired_ = true;
                waiting.resume();
            },
            Qt::QueuedConnection);
        gone_ = QObject::connect(sender, &QObject::destroyed, context_.get(), [this, waiting] {
            Disconnect();
            waiting.resume();
        });
    }

    // True: the signal came; false: the object was destroyed first (or was gone already).
    bool await_resume() const noexcept { return fired_; }

private:
    void Disconnect()
    {
        QObject::disconnect(arrived_);
        QObject::disconnect(gone_);
    }

    QPointer<QObject> sender_;
    Signal signal_;
    QMetaObject::Connection arrived_;
    QMetaObject::Connection gone_;
    std::unique_ptr<QObject> context_;
    bool fired_ = false;
};

// Waits for `signal` of `sender`: true when it came, false when `sender` was destroyed first.
template <typename T, typename Signal>
SignalOrGoneAwaiter<T, Signal> SignalOrGone(T* sender, Signal signal)
{
    return SignalOrGoneAwaiter<T, Signal>(sender, signal);
}

} // namespace Veyra::Common
