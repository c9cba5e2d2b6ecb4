// SPDX-License-Identifier: GPL-3.0-or-later
#include "client-desktop/shell/ViewModels.h"

#include "client/resources/Strings.h"

namespace Veyra::Zentrix::Client {

bool ViewModelBase::Activation()
{
    if (active_) {
        return false;
    }
    active_ = true;
    return true;
}

bool ViewModelBase::Deactivation()
{
    if (!active_) {
        return false;
    }
    active_ = false;
    return true;
}

QString MenuTabItemViewModel::HostIdPrefix()
{
    return QStringLiteral("Zentra Dadodev");
}

MenuTabItemViewModel::MenuTabItemViewModel(QString resourceKeyOrName)
    : MenuTabItemViewModel(HostIdPrefix(), std::move(resourceKeyOrName))
{
}

MenuTabItemViewModel::MenuTabItemViewModel(const QString& pluginUniqueEnglishName, QString resourceKeyOrName)
    : id_(pluginUniqueEnglishName + QLatin1Char('-') + resourceKeyOrName),
      resourceKeyOrName_(std::move(resourceKeyOrName))
{
}

QString MenuTabItemViewModel::Name() const
{
    if (!IsResourceKey) {
        return resourceKeyOrName_;
    }
    return Resources::Strings::GetString(resourceKeyOrName_).value_or(QString());
}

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
