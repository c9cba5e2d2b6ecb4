// SPDX-License-Identifier: GPL-3.0-or-later
// The collection classes of settings values: a set and a map that enumerate in insertion order
// (the settings files write them in that order, and ordered keys such as the menu tab order rely
// on it), with hashed lookup. Not thread-safe: a settings property that holds one coordinates its
// changes through the settings class's synchronisation root.
#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

template <typename T>
struct SettingsHash {
    std::size_t operator()(const T& value) const noexcept
    {
        if constexpr (std::is_enum_v<T>) {
            return std::hash<std::underlying_type_t<T>>()(static_cast<std::underlying_type_t<T>>(value));
        } else if constexpr (std::is_same_v<T, QString>) {
            return qHash(value);
        } else {
            return std::hash<T>()(value);
        }
    }
};

// Equality of collection elements: values compare by value; a shared record (such as a window's
// SizePosition) compares by its content, two absent records being equal.
template <typename T>
bool SettingsElementEquals(const T& a, const T& b)
{
    if constexpr (requires {
                      typename T::element_type;
                      a.get();
                  }) {
        if (a.get() == b.get()) {
            return true;
        }
        if (!a || !b) {
            return false;
        }
        return *a == *b;
    } else {
        return a == b;
    }
}

// A set that keeps its elements in the order they were first added.
template <typename T>
class OrderedSet
{
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items)
    {
        for (const T& item : items) {
            Add(item);
        }
    }

    // False (and no change) when the element is present already.
    bool Add(T item)
    {
        if (index_.contains(item)) {
            return false;
        }
        index_.insert(item);
        items_.push_back(std::move(item));
        return true;
    }

    // The other elements keep their order.
    bool Remove(const T& item)
    {
        if (index_.erase(item) == 0) {
            return false;
        }
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (*it == item) {
                items_.erase(it);
                break;
            }
        }
        return true;
    }

    bool Contains(const T& item) const { return index_.contains(item); }
    void Clear()
    {
        items_.clear();
        index_.clear();
    }
    std::size_t Count() const noexcept { return items_.size(); }
    bool IsEmpty() const noexcept { return items_.empty(); }
    const std::vector<T>& Items() const noexcept { return items_; }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }

    // The standard container members, for generic code such as the record codecs.
    std::size_t size() const noexcept { return Count(); }
    void clear() { Clear(); }
    bool insert(T item) { return Add(std::move(item)); }

    // The same elements in the same order.
    friend bool operator==(const OrderedSet& a, const OrderedSet& b) { return a.items_ == b.items_; }

private:
    std::vector<T> items_;
    std::unordered_set<T, SettingsHash<T>> index_;
};

// A map that keeps its entries in the order their keys were first added; replacing the value
// of a key keeps its place.
template <typename K, typename V>
class OrderedMap
{
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries)
    {
        for (const auto& entry : entries) {
            Set(entry.first, entry.second);
        }
    }

    // Adds the entry, or replaces the value of an existing key.
    void Set(K key, V value)
    {
        if (const auto it = index_.find(key); it != index_.end()) {
            entries_[it->second].second = std::move(value);
            return;
        }
        index_.emplace(key, entries_.size());
        entries_.emplace_back(std::move(key), std::move(value));
    }

    bool Remove(const K& key)
    {
        const auto it = index_.find(key);
        if (it == index_.end()) {
            return false;
        }
        const std::size_t at = it->second;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        for (auto& slot : index_) {
            if (slot.second > at) {
                --slot.second;
            }
        }
        return true;
    }

    bool ContainsKey(const K& key) const { return index_.contains(key); }

    // The value of a key, or null when there is no entry.
    const V* Find(const K& key) const
    {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }

    void Clear()
    {
        entries_.clear();
        index_.clear();
    }
    std::size_t Count() const noexcept { return entries_.size(); }
    bool IsEmpty() const noexcept { return entries_.empty(); }
    const std::vector<value_type>& Entries() const noexcept { return entries_; }
    std::vector<K> Keys() const
    {
        std::vector<K> keys;
        keys.reserve(entries_.size());
        for (const auto& entry : entries_) {
            keys.push_back(entry.first);
        }
        return keys;
    }
    std::vector<V> Values() const
    {
        std::vector<V> values;
        values.reserve(entries_.size());
        for (const auto& entry : entries_) {
            values.push_back(entry.second);
        }
        return values;
    }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

    // The same keys with equal values in the same order.
    friend bool operator==(const OrderedMap& a, const OrderedMap& b)
    {
        if (a.entries_.size() != b.entries_.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.entries_.size(); ++i) {
            if (!(a.entries_[i].first == b.entries_[i].first) ||
                !SettingsElementEquals(a.entries_[i].second, b.entries_[i].second)) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<value_type> entries_;
    std::unordered_map<K, std::size_t, SettingsHash<K>> index_;
};

} // namespace Veyra::Zentrix::Client
