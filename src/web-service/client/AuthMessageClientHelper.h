// SPDX-License-Identifier: GPL-3.0-or-later
// The SMS code throttle: after a successful send for a phone number and code type, the same
// request inside the next 79.5 seconds is answered at once with a success envelope of the code
// SmsCodeAlreadySent whose message is the whole seconds left (the code already sent is still
// valid) and never reaches the service. A failed send starts no interval.
// The caller passes the current time, so the interval is tested without a clock.
//
// Thread-safe: the table is guarded; the check and the later store are separate steps, so two
// sends of one key started together may both reach the service.
#pragma once

#include "common/base/system/DateTime.h"
#include "web-service/models/AccountRecords.h"
#include "web-service/models/ApiRsp.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Zentrix::WebService {

class AuthMessageClientHelper
{
public:
    using SendOperation = std::function<QCoro::Task<ApiRsp<>>(SendSmsRequest)>;

    // 79.5 seconds in ticks (100 ns).
    static constexpr std::int64_t IntervalTicks = 795'000'000;

    // The throttled answer (SmsCodeAlreadySent with the seconds left) or the send operation's answer; a success starts
    // the interval at `now`.
    QCoro::Task<ApiRsp<>> SendSms(Common::DateTime now, SendSmsRequest request, SendOperation send);

    // True while the key's last successful send is at most 79.5 seconds before `now` (expired
    // entries of every key are removed first).
    bool CheckInterval(Common::DateTime now, const std::string& key);
    // Ticks left of the key's interval at `now`, or nothing when it is not throttled; for the
    // countdown of the sign-in window.
    std::optional<std::int64_t> RemainingTicks(Common::DateTime now, const std::string& key);
    // Removes the entries older than 79.5 seconds at `now`.
    void Clear(Common::DateTime now);
    // The keys of the entries older than 79.5 seconds at `now`.
    std::vector<std::string> QueryClearKeys(Common::DateTime now) const;

    static std::string KeyOf(const SendSmsRequest& request);

private:
    void ClearLocked(Common::DateTime now);

    mutable std::mutex mutex_;
    std::map<std::string, Common::DateTime> table_;
};

} // namespace Veyra::Zentrix::WebService
