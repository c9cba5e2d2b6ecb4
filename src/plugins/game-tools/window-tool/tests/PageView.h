// SPDX-License-Identifier: GPL-3.0-or-later
// The game window page in a view of its own, for the programs that show it on an X display.
#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <cstdio>

namespace Veyra::Zentrix::UI::Testing {

// Loads the page into the view, sized to the view, with its view model; false, with the QML
// errors on standard error, when it does not load.
inline bool LoadGameWindowPage(QQuickView& view, QObject* viewModel)
{
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/Lumora/GameTools/WindowTool/BorderlessGamePage.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return false;
    }
    view.rootObject()->setProperty("viewModel", QVariant::fromValue(viewModel));
    return true;
}

} // namespace Veyra::Zentrix::UI::Testing
