// SPDX-License-Identifier: GPL-3.0-or-later
// A plugin page whose view model is the service container's one instance of a type: the common
// case of IPlugin::GetPages. The view model is looked up when the shell asks for it (from a
// view's binding, on the UI thread); a failure of the lookup leaves the page without one.
#pragma once

#include "plugin-api/IPlugin.h"

#include "common/core/common/Ioc.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace Veyra::Zentrix::Plugins::Abstractions {

template <typename ViewModel>
PluginPage ContainerPage(const QString& pageType, const QUrl& view)
{
    PluginPage page;
    page.PageType = pageType;
    page.View = view;
    page.ViewModel = []() -> QObject* {
        try {
            return Veyra::Common::Ioc::Get_Nullable<ViewModel>().get();
        } catch (...) {
            return nullptr;
        }
    };
    return page;
}

} // namespace Veyra::Zentrix::Plugins::Abstractions
