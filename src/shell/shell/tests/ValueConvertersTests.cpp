// SPDX-License-Identifier: GPL-3.0-or-later
// The shared value conversions, case by case.
#include "shell/shell/ValueConverters.h"

#include "ui-kit/texts/Strings.h"

#include <QColor>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

using C = ValueConverters;

// Calls the static converters directly, so no object or fixture carries state from one check to
// the next. Values go in as QVariant, which is why the type of a literal matters as much as its
// content: 0, an empty string and an empty variant all count as null, although Qt itself would not
// call a variant holding 0 null.
TEST(ValueConvertersTest, EmptinessEqualityChoiceAndSweep)
{
    EXPECT_TRUE(C::isNull(QVariant()));
    EXPECT_TRUE(C::isNull(0));
    EXPECT_TRUE(C::isNull(QString()));
    EXPECT_FALSE(C::isNull(5));
    EXPECT_FALSE(C::isNull(QStringLiteral("x")));
    // The INVERT parameter flips the answer: an empty variant is null, so the result turns from
    // true to false.
    EXPECT_FALSE(C::isNull(QVariant(), QStringLiteral("INVERT")));
    // Both sides are compared as text, so the number 12 equals "12" and an empty variant equals an
    // empty string. Case still counts.
    EXPECT_TRUE(C::stringEquals(12, QStringLiteral("12")));
    EXPECT_TRUE(C::stringEquals(QVariant(), QString()));
    EXPECT_FALSE(C::stringEquals(QStringLiteral("a"), QStringLiteral("A")));

    // With a false flag and no third entry there is nothing to show. The result is an invalid
    // variant, which a caller can tell from an empty string.
    EXPECT_FALSE(C::visibleString({false, QStringLiteral("on")}).isValid());
    EXPECT_EQ(C::visibleString({true, QStringLiteral("on"), QStringLiteral("off")}).toString(), QStringLiteral("on"));
    EXPECT_EQ(C::visibleString({false, QStringLiteral("on"), QStringLiteral("off")}).toString(), QStringLiteral("off"));
    EXPECT_EQ(C::visibleString({1, QStringLiteral("on")}).toList().size(), 2); // not a flag: the list back

    // The sweep is value / (maximum - minimum) * 360. Here 50 / 100 * 360 gives 180, and the next
    // line has the same width of 100 and so the same angle; taking the minimum off first would
    // give 0 there.
    EXPECT_DOUBLE_EQ(C::rangeToSweep({50.0, 0.0, 100.0}), 180);
    EXPECT_DOUBLE_EQ(C::rangeToSweep({50.0, 50.0, 150.0}), 180); // the value is not reduced by the minimum
    // Missing bounds act as 0 and 100: 25 / 100 * 360 = 90.
    EXPECT_DOUBLE_EQ(C::rangeToSweep({25.0}), 90);
}

TEST(ValueConvertersTest, FormattingOfFlagsSizesMoneyAndFormats)
{
    // A fixed locale keeps the currency sign and the decimal point the same on every machine.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The expected text is read from the same table instead of being written out, so the check
    // does not depend on the wording for "On".
    EXPECT_EQ(C::StringFormat(true, QString(), us), Resources::Strings::GetString(u"On").value_or(QString()));
    EXPECT_EQ(C::StringFormat(0, QStringLiteral("size"), us), QStringLiteral("0 B"));
    // Sizes step by 1024: 1536 / 1024 = 1.5. The next line gives exactly 1 and shows no decimals,
    // and its parameter shows that the word "size" is matched without regard to case.
    EXPECT_EQ(C::StringFormat(1536, QStringLiteral("size"), us), QStringLiteral("1.5 KB"));
    EXPECT_EQ(C::StringFormat(1024, QStringLiteral("SIZE"), us), QStringLiteral("1 KB"));
    EXPECT_EQ(C::StringFormat(12.5, QStringLiteral("money"), us), QStringLiteral("$12.50"));
    // Not a number and no text "size": the value is the format, the parameter its argument.
    EXPECT_EQ(C::StringFormat(QStringLiteral("abc"), QStringLiteral("size"), us), QStringLiteral("abc"));
    EXPECT_EQ(C::StringFormat(QStringLiteral("{0} left"), QStringLiteral("3"), us), QStringLiteral("3 left"));
    // A format that cannot be applied: its text and the argument joined by a space.
    EXPECT_EQ(C::StringFormat(QStringLiteral("a {"), QString(), us), QStringLiteral("a { "));

    // With no text for the type and member, the bare member name comes back, so a missing
    // translation still leaves something readable.
    EXPECT_EQ(C::enumLocalizationName(QStringLiteral("NoSuchType"), QStringLiteral("Member")),
              QStringLiteral("Member"));
}

TEST(ValueConvertersTest, EnumerationNamesAndResourceKeys)
{
    const QStringList themes{QStringLiteral("FollowingSystem"), QStringLiteral("Light"), QStringLiteral("Dark")};
    // The result is the position in the list. Blanks around the name and its case are ignored, so
    // " dark" finds "Dark" at index 2.
    EXPECT_EQ(ValueConverters::enumConvert(QStringLiteral(" dark"), themes), QVariant(2));
    // A name outside the list comes back unchanged instead of as an index or an empty value.
    EXPECT_EQ(ValueConverters::enumConvert(QStringLiteral("Sepia"), themes), QVariant(QStringLiteral("Sepia")));
    EXPECT_EQ(ValueConverters::enumConvert(QVariant::fromValue<quint8>(1), themes), QVariant(1));
    // A fraction is neither rounded nor cut to an index; 2.5 stays 2.5.
    EXPECT_EQ(ValueConverters::enumConvert(2.5, themes), QVariant(2.5));

    // Takes the place of the resource table and knows just two keys. "Unknown" has to be one of
    // them because the font icon cases fall back to it.
    const auto lookup = [](const QString& key) -> std::optional<QVariant> {
        if (key == u"home" || key == u"Unknown") {
            return QVariant(QStringLiteral("path of ") + key);
        }
        return std::nullopt;
    };
    using Outcome = ValueConverters::ResourceOutcome;
    // One row holds the inputs and both parts of the result. An empty `found` means that no value
    // is expected.
    struct Case {
        QVariant value;
        const char* parameter;
        Outcome outcome;
        const char* found;
    };
    // For "nope" the lookup fails; with the FontIcon parameter, in either case, the key "Unknown"
    // is tried next and gives "path of Unknown", without it the outcome is Unset. An empty value
    // takes the same fallback, but the number 7 does not and ends as DoNothing.
    for (const Case& c :
         {Case{QStringLiteral("home"), "", Outcome::Found, "path of home"},
          Case{QStringLiteral("nope"), "FontIcon", Outcome::Found, "path of Unknown"},
          Case{QStringLiteral("nope"), "", Outcome::Unset, ""}, Case{QVariant(), "", Outcome::Nothing, ""},
          Case{QVariant(), "fonticon", Outcome::Found, "path of Unknown"},
          Case{QVariant(7), "fonticon", Outcome::DoNothing, ""}}) {
        SCOPED_TRACE(c.value.toString().toStdString() + "/" + c.parameter);
        const ValueConverters::ResourceResult result =
            ValueConverters::ResourceKeyValue(c.value, QString::fromUtf8(c.parameter), lookup);
        // Unset, Nothing and DoNothing all come with an empty text, so only the outcome tells them
        // apart.
        EXPECT_EQ(result.Outcome, c.outcome);
        EXPECT_EQ(result.Value.toString(), QString::fromUtf8(c.found));
    }
}

} // namespace
} // namespace Veyra::Zentrix::Client

namespace Veyra::Zentrix::Client {
namespace {

// Covers the conversions that depend on the exact kind of input, where a value of another kind
// must give a defined fallback.
TEST(ValueConvertersTest, ColoursEnumerationsFontsAndPlatformKeys)
{
    // The text puts alpha first, while the QColor constructor takes it last: 80 is the alpha, then
    // 00, 78 and D7 are red, green and blue.
    EXPECT_EQ(ValueConverters::colorStringToColor(QStringLiteral("#800078D7")).value<QColor>(),
              QColor(0x00, 0x78, 0xD7, 0x80));
    EXPECT_EQ(ValueConverters::colorStringToColor(QStringLiteral("not a colour")).toString(),
              QStringLiteral("not a colour"));
    // Alpha is written even for an opaque colour, hence the leading FF. The next line shows that a
    // string gives an empty result even when it spells a colour, since a QColor is required.
    EXPECT_EQ(ValueConverters::colorToHex(QVariant::fromValue(QColor(0x00, 0x78, 0xD7))), QStringLiteral("#FF0078D7"));
    EXPECT_EQ(ValueConverters::colorToHex(QStringLiteral("#FF0078D7")), QString());

    const QStringList themes{QStringLiteral("FollowingSystem"), QStringLiteral("Light"), QStringLiteral("Dark")};
    // The name is resolved through the list without regard to case: "light" is index 1, equal to
    // the value. A name that is not in the list equals no value.
    EXPECT_TRUE(ValueConverters::enumEqual(1, QStringLiteral("light"), themes));
    EXPECT_TRUE(ValueConverters::enumEqual(1, 1, themes));
    EXPECT_FALSE(ValueConverters::enumEqual(1, QStringLiteral("Dark"), themes));
    EXPECT_FALSE(ValueConverters::enumEqual(1, QStringLiteral("Unknown"), themes));
    EXPECT_FALSE(ValueConverters::enumEqual(QVariant(), 1));
    EXPECT_FALSE(ValueConverters::enumEqual(QStringLiteral("text"), 1));

    // A number is not a family name, so the default family is returned.
    EXPECT_EQ(ValueConverters::nameToFontFamily(42), QStringLiteral("Noto Sans"));

    // Each row sets the three build flags by hand, so the keys can be checked for other kinds of
    // build than the one running the test.
    struct Case {
        const char* key;
        bool steamApp, preview, rc, expected;
    } cases[] = {
        {"Windows", false, false, false, false},
        {"windows", false, false, false, false},
        {"SteamApp", true, false, false, true},
        {"OfficialRelease", true, false, false, false},
        {"OfficialRelease", false, false, false, true},
        {"GA", false, false, false, true},
        {"!GA", false, true, false, true},
        {"RC", false, true, true, false},
        {"RC", false, false, true, true},
        {"Mono", false, false, false, false},
        {"", false, false, false, false},
    };
    // The two RC rows differ only in `preview`: with it set, RC is false even though `rc` is true.
    // Keys that are not known, the empty one included, give false.
    for (const Case& test : cases) {
        EXPECT_EQ(ValueConverters::OnPlatform(QString::fromUtf8(test.key), test.steamApp, test.preview, test.rc),
                  test.expected)
            << test.key;
    }
}

} // namespace
} // namespace Veyra::Zentrix::Client
