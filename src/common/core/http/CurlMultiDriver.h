// SPDX-License-Identifier: GPL-3.0-or-later
// Runs libcurl transfers on the Qt event loop of the calling thread: one curl multi handle per
// thread, its sockets watched by QSocketNotifiers and its time-outs by one QTimer, so that no
// request needs a thread of its own and nothing blocks the thread that awaits a transfer.
//
// A transfer is awaited from a coroutine on the thread that started it; that thread must run a
// Qt event loop. The easy handle stays the caller's: it is added to the multi handle for the
// transfer and removed again before the awaiting coroutine resumes.
#pragma once

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <coroutine>
#include <functional>
#include <unordered_map>

namespace Veyra::Common {

class CurlMultiDriver final : public QObject
{
public:
    // The driver of the calling thread, created on first use.
    static CurlMultiDriver& ForCurrentThread();

    ~CurlMultiDriver() override;

    class TransferAwaiter
    {
    public:
        TransferAwaiter(CurlMultiDriver& driver, CURL* easy, std::function<bool()> cancelled)
            : driver_(driver), easy_(easy), cancelled_(std::move(cancelled))
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        CURLcode await_resume() const noexcept { return result_; }

    private:
        friend class CurlMultiDriver;
        CurlMultiDriver& driver_;
        CURL* easy_;
        std::function<bool()> cancelled_;
        std::coroutine_handle<> handle_;
        CURLcode result_ = CURLE_OK;
    };

    // co_await Perform(easy) runs the transfer and yields its result code. The predicate, when
    // given, is asked every CancelPollInterval; once it holds, the transfer is removed and ends
    // with CURLE_ABORTED_BY_CALLBACK, also while the peer sends nothing at all.
    TransferAwaiter Perform(CURL* easy, std::function<bool()> cancelled = {})
    {
        return TransferAwaiter(*this, easy, std::move(cancelled));
    }

    static constexpr int CancelPollIntervalMs = 50;

    // Transfers in progress (for tests of the clean-up).
    std::size_t ActiveTransfers() const noexcept { return pending_.size(); }

private:
    CurlMultiDriver();
    static int SocketCallback(CURL* easy, curl_socket_t socket, int what, void* userp, void* socketp);
    static int TimerCallback(CURLM* multi, long timeoutMs, void* userp);
    void Start(TransferAwaiter& awaiter);
    void OnSocketActivity(curl_socket_t socket, int eventMask);
    void OnTimeout();
    void CompleteFinished();
    void PollCancellation();

    struct SocketWatch;
    CURLM* multi_ = nullptr;
    QTimer timer_;
    QTimer cancelPoll_;
    std::unordered_map<CURL*, TransferAwaiter*> pending_;
};

// Process-wide set-up of libcurl (its global state and TLS libraries); idempotent and
// thread-safe. Every HTTP handler calls it; the host calls it early at start-up.
void InitializeHttpStack();

} // namespace Veyra::Common
