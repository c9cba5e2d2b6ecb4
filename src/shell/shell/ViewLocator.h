// SPDX-License-Identifier: GPL-3.0-or-later
// Which view shows a view model: the view registered for the view model's type, else what the
// installed dispatch answers (the host's own view models and their views), else none. View-model
// types are named as C++ spells them ("Veyra::Zentrix::Client::Pages::HomePageViewModel"; a
// QObject view model's class name is that text). A view is the address of its QML file.
//
// Threads: UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

class ViewLocator
{
public:
    // The view for a view-model type under a contract (empty: the default view); none: not known.
    using Dispatch = std::function<std::optional<QUrl>(const QString& viewModelType, const QString& contract)>;

    // Replaces the installed dispatch.
    static void SetDispatch(Dispatch dispatch);
    // The view of a view-model type, before the dispatch is asked (an empty address removes it).
    static void Register(const QString& viewModelType, const QUrl& view);

    // The view registered for the type; none when there is none.
    static std::optional<QUrl> ResolveRegistered(const QString& viewModelType);
    static std::optional<QUrl> ResolveView(const QString& viewModelType, const QString& contract = QString());
    // By the view model's class name; none for no view model.
    static std::optional<QUrl> ResolveView(const QObject* viewModel, const QString& contract = QString());
};

// The host's view models and their default views, installed into the view locator once.
class GeneratedBindings
{
public:
    static void RegisterViewDispatch();

    // The dispatch itself: a host view-model type with the empty contract gives its registered or
    // default view; anything else none.
    static std::optional<QUrl> ViewFor(const QString& viewModelType, const QString& contract);
    // The host's view-model types with their default views.
    static const std::vector<std::pair<QString, QUrl>>& HostViews();
};

} // namespace Veyra::Zentrix::Client
