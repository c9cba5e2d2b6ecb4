// SPDX-License-Identifier: GPL-3.0-or-later
#include "client-desktop/shell/ViewModelManager.h"

namespace Veyra::Zentrix::Client {

std::shared_ptr<MainWindowViewModel> ViewModelManager::MainWindow() const
{
    std::lock_guard lock(mutex_);
    return mainWindow_;
}

void ViewModelManager::SetMainWindow(std::shared_ptr<MainWindowViewModel> viewModel)
{
    std::lock_guard lock(mutex_);
    mainWindow_ = std::move(viewModel);
}

} // namespace Veyra::Zentrix::Client
