// SPDX-License-Identifier: GPL-3.0-or-later
// The view-model manager: at most one live view model per type for the pages that ask for it,
// and the state of a disposed single-instance view model, kept in the compact binary form, so
// that the next view model of that type starts where the person left the last one. It also holds
// the main window's view model. The shell sets the process's one manager at start.
//
// Threads: any; Get and Dispose may come from any thread (one lock guards both maps).
#pragma once

#include "ui-kit/view-models/ViewModels.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

namespace Veyra::Zentrix::Client {

class IViewModelManager
{
public:
    virtual ~IViewModelManager() = default;

    // The process's manager; InvalidOperationException while none is set.
    static IViewModelManager& Instance();
    // Sets (or with null clears) the process's manager; it must outlive its use.
    static void SetInstance(IViewModelManager* manager);

    virtual std::shared_ptr<WindowViewModel> MainWindow() const = 0;
    virtual void SetMainWindow(std::shared_ptr<WindowViewModel> viewModel) = 0;

    // The live view model of type T, else one made by `make` (the type's parameterless
    // constructor without it) that reads back the state its disposed predecessor left.
    // ArgumentNullException ("viewModel") when `make` gives none for preserved state; nothing
    // is stored then.
    template <class T>
    std::shared_ptr<T> Get(const std::function<std::shared_ptr<T>()>& make = [] { return std::make_shared<T>(); })
    {
        return std::static_pointer_cast<T>(
            GetOrCreate(typeid(T), [&make]() -> std::shared_ptr<ViewModelBase> { return make(); }));
    }

    // Takes a view model out of the live map and keeps its state for the next one of its
    // run-time type.
    virtual void Dispose(ViewModelBase& viewModel) = 0;

protected:
    virtual std::shared_ptr<ViewModelBase> GetOrCreate(std::type_index type,
                                                       const std::function<std::shared_ptr<ViewModelBase>()>& make) = 0;
};

class ViewModelManager final : public IViewModelManager
{
public:
    ViewModelManager() = default;
    ~ViewModelManager() override;
    ViewModelManager(const ViewModelManager&) = delete;
    ViewModelManager& operator=(const ViewModelManager&) = delete;

    std::shared_ptr<WindowViewModel> MainWindow() const override;
    void SetMainWindow(std::shared_ptr<WindowViewModel> viewModel) override;
    void Dispose(ViewModelBase& viewModel) override;

    // Whether state of the type is kept (tests).
    bool HasPreservedState(std::type_index type) const;

protected:
    std::shared_ptr<ViewModelBase> GetOrCreate(std::type_index type,
                                               const std::function<std::shared_ptr<ViewModelBase>()>& make) override;

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<ViewModelBase>> live_;
    std::map<std::type_index, std::shared_ptr<const std::vector<std::byte>>> preserved_;
    std::shared_ptr<WindowViewModel> mainWindow_;
    // Taken out of the live map by their own disposal, let go at the next call.
    std::vector<std::shared_ptr<ViewModelBase>> retired_;
};

} // namespace Veyra::Zentrix::Client
