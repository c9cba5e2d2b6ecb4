// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/controls/AdaptiveBehavior.h"

#include "common/base/system/Exceptions.h"

namespace Veyra::Zentrix::Client {

// Turns a control's new size into class changes on one or more targets. For each rule ValueChanged
// asks Holds, which tests the size through GetResult, and then calls Add or Remove with the rule's
// class. No earlier size or result is remembered; the lists themselves are the only state. When
// two rules name the same class in the same list, the later rule decides, so the order of Setters
// matters.
void AdaptiveBehavior::ValueChanged(const QSizeF& bounds)
{
    for (const AdaptiveClassSetter& setter : Setters) {
        AdaptiveClasses* target = setter.Target != nullptr ? setter.Target : Target;
        // A rule with neither its own target nor a default one is skipped, and the rules after it
        // still run.
        if (target == nullptr) {
            continue;
        }
        if (Holds(setter, bounds)) {
            Add(*target, setter.ClassName, setter.IsPseudoClass);
        } else {
            Remove(*target, setter.ClassName, setter.IsPseudoClass);
        }
    }
}

// Width and height are tested separately and must both pass when both are constrained. With only
// MaxWidth = 700 and the default operators, width 650 passes (650 >= 0 and 650 < 700) and width
// 700 fails.
bool AdaptiveBehavior::Holds(const AdaptiveClassSetter& setter, const QSizeF& bounds)
{
    const bool widthConstrained = setter.MinWidth.has_value() || setter.MaxWidth.has_value();
    const bool heightConstrained = setter.MinHeight.has_value() || setter.MaxHeight.has_value();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const auto within = [](double value, AdaptiveComparison minOperator, double minimum, AdaptiveComparison maxOperator,
                           double maximum) {
        return GetResult(minOperator, value, minimum) && GetResult(maxOperator, value, maximum);
    };
    const auto widthOk = [&] {
        // A missing bound becomes 0 or infinity, but its operator still applies: with only
        // MaxWidth given, a MinWidthOperator of Equal would accept width 0 alone.
        return within(bounds.width(), setter.MinWidthOperator, setter.MinWidth.value_or(0), setter.MaxWidthOperator,
                      setter.MaxWidth.value_or(infinity));
    };
    const auto heightOk = [&] {
        return within(bounds.height(), setter.MinHeightOperator, setter.MinHeight.value_or(0), setter.MaxHeightOperator,
                      setter.MaxHeight.value_or(infinity));
    };
    if (widthConstrained && heightConstrained) {
        return widthOk() && heightOk();
    }
    if (widthConstrained) {
        return widthOk();
    }
    if (heightConstrained) {
        return heightOk();
    }
    // ValueChanged then removes the class, even one that other code had put in the list.
    return false;
}

bool AdaptiveBehavior::GetResult(AdaptiveComparison comparison, double left, double right)
{
    switch (comparison) {
    case AdaptiveComparison::Equal:
        return left == right;
    case AdaptiveComparison::NotEqual:
        return left != right;
    case AdaptiveComparison::LessThan:
        return left < right;
    case AdaptiveComparison::LessThanOrEqual:
        return left <= right;
    case AdaptiveComparison::GreaterThan:
        return left > right;
    case AdaptiveComparison::GreaterThanOrEqual:
        return left >= right;
    }
    // Reached only by a number cast to the enum that matches no case.
    throw Veyra::Common::ArgumentOutOfRangeException("comparison",
                                                     std::to_string(static_cast<std::int32_t>(comparison)));
}

void AdaptiveBehavior::Add(AdaptiveClasses& target, const QString& className, bool isPseudoClass)
{
    QStringList& list = isPseudoClass ? target.PseudoClasses : target.Classes;
    if (!className.isEmpty() && !list.contains(className)) {
        list.append(className);
    }
}

void AdaptiveBehavior::Remove(AdaptiveClasses& target, const QString& className, bool isPseudoClass)
{
    QStringList& list = isPseudoClass ? target.PseudoClasses : target.Classes;
    if (!className.isEmpty()) {
        // Removes every copy, including duplicates that did not come from Add.
        list.removeAll(className);
    }
}

} // namespace Veyra::Zentrix::Client
