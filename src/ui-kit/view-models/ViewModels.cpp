// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/view-models/ViewModels.h"

#include "ui-kit/texts/Strings.h"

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

} // namespace Veyra::Zentrix::Client
