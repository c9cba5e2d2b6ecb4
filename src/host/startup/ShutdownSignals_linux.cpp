// SPDX-License-Identifier: GPL-3.0-or-later
// The shutdown signals over a self-pipe: the asynchronous handler only writes the signal number
// to a pipe (async-signal-safe, whichever thread the kernel picks), and a socket notifier on the
// installing thread reads it there and calls the handler.
#include "host/startup/ShutdownSignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> writeEnd{-1};
std::atomic<bool> received{false};

struct Route {
    std::mutex Mutex;
    int ReadEnd = -1;
    QPointer<QSocketNotifier> Notifier;
    ShutdownSignals::Handler Handler;
};

Route& TheRoute()
{
    static Route route;
    return route;
}

extern "C" void OnShutdownSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (received.exchange(true)) {
        // Asked again: end as the signal does by default.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        errno = savedErrno;
        return;
    }
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const int descriptor = writeEnd.load();
    if (descriptor < 0 || ::write(descriptor, &byte, 1) != 1) {
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }
    errno = savedErrno;
}

void Dispatch(int readEnd)
{
    unsigned char byte = 0;
    while (::read(readEnd, &byte, 1) == 1) {
        ShutdownSignals::Handler handler;
        {
            Route& route = TheRoute();
            std::lock_guard lock(route.Mutex);
            handler = route.Handler;
        }
        if (handler) {
            handler(static_cast<int>(byte));
        }
    }
}

} // namespace

bool ShutdownSignals::Install(Handler handler)
{
    Route& route = TheRoute();
    std::lock_guard lock(route.Mutex);
    route.Handler = std::move(handler);
    if (route.ReadEnd < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            return false;
        }
        route.ReadEnd = ends[0];
        writeEnd.store(ends[1]);
    }
    // Made (again) on the calling thread, whose event loop serves it; owned by the application
    // object when that lives on this thread, so that it ends with it.
    delete route.Notifier.data();
    QCoreApplication* application = QCoreApplication::instance();
    QObject* owner =
        application != nullptr && application->thread() == QThread::currentThread() ? application : nullptr;
    route.Notifier = new QSocketNotifier(route.ReadEnd, QSocketNotifier::Read, owner);
    const int readEnd = route.ReadEnd;
    QObject::connect(route.Notifier.data(), &QSocketNotifier::activated, route.Notifier.data(),
                     [readEnd] { Dispatch(readEnd); });
    struct sigaction action = {};
    action.sa_handler = &OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (const int signalNumber : Signals) {
        // A signal ignored from the start stays ignored (nohup, a background job of a script).
        struct sigaction previous = {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        installed = ::sigaction(signalNumber, &action, nullptr) == 0 && installed;
    }
    return installed;
}

bool ShutdownSignals::Received() noexcept
{
    return received.load();
}

} // namespace Veyra::Zentrix::Client
