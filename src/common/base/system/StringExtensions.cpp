// SPDX-License-Identifier: GPL-3.0-or-later
// Composite format parsing and the failure-tolerant Format/TryFormat.
#include "common/base/system/StringExtensions.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/FormatInternal.h"
#include "common/base/system/Utf16.h"

#include <new>

namespace Veyra::Common {

namespace {

// Expands composite templates into text and degrades step by step when that fails. FormatCore
// scans the template once, copying literal runs and handing each item to FormatArg::AppendTo,
// which picks the formatter by the type held. TryFormat turns a malformed template or an
// unsuitable format into nullopt, and Format then falls back to the template joined with its
// arguments. Output is appended as the scan goes, so a failed attempt leaves partial text that
// must be thrown away.
constexpr int IndexLimit = 1'000'000;
constexpr int WidthLimit = 1'000'000;

bool IsDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Appends the composite format result; false when the template is malformed or refers to a
// missing argument. Argument formatting may throw FormatException.
bool FormatCore(std::string& out, std::string_view format, std::span<const FormatArg> args,
                const NumberFormatInfo& info)
{
    // Each round of the outer loop copies literal text up to an item, then parses and appends that
    // item.
    const std::size_t len = format.size();
    std::size_t pos = 0;
    for (;;) {
        std::size_t literalStart = pos;
        while (pos < len) {
            const char ch = format[pos];
            if (ch == '{' || ch == '}') {
                // The literal run is flushed before the brace is examined. In "a{{b" this appends
                // "a", the doubled brace adds one "{", and the next run starts at position 3 with
                // "b".
                out.append(format, literalStart, pos - literalStart);
                if (pos + 1 < len && format[pos + 1] == ch) {
                    out += ch; // "{{" or "}}"
                    pos += 2;
                    literalStart = pos;
                    continue;
                }
                // A lone closing brace outside an item is malformed, whereas a lone opening brace
                // starts an item.
                if (ch == '}')
                    return false;
                break;
            }
            ++pos;
        }
        // The scan stops either at the end of the template or on an opening brace, so reaching the
        // end means the whole template was well formed.
        if (pos >= len) {
            out.append(format, literalStart, pos - literalStart);
            return true;
        }

        // A format item: '{' index [',' alignment] [':' format] '}'.
        ++pos;
        // The index must follow the brace directly: "{}" and "{ 0}" both fail.
        if (pos >= len || !IsDigit(format[pos]))
            return false;
        int index = 0;
        while (pos < len && IsDigit(format[pos])) {
            index = index * 10 + (format[pos] - '0');
            // Checked after every digit, so the value entering the next multiplication is at most
            // 999,999 and the int cannot overflow however many digits follow.
            if (index >= IndexLimit)
                return false;
            ++pos;
        }
        while (pos < len && format[pos] == ' ')
            ++pos;

        // Zero stands for no alignment, so "{0,0}" behaves like "{0}".
        int width = 0;
        bool leftJustify = false;
        if (pos < len && format[pos] == ',') {
            ++pos;
            while (pos < len && format[pos] == ' ')
                ++pos;
            if (pos < len && format[pos] == '-') {
                leftJustify = true;
                ++pos;
            }
            if (pos >= len || !IsDigit(format[pos]))
                return false;
            while (pos < len && IsDigit(format[pos])) {
                width = width * 10 + (format[pos] - '0');
                if (width >= WidthLimit)
                    return false;
                ++pos;
            }
            while (pos < len && format[pos] == ' ')
                ++pos;
        }

        // Stays empty for both "{0}" and "{0:}", which therefore give the default text.
        std::string_view itemFormat;
        if (pos < len && format[pos] == ':') {
            // The first closing brace ends the item, so braces cannot be escaped inside a format.
            // "{0:N2}" yields "N2".
            const std::size_t start = ++pos;
            for (;;) {
                if (pos >= len || format[pos] == '{')
                    return false; // unterminated item, or a brace inside its format
                if (format[pos] == '}')
                    break;
                ++pos;
            }
            itemFormat = format.substr(start, pos - start);
        } else if (pos >= len || format[pos] != '}') {
            return false;
        }
        ++pos; // the closing '}'

        // Done only once the item's syntax has been accepted; the index was built from digits and
        // is never negative, so the cast keeps its value.
        if (static_cast<std::size_t>(index) >= args.size())
            return false;

        // An offset, not a pointer, because appending may reallocate the buffer. It separates this
        // item's text from what came before it.
        const std::size_t itemStart = out.size();
        args[static_cast<std::size_t>(index)].AppendTo(out, itemFormat, info);
        if (width > 0) {
            // Alignment counts UTF-16 code units, as .NET does.
            const std::size_t written = Utf16::LengthOfUtf8(std::string_view(out).substr(itemStart));
            if (written < static_cast<std::size_t>(width)) {
                // For 42, "{0,5}" gives three spaces and then 42, while "{0,-5}" puts them after
                // it. Text wider than the width is kept whole.
                const std::size_t padding = static_cast<std::size_t>(width) - written;
                if (leftJustify)
                    out.append(padding, ' ');
                else
                    out.insert(itemStart, padding, ' ');
            }
        }
    }
}

} // namespace

// Appends without clearing, so the caller's earlier text survives. The visitor holds references
// and views, which is fine as it lives only for this call.
void FormatArg::AppendTo(std::string& out, std::string_view format, const NumberFormatInfo& provider) const
{
    struct Visitor {
        std::string& out;
        std::string_view format;
        const NumberFormatInfo& info;

        // Null adds no text, yet an alignment in the template still pads it to full width.
        void operator()(std::monostate) const {}
        void operator()(const Signed& v) const { FormatDetail::AppendSigned(out, v.value, v.bits, format, info); }
        void operator()(const Unsigned& v) const { FormatDetail::AppendUnsigned(out, v.value, v.bits, format, info); }
        void operator()(double v) const { FormatDetail::AppendDouble(out, v, false, format, info); }
        // After the widening, the true flag is the only sign that the value was a float.
        void operator()(float v) const { FormatDetail::AppendDouble(out, static_cast<double>(v), true, format, info); }
        void operator()(bool v) const { out += v ? "True" : "False"; }
        void operator()(const std::string& v) const { out += v; }
        void operator()(const DateTime& v) const { FormatDetail::AppendDateTime(out, v, format, info); }
        void operator()(const DateTimeOffset& v) const { FormatDetail::AppendDateTimeOffset(out, v, format, info); }
        void operator()(const TimeSpan& v) const { FormatDetail::AppendTimeSpan(out, v, format, info); }
        void operator()(const Guid& v) const
        {
            // Only the length is checked here; a single unsuitable letter is left to
            // Guid::ToString.
            if (format.size() > 1)
                throw FormatException("Format string can be only \"D\", \"d\", \"N\", \"n\", \"P\", "
                                      "\"p\", \"B\", \"b\", \"X\" or \"x\".");
            out += v.ToString(format.empty() ? 'D' : format[0]);
        }
    };
    std::visit(Visitor{out, format, provider}, value_);
}

std::string FormatArg::ToString(std::string_view format, const NumberFormatInfo& provider) const
{
    std::string out;
    AppendTo(out, format, provider);
    return out;
}

std::string FormatArg::ToString(std::string_view format) const
{
    // Held in a local for the whole call, since the overload below takes only a reference.
    const auto culture = NumberFormatInfo::Current();
    return ToString(format, *culture);
}

std::string StringExtensions::JoinWithArguments(std::string_view format, std::span<const FormatArg> args,
                                                const NumberFormatInfo& provider)
{
    std::string out(format);
    for (const FormatArg& arg : args) {
        out += ' ';
        // The empty format matters: the format that failed in the template is not tried again. "x
        // {0" with 5 becomes "x {0 5", and a null argument leaves just its space.
        arg.AppendTo(out, {}, provider);
    }
    return out;
}

std::optional<std::string> StringExtensions::TryFormat(const NumberFormatInfo& provider, std::string_view format,
                                                       std::span<const FormatArg> args)
{
    std::string out;
    // A size guess of 16 bytes per argument to save reallocations; longer results still grow the
    // string.
    out.reserve(format.size() + 16 * args.size());
    try {
        if (FormatCore(out, format, args, provider))
            return out;
    } catch (const std::bad_alloc&) {
        // This handler has to precede the one for std::exception, its base class, or running out
        // of memory would be reported as a bad template.
        throw;
    } catch (const std::exception&) {
        // A format that does not suit its argument, or a value it cannot show.
    }
    return std::nullopt;
}

std::optional<std::string> StringExtensions::TryFormat(std::string_view format, std::span<const FormatArg> args)
{
    const auto culture = NumberFormatInfo::Current();
    return TryFormat(*culture, format, args);
}

std::string StringExtensions::Format(const NumberFormatInfo& provider, std::string_view format,
                                     std::span<const FormatArg> args)
{
    try {
        // An allocation failure in here skips the joined fallback and goes straight to the handler
        // below.
        if (auto result = TryFormat(provider, format, args))
            return std::move(*result);
        return JoinWithArguments(format, args, provider);
    } catch (...) {
        // Out of memory or a failure while building the fallback: the template alone.
        try {
            return std::string(format);
        } catch (...) {
            // An empty string needs no allocation, so this last step cannot fail.
            return {};
        }
    }
}

std::string StringExtensions::Format(std::string_view format, std::span<const FormatArg> args)
{
    try {
        const auto culture = NumberFormatInfo::Current();
        return Format(*culture, format, args);
    } catch (...) {
        // The overload called above catches everything itself, so this is reached only when
        // fetching the current culture throws.
        return Format(NumberFormatInfo::Invariant(), format, args);
    }
}

} // namespace Veyra::Common
