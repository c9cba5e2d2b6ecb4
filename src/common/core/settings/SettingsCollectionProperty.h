// SPDX-License-Identifier: GPL-3.0-or-later
// Collection and dictionary settings properties. Assigning the whole value works as in
// SettingsProperty (a new collection with the same elements in the same order is no change);
// besides, every changing element operation changes the property's own collection, writes it into
// the model, announces the change and saves the file.
//
// A property without a collection of its own reads as its default collection; the first changing
// operation gives it its own, filled with a copy of the default's elements, and changes that copy.
// The default collection object is never changed by these operations. Count and enumeration see
// only the property's own collection.
//
// Element operations hold the class's synchronisation root for the change and the save, so a
// save of the class from another thread never sees a collection half-changed.
#pragma once

#include "common/core/settings/SettingsCollections.h"
#include "common/core/settings/SettingsProperty.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

// What both kinds share. The held container is the stored value (absent: none of its own); the
// default container is Default.
template <typename TContainer, SettingsModel TSettings>
class SettingsContainerProperty : public SettingsProperty<std::shared_ptr<TContainer>, TSettings>
{
protected:
    using Base = SettingsProperty<std::shared_ptr<TContainer>, TSettings>;
    using Held = std::shared_ptr<TContainer>;

    // The most derived kind calls Bind at the end of its constructor.
    SettingsContainerProperty(Held defaultValue, bool autoSave, QString propertyName)
        : Base(typename Base::DeferBind{}, std::move(defaultValue), autoSave, std::move(propertyName))
    {
    }

public:
    // Both absent, the same object, or equal elements in the same order.
    bool Equals(const Held& a, const Held& b) const override
    {
        if (a.get() == b.get()) {
            return true;
        }
        if (!a || !b) {
            return false;
        }
        return *a == *b;
    }

    // Drops an own container (the property reads as its default again), or, without one, takes
    // a new empty container as its own.
    void Clear(bool raise = true, bool skipSave = false)
    {
        std::lock_guard root(Base::Root());
        this->SetStored(HasOwn() ? Held{} : std::make_shared<TContainer>());
        if (raise) {
            this->RaiseValueChanged(skipSave);
        }
    }

    std::size_t Count() const
    {
        const Held held = this->Stored();
        return held ? held->Count() : 0;
    }
    bool IsReadOnly() const { return false; }

protected:
    // Adds every element of the default to an empty container.
    virtual void CopyDefault(TContainer& target, const TContainer& defaults) const = 0;

    // An own container: not absent and not the default object itself (after Reset).
    bool HasOwn() const
    {
        const Held held = this->Stored();
        return held && held.get() != this->Default().get();
    }

    // The own container, made from a copy of the default's elements when there is none yet.
    // Callers hold the root.
    Held OwnForChange()
    {
        if (HasOwn()) {
            return this->Stored();
        }
        auto held = std::make_shared<TContainer>();
        if (const Held defaults = this->Default()) {
            CopyDefault(*held, *defaults);
        }
        this->SetStored(held);
        return held;
    }

    // Changes the own container with change and announces it when raise is set; without an own
    // container and with an empty or absent default nothing happens and false is returned.
    template <typename F>
    bool RemoveFromOwn(bool raise, bool skipSave, F&& change)
    {
        std::lock_guard root(Base::Root());
        if (!HasOwn()) {
            const Held defaults = this->Default();
            if (!defaults || defaults->Count() == 0) {
                return false;
            }
        }
        const bool removed = change(*OwnForChange());
        if (raise) {
            this->RaiseValueChanged(skipSave);
        }
        return removed;
    }
};

// TCollection: a collection of TValue with a default constructor, Add, Remove, Contains, Count,
// Clear and iteration (OrderedSet).
template <typename TValue, typename TCollection, SettingsModel TSettings>
class SettingsCollectionProperty : public SettingsContainerProperty<TCollection, TSettings>
{
protected:
    using Container = SettingsContainerProperty<TCollection, TSettings>;
    using Held = std::shared_ptr<TCollection>;

public:
    SettingsCollectionProperty(Held defaultValue, bool autoSave, QString propertyName)
        : Container(std::move(defaultValue), autoSave, std::move(propertyName))
    {
        this->Bind();
    }
    ~SettingsCollectionProperty() override { this->Dispose(); }

    void Add(TValue item, bool raise = true, bool skipSave = false)
    {
        std::lock_guard root(Container::Root());
        this->OwnForChange()->Add(std::move(item));
        if (raise) {
            this->RaiseValueChanged(skipSave);
        }
    }

    // With an own collection the removal is announced also when nothing was removed; without
    // one and with an empty or absent default nothing happens and false is returned.
    bool Remove(const TValue& item, bool raise = true, bool skipSave = false)
    {
        return this->RemoveFromOwn(raise, skipSave, [&](TCollection& held) { return held.Remove(item); });
    }

    // The own collection's answer, else the default's.
    bool Contains(const TValue& item) const
    {
        if (const Held held = this->Stored()) {
            return held->Contains(item);
        }
        const Held defaults = this->Default();
        return defaults && defaults->Count() > 0 && defaults->Contains(item);
    }

    // A copy of the own collection's elements, in order (empty without one).
    std::vector<TValue> Items() const
    {
        std::vector<TValue> items;
        if (const Held held = this->Stored()) {
            items.assign(held->begin(), held->end());
        }
        return items;
    }

    // Adds every item to the target, in order; nothing when items is absent.
    template <typename TItems>
    static void AddRange(TCollection& target, const TItems* items)
    {
        if (items == nullptr) {
            return;
        }
        for (const auto& item : *items) {
            target.Add(item);
        }
    }

protected:
    void CopyDefault(TCollection& target, const TCollection& defaults) const override { AddRange(target, &defaults); }
};

// TDictionary: a map from TKey to TValue with a default constructor, Set (add or replace),
// Remove, ContainsKey, Find, Count, Keys, Values and iteration over pairs (OrderedMap).
template <typename TKey, typename TValue, typename TDictionary, SettingsModel TSettings>
class SettingsDictionaryProperty : public SettingsContainerProperty<TDictionary, TSettings>
{
    using Container = SettingsContainerProperty<TDictionary, TSettings>;
    using Held = std::shared_ptr<TDictionary>;

public:
    SettingsDictionaryProperty(Held defaultValue, bool autoSave, QString propertyName)
        : Container(std::move(defaultValue), autoSave, std::move(propertyName))
    {
        this->Bind();
    }
    ~SettingsDictionaryProperty() override { this->Dispose(); }

    // Adds the entry or replaces the value of an existing key; announces when raise is set.
    void Add(TKey key, TValue value, bool raise = true, bool skipSave = false)
    {
        std::lock_guard root(Container::Root());
        this->OwnForChange()->Set(std::move(key), std::move(value));
        if (raise) {
            this->RaiseValueChanged(skipSave);
        }
    }
    void Add(std::pair<TKey, TValue> entry, bool raise = true, bool skipSave = false)
    {
        Add(std::move(entry.first), std::move(entry.second), raise, skipSave);
    }

    bool Remove(const TKey& key, bool raise = true, bool skipSave = false)
    {
        return this->RemoveFromOwn(raise, skipSave, [&](TDictionary& held) { return held.Remove(key); });
    }

    bool ContainsKey(const TKey& key) const { return Lookup(key) != nullptr; }

    // The value of the key in the own dictionary, else in the default; nothing when absent.
    std::optional<TValue> TryGetValue(const TKey& key) const
    {
        std::lock_guard root(Container::Root());
        if (const TValue* value = Lookup(key)) {
            return *value;
        }
        return std::nullopt;
    }

    // Indexer read: the value, or the empty value of TValue when there is none.
    TValue Get(const TKey& key) const { return TryGetValue(key).value_or(TValue{}); }

    // Indexer write: adds or replaces the entry without announcing or saving.
    void Set(TKey key, TValue value)
    {
        std::lock_guard root(Container::Root());
        this->OwnForChange()->Set(std::move(key), std::move(value));
    }

    std::vector<TKey> Keys() const
    {
        const Held source = ReadSource();
        return source ? source->Keys() : std::vector<TKey>{};
    }
    std::vector<TValue> Values() const
    {
        const Held source = ReadSource();
        return source ? source->Values() : std::vector<TValue>{};
    }

    std::vector<std::pair<TKey, TValue>> Items() const
    {
        std::vector<std::pair<TKey, TValue>> items;
        if (const Held held = this->Stored()) {
            items.assign(held->begin(), held->end());
        }
        return items;
    }

protected:
    void CopyDefault(TDictionary& target, const TDictionary& defaults) const override
    {
        for (const auto& [key, value] : defaults) {
            target.Set(key, value);
        }
    }

private:
    // The own dictionary, or the default when there is none.
    Held ReadSource() const
    {
        const Held held = this->Stored();
        return held ? held : this->Default();
    }

    const TValue* Lookup(const TKey& key) const
    {
        const Held source = ReadSource();
        return source ? source->Find(key) : nullptr;
    }
};

} // namespace Veyra::Zentrix::Client
