// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/controls/ButtonWidthLimit.h"

#include <QMetaObject>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cstring>

namespace Veyra::Zentrix::Client {
namespace {

// The class of the object or its nearest base class of that name, else none.
const QMetaObject* ClassOf(const QObject* object, const char* className)
{
    for (const QMetaObject* meta = object != nullptr ? object->metaObject() : nullptr; meta != nullptr;
         meta = meta->superClass()) {
        if (std::strcmp(meta->className(), className) == 0) {
            return meta;
        }
    }
    return nullptr;
}

// The attached Layout object of an item whose parent is a Qt Quick layout, else none.
QObject* LayoutAttached(QQuickItem* item)
{
    const QMetaObject* layout = ClassOf(item->parentItem(), "QQuickLayout");
    if (layout == nullptr) {
        return nullptr;
    }
    return qmlAttachedPropertiesObject(item, qmlAttachedPropertiesFunction(item, layout), true);
}

// Text.Wrap: at word boundaries where it can, anywhere in a word where it must.
constexpr int TextWrap = 4;

void WrapTexts(QQuickItem* item)
{
    if (item == nullptr) {
        return;
    }
    if (item->inherits("QQuickText")) {
        item->setProperty("wrapMode", TextWrap);
        // A caption held to one line would still end in an ellipsis: it takes a second line.
        if (item->property("maximumLineCount").toInt() < 2) {
            item->setProperty("maximumLineCount", 2);
        }
        // A text in a layout keeps its preferred width unless it may shrink with the layout.
        if (QObject* attached = LayoutAttached(item)) {
            attached->setProperty("fillWidth", true);
        }
    }
    for (QQuickItem* child : item->childItems()) {
        WrapTexts(child);
    }
}

} // namespace

bool ButtonWidthLimitObject::IsButton(const QQuickItem* item)
{
    return item->inherits("QQuickAbstractButton");
}

void ButtonWidthLimitObject::SetRegion(QQuickItem* region)
{
    if (region_ == region) {
        return;
    }
    region_ = region;
    emit RegionChanged();
    apply();
}

void ButtonWidthLimitObject::SetMaximumWidth(double value)
{
    if (maximumWidth_ == value) {
        return;
    }
    maximumWidth_ = value;
    emit MaximumWidthChanged();
    for (QQuickItem* button : std::as_const(limited_)) {
        ApplyLimit(button); // the clamp of a button outside a layout reads the new limit itself
    }
    apply();
}

void ButtonWidthLimitObject::SetActive(bool value)
{
    if (active_ == value) {
        return;
    }
    active_ = value;
    emit ActiveChanged();
    apply();
}

void ButtonWidthLimitObject::apply()
{
    // Coalesced and after the current event: a subtree that is being built has its own property
    // values in place by then, and the limit is applied over them.
    if (pending_) {
        return;
    }
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending_ = false;
            if (active_ && region_ != nullptr) {
                Scan(region_);
            }
        },
        Qt::QueuedConnection);
}

void ButtonWidthLimitObject::Watch(QQuickItem* item)
{
    if (watched_.contains(item)) {
        return;
    }
    watched_.insert(item);
    connect(item, &QQuickItem::childrenChanged, this, &ButtonWidthLimitObject::apply);
    connect(item, &QObject::destroyed, this, [this, item] {
        watched_.remove(item);
        limited_.remove(item);
    });
}

void ButtonWidthLimitObject::Scan(QQuickItem* item)
{
    Watch(item);
    if (IsButton(item)) {
        if (!limited_.contains(item)) {
            limited_.insert(item);
            Limit(item);
        }
        return; // a button's own parts are its content, not further buttons of the region
    }
    for (QQuickItem* child : item->childItems()) {
        Scan(child);
    }
}

void ButtonWidthLimitObject::Limit(QQuickItem* button)
{
    ApplyLimit(button);
    if (LayoutAttached(button) == nullptr) {
        connect(button, &QQuickItem::implicitWidthChanged, this, [this, button] { ApplyLimit(button); });
    }
    WrapTexts(button->property("contentItem").value<QQuickItem*>());
}

void ButtonWidthLimitObject::ApplyLimit(QQuickItem* button)
{
    if (QObject* attached = LayoutAttached(button)) {
        attached->setProperty("maximumWidth", maximumWidth_);
    } else {
        button->setWidth(std::min(button->implicitWidth(), maximumWidth_));
    }
}

} // namespace Veyra::Zentrix::Client
