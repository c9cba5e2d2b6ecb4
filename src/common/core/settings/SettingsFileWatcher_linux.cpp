// SPDX-License-Identifier: GPL-3.0-or-later
// inotify on the folder (not the file: the file is replaced by renames), read on a thread of
// its own that waits in poll() for events or the stop signal.
#include "common/core/settings/SettingsFileWatcher.h"

#include "common/base/system/Exceptions.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

namespace {

constexpr std::uint32_t FileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;
constexpr std::uint32_t FolderEvents = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr int RetryMilliseconds = 1000;

} // namespace

struct SettingsFileWatcher::Impl {
    std::string directory;
    std::string fileName;
    Callback callback;
    std::mutex startMutex;
    std::atomic_bool started{false};
    int inotifyFd = -1;
    int stopFd = -1;
    int watch = -1;
    std::thread thread;
    // Set on the watcher's own thread when the watcher is destroyed from its callback: the
    // thread then owns this and deletes it when it ends.
    bool orphaned = false;

    ~Impl()
    {
        if (inotifyFd >= 0) {
            ::close(inotifyFd);
        }
        if (stopFd >= 0) {
            ::close(stopFd);
        }
    }

    bool AddWatch()
    {
        watch = ::inotify_add_watch(inotifyFd, directory.c_str(), FileEvents | FolderEvents | IN_ONLYDIR);
        return watch >= 0;
    }

    void Notify()
    {
        try {
            callback();
        } catch (...) {
            // The callback owns its failures; nothing may end the watcher thread.
        }
    }

    // Drains the queued events; true when one concerns the file.
    bool ReadEvents(char* buffer, std::size_t size)
    {
        bool relevant = false;
        for (;;) {
            const ssize_t length = ::read(inotifyFd, buffer, size);
            if (length <= 0) {
                return relevant;
            }
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (event->mask & IN_Q_OVERFLOW) {
                    relevant = true; // events were lost; the file may have changed
                }
                if (watch < 0 || event->wd != watch) {
                    continue;
                }
                if (event->mask & IN_IGNORED) {
                    watch = -1;
                    continue;
                }
                if (event->mask & FolderEvents) {
                    ::inotify_rm_watch(inotifyFd, watch);
                    continue;
                }
                if (event->len > 0 && (event->mask & FileEvents) && fileName == event->name) {
                    relevant = true;
                }
            }
        }
    }

    void Run()
    {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, watch < 0 ? RetryMilliseconds : -1);
            if (ready < 0 && errno != EINTR) {
                return;
            }
            if (fds[1].revents != 0) {
                return;
            }
            bool relevant = false;
            if ((fds[0].revents & POLLIN) != 0) {
                relevant = ReadEvents(buffer, sizeof buffer);
            }
            if (watch < 0 && AddWatch()) {
                relevant = true; // the folder is back; the file may have come with it
            }
            if (relevant) {
                Notify();
            }
        }
    }
};

SettingsFileWatcher::SettingsFileWatcher(QString directory, QString fileName, Callback callback)
    : impl_(std::make_unique<Impl>())
{
    impl_->directory = QFile::encodeName(directory).toStdString();
    impl_->fileName = QFile::encodeName(fileName).toStdString();
    impl_->callback = std::move(callback);
}

SettingsFileWatcher::~SettingsFileWatcher()
{
    if (impl_->thread.joinable()) {
        const std::uint64_t one = 1;
        static_cast<void>(::write(impl_->stopFd, &one, sizeof one));
        if (impl_->thread.get_id() == std::this_thread::get_id()) {
            // The running callback and the rest of Run still use impl_: the thread frees it.
            impl_->orphaned = true;
            impl_->thread.detach();
            static_cast<void>(impl_.release());
            return;
        }
        impl_->thread.join();
    }
}

void SettingsFileWatcher::Start()
{
    std::lock_guard lock(impl_->startMutex);
    if (impl_->started.load()) {
        return;
    }
    impl_->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl_->inotifyFd < 0) {
        throw Veyra::Common::IOException(std::string("Cannot watch the settings folder: ") + std::strerror(errno));
    }
    impl_->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->stopFd < 0) {
        const int error = errno;
        ::close(impl_->inotifyFd);
        impl_->inotifyFd = -1;
        throw Veyra::Common::IOException(std::string("Cannot watch the settings folder: ") + std::strerror(error));
    }
    impl_->AddWatch();
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->Run();
        if (impl->orphaned) {
            delete impl;
        }
    });
    impl_->started.store(true);
}

bool SettingsFileWatcher::IsStarted() const
{
    return impl_->started.load();
}

} // namespace Veyra::Zentrix::Client
