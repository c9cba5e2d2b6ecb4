// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ViewModelActivation.h"

#include <QMetaObject>

#include <unordered_map>

namespace Veyra::Zentrix::Client {

namespace {
// The activations each view model holds (UI thread only).
std::unordered_map<const ViewModelBase*, int>& ActivationCounts()
{
    static std::unordered_map<const ViewModelBase*, int> counts;
    return counts;
}
} // namespace

// One activation of one view model: the view model is activated with the first and deactivated
// when the last is released. A handle is released at most once.
struct ViewModelActivation::Handle {
    Handle(ViewModelBase* viewModel, QObject* owner) : ViewModel(viewModel), Owner(owner), Owned(owner != nullptr)
    {
        if (++ActivationCounts()[viewModel] == 1) {
            viewModel->Activation();
        }
    }
    ~Handle() { Release(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void Release()
    {
        if (ViewModel == nullptr) {
            return;
        }
        ViewModelBase* released = ViewModel;
        ViewModel = nullptr;
        auto& counts = ActivationCounts();
        const auto found = counts.find(released);
        if (Owned && Owner.isNull()) {
            // The view model is gone: nothing to deactivate, and its count goes with it.
            if (found != counts.end()) {
                counts.erase(found);
            }
            return;
        }
        if (found != counts.end() && --found->second <= 0) {
            counts.erase(found);
            released->Deactivation();
        }
    }

    ViewModelBase* ViewModel;
    QPointer<QObject> Owner;
    bool Owned;
};

ViewModelActivation::ViewModelActivation() : context_(std::make_unique<QObject>()) {}

ViewModelActivation::~ViewModelActivation()
{
    context_.reset();
    pending_.reset();
    handle_.reset();
}

int ViewModelActivation::CountOf(const ViewModelBase* viewModel)
{
    const auto& counts = ActivationCounts();
    const auto found = counts.find(viewModel);
    return found == counts.end() ? 0 : found->second;
}

void ViewModelActivation::Attached()
{
    active_ = true;
    Update(false);
}

void ViewModelActivation::Detached()
{
    active_ = false;
    Update(true);
}

void ViewModelActivation::WindowClosed()
{
    active_ = false;
    Update(false);
    pending_.reset();
}

void ViewModelActivation::SetViewModel(ViewModelBase* viewModel, QObject* owner)
{
    viewModel_ = viewModel;
    owner_ = owner;
    owned_ = owner != nullptr;
    Update(false);
}

void ViewModelActivation::Update(bool deferRelease)
{
    ViewModelBase* wanted = active_ && !(owned_ && owner_.isNull()) ? viewModel_ : nullptr;
    if (wanted == current_ && (wanted == nullptr || handle_)) {
        return;
    }
    current_ = nullptr;
    if (std::shared_ptr<Handle> old = std::move(handle_)) {
        if (deferRelease) {
            // Released once the event loop has run (or when the window closes first); a view put
            // back meanwhile holds its own activation by then, so the count never reaches zero.
            pending_ = old;
            const std::weak_ptr<Handle> weak = old;
            QMetaObject::invokeMethod(
                context_.get(),
                [weak] {
                    if (const std::shared_ptr<Handle> handle = weak.lock()) {
                        handle->Release();
                    }
                },
                Qt::QueuedConnection);
        } else {
            old->Release();
        }
    }
    if (wanted != nullptr) {
        current_ = wanted;
        handle_ = std::make_shared<Handle>(wanted, owned_ ? owner_.data() : nullptr);
    }
}

} // namespace Veyra::Zentrix::Client
