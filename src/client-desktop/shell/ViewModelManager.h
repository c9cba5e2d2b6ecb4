// SPDX-License-Identifier: GPL-3.0-or-later
// The manager that holds the process's main window view model.
//
// Threads: any thread.
#pragma once

#include <memory>
#include <mutex>

namespace Veyra::Zentrix::Client {

class MainWindowViewModel;

// The view models that live as long as the UI process. Any thread.
class IViewModelManager
{
public:
    virtual ~IViewModelManager() = default;
    virtual std::shared_ptr<MainWindowViewModel> MainWindow() const = 0;
    virtual void SetMainWindow(std::shared_ptr<MainWindowViewModel> viewModel) = 0;
};

class ViewModelManager final : public IViewModelManager
{
public:
    std::shared_ptr<MainWindowViewModel> MainWindow() const override;
    void SetMainWindow(std::shared_ptr<MainWindowViewModel> viewModel) override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<MainWindowViewModel> mainWindow_;
};

} // namespace Veyra::Zentrix::Client
