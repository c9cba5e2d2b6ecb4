// SPDX-License-Identifier: GPL-3.0-or-later
// What the plugin's menu tab page binds to: the frame, the accelerator page, the shared DNS list,
// the proxy settings page and the script page that the frame's second tab shows.
//
// Thread: the UI thread.
#pragma once

#include "plugins/accelerator/web-acceleration/viewmodels/AcceleratorFrameViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/AcceleratorPageViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/DnsListEditorViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/ProxySettingsPageViewModel.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Plugins::Accelerator {

// Gathers the view models of one tab into a single object that QML reads through constant
// properties. It owns the frame, the page and the settings, borrows the DNS editor, and holds the
// script page as an address plus a callback. It has no logic of its own: the constructor stores
// what it is given and the getters hand it out, so the parts have to be wired to each other before
// they arrive here.
class WebAccelerationViewModel final : public QObject, public Veyra::Zentrix::Client::TabItemViewModel
{
    Q_OBJECT
    Q_PROPERTY(QObject* frame READ Frame CONSTANT)
    Q_PROPERTY(QObject* page READ Page CONSTANT)
    Q_PROPERTY(QObject* dnsEditor READ DnsEditor CONSTANT)
    Q_PROPERTY(QObject* settings READ Settings CONSTANT)
    Q_PROPERTY(QUrl scriptPageUrl READ ScriptPageUrl CONSTANT)
    Q_PROPERTY(QObject* scriptPageViewModel READ ScriptPageViewModel CONSTANT)

public:
    // Takes over the three unique_ptr arguments. dnsEditor stays with the caller and has to
    // outlive this object, or DnsEditor() would return a dangling pointer.
    WebAccelerationViewModel(std::unique_ptr<AcceleratorFrameViewModel> frame,
                             std::unique_ptr<AcceleratorPageViewModel> page,
                             std::unique_ptr<ProxySettingsWindowViewModel> settings, DnsListEditorViewModel* dnsEditor,
                             QUrl scriptPageUrl, std::function<QObject*()> scriptPageViewModel,
                             QObject* parent = nullptr)
        : QObject(parent), TabItemViewModel(QStringLiteral("CommunityFix")), frame_(std::move(frame)),
          page_(std::move(page)), settings_(std::move(settings)), dnsEditor_(dnsEditor),
          scriptPageUrl_(std::move(scriptPageUrl)), scriptPageViewModel_(std::move(scriptPageViewModel))
    {
    }

    AcceleratorFrameViewModel* Frame() const { return frame_.get(); }
    AcceleratorPageViewModel* Page() const { return page_.get(); }
    DnsListEditorViewModel* DnsEditor() const { return dnsEditor_; }
    ProxySettingsWindowViewModel* Settings() const { return settings_.get(); }
    QUrl ScriptPageUrl() const { return scriptPageUrl_; }
    // Asks the callback on each read; an empty callback gives null instead of throwing
    // std::bad_function_call. The property is CONSTANT, so a binding is not told if the answer
    // changes later.
    QObject* ScriptPageViewModel() const { return scriptPageViewModel_ ? scriptPageViewModel_() : nullptr; }

private:
    // Members are destroyed in reverse order: settings_ first, then page_, and frame_ last.
    std::unique_ptr<AcceleratorFrameViewModel> frame_;
    std::unique_ptr<AcceleratorPageViewModel> page_;
    std::unique_ptr<ProxySettingsWindowViewModel> settings_;
    DnsListEditorViewModel* dnsEditor_;
    QUrl scriptPageUrl_;
    std::function<QObject*()> scriptPageViewModel_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
