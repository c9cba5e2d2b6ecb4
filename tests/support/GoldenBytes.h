// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the golden byte tables: hex text to bytes and back, the text of a failure, a value's
// golden form through a serializer with the checks of its bytes and round trip, and the check
// that every strict prefix of a form fails to decode.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::Common::Golden {

// "93 92 D6 ..." to bytes; anything but hex digits separates.
inline std::vector<std::byte> Hex(std::string_view text)
{
    std::vector<std::byte> bytes;
    int high = -1;
    for (const char c : text) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::byte>(high * 16 + value));
            high = -1;
        }
    }
    return bytes;
}

inline std::string ToHex(std::span<const std::byte> bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += ' ';
        const auto b = std::to_integer<unsigned>(bytes[i]);
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A table entry in the spacing and letter case of ToHex.
inline std::string Normal(std::string_view hex)
{
    return ToHex(Hex(hex));
}

// The message of the failure `f` raises, or "<no failure>".
template <class F>
std::string FailureText(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "<unknown failure>";
    }
    return "<no failure>";
}

// Every strict prefix of `bytes` makes `decode` fail with an exception of type E.
template <class E, class Decode>
void ExpectEveryPrefixFails(std::span<const std::byte> bytes, Decode&& decode)
{
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto prefix = bytes.first(length);
        bool failed = false;
        try {
            decode(prefix);
        } catch (const E&) {
            failed = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "prefix of " << length << " bytes failed with another type: " << e.what();
            failed = true;
        }
        EXPECT_TRUE(failed) << "prefix of " << length << " of " << ToHex(bytes) << " decoded";
    }
}

// One golden form of a value: the bytes it encodes to ("" when the form is not part of the case),
// how to encode it, and how to decode bytes and encode the result again.
struct Form {
    std::string Name;
    std::string Hex;
    std::function<std::vector<std::byte>()> Encode;
    std::function<std::vector<std::byte>(std::span<const std::byte>)> Recode;
};

// The form of `value` through a serializer class (CompactSerializer, MessagePackSerializer):
// Serializer::Serialize(value, options...) and Serializer::Deserialize<T>(bytes, options...), the
// latter without the options when it takes none.
template <class Serializer, class T, class... Options>
Form FormOf(std::string name, T value, std::string hex, const Options&... options)
{
    Form form{std::move(name), std::move(hex), {}, {}};
    form.Encode = [value, options...] { return Serializer::Serialize(value, options...); };
    form.Recode = [options...](std::span<const std::byte> bytes) {
        if constexpr (requires { Serializer::template Deserialize<T>(bytes, options...); })
            return Serializer::Serialize(Serializer::template Deserialize<T>(bytes, options...), options...);
        else
            return Serializer::Serialize(Serializer::template Deserialize<T>(bytes), options...);
    };
    return form;
}

// A value's forms in both binary encodings, the MessagePack one with `options`.
struct BinaryForms {
    Form Compact;
    Form MessagePack;
};

template <class CompactSerializer, class MessagePackSerializer, class T, class... MessagePackOptions>
BinaryForms BinaryFormsOf(const std::string& name, const T& value, std::string compactHex, std::string messagePackHex,
                          const MessagePackOptions&... options)
{
    return {FormOf<CompactSerializer>(name, value, std::move(compactHex)),
            FormOf<MessagePackSerializer>(name, value, std::move(messagePackHex), options...)};
}

// The value encodes to the golden bytes, and decoding them and encoding again gives them back.
inline void ExpectGolden(const Form& form)
{
    if (form.Hex.empty())
        return;
    SCOPED_TRACE(form.Name);
    EXPECT_EQ(ToHex(form.Encode()), Normal(form.Hex));
    EXPECT_EQ(ToHex(form.Recode(Hex(form.Hex))), Normal(form.Hex));
}

// Every strict prefix of the golden bytes fails to decode with an exception of type E.
template <class E>
void ExpectEveryPrefixFails(const Form& form)
{
    if (form.Hex.empty())
        return;
    SCOPED_TRACE(form.Name);
    ExpectEveryPrefixFails<E>(Hex(form.Hex), form.Recode);
}

} // namespace Veyra::Common::Golden
