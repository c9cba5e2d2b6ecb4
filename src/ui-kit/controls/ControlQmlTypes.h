// SPDX-License-Identifier: GPL-3.0-or-later
// The QML face of the view helpers, in module Lumora.Controls so that every view of the host and
// of the plugins reaches them:
// - AdaptiveBehavior { AdaptiveClassSetter { maxWidth: 700; className: "small" } }: the classes
//   of a control by the size of an observed one; views read them as the attached
//   `AdaptiveBehavior.classes` / `AdaptiveBehavior.pseudoClasses` of the target and bind states
//   or values to them.
// - VisualVisibilitySubscription { visual: item; onVisibilityChanged: ... }: tells a control when
//   it or one of its ancestors is shown or hidden, while the control is in a window.
// (ButtonWidthLimit, the page template's limit of its action buttons, has its own header.)
//
// Threads: UI thread.
#pragma once

#include "common/core/common/PropertyValue.h"
#include "ui-kit/controls/AdaptiveBehavior.h"
#include "ui-kit/controls/VisualVisibilitySubscription.h"

#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

namespace Veyra::Zentrix::Client {

// The classes a control carries (the attached object of AdaptiveBehavior).
class AdaptiveClassesObject : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QList<QString> classes READ Classes NOTIFY ClassesChanged)
    Q_PROPERTY(QList<QString> pseudoClasses READ PseudoClasses NOTIFY ClassesChanged)

public:
    using QObject::QObject;

    QStringList Classes() const { return classes_.Classes; }
    QStringList PseudoClasses() const { return classes_.PseudoClasses; }
    Q_INVOKABLE bool has(const QString& name) const
    {
        return classes_.Classes.contains(name) || classes_.PseudoClasses.contains(name);
    }

    AdaptiveClasses& Values() noexcept { return classes_; }
    // Announces a change made through Values since the last call.
    void Sync();

    static AdaptiveClassesObject* Of(QObject* control);

signals:
    void ClassesChanged();

private:
    AdaptiveClasses classes_;
    AdaptiveClasses announced_;
};

class AdaptiveClassSetterObject : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AdaptiveClassSetter)
    Q_PROPERTY(double minWidth READ MinWidth WRITE SetMinWidth NOTIFY Changed)
    Q_PROPERTY(int minWidthOperator READ MinWidthOperator WRITE SetMinWidthOperator NOTIFY Changed)
    Q_PROPERTY(double maxWidth READ MaxWidth WRITE SetMaxWidth NOTIFY Changed)
    Q_PROPERTY(int maxWidthOperator READ MaxWidthOperator WRITE SetMaxWidthOperator NOTIFY Changed)
    Q_PROPERTY(double minHeight READ MinHeight WRITE SetMinHeight NOTIFY Changed)
    Q_PROPERTY(int minHeightOperator READ MinHeightOperator WRITE SetMinHeightOperator NOTIFY Changed)
    Q_PROPERTY(double maxHeight READ MaxHeight WRITE SetMaxHeight NOTIFY Changed)
    Q_PROPERTY(int maxHeightOperator READ MaxHeightOperator WRITE SetMaxHeightOperator NOTIFY Changed)
    Q_PROPERTY(QString className READ ClassName WRITE SetClassName NOTIFY Changed)
    Q_PROPERTY(bool isPseudoClass READ IsPseudoClass WRITE SetIsPseudoClass NOTIFY Changed)
    // The control whose classes this rule changes; none: the behaviour's target.
    Q_PROPERTY(QObject* targetControl READ TargetControl WRITE SetTargetControl NOTIFY Changed)

public:
    using QObject::QObject;

    double MinWidth() const { return rule_.MinWidth.value_or(0); }
    void SetMinWidth(double value) { Set(rule_.MinWidth, value); }
    int MinWidthOperator() const { return static_cast<int>(rule_.MinWidthOperator); }
    void SetMinWidthOperator(int value) { Set(rule_.MinWidthOperator, value); }
    double MaxWidth() const { return rule_.MaxWidth.value_or(std::numeric_limits<double>::infinity()); }
    void SetMaxWidth(double value) { Set(rule_.MaxWidth, value); }
    int MaxWidthOperator() const { return static_cast<int>(rule_.MaxWidthOperator); }
    void SetMaxWidthOperator(int value) { Set(rule_.MaxWidthOperator, value); }
    double MinHeight() const { return rule_.MinHeight.value_or(0); }
    void SetMinHeight(double value) { Set(rule_.MinHeight, value); }
    int MinHeightOperator() const { return static_cast<int>(rule_.MinHeightOperator); }
    void SetMinHeightOperator(int value) { Set(rule_.MinHeightOperator, value); }
    double MaxHeight() const { return rule_.MaxHeight.value_or(std::numeric_limits<double>::infinity()); }
    void SetMaxHeight(double value) { Set(rule_.MaxHeight, value); }
    int MaxHeightOperator() const { return static_cast<int>(rule_.MaxHeightOperator); }
    void SetMaxHeightOperator(int value) { Set(rule_.MaxHeightOperator, value); }
    QString ClassName() const { return rule_.ClassName; }
    void SetClassName(const QString& value) { Set(rule_.ClassName, value); }
    bool IsPseudoClass() const { return rule_.IsPseudoClass; }
    void SetIsPseudoClass(bool value) { Set(rule_.IsPseudoClass, value); }
    QObject* TargetControl() const { return target_; }
    void SetTargetControl(QObject* value)
    {
        if (Veyra::Common::SetProperty(target_, value)) {
            emit Changed();
        }
    }

    const AdaptiveClassSetter& Rule() const noexcept { return rule_; }

signals:
    void Changed();

private:
    template <class T, class V>
    void Set(T& field, const V& value)
    {
        if constexpr (std::is_same_v<T, AdaptiveComparison>) {
            field = static_cast<AdaptiveComparison>(value);
        } else {
            field = value;
        }
        emit Changed();
    }

    AdaptiveClassSetter rule_;
    QPointer<QObject> target_;
};

class AdaptiveBehaviorObject : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(AdaptiveBehavior)
    // Named in full: the type registrar records the name as written, and the lint resolves only
    // the full name.
    QML_ATTACHED(Veyra::Zentrix::Client::AdaptiveClassesObject)
    // The observed control; none: the associated object (the item the behaviour is declared in).
    Q_PROPERTY(QQuickItem* sourceControl READ SourceControl WRITE SetSourceControl NOTIFY SourceControlChanged)
    // The default target of the rules; none: the associated object.
    Q_PROPERTY(QObject* targetControl READ TargetControl WRITE SetTargetControl NOTIFY TargetControlChanged)
    Q_PROPERTY(QQmlListProperty<Veyra::Zentrix::Client::AdaptiveClassSetterObject> setters READ Setters)
    Q_CLASSINFO("DefaultProperty", "setters")

public:
    using QObject::QObject;

    static AdaptiveClassesObject* qmlAttachedProperties(QObject* object) { return AdaptiveClassesObject::Of(object); }

    QQuickItem* SourceControl() const { return source_; }
    void SetSourceControl(QQuickItem* source);
    QObject* TargetControl() const { return target_; }
    void SetTargetControl(QObject* target);
    QQmlListProperty<AdaptiveClassSetterObject> Setters();

    void classBegin() override {}
    void componentComplete() override;

    // Applies the rules for the observed control's present size.
    void ValueChanged();

signals:
    void SourceControlChanged();
    void TargetControlChanged();

private:
    void StartObserving();
    QObject* Associated() const { return parent(); }

    QPointer<QQuickItem> source_;
    QPointer<QObject> target_;
    QList<AdaptiveClassSetterObject*> setters_;
    QPointer<QQuickItem> observed_;
    QList<QMetaObject::Connection> subscription_;
    bool complete_ = false;
};

class VisualVisibilitySubscriptionObject : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(VisualVisibilitySubscription)
    // The watched control: from the moment it is in a window, it and its ancestors of that moment.
    Q_PROPERTY(QQuickItem* visual READ Visual WRITE SetVisual NOTIFY VisualChanged)

public:
    using QObject::QObject;
    ~VisualVisibilitySubscriptionObject() override;

    QQuickItem* Visual() const { return visual_; }
    void SetVisual(QQuickItem* visual);

signals:
    void VisualChanged();
    // The control or one of its ancestors was shown or hidden (read the control's `visible`).
    void visibilityChanged();

private:
    void Resubscribe();

    QPointer<QQuickItem> visual_;
    QMetaObject::Connection windowChanged_;
    std::unique_ptr<VisualVisibilitySubscription> subscription_;
};

} // namespace Veyra::Zentrix::Client
