// SPDX-License-Identifier: GPL-3.0-or-later
// The activation of a view model tied to the life of its view (a page in the frame or a window):
// the view model is active while at least one of its views is shown. A view that goes away
// releases its activation only once the event loop has run, or at once when its window closes,
// so that a view taken away and put back in one pass never deactivates its view model in
// between. Several views of one view model count: the view model deactivates when the last one
// lets go.
//
// The typed page base keeps a page's data context and its typed view model in step: a data
// context of the page's view-model type is its view model, anything else none; a view model set
// on the page becomes its local data context, none clears the local one (the page then inherits
// its parent's again).
//
// Threads: UI thread.
#pragma once

#include "ui-kit/view-models/ViewModels.h"

#include "common/base/system/Exceptions.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace Veyra::Zentrix::Client {

class ViewModelActivation
{
public:
    ViewModelActivation();
    ~ViewModelActivation();
    ViewModelActivation(const ViewModelActivation&) = delete;
    ViewModelActivation& operator=(const ViewModelActivation&) = delete;

    // The view entered the visual tree (or its window opened).
    void Attached();
    // The view left the visual tree: its activation ends after the event loop has run, or when
    // WindowClosed comes first.
    void Detached();
    // The view's window closed: its activation ends now, and a pending one with it.
    void WindowClosed();
    // The view's view model changed (null: none, or none that can be activated). With `owner`
    // (the view model as a QObject), a view model that is gone by the release is left alone.
    void SetViewModel(ViewModelBase* viewModel, QObject* owner = nullptr);

    ViewModelBase* Current() const noexcept { return current_; }
    bool IsActive() const noexcept { return active_; }

    // How many activations the view model holds (tests).
    static int CountOf(const ViewModelBase* viewModel);

private:
    struct Handle;
    void Update(bool deferRelease);

    ViewModelBase* viewModel_ = nullptr;
    QPointer<QObject> owner_;
    bool owned_ = false;
    ViewModelBase* current_ = nullptr;
    std::shared_ptr<Handle> handle_;
    // The release left by the last detachment, until it runs.
    std::shared_ptr<Handle> pending_;
    bool active_ = false;
    // Lives with this object: a posted release after it is gone does nothing.
    std::unique_ptr<QObject> context_;
};

template <class TViewModel>
class TypedPageBase
{
public:
    TypedPageBase() = default;

    // What the page's parent hands down.
    void SetInheritedDataContext(QObject* context)
    {
        inherited_ = context;
        OnDataContextChanged();
    }
    // The page's own data context (the frame's SetViewModel), or none to inherit again.
    void SetDataContext(QObject* context)
    {
        local_ = context;
        hasLocal_ = context != nullptr;
        OnDataContextChanged();
    }
    QObject* DataContext() const { return hasLocal_ ? local_.data() : inherited_.data(); }
    bool HasLocalDataContext() const noexcept { return hasLocal_; }

    TViewModel* ViewModel() const { return viewModel_; }
    void SetViewModel(TViewModel* viewModel)
    {
        if (viewModel_ == viewModel) {
            return;
        }
        viewModel_ = viewModel;
        OnViewModelChanged();
    }
    // The untyped form: InvalidCastException for an object of another type (nothing changes);
    // null is taken.
    void SetViewModelObject(QObject* object)
    {
        if (object == nullptr) {
            SetViewModel(nullptr);
            return;
        }
        auto* typed = dynamic_cast<TViewModel*>(object);
        if (typed == nullptr) {
            throw Veyra::Common::InvalidCastException("The view model is not of the page's view-model type.");
        }
        SetViewModel(typed);
    }

    ViewModelActivation& Activation() noexcept { return activation_; }

private:
    void OnDataContextChanged() { SetViewModel(dynamic_cast<TViewModel*>(DataContext())); }
    void OnViewModelChanged()
    {
        activation_.SetViewModel(dynamic_cast<ViewModelBase*>(viewModel_.data()), viewModel_.data());
        if (viewModel_ == nullptr) {
            if (hasLocal_) {
                local_.clear();
                hasLocal_ = false;
                OnDataContextChanged();
            }
            return;
        }
        if (DataContext() != static_cast<QObject*>(viewModel_.data())) {
            local_ = viewModel_.data();
            hasLocal_ = true;
        }
    }

    QPointer<QObject> inherited_;
    QPointer<QObject> local_;
    bool hasLocal_ = false;
    QPointer<TViewModel> viewModel_;
    ViewModelActivation activation_;
};

} // namespace Veyra::Zentrix::Client
