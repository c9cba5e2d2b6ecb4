// SPDX-License-Identifier: GPL-3.0-or-later
// Standard input and the parent's end, on Linux: poll(2) and a pidfd.
#include "common/core/ipc/IPCSubProcessService.h"

#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace Veyra::Zentrix::Client {

// Takes the hello from standard input with a blocking poll loop, then watches the parent through a
// pidfd in the event loop. One fixed deadline covers the whole read, so interruptions and partial
// reads do not extend it. The bytes before the first newline are returned and any read after it
// are dropped; end of input, an error or too long a line gives none.
std::optional<QByteArray> IPCSubProcessService::ReadHelloLine(std::chrono::milliseconds timeout)
{
    QByteArray line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.size() <= 65536) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        line.append(buffer, got);
        if (const qsizetype end = line.indexOf('\n'); end >= 0) {
            return line.left(end);
        }
    }
    return std::nullopt;
}

struct ParentProcessWatch::State {
    int pidfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

ParentProcessWatch::ParentProcessWatch(qint64 pid, std::function<void()> onExit) : state_(std::make_unique<State>())
{
    state_->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (state_->pidfd < 0) {
        // Any failure of pidfd_open counts as the process being gone. The timer lets the
        // constructor return before onExit runs.
        QTimer::singleShot(0, std::move(onExit));
        return;
    }
    state_->notifier = std::make_unique<QSocketNotifier>(state_->pidfd, QSocketNotifier::Read);
    QSocketNotifier* notifier = state_->notifier.get();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onExit = std::move(onExit)] {
        // A pidfd stays readable once its process has ended, so an enabled notifier would fire
        // again and again.
        notifier->setEnabled(false);
        onExit();
    });
}

ParentProcessWatch::~ParentProcessWatch()
{
    // Goes before the descriptor is closed, so the event loop never watches a closed or reused
    // number.
    state_->notifier.reset();
    if (state_->pidfd >= 0) {
        ::close(state_->pidfd);
    }
}

} // namespace Veyra::Zentrix::Client
