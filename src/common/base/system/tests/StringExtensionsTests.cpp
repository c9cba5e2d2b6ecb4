// SPDX-License-Identifier: GPL-3.0-or-later
// Composite formatting: template parsing and its fallback, default argument texts, and tables
// of .NET numeric and date/time formats.
#include "LocalZone.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/StringExtensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Veyra::Common;

// The fallback is all or nothing. If any item cannot be filled, no item is: the template comes
// back as written, followed by the default text of each argument, separated by spaces. With only
// "A" given, "{0} and {1}" yields "{0} and {1} A", not "A and {1}".
TEST(StringExtensionsFormat, FallsBackToTheTemplateAndTheArguments)
{
    EXPECT_EQ(StringExtensions::Format("Hello {0}", "World"), "Hello World");
    EXPECT_EQ(StringExtensions::Format("Hello {x}", "World"), "Hello {x} World");
    EXPECT_EQ(StringExtensions::Format("{0} and {1}", "A"), "{0} and {1} A");
    EXPECT_EQ(StringExtensions::Format("Load {x}", 5), "Load {x} 5");
    // With no arguments there is nothing to append, so the template returns unchanged, without a
    // trailing space.
    EXPECT_EQ(StringExtensions::Format("no args {0}"), "no args {0}");
    EXPECT_EQ(StringExtensions::Format("plain"), "plain");

    // Each entry breaks one parsing rule: unclosed or stray braces, a missing width, a space
    // before the index, a brace inside the format, a sign on the index, text after a number, or a
    // number too large. In the last entry a good item comes before the lone brace and still does
    // not rescue the template.
    const char* malformed[] = {"{",        "}",    "a } b",  "{0",    "{0:",       "{0,}",        "{0,-}", "{ 0}",
                               "{0:x{y}}", "{-1}", "{0,5x}", "{0 1}", "{1000000}", "{0,1000000}", "x{0}}"};
    for (const char* format : malformed) {
        // Two arguments are passed so that index 0 always has a value, which leaves the syntax as
        // the reason for failure. TryFormat reports the same failure as an empty optional instead
        // of building the fallback text.
        EXPECT_EQ(StringExtensions::Format(format, 1, true), std::string(format) + " 1 True") << format;
        EXPECT_FALSE(StringExtensions::TryFormat(format, 1, true).has_value()) << format;
    }
    // A format that does not suit its argument fails the whole template.
    EXPECT_EQ(StringExtensions::Format("{0:X} {1}", 1.5, "a"), "{0:X} {1} 1.5 a");
    // D takes integers only, so a double fails even when it holds a whole number; the appended
    // default text of 2.0 is "2". The next line is the reverse case, R being refused for an
    // integer.
    EXPECT_EQ(StringExtensions::Format("{0:D}", 2.0), "{0:D} 2");
    EXPECT_EQ(StringExtensions::Format("{0:R}", 5), "{0:R} 5");
    EXPECT_EQ(StringExtensions::Format("{0:Q}", 5), "{0:Q} 5");
}

TEST(StringExtensionsFormat, EscapesAlignmentAndArgumentLists)
{
    // Doubled braces become literal ones before items are looked for, so "{{0}}" prints "{0}" and
    // only the single-braced item takes the 7.
    EXPECT_EQ(StringExtensions::Format("{{0}} {0}", 7), "{0} 7");
    EXPECT_EQ(StringExtensions::Format("}}{0}{{", 5), "}5{");
    EXPECT_EQ(StringExtensions::Format("[{0,5}]", 42), "[   42]");
    EXPECT_EQ(StringExtensions::Format("[{0,-5}]", 42), "[42   ]");
    // Spaces may surround the comma and the width, though not precede the index. The format runs
    // before the padding: D2 turns 7 into "07", then width -4 adds two spaces on the right.
    EXPECT_EQ(StringExtensions::Format("[{0 , -4 :D2}]", 7), "[07  ]");
    // Widths count UTF-16 units, not bytes. This character has two bytes but one unit, so width 3
    // adds two spaces; the next has four bytes and two units, so it gets one.
    EXPECT_EQ(StringExtensions::Format("[{0,3}]", "\xC3\xA9"), "[  \xC3\xA9]"); // one UTF-16 unit
    EXPECT_EQ(StringExtensions::Format("[{0,3}]", "\xF0\x9F\x98\x80"), "[ \xF0\x9F\x98\x80]"); // two units
    // The width is a minimum: longer text is kept whole, never cut.
    EXPECT_EQ(StringExtensions::Format("[{0,2}]", "long"), "[long]");
    EXPECT_EQ(StringExtensions::Format("{1}{0}{1}", "a", "b"), "bab");
    // A null pointer, a null string and an empty optional all count as present arguments with
    // empty text. The template is therefore filled and only its two bars remain.
    EXPECT_EQ(StringExtensions::Format("{0}|{1}|{2}", nullptr, static_cast<const char*>(nullptr), std::optional<int>()),
              "||");
    EXPECT_EQ(StringExtensions::Format("{0}", std::optional<int>(3)), "3");
    EXPECT_EQ(StringExtensions::Format("{0}", 'c'), "c");

    const std::vector<FormatArg> args = {1, "two", 3.5};
    EXPECT_EQ(StringExtensions::Format("{0} {1} {2}", args), "1 two 3.5");
    // Arguments the template does not mention are no error; only an index without an argument is.
    EXPECT_EQ(StringExtensions::Format("{2}", {FormatArg(1), FormatArg(2), FormatArg(3)}), "3");
    EXPECT_EQ(StringExtensions::TryFormat("{0:00}", 7).value(), "07");
}

TEST(StringExtensionsFormat, DefaultTextOfEachArgumentType)
{
    // The argument is stored as a FormatArg, so each row also goes through the conversion from its
    // C++ type, which decides the default text.
    struct Case {
        FormatArg arg;
        std::string_view text;
    };
    // Doubles print the shortest digits that read back to the same value, and switch to an
    // exponent at 1E+15 and below 0.0001. A float keeps its own precision: 0.1f gives "0.1", not
    // the longer digits of its double value, and it already switches at 1E+07.
    const Case cases[] = {
        {true, "True"},
        {false, "False"},
        {-1, "-1"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"},
        {1.5e-5, "1.5E-05"},
        {-0.0, "-0"},
        {0.1f, "0.1"},
        {1e7f, "1E+07"},
        {std::nan(""), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {1.7976931348623157e308, "1.7976931348623157E+308"},
        {DateTime(2009, 6, 15, 13, 45, 30), "06/15/2009 13:45:30"},
        {TimeSpan(0, 1, 30), "00:01:30"},
        {Guid::Parse("00112233-4455-6677-8899-aabbccddeeff"), "00112233-4455-6677-8899-aabbccddeeff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.arg.ToString(), c.text);
}

TEST(StringExtensionsFormat, NumericFormatTable)
{
    // The type of the value matters as much as its number. Hexadecimal shows two's complement at
    // the argument's own width, so -1 is "FF" as an int8 and eight Fs as an int.
    struct Case {
        FormatArg value;
        std::string_view format;
        std::string_view expected;
    };
    // Some custom rows need a trace. In "#,##0,," the two trailing commas each divide by 1000, so
    // 1234567890 becomes 1234.56789 and prints "1,235". With three sections, -0.001 under "0.0"
    // rounds to zero and so takes the third one, while a single section keeps the sign and prints
    // "-0.00". A # prints no insignificant zero, so 0.0 under "#.##" leaves nothing at all.
    const Case cases[] = {
        // integers: standard
        {42, "D5", "00042"},
        {-42, "D5", "-00042"},
        {255, "X", "FF"},
        {255, "x4", "00ff"},
        {-1, "X", "FFFFFFFF"},
        {std::int64_t{-1}, "x", "ffffffffffffffff"},
        {std::int8_t{-1}, "X", "FF"},
        {std::int16_t{-2}, "x", "fffe"},
        {5, "B8", "00000101"},
        {1234567, "N", "1,234,567.00"},
        {1234567, "N0", "1,234,567"},
        {-1234567, "N1", "-1,234,567.0"},
        {1234, "F", "1234.00"},
        {12345, "E2", "1.23E+004"},
        {12345, "G3", "1.23E+04"},
        {12345, "G", "12345"},
        {12, "P0", "1,200 %"},
        {-5, "C", "(\u00A45.00)"},
        // doubles: standard
        {1234.5678, "F2", "1234.57"},
        {1234.5678, "F0", "1235"},
        {-0.001, "F2", "-0.00"},
        {1.005, "F2", "1.00"}, // the exact binary value is below 1.005
        {-1234.5, "N1", "-1,234.5"},
        {0.5, "P", "50.00 %"},
        {0.12345, "P1", "12.3 %"},
        {-0.5, "P0", "-50 %"},
        {1234.5678, "E", "1.234568E+003"},
        {1234.5678, "e2", "1.23e+003"},
        {0.0, "E2", "0.00E+000"},
        {0.000123, "E1", "1.2E-004"},
        {1234.5678, "G", "1234.5678"},
        {1234.5678, "G3", "1.23E+03"},
        {0.000012345, "g2", "1.2e-05"},
        {1.0 / 3.0, "R", "0.3333333333333333"},
        {1.0 / 3.0, "G17", "0.33333333333333331"},
        {1e21, "N0", "1,000,000,000,000,000,000,000"},
        {2.5, "C1", "\u00A42.5"},
        // custom patterns
        {1234.5678, "0.00", "1234.57"},
        {1234.5678, "#,##0.00", "1,234.57"},
        {0.5, "0.#", "0.5"},
        {1.0, "0.#", "1"},
        {1.04, "0.#", "1"},
        {0.0, "#.##", ""},
        {5, "000", "005"},
        {1234567, "#,#", "1,234,567"},
        {1234567890, "#,##0,,", "1,235"},
        {0.25, "0%", "25%"},
        {0.0025, "0.0\u2030", "2.5\u2030"},
        {-5, "0;(0)", "(5)"},
        {0, "0;(0);zero", "zero"},
        {5, "0;(0);zero", "5"},
        {-0.001, "0.0;(0.0);zero", "zero"},
        {12345, "0.00E+00", "1.23E+04"},
        {0.00012345, "0.0e0", "1.2e-4"},
        {1.005, "0.00", "1.01"}, // 15 significant digits first, then half up
        {-0.001, "0.00", "-0.00"},
        {-5, "0", "-5"},
        {42, "'#'0", "#42"},
        {42, "\\#0 \"pcs\"", "#42 pcs"},
        {42, "[00]", "[42]"},
        {123.456, "00000.0000", "00123.4560"},
        {std::numeric_limits<std::uint64_t>::max(), "#,0", "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases) {
        // The format goes straight to the argument, so template parsing and its fallback play no
        // part here. The culture is passed explicitly, which keeps the rows independent of the
        // current one.
        EXPECT_EQ(c.value.ToString(c.format, NumberFormatInfo::Invariant()), c.expected)
            << "format " << c.format << " of " << c.value.ToString();
    }
}

TEST(StringExtensionsFormat, CultureSeparatorsAndCurrentCulture)
{
    NumberFormatInfo german;
    german.NumberDecimalSeparator = ",";
    german.NumberGroupSeparator = ".";
    // The culture given applies to every item, including {2}, which has no format of its own.
    EXPECT_EQ(StringExtensions::Format(german, "{0:N2}|{1:0.0}|{2}", 1234.5, 1.5, 0.25), "1.234,50|1,5|0,25");
    EXPECT_EQ(StringExtensions::Format("{0:N2}", 1234.5), "1,234.50"); // invariant by default

    NumberFormatInfo indian;
    // Group sizes count from the decimal point leftwards and the last one repeats: 789, then 56,
    // 34 and 12.
    indian.NumberGroupSizes = {3, 2};
    EXPECT_EQ(FormatArg(123456789).ToString("N0", indian), "12,34,56,789");
    EXPECT_EQ(FormatArg(123456789).ToString("#,#", indian), "12,34,56,789");

    // This changes shared state that calls without a culture read from then on. It has to be set
    // back below, or later checks in the same process would print commas. The check between uses
    // EXPECT, which does not leave the test on failure, so the reset is still reached.
    NumberFormatInfo::SetCurrent(german);
    EXPECT_EQ(StringExtensions::Format("{0:F1}", 2.25), "2,2"); // ties to even on the exact binary value
    NumberFormatInfo::SetCurrent(NumberFormatInfo::Invariant());
    EXPECT_EQ(StringExtensions::Format("{0:F1}", 2.25), "2.2");
}

TEST(StringExtensionsFormat, DateTimeFormatTable)
{
    const DateTime unspecified(2009, 6, 15, 13, 45, 30, 123);
    // SpecifyKind relabels the value without moving its clock time, so the two values differ only
    // in what K, zzz and "o" print for the zone.
    const DateTime utc = DateTime::SpecifyKind(unspecified, DateTimeKind::Utc);
    struct Case {
        DateTime value;
        std::string_view format;
        std::string_view expected;
    };
    // One letter alone selects a standard format; a leading % makes it a custom one, so "d" is the
    // short date and "%d" the day number. For 123 ms, fffffff prints all seven digits, FFFFFFF
    // drops the trailing zeros and f cuts to "1". When FFF has nothing to print, the dot before it
    // goes as well.
    const Case cases[] = {
        {unspecified, "yyyy-MM-dd HH:mm:ss.fff", "2009-06-15 13:45:30.123"},
        {utc, "o", "2009-06-15T13:45:30.1230000Z"},
        {unspecified, "O", "2009-06-15T13:45:30.1230000"},
        {unspecified, "s", "2009-06-15T13:45:30"},
        {unspecified, "u", "2009-06-15 13:45:30Z"},
        {unspecified, "d", "06/15/2009"},
        {unspecified, "D", "Monday, 15 June 2009"},
        {unspecified, "f", "Monday, 15 June 2009 13:45"},
        {unspecified, "F", "Monday, 15 June 2009 13:45:30"},
        {unspecified, "g", "06/15/2009 13:45"},
        {unspecified, "", "06/15/2009 13:45:30"},
        {unspecified, "M", "June 15"},
        {unspecified, "Y", "2009 June"},
        {unspecified, "t", "13:45"},
        {unspecified, "T", "13:45:30"},
        {unspecified, "R", "Mon, 15 Jun 2009 13:45:30 GMT"},
        {unspecified, "h:mm tt", "1:45 PM"},
        {DateTime(2009, 6, 15, 0, 5, 0), "hh:mm t", "12:05 A"},
        {unspecified, "%d", "15"},
        {unspecified, "%M/%d", "6/15"},
        {unspecified, "ddd MMM", "Mon Jun"},
        {unspecified, "dddd MMMM", "Monday June"},
        {unspecified, "yy|y|yyy|yyyyy", "09|9|2009|02009"},
        {DateTime(5, 1, 1), "yyyy|yy", "0005|05"},
        {DateTime(2009, 6, 15, 13, 45, 30, 120), "ss.FFF", "30.12"},
        {DateTime(2009, 6, 15, 13, 45, 30), "ss.FFF", "30"},
        {unspecified, "fffffff|FFFFFFF|f", "1230000|123|1"},
        {unspecified, "'Day' d 'of' MMMM", "Day 15 of June"},
        {unspecified, "HH\\h mm\\m", "13h 45m"},
        {unspecified, "\"yyyy\" yyyy", "yyyy 2009"},
        {unspecified, "gg yyyy", "A.D. 2009"},
        {utc, "K|zzz", "Z|+00:00"},
        {unspecified, "[K]", "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.ToString(c.format), c.expected) << "format " << c.format;

    // A date formatted directly throws on a bad format, where the composite form would fall back.
    // Here are more fraction digits than the seven a tick allows, an open quote, a % with nothing
    // usable after it, an unknown single letter and a trailing backslash.
    for (const char* bad : {"fffffffff", "'open", "%", "%%", "q", "yyyy\\"})
        EXPECT_THROW(unspecified.ToString(bad), FormatException) << bad;
}

TEST(StringExtensionsFormat, DateTimeOffsetAndLocalZoneFormats)
{
    const DateTimeOffset value(2009, 6, 15, 13, 45, 30, 123, TimeSpan(5, 30, 0));
    EXPECT_EQ(value.ToString(), "06/15/2009 13:45:30 +05:30");
    EXPECT_EQ(value.ToString("o"), "2009-06-15T13:45:30.1230000+05:30");
    // "u" and "r" move to UTC first, 13:45 less 5:30 being 08:15, while "o" and "G" keep the clock
    // time of the offset.
    EXPECT_EQ(value.ToString("u"), "2009-06-15 08:15:30Z");
    EXPECT_EQ(value.ToString("r"), "Mon, 15 Jun 2009 08:15:30 GMT");
    EXPECT_EQ(value.ToString("G"), "06/15/2009 13:45:30");
    EXPECT_EQ(value.ToString("z|zz|zzz|K"), "+5|+05|+05:30|+05:30");
    EXPECT_EQ(DateTimeOffset(2009, 6, 15, 0, 0, 0, TimeSpan(-3, 0, 0)).ToString("zzz"), "-03:00");
    // "U" is refused for a value with an offset, although a DateTime accepts it, as seen below.
    EXPECT_THROW(value.ToString("U"), FormatException);

    // The remaining results depend on the local zone, so the zone object must outlive them.
    // January is then at -05:00 and July at -04:00.
    const VeyraTest::ScopedLocalZone zone(VeyraTest::UsEastern);
    const DateTime winterLocal(2024, 1, 15, 7, 0, 0, DateTimeKind::Local);
    EXPECT_EQ(winterLocal.ToString("o"), "2024-01-15T07:00:00.0000000-05:00");
    EXPECT_EQ(DateTime(2024, 7, 15, 7, 0, 0, DateTimeKind::Local).ToString("K zz"), "-04:00 -04");
    // "U" converts before printing: 07:00 at -05:00 is 12:00 UTC.
    EXPECT_EQ(winterLocal.ToString("U"), "Monday, 15 January 2024 12:00:00");
    EXPECT_EQ(DateTime(2024, 1, 15, 7, 0, 0).ToString("zzz"), "-05:00"); // Unspecified reads as local
}

TEST(StringExtensionsFormat, ValueTypesThroughTheComposite)
{
    EXPECT_EQ(StringExtensions::Format("{0:yyyy-MM-dd}", DateTime(2024, 2, 29)), "2024-02-29");
    // Each type reads the format in its own way: N on a Guid means digits without dashes, not
    // grouped thousands.
    EXPECT_EQ(StringExtensions::Format("{0:N}", Guid::Parse("00112233-4455-6677-8899-aabbccddeeff")),
              "00112233445566778899aabbccddeeff");
    // Only the first colon separates the index from the format; the later, escaped one reaches the
    // TimeSpan, which requires the escape.
    EXPECT_EQ(StringExtensions::Format("{0:hh\\:mm}", TimeSpan(1, 2, 0)), "01:02");
    EXPECT_EQ(StringExtensions::Format("{0:zzz}", DateTimeOffset(2024, 1, 1, 0, 0, 0, TimeSpan(8, 0, 0))), "+08:00");
    EXPECT_EQ(StringExtensions::Format("{0:X} {0:yyyy}", true), "True True"); // bool ignores formats
    // Text ignores its format just as bool does, so an unsuitable one causes no fallback here,
    // unlike X on a double.
    EXPECT_EQ(StringExtensions::Format("{0:0.00}", "text"), "text");
    EXPECT_EQ(StringExtensions::Format("{0:ND}", Guid()), "{0:ND} " + Guid().ToString());
}
