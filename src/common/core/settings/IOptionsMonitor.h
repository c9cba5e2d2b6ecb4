// SPDX-License-Identifier: GPL-3.0-or-later
// The options contracts under which a loaded settings class is registered in the service
// container: the current model object and the subscription to outside changes of its file.
#pragma once

#include "common/core/common/Disposable.h"

#include <QString>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Client {

template <typename T>
class IOptions
{
public:
    virtual ~IOptions() = default;
    // The current model object (the same as IOptionsMonitor::CurrentValue).
    virtual std::shared_ptr<T> Value() const = 0;
};

template <typename T>
class IOptionsMonitor
{
public:
    // Called with the new model object and the settings name.
    using Listener = std::function<void(const std::shared_ptr<T>& model, const QString& name)>;

    virtual ~IOptionsMonitor() = default;
    virtual std::shared_ptr<T> CurrentValue() const = 0;
    // Listens until the returned registration is disposed; the listener is not called after
    // Dispose has returned.
    virtual std::shared_ptr<Veyra::Common::IDisposable> OnChange(Listener listener) = 0;
};

} // namespace Veyra::Zentrix::Client
