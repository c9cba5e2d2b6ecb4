// SPDX-License-Identifier: GPL-3.0-or-later
// A list of change observers for records that announce changes of their members: each observer
// hears the record (by address) and the member's name. Not thread-safe: records that notify are
// changed on the thread of the views that bind to them, and observers run on that thread.
// An observer may subscribe or unsubscribe others (or itself) while being notified; such changes
// take effect from the next notification.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::WebService {

class PropertyChangedObservers
{
public:
    using Callback = std::function<void(const void* record, std::string_view property)>;

    // Adds an observer; the result unsubscribes it. An empty callback is not added (token 0).
    std::size_t Subscribe(Callback callback)
    {
        if (!callback)
            return 0;
        observers_.emplace_back(++lastToken_, std::move(callback));
        return lastToken_;
    }

    // Removes the observer of the token; unknown tokens are ignored.
    void Unsubscribe(std::size_t token)
    {
        std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
    }

    // Calls every observer in subscription order.
    void Notify(const void* record, std::string_view property) const
    {
        if (observers_.empty())
            return;
        const auto observers = observers_;
        for (const auto& [token, callback] : observers)
            callback(record, property);
    }

    std::size_t Count() const noexcept { return observers_.size(); }

private:
    std::vector<std::pair<std::size_t, Callback>> observers_;
    std::size_t lastToken_ = 0;
};

} // namespace Veyra::Zentrix::WebService
