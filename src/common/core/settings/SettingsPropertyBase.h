// SPDX-License-Identifier: GPL-3.0-or-later
// The base of every typed settings property.
//
// SettingsPropertyBase<> (no value) holds what all properties share: one re-entrant
// synchronisation root per settings model class, which guards the model, its saves and its
// reloads (lock order: the root first, any other lock after it).
//
// SettingsPropertyBase<T> adds the auto-save flag, the value-changed event with old and new value,
// the property-changed bridge ("Value") that UI bindings observe, and Subscribe.
//
// Threads: value-changed and property-changed handlers always run on the UI thread, through the
// main-thread service: inline (inside the change, still under the root) when the change is made
// on the UI thread or the process runs without a UI, otherwise queued in the order of the changes,
// each with its own old and new value, after the change has returned. A handler that throws
// ends that notification (the later handlers are not called); the failure goes to the
// unhandled-failure handler and never to the code that changed the value.
#pragma once

#include "common/base/system/DateTimeOffset.h"
#include "common/core/common/Disposable.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

template <typename T = void>
class SettingsPropertyBase;

template <>
class SettingsPropertyBase<void>
{
public:
    using PropertyChangedHandler = std::function<void(SettingsPropertyBase<void>& sender, const QString& propertyName)>;
    // Handlers are told apart by identity: the same object added twice is two subscriptions.
    using PropertyChangedHandlerRef = std::shared_ptr<const PropertyChangedHandler>;
    using UnhandledExceptionHandler = std::function<void(std::exception_ptr failure, const QString& source)>;

    virtual ~SettingsPropertyBase() = default;

    // The lock object of a settings model class, the same for the life of the process.
    template <typename TSettings>
    static std::recursive_mutex& GetSynchronizationRoot()
    {
        static std::recursive_mutex root;
        return root;
    }

    // Where failures of value-changed handlers go (the host installs its global handler). By
    // default they are logged. Null restores the default.
    static void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);

    // The entry points of UI bindings. Adding a null handler does nothing; removing a handler
    // that was added twice detaches only the later subscription.
    virtual void AddPropertyChanged(const PropertyChangedHandlerRef& handler) = 0;
    virtual void RemovePropertyChanged(const PropertyChangedHandlerRef& handler) = 0;

protected:
    // The value-changed wrapper of each property-changed handler (one per handler object, the
    // latest wins), kept apart from the value type.
    void RememberBridge(const PropertyChangedHandler* handler, std::shared_ptr<const void> wrapper);
    // Removes and returns the wrapper of a handler; null when there is none.
    std::shared_ptr<const void> ForgetBridge(const PropertyChangedHandler* handler);

    static void ReportUnhandled(std::exception_ptr failure);
    // Runs raise on the UI thread (priority Normal): inline on the UI thread or without a UI or
    // main-thread service, else queued.
    static void RunOnMainThread(std::function<void()> raise);

private:
    std::mutex bridgeMutex_;
    std::map<const PropertyChangedHandler*, std::shared_ptr<const void>> bridge_;
};

template <typename T>
struct SettingsPropertyValueChangedEventArgs {
    SettingsPropertyValueChangedEventArgs(T oldValue, T newValue)
        : OldValue(std::move(oldValue)), NewValue(std::move(newValue))
    {
    }
    const T OldValue;
    const T NewValue;
};

template <typename T>
class SettingsPropertyBase : public SettingsPropertyBase<void>
{
    struct Shared;

public:
    using ValueChangedHandler =
        std::function<void(SettingsPropertyBase<T>& sender, const SettingsPropertyValueChangedEventArgs<T>& args)>;
    // Handlers are told apart by identity.
    using ValueChangedHandlerRef = std::shared_ptr<const ValueChangedHandler>;

    // A subscription made by Subscribe; the callback gets every new value until Dispose.
    class ValueChangedEventListener final : public Veyra::Common::IDisposable
    {
    public:
        ValueChangedEventListener(SettingsPropertyBase<T>& property, std::function<void(const T&)> callback)
            : shared_(property.shared_)
        {
            handler_ = std::make_shared<const ValueChangedHandler>(
                [callback = std::move(callback)](SettingsPropertyBase<T>&,
                                                 const SettingsPropertyValueChangedEventArgs<T>& args) {
                    callback(args.NewValue);
                });
            property.AddValueChanged(handler_);
        }
        // A second call finds nothing to remove and does nothing.
        void Dispose() override
        {
            if (const auto shared = shared_.lock(); shared && handler_) {
                Remove(*shared, handler_);
            }
            handler_.reset();
        }

    private:
        std::weak_ptr<Shared> shared_;
        ValueChangedHandlerRef handler_;
    };

    explicit SettingsPropertyBase(bool autoSave) : autoSave_(autoSave), shared_(std::make_shared<Shared>())
    {
        shared_->Owner.store(this);
    }
    ~SettingsPropertyBase() override { shared_->Owner.store(nullptr); }

    SettingsPropertyBase(const SettingsPropertyBase&) = delete;
    SettingsPropertyBase& operator=(const SettingsPropertyBase&) = delete;

    // Whether a change saves the settings file.
    bool AutoSave() const noexcept { return autoSave_; }

    // The effective value.
    virtual T ActualValue() const = 0;

    // Whether a new value is a change: by value for texts, numbers, flags and enumerations (NaN
    // equals NaN), by instant for date-times, by identity for shared objects; two absent values
    // are equal.
    virtual bool Equals(const T& a, const T& b) const;

    // Safe from any thread (the handler list is replaced as a whole).
    void AddValueChanged(const ValueChangedHandlerRef& handler)
    {
        if (handler) {
            Update(*shared_, [&](std::vector<ValueChangedHandlerRef>& list) { list.push_back(handler); });
        }
    }
    ValueChangedHandlerRef AddValueChanged(ValueChangedHandler handler)
    {
        auto ref = std::make_shared<const ValueChangedHandler>(std::move(handler));
        AddValueChanged(ref);
        return ref;
    }
    void RemoveValueChanged(const ValueChangedHandlerRef& handler) { Remove(*shared_, handler); }

    void AddPropertyChanged(const PropertyChangedHandlerRef& handler) override
    {
        if (!handler) {
            return;
        }
        auto wrapper = std::make_shared<const ValueChangedHandler>(
            [handler](SettingsPropertyBase<T>& sender, const SettingsPropertyValueChangedEventArgs<T>&) {
                (*handler)(sender, QStringLiteral("Value"));
            });
        RememberBridge(handler.get(), wrapper);
        AddValueChanged(wrapper);
    }

    void RemovePropertyChanged(const PropertyChangedHandlerRef& handler) override
    {
        if (!handler) {
            return;
        }
        const auto wrapper = std::static_pointer_cast<const ValueChangedHandler>(ForgetBridge(handler.get()));
        if (wrapper) {
            RemoveValueChanged(wrapper);
        }
    }

    // With notifyNow the callback gets ActualValue at once, on the calling thread; then every
    // new value until the listener is disposed.
    std::shared_ptr<ValueChangedEventListener> Subscribe(std::function<void(const T&)> callback, bool notifyNow = false)
    {
        if (notifyNow) {
            callback(ActualValue());
        }
        return std::make_shared<ValueChangedEventListener>(*this, std::move(callback));
    }

protected:
    // Raises the value-changed notification (see the threads note above); returns at once when
    // the notification is queued.
    void OnValueChanged(T oldValue, T newValue)
    {
        RunOnMainThread([shared = shared_, oldValue = std::move(oldValue), newValue = std::move(newValue)] {
            SettingsPropertyBase<T>* owner = shared->Owner.load();
            const auto handlers = shared->Handlers.load();
            if (owner == nullptr || !handlers || handlers->empty()) {
                return;
            }
            const SettingsPropertyValueChangedEventArgs<T> args(oldValue, newValue);
            try {
                for (const auto& handler : *handlers) {
                    (*handler)(*owner, args);
                }
            } catch (...) {
                ReportUnhandled(std::current_exception());
            }
        });
    }

private:
    using HandlerList = std::vector<ValueChangedHandlerRef>;

    // What a queued notification and a listener may outlive the property with.
    struct Shared {
        std::atomic<std::shared_ptr<const HandlerList>> Handlers{std::make_shared<const HandlerList>()};
        std::atomic<SettingsPropertyBase<T>*> Owner{nullptr};
    };

    template <typename F>
    static void Update(Shared& shared, F&& change)
    {
        auto current = shared.Handlers.load();
        for (;;) {
            auto next = std::make_shared<HandlerList>(*current);
            change(*next);
            if (shared.Handlers.compare_exchange_weak(current, std::shared_ptr<const HandlerList>(std::move(next)))) {
                return;
            }
        }
    }

    // Removes the last subscription of the handler.
    static void Remove(Shared& shared, const ValueChangedHandlerRef& handler)
    {
        if (!handler) {
            return;
        }
        Update(shared, [&](HandlerList& list) {
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                if (it->get() == handler.get()) {
                    list.erase(std::next(it).base());
                    break;
                }
            }
        });
    }

    const bool autoSave_;
    const std::shared_ptr<Shared> shared_;
};

// Default value equality of settings values.
template <typename T>
bool SettingsDefaultEquals(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>) {
        return a == b || (a != a && b != b);
    } else if constexpr (requires {
                             typename T::element_type;
                             a.get();
                         }) {
        return a.get() == b.get();
    } else {
        return a == b;
    }
}

template <typename T>
bool SettingsPropertyBase<T>::Equals(const T& a, const T& b) const
{
    return SettingsDefaultEquals(a, b);
}

// The bases of the value kinds that every settings class uses, instantiated once in
// SettingsPropertyBase.cpp.
extern template class SettingsPropertyBase<bool>;
extern template class SettingsPropertyBase<std::int32_t>;
extern template class SettingsPropertyBase<double>;
extern template class SettingsPropertyBase<std::optional<QString>>;
extern template class SettingsPropertyBase<Veyra::Common::DateTimeOffset>;

} // namespace Veyra::Zentrix::Client
