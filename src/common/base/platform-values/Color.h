// SPDX-License-Identifier: GPL-3.0-or-later
// A colour as its 32-bit ARGB value (alpha in bits 24..31, then red, green, blue), optionally
// with the name of the named colour it was made from, and its codecs:
//   ColorFormatter (ValueCodec<Color>): compact the variable-length unsigned integer (below 128
//     one byte; up to 65535 0x85 + 16 bits; else 0x83 + 32 bits), MessagePack an unsigned integer.
//   NullableColorFormatter (ValueCodec<std::optional<Color>>): the byte 255 or nil when absent.
// A colour read back carries no name: a named colour returns as a plain one with its ARGB value.
// Readers fail with OverflowException for a negative or too large number.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Veyra::Common {

class Color
{
public:
    // The empty colour: ARGB 0, no name.
    Color() = default;

    static Color FromArgb(std::uint32_t argb) noexcept;
    // Each component 0..255, else ArgumentException naming the component.
    static Color FromArgb(int alpha, int red, int green, int blue);
    // A named colour with its ARGB value ("Red", 0xFFFF0000).
    static Color FromName(std::string name, std::uint32_t argb);

    std::uint32_t ToArgb() const noexcept { return argb_; }
    std::uint8_t A() const noexcept { return static_cast<std::uint8_t>(argb_ >> 24); }
    std::uint8_t R() const noexcept { return static_cast<std::uint8_t>(argb_ >> 16); }
    std::uint8_t G() const noexcept { return static_cast<std::uint8_t>(argb_ >> 8); }
    std::uint8_t B() const noexcept { return static_cast<std::uint8_t>(argb_); }
    const std::string& Name() const noexcept { return name_; }
    bool IsNamedColor() const noexcept { return !name_.empty(); }
    bool IsEmpty() const noexcept { return !hasValue_ && name_.empty(); }

    // "Color [Red]", "Color [A=255, R=17, G=34, B=51]" or "Color [Empty]".
    std::string ToString() const;

    // Same value, same name, and both made from a value or neither.
    friend bool operator==(const Color& a, const Color& b) noexcept
    {
        return a.argb_ == b.argb_ && a.hasValue_ == b.hasValue_ && a.name_ == b.name_;
    }

private:
    std::uint32_t argb_ = 0;
    bool hasValue_ = false;
    std::string name_;
};

struct ColorFormatter {
    static void WriteCompact(CompactWriter& w, const Color& v) { w.WriteVarUInt32(v.ToArgb()); }
    static void ReadCompact(CompactReader& r, Color& v) { v = Color::FromArgb(r.ReadVarUInt32()); }
    static void WriteMessagePack(MessagePackWriter& w, const Color& v) { w.WriteUInt64(v.ToArgb()); }
    static void ReadMessagePack(MessagePackReader& r, Color& v) { v = Color::FromArgb(r.ReadInteger<std::uint32_t>()); }
};

struct NullableColorFormatter {
    static void WriteCompact(CompactWriter& w, const std::optional<Color>& v)
    {
        if (v)
            ColorFormatter::WriteCompact(w, *v);
        else
            w.WriteByte(255);
    }
    static void ReadCompact(CompactReader& r, std::optional<Color>& v)
    {
        if (r.PeekByte() == 255) {
            r.ReadByte();
            v.reset();
            return;
        }
        Color colour;
        ColorFormatter::ReadCompact(r, colour);
        v = std::move(colour);
    }
    static void WriteMessagePack(MessagePackWriter& w, const std::optional<Color>& v)
    {
        if (v)
            ColorFormatter::WriteMessagePack(w, *v);
        else
            w.WriteNil();
    }
    static void ReadMessagePack(MessagePackReader& r, std::optional<Color>& v)
    {
        if (r.TryReadNil()) {
            v.reset();
            return;
        }
        Color colour;
        ColorFormatter::ReadMessagePack(r, colour);
        v = std::move(colour);
    }
};

template <>
struct ValueCodec<Color> : ColorFormatter {
};
template <>
struct ValueCodec<std::optional<Color>> : NullableColorFormatter {
};

} // namespace Veyra::Common
