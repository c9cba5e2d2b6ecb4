// SPDX-License-Identifier: GPL-3.0-or-later
// A list of change observers for records that announce changes of their members: each observer
// hears the record (by address) and the member's name. Not thread-safe: records that notify are
// changed on the thread of the views that bind to them, and observers run on that thread.
// An observer may subscribe or unsubscribe others (or itself) while being notified; such changes
// take effect from the next notification.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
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

// The two announcements of a notifying member: before its new value is stored and after.
struct PropertyNotifications {
    PropertyChangedObservers Changing;
    PropertyChangedObservers Changed;
};

namespace Detail {

template <class M>
bool MemberChanged(const M& current, const M& next)
{
    return !(current == next);
}
// A record keeps its map as one object that a read refills in place: only the map appearing or
// vanishing counts as a change of the member.
template <class K, class V, class C, class A>
bool MemberChanged(const std::optional<std::map<K, V, C, A>>& current, const std::optional<std::map<K, V, C, A>>& next)
{
    return current.has_value() != next.has_value();
}

} // namespace Detail

// Assigns every member of `incoming` to `target` in field order, as reading into an existing
// record does: a member named in T::NotifyingMembers whose value differs raises Changing with its
// name, is stored and raises Changed; the other members are stored silently.
template <class T>
void AssignMembers(T& target, const T& incoming, const PropertyNotifications& notifications)
{
    std::apply(
        [&](const auto&... field) {
            (
                [&](const auto& f) {
                    auto& slot = target.*f.Pointer;
                    const auto& next = incoming.*f.Pointer;
                    const bool notifies = std::find(T::NotifyingMembers.begin(), T::NotifyingMembers.end(), f.Name) !=
                                          T::NotifyingMembers.end();
                    if (!notifies) {
                        slot = next;
                        return;
                    }
                    if (!Detail::MemberChanged(slot, next)) {
                        // Equal, or the same map refilled: stored without a word.
                        slot = next;
                        return;
                    }
                    notifications.Changing.Notify(&target, f.Name);
                    slot = next;
                    notifications.Changed.Notify(&target, f.Name);
                }(field),
                ...);
        },
        T::Fields);
}

} // namespace Veyra::Zentrix::WebService
