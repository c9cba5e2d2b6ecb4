// SPDX-License-Identifier: GPL-3.0-or-later
// The game-tools plugin's author and version for the headers of its pages: QML reaches them as
// the singleton GameToolsHeader of module Lumora.GameTools.Header. The plugin installs its source
// once, before its pages are shown; until then both texts are empty and the headers show no
// author line and no version.
//
// Thread: the UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Veyra::Zentrix::UI {

class GameToolsHeader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString author READ Author CONSTANT)
    Q_PROPERTY(QString version READ Version CONSTANT)

public:
    struct Source {
        std::function<QString()> Author;
        std::function<QString()> Version;
    };

    explicit GameToolsHeader(QObject* parent = nullptr) : QObject(parent) {}

    // Replaces the source (an empty one removes it); read by every header made afterwards.
    static void SetSource(Source source);

    QString Author() const;
    QString Version() const;
};

} // namespace Veyra::Zentrix::UI
