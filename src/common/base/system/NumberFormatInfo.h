// SPDX-License-Identifier: GPL-3.0-or-later
// The culture data that numeric formatting reads (separators, signs, symbols, patterns), shaped
// like .NET's NumberFormatInfo. Invariant() is .NET's invariant culture; Current() is the
// process-wide culture used when a caller passes none (invariant until SetCurrent is called).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Veyra::Common {

struct NumberFormatInfo {
    std::string NumberDecimalSeparator = ".";
    std::string NumberGroupSeparator = ",";
    std::vector<int> NumberGroupSizes = {3};
    int NumberDecimalDigits = 2;
    int NumberNegativePattern = 1; // 0 "(n)", 1 "-n", 2 "- n", 3 "n-", 4 "n -"
    std::string NegativeSign = "-";
    std::string PositiveSign = "+";
    std::string PercentSymbol = "%";
    std::string PerMilleSymbol = "\u2030";
    int PercentDecimalDigits = 2;
    int PercentPositivePattern = 0; // 0 "n %", 1 "n%", 2 "%n", 3 "% n"
    int PercentNegativePattern = 0; // 0 "-n %", 1 "-n%", 2 "-%n", ... as .NET
    std::string CurrencySymbol = "\u00A4";
    int CurrencyDecimalDigits = 2;
    int CurrencyPositivePattern = 0; // 0 "$n", 1 "n$", 2 "$ n", 3 "n $"
    int CurrencyNegativePattern = 0; // 0 "($n)", 1 "-$n", ... as .NET
    std::string NaNSymbol = "NaN";
    std::string PositiveInfinitySymbol = "Infinity";
    std::string NegativeInfinitySymbol = "-Infinity";

    static const NumberFormatInfo& Invariant();

    // The process-wide culture. Thread-safe; the returned snapshot stays valid after a change.
    static std::shared_ptr<const NumberFormatInfo> Current();
    static void SetCurrent(NumberFormatInfo info);
};

} // namespace Veyra::Common
