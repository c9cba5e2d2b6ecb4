// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/view-models/ViewModelManager.h"

#include "common/base/serialization/CompactReader.h"
#include "common/base/serialization/CompactWriter.h"
#include "common/base/system/Exceptions.h"

#include <atomic>

namespace Veyra::Zentrix::Client {

namespace {
std::atomic<IViewModelManager*>& Current()
{
    static std::atomic<IViewModelManager*> current{nullptr};
    return current;
}
} // namespace

IViewModelManager& IViewModelManager::Instance()
{
    IViewModelManager* manager = Current().load();
    if (manager == nullptr) {
        throw Veyra::Common::InvalidOperationException("DI.Get* fail, serviceType: IViewModelManager");
    }
    return *manager;
}

void IViewModelManager::SetInstance(IViewModelManager* manager)
{
    Current().store(manager);
}

ViewModelManager::~ViewModelManager()
{
    IViewModelManager* self = this;
    Current().compare_exchange_strong(self, nullptr);
}

std::shared_ptr<WindowViewModel> ViewModelManager::MainWindow() const
{
    std::lock_guard lock(mutex_);
    return mainWindow_;
}

void ViewModelManager::SetMainWindow(std::shared_ptr<WindowViewModel> viewModel)
{
    std::lock_guard lock(mutex_);
    mainWindow_ = std::move(viewModel);
}

std::shared_ptr<ViewModelBase>
ViewModelManager::GetOrCreate(std::type_index type, const std::function<std::shared_ptr<ViewModelBase>()>& make)
{
    std::shared_ptr<const std::vector<std::byte>> bytes;
    std::vector<std::shared_ptr<ViewModelBase>> retired;
    {
        std::lock_guard lock(mutex_);
        retired.swap(retired_);
        if (const auto live = live_.find(type); live != live_.end()) {
            return live->second;
        }
        if (const auto kept = preserved_.find(type); kept != preserved_.end()) {
            bytes = kept->second;
        }
    }
    // Made outside the lock: a constructor may ask the manager for other view models.
    std::shared_ptr<ViewModelBase> made = make();
    if (bytes) {
        if (!made) {
            throw Veyra::Common::ArgumentNullException("viewModel");
        }
        Veyra::Common::CompactReader reader(*bytes);
        made->ReadPreservedState(reader);
    } else if (!made) {
        throw Veyra::Common::ArgumentNullException("viewModel");
    }
    std::lock_guard lock(mutex_);
    live_[type] = made;
    if (bytes) {
        // Only the state it was rebuilt from: a newer disposal in between keeps its own.
        if (const auto kept = preserved_.find(type); kept != preserved_.end() && kept->second == bytes) {
            preserved_.erase(kept);
        }
    }
    return made;
}

void ViewModelManager::Dispose(ViewModelBase& viewModel)
{
    const std::type_index type = typeid(viewModel);
    auto bytes = std::make_shared<std::vector<std::byte>>();
    Veyra::Common::CompactWriter writer(*bytes);
    viewModel.WritePreservedState(writer);
    std::vector<std::shared_ptr<ViewModelBase>> retired;
    {
        std::lock_guard lock(mutex_);
        preserved_[type] = std::move(bytes);
        // The manager's reference may be the last one, and the view model is inside its own
        // disposal now: it is let go at the manager's next call (the earlier ones are done).
        retired.swap(retired_);
        if (const auto live = live_.find(type); live != live_.end() && live->second.get() == &viewModel) {
            retired_.push_back(std::move(live->second));
            live_.erase(live);
        }
    }
}

bool ViewModelManager::HasPreservedState(std::type_index type) const
{
    std::lock_guard lock(mutex_);
    return preserved_.contains(type);
}

} // namespace Veyra::Zentrix::Client
