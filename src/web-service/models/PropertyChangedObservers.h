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

// Stores `next` in `slot`, a member of `record` named `name`: when it differs, Changing is raised
// before the store and Changed after it, and then the record's own follow-up announcements, if
// it has any (T::AfterMemberChanged). Equal values (or the same map refilled) are stored silently.
// Returns whether the member changed.
template <class T, class M>
bool SetNotifying(T& record, M& slot, const M& next, std::string_view name, const PropertyNotifications& notifications)
{
    if (!Detail::MemberChanged(slot, next)) {
        slot = next;
        return false;
    }
    notifications.Changing.Notify(&record, name);
    slot = next;
    notifications.Changed.Notify(&record, name);
    if constexpr (requires { T::AfterMemberChanged(record, name, notifications); })
        T::AfterMemberChanged(record, name, notifications);
    return true;
}

// Assigns every member of `incoming` to `target` in field order, as reading into an existing
// record does: the members named in T::NotifyingMembers through SetNotifying, the others silently.
template <class T>
void AssignMembers(T& target, const T& incoming, const PropertyNotifications& notifications)
{
    std::apply(
        [&](const auto&... field) {
            (
                [&](const auto& f) {
                    auto& slot = target.*f.Pointer;
                    const auto& next = incoming.*f.Pointer;
                    if (std::find(T::NotifyingMembers.begin(), T::NotifyingMembers.end(), f.Name) !=
                        T::NotifyingMembers.end())
                        SetNotifying(target, slot, next, f.Name, notifications);
                    else
                        slot = next;
                }(field),
                ...);
        },
        T::Fields);
}

} // namespace Veyra::Zentrix::WebService
