// SPDX-License-Identifier: GPL-3.0-or-later
// A width limit for every button inside a region: while active, each button anywhere in the
// region's subtree is at most `maximumWidth` wide and the texts of its content wrap instead of
// widening it. A button in a layout gets the layout's maximum width; one outside a layout is
// kept at its natural width or the limit, whichever is smaller. Buttons that appear later (a
// loaded component, a repeater's delegates) are found when the subtree changes.
//
// Threads: UI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace Veyra::Zentrix::Client {

class ButtonWidthLimitObject : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ButtonWidthLimit)
    Q_PROPERTY(QQuickItem* region READ Region WRITE SetRegion NOTIFY RegionChanged)
    Q_PROPERTY(double maximumWidth READ MaximumWidth WRITE SetMaximumWidth NOTIFY MaximumWidthChanged)
    Q_PROPERTY(bool active READ Active WRITE SetActive NOTIFY ActiveChanged)

public:
    using QObject::QObject;

    QQuickItem* Region() const { return region_; }
    void SetRegion(QQuickItem* region);
    double MaximumWidth() const noexcept { return maximumWidth_; }
    void SetMaximumWidth(double value);
    bool Active() const noexcept { return active_; }
    void SetActive(bool value);

    // Applies the limit to the buttons of the region as it is now.
    Q_INVOKABLE void apply();

    // Whether the item is a button of Qt Quick Controls (any style, any derived view).
    static bool IsButton(const QQuickItem* item);

signals:
    void RegionChanged();
    void MaximumWidthChanged();
    void ActiveChanged();

private:
    void Watch(QQuickItem* item);
    void Limit(QQuickItem* button); // once a button: the limit, its clamp, wrapped texts
    void ApplyLimit(QQuickItem* button);
    void Scan(QQuickItem* item);

    QPointer<QQuickItem> region_;
    double maximumWidth_ = std::numeric_limits<double>::infinity();
    bool active_ = false;
    QSet<QQuickItem*> watched_;
    QSet<QQuickItem*> limited_;
    bool pending_ = false;
};

} // namespace Veyra::Zentrix::Client
