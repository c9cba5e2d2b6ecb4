// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/CurlMultiDriver.h"

#include <QSocketNotifier>

#include <memory>
#include <mutex>
#include <vector>

namespace Veyra::Common {

// The notifiers of one socket that curl asked us to watch.
struct CurlMultiDriver::SocketWatch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

void InitializeHttpStack()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlMultiDriver& CurlMultiDriver::ForCurrentThread()
{
    thread_local std::unique_ptr<CurlMultiDriver> driver;
    if (!driver) {
        driver.reset(new CurlMultiDriver());
    }
    return *driver;
}

CurlMultiDriver::CurlMultiDriver()
{
    InitializeHttpStack();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::SocketCallback);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::TimerCallback);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimeout(); });
    cancelPoll_.setInterval(CancelPollIntervalMs);
    connect(&cancelPoll_, &QTimer::timeout, this, [this] { PollCancellation(); });
}

CurlMultiDriver::~CurlMultiDriver()
{
    for (auto& [easy, awaiter] : pending_) {
        curl_multi_remove_handle(multi_, easy);
    }
    pending_.clear();
    curl_multi_cleanup(multi_);
}

void CurlMultiDriver::TransferAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    handle_ = handle;
    driver_.Start(*this);
}

void CurlMultiDriver::Start(TransferAwaiter& awaiter)
{
    pending_[awaiter.easy_] = &awaiter;
    if (awaiter.cancelled_ && !cancelPoll_.isActive()) {
        cancelPoll_.start();
    }
    const CURLMcode added = curl_multi_add_handle(multi_, awaiter.easy_);
    if (added != CURLM_OK) {
        pending_.erase(awaiter.easy_);
        awaiter.result_ = CURLE_FAILED_INIT;
        // Resume from the event loop, not from inside await_suspend's caller chain.
        QTimer::singleShot(0, this, [handle = awaiter.handle_] { handle.resume(); });
    }
}

int CurlMultiDriver::SocketCallback(CURL*, curl_socket_t socket, int what, void* userp, void* socketp)
{
    auto* self = static_cast<CurlMultiDriver*>(userp);
    auto* watch = static_cast<SocketWatch*>(socketp);
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            // The notifiers may be the sender of the signal being handled: disable now, delete
            // from the event loop.
            for (auto* notifier : {watch->read.release(), watch->write.release()}) {
                if (notifier) {
                    notifier->setEnabled(false);
                    notifier->deleteLater();
                }
            }
            delete watch;
            curl_multi_assign(self->multi_, socket, nullptr);
        }
        return 0;
    }
    if (!watch) {
        watch = new SocketWatch();
        watch->read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        watch->write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
        QObject::connect(watch->read.get(), &QSocketNotifier::activated, self,
                         [self, socket] { self->OnSocketActivity(socket, CURL_CSELECT_IN); });
        QObject::connect(watch->write.get(), &QSocketNotifier::activated, self,
                         [self, socket] { self->OnSocketActivity(socket, CURL_CSELECT_OUT); });
        curl_multi_assign(self->multi_, socket, watch);
    }
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int CurlMultiDriver::TimerCallback(CURLM*, long timeoutMs, void* userp)
{
    auto* self = static_cast<CurlMultiDriver*>(userp);
    if (timeoutMs < 0) {
        self->timer_.stop();
    } else {
        self->timer_.start(static_cast<int>(timeoutMs));
    }
    return 0;
}

void CurlMultiDriver::OnSocketActivity(curl_socket_t socket, int eventMask)
{
    int running = 0;
    curl_multi_socket_action(multi_, socket, eventMask, &running);
    CompleteFinished();
}

void CurlMultiDriver::OnTimeout()
{
    int running = 0;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    CompleteFinished();
}

void CurlMultiDriver::CompleteFinished()
{
    std::vector<std::coroutine_handle<>> ready;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(multi_, easy);
        auto found = pending_.find(easy);
        if (found == pending_.end()) {
            continue;
        }
        found->second->result_ = result;
        ready.push_back(found->second->handle_);
        pending_.erase(found);
    }
    if (pending_.empty()) {
        cancelPoll_.stop();
    }
    // Resumed only now: a resumed coroutine may start or end transfers of its own.
    for (std::coroutine_handle<> handle : ready) {
        handle.resume();
    }
}

void CurlMultiDriver::PollCancellation()
{
    std::vector<std::coroutine_handle<>> ready;
    bool anyCancellable = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        TransferAwaiter* awaiter = it->second;
        if (awaiter->cancelled_ && awaiter->cancelled_()) {
            curl_multi_remove_handle(multi_, it->first);
            awaiter->result_ = CURLE_ABORTED_BY_CALLBACK;
            ready.push_back(awaiter->handle_);
            it = pending_.erase(it);
        } else {
            anyCancellable = anyCancellable || static_cast<bool>(awaiter->cancelled_);
            ++it;
        }
    }
    if (!anyCancellable) {
        cancelPoll_.stop();
    }
    for (std::coroutine_handle<> handle : ready) {
        handle.resume();
    }
}

} // namespace Veyra::Common
