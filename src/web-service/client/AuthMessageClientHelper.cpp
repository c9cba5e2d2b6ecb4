// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/AuthMessageClientHelper.h"

#include <algorithm>
#include <iterator>

namespace Veyra::Zentrix::WebService {

std::string AuthMessageClientHelper::KeyOf(const SendSmsRequest& request)
{
    // The code type is a fixed three-digit number, so phone and type cannot run into each other.
    return request.PhoneNumber.value_or(std::string()) + std::to_string(static_cast<std::int32_t>(request.Type));
}

QCoro::Task<ApiRsp<>> AuthMessageClientHelper::SendSms(Common::DateTime now, SendSmsRequest request, SendOperation send)
{
    const std::string key = KeyOf(request);
    if (const std::optional<std::int64_t> remaining = RemainingTicks(now, key)) {
        // A success of its own code, with the seconds left (rounded up) for the countdown.
        const std::int64_t seconds = std::max<std::int64_t>(1, (*remaining + 9'999'999) / 10'000'000);
        co_return ApiRsp<>(ApiRspCode::SmsCodeAlreadySent, std::to_string(seconds));
    }
    ApiRsp<> rsp = co_await send(std::move(request));
    if (rsp.IsSuccess()) {
        std::lock_guard lock(mutex_);
        table_.insert_or_assign(key, now);
    }
    co_return rsp;
}

bool AuthMessageClientHelper::CheckInterval(Common::DateTime now, const std::string& key)
{
    return RemainingTicks(now, key).has_value();
}

std::optional<std::int64_t> AuthMessageClientHelper::RemainingTicks(Common::DateTime now, const std::string& key)
{
    std::lock_guard lock(mutex_);
    ClearLocked(now);
    const auto entry = table_.find(key);
    if (entry == table_.end()) {
        return std::nullopt;
    }
    return IntervalTicks - (now.Ticks() - entry->second.Ticks());
}

void AuthMessageClientHelper::Clear(Common::DateTime now)
{
    std::lock_guard lock(mutex_);
    ClearLocked(now);
}

std::vector<std::string> AuthMessageClientHelper::QueryClearKeys(Common::DateTime now) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, started] : table_) {
        if (now.Ticks() - started.Ticks() > IntervalTicks) {
            keys.push_back(key);
        }
    }
    return keys;
}

void AuthMessageClientHelper::ClearLocked(Common::DateTime now)
{
    for (auto entry = table_.begin(); entry != table_.end();) {
        entry = now.Ticks() - entry->second.Ticks() > IntervalTicks ? table_.erase(entry) : std::next(entry);
    }
}

} // namespace Veyra::Zentrix::WebService
