// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/controls/ControlQmlTypes.h"

#include <QQuickWindow>
#include <QSet>
#include <QSizeF>

#include <algorithm>
#include <exception>
#include <vector>

namespace Veyra::Zentrix::Client {

void AdaptiveClassesObject::Sync()
{
    if (classes_.Classes != announced_.Classes || classes_.PseudoClasses != announced_.PseudoClasses) {
        announced_ = classes_;
        emit ClassesChanged();
    }
}

AdaptiveClassesObject* AdaptiveClassesObject::Of(QObject* control)
{
    if (control == nullptr) {
        return nullptr;
    }
    // One per control, owned by it; QML's attached object and the behaviour's target are the same.
    if (auto* existing = control->findChild<AdaptiveClassesObject*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new AdaptiveClassesObject(control);
}

void AdaptiveBehaviorObject::SetSourceControl(QQuickItem* source)
{
    if (source_ == source) {
        return;
    }
    source_ = source;
    emit SourceControlChanged();
    if (complete_) {
        StartObserving();
    }
}

void AdaptiveBehaviorObject::SetTargetControl(QObject* target)
{
    if (target_ == target) {
        return;
    }
    target_ = target;
    emit TargetControlChanged();
    if (complete_) {
        ValueChanged();
    }
}

QQmlListProperty<AdaptiveClassSetterObject> AdaptiveBehaviorObject::Setters()
{
    using List = QQmlListProperty<AdaptiveClassSetterObject>;
    return List(
        this, &setters_,
        [](List* list, AdaptiveClassSetterObject* setter) {
            auto* self = static_cast<AdaptiveBehaviorObject*>(list->object);
            if (setter == nullptr) {
                return;
            }
            self->setters_.append(setter);
            connect(setter, &AdaptiveClassSetterObject::Changed, self, [self] {
                if (self->complete_) {
                    self->ValueChanged();
                }
            });
        },
        [](List* list) { return static_cast<AdaptiveBehaviorObject*>(list->object)->setters_.size(); },
        [](List* list, qsizetype index) {
            return static_cast<AdaptiveBehaviorObject*>(list->object)->setters_.at(index);
        },
        [](List* list) {
            auto* self = static_cast<AdaptiveBehaviorObject*>(list->object);
            for (AdaptiveClassSetterObject* setter : std::as_const(self->setters_)) {
                disconnect(setter, nullptr, self, nullptr);
            }
            self->setters_.clear();
        });
}

void AdaptiveBehaviorObject::componentComplete()
{
    complete_ = true;
    StartObserving();
}

void AdaptiveBehaviorObject::StartObserving()
{
    for (const QMetaObject::Connection& connection : std::as_const(subscription_)) {
        disconnect(connection);
    }
    subscription_.clear();
    observed_ = source_ ? source_.data() : qobject_cast<QQuickItem*>(Associated());
    if (observed_ == nullptr) {
        return;
    }
    subscription_.append(connect(observed_, &QQuickItem::widthChanged, this, &AdaptiveBehaviorObject::ValueChanged));
    subscription_.append(connect(observed_, &QQuickItem::heightChanged, this, &AdaptiveBehaviorObject::ValueChanged));
    ValueChanged(); // the present size counts as the first value
}

void AdaptiveBehaviorObject::ValueChanged()
{
    if (observed_ == nullptr) {
        return;
    }
    QObject* fallback = target_ ? target_.data() : Associated();
    AdaptiveBehavior rules;
    std::vector<AdaptiveClassesObject*> touched;
    const auto targetOf = [&touched](QObject* control) -> AdaptiveClasses* {
        AdaptiveClassesObject* classes = AdaptiveClassesObject::Of(control);
        if (classes == nullptr) {
            return nullptr;
        }
        if (std::find(touched.begin(), touched.end(), classes) == touched.end()) {
            touched.push_back(classes);
        }
        return &classes->Values();
    };
    rules.Target = targetOf(fallback);
    for (const AdaptiveClassSetterObject* setter : std::as_const(setters_)) {
        AdaptiveClassSetter rule = setter->Rule();
        rule.Target = setter->TargetControl() != nullptr ? targetOf(setter->TargetControl()) : nullptr;
        if (rule.Target == nullptr && rules.Target == nullptr) {
            continue; // no target: the rule is skipped
        }
        rules.Setters.push_back(rule);
    }
    try {
        rules.ValueChanged(QSizeF(observed_->width(), observed_->height()));
    } catch (const std::exception& error) {
        // An operator outside the comparisons: the view's mistake, told once per change.
        qWarning("AdaptiveBehavior: %s", error.what());
    }
    for (AdaptiveClassesObject* classes : touched) {
        classes->Sync();
    }
}

VisualVisibilitySubscriptionObject::~VisualVisibilitySubscriptionObject() = default;

void VisualVisibilitySubscriptionObject::SetVisual(QQuickItem* visual)
{
    if (visual_ == visual) {
        return;
    }
    disconnect(windowChanged_);
    visual_ = visual;
    if (visual_ != nullptr) {
        // Entering a window is entering the visual tree: the ancestors of that moment count.
        windowChanged_ = connect(visual_, &QQuickItem::windowChanged, this, [this] { Resubscribe(); });
    }
    Resubscribe();
    emit VisualChanged();
}

void VisualVisibilitySubscriptionObject::Resubscribe()
{
    subscription_.reset();
    if (visual_ != nullptr && visual_->window() != nullptr) {
        subscription_ = std::make_unique<VisualVisibilitySubscription>(visual_, [this] { emit visibilityChanged(); });
    }
}

} // namespace Veyra::Zentrix::Client
