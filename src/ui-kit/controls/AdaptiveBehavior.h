// SPDX-License-Identifier: GPL-3.0-or-later
// Size-dependent classes of a control: each rule names a class that a target carries exactly
// while the observed control's width and height meet the rule's bounds (for example "small"
// while narrower than 700). A rule with no bound never holds. Applying the rules is idempotent:
// a class is added at most once and removed only when present.
//
// Threads: UI thread.
#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

enum class AdaptiveComparison : std::int32_t {
    Equal = 0,
    NotEqual = 1,
    LessThan = 2,
    LessThanOrEqual = 3,
    GreaterThan = 4,
    GreaterThanOrEqual = 5,
};

// The classes of one control: style classes and pseudo-classes kept apart.
struct AdaptiveClasses {
    QStringList Classes;
    QStringList PseudoClasses;
};

struct AdaptiveClassSetter {
    // A bound counts only when it is given (a given bound counts even at its default value).
    std::optional<double> MinWidth;
    AdaptiveComparison MinWidthOperator = AdaptiveComparison::GreaterThanOrEqual;
    std::optional<double> MaxWidth;
    AdaptiveComparison MaxWidthOperator = AdaptiveComparison::LessThan;
    std::optional<double> MinHeight;
    AdaptiveComparison MinHeightOperator = AdaptiveComparison::GreaterThanOrEqual;
    std::optional<double> MaxHeight;
    AdaptiveComparison MaxHeightOperator = AdaptiveComparison::LessThan;
    QString ClassName;
    bool IsPseudoClass = false;
    // The classes this rule changes; none: the behaviour's target.
    AdaptiveClasses* Target = nullptr;
};

class AdaptiveBehavior
{
public:
    // The rules' default target (the associated control's classes).
    AdaptiveClasses* Target = nullptr;
    std::vector<AdaptiveClassSetter> Setters;

    // Applies every rule, in order, for the observed control's new bounds.
    void ValueChanged(const QSizeF& bounds);

    // Whether the rule holds for the bounds.
    static bool Holds(const AdaptiveClassSetter& setter, const QSizeF& bounds);
    // `left` against `right` by the comparison; ArgumentOutOfRangeException ("comparison") for a
    // value outside 0 to 5.
    static bool GetResult(AdaptiveComparison comparison, double left, double right);
    static void Add(AdaptiveClasses& target, const QString& className, bool isPseudoClass);
    static void Remove(AdaptiveClasses& target, const QString& className, bool isPseudoClass);
};

} // namespace Veyra::Zentrix::Client
