// SPDX-License-Identifier: GPL-3.0-or-later
// A .NET-shaped decimal: a 96-bit unsigned magnitude, a sign and a scale of 0..28, so that the
// 16-byte binary form and the invariant text form the codecs carry are exact. Arithmetic is not
// offered; records only carry the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Common {

class Decimal
{
public:
    static constexpr int MaxScale = 28;

    constexpr Decimal() noexcept = default;
    Decimal(std::int64_t value) noexcept; // NOLINT(google-explicit-constructor): numbers convert as in .NET
    // ArgumentOutOfRangeException("scale") above 28.
    Decimal(std::uint32_t lo, std::uint32_t mid, std::uint32_t hi, bool isNegative, int scale);

    // From the binary parts: flags (bits 16..23 the scale, bit 31 the sign, all others zero),
    // the high 32 bits and the low 64 bits of the magnitude. Fails with ArgumentException
    // ("Decimal constructor requires an array or span of four valid decimal bytes.") when the flags
    // carry other bits or a scale above 28.
    static Decimal FromBits(std::uint32_t flags, std::uint32_t high, std::uint64_t low);
    std::uint32_t Flags() const noexcept { return flags_; }
    std::uint32_t High() const noexcept { return hi_; }
    std::uint64_t Low() const noexcept { return lo_; }
    int Scale() const noexcept { return static_cast<int>((flags_ >> 16) & 0xffu); }
    bool IsNegative() const noexcept { return (flags_ & 0x8000'0000u) != 0; }
    bool IsZero() const noexcept { return hi_ == 0 && lo_ == 0; }

    // The invariant text: an optional "-", the digits, and "." with exactly Scale() fractional
    // digits when the scale is above 0 (one and a half at scale 2 is "1.50").
    std::string ToString() const;

    // Reads [white space][+|-]digits[.digits][(e|E)[+|-]digits][white space] with "." as the
    // separator. More digits than the 96-bit magnitude holds are rounded half away from zero;
    // a value too large fails with OverflowException ("Value was either too large or too small for
    // a Decimal."), any other text with FormatException.
    static Decimal Parse(std::string_view text);
    // The longest leading number without surrounding white space: the value and the count of bytes
    // it took, or nothing when the text does not start with a number. Does not fail for overflow:
    // such a prefix gives nothing too.
    static std::optional<std::pair<Decimal, std::size_t>> TryParsePrefix(std::string_view text) noexcept;

    // The nearest double, and the decimal of a finite double's shortest round-trip text
    // (OverflowException for NaN, infinities and magnitudes beyond the decimal range).
    double ToDouble() const noexcept;
    static Decimal FromDouble(double value);

    // Numeric equality: 1.5 equals 1.50; zero equals negative zero.
    friend bool operator==(const Decimal& a, const Decimal& b) noexcept;
    std::size_t Hash() const noexcept;

private:
    std::uint32_t flags_ = 0;
    std::uint32_t hi_ = 0;
    std::uint64_t lo_ = 0;
};

} // namespace Veyra::Common

template <>
struct std::hash<Veyra::Common::Decimal> {
    std::size_t operator()(const Veyra::Common::Decimal& value) const noexcept { return value.Hash(); }
};
