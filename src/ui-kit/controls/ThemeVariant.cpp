// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/controls/ThemeVariant.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace Veyra::Zentrix::Client {

int ThemeVariantNamed(QStringView name)
{
    if (name == u"dark")
        return 1;
    if (name == u"high-contrast")
        return 2;
    return 0;
}

bool SetThemeVariant(QQmlEngine& engine, int variant)
{
    QQmlComponent setter(&engine);
    setter.setData("import QtQuick\nimport Lumora.Controls\nQtObject { Component.onCompleted: Theme.variant = " +
                       QByteArray::number(variant) + " }",
                   QUrl(QStringLiteral("qrc:/theme-variant.qml")));
    const std::unique_ptr<QObject> applied(setter.create());
    if (!applied) {
        std::fprintf(stderr, "%s\n", qPrintable(setter.errorString()));
        return false;
    }
    return true;
}

} // namespace Veyra::Zentrix::Client
