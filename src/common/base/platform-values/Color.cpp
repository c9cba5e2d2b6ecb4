// SPDX-License-Identifier: GPL-3.0-or-later
// Colours.
#include "common/base/platform-values/Color.h"

#include "common/base/system/Exceptions.h"

#include <fmt/format.h>

namespace Veyra::Common {

Color Color::FromArgb(std::uint32_t argb) noexcept
{
    Color colour;
    colour.argb_ = argb;
    colour.hasValue_ = true;
    return colour;
}

Color Color::FromArgb(int alpha, int red, int green, int blue)
{
    const auto check = [](int value, const char* name) {
        if (value < 0 || value > 255)
            throw ArgumentException(
                fmt::format("Value of '{}' is not valid for '{}'. '{}' should be greater than or equal to 0 and less "
                            "than or equal to 255.",
                            value, name, name),
                name);
        return static_cast<std::uint32_t>(value);
    };
    return FromArgb(check(alpha, "alpha") << 24 | check(red, "red") << 16 | check(green, "green") << 8 |
                    check(blue, "blue"));
}

Color Color::FromName(std::string name, std::uint32_t argb)
{
    Color colour = FromArgb(argb);
    colour.name_ = std::move(name);
    return colour;
}

std::string Color::ToString() const
{
    if (IsNamedColor())
        return "Color [" + name_ + "]";
    if (!hasValue_)
        return "Color [Empty]";
    return fmt::format("Color [A={}, R={}, G={}, B={}]", A(), R(), G(), B());
}

} // namespace Veyra::Common
