// SPDX-License-Identifier: GPL-3.0-or-later
// Conversion of stored values: texts read under a comma-decimal locale, the conversions between
// stored kinds, records read as JSON, and the checked source-typed conversions.
#include "TestRecords.h"

#include "common/base/serialization/ConvertibleHelper.h"
#include "common/base/serialization/JsonSerializer.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <locale>
#include <memory>

extern char** environ;

namespace Veyra::Common::Testing {
namespace {

enum class Mode : std::int32_t {
    Light = 1,
    Dark = 3,
};

enum class Level : std::uint8_t {
    Low = 1,
};

// ---- rendering results and failures as text, so that one table covers every target type ----

std::string Show(bool value)
{
    return value ? "true" : "false";
}
std::string Show(char16_t value)
{
    return "U+" + fmt::format("{:04X}", static_cast<unsigned>(value));
}
std::string Show(const std::string& value)
{
    return "'" + value + "'";
}
std::string Show(const Decimal& value)
{
    return "m" + value.ToString();
}
std::string Show(const DateTime& value)
{
    return value.ToString("o");
}
std::string Show(Mode value)
{
    return "Mode(" + std::to_string(static_cast<std::int32_t>(value)) + ")";
}
std::string Show(Level value)
{
    return "Level(" + std::to_string(static_cast<unsigned>(value)) + ")";
}
std::string Show(const SelectItemDTO& value)
{
    return JsonSerializer::Serialize(value);
}
std::string Show(const ApiRspPlain& value)
{
    return JsonSerializer::Serialize(value);
}
template <std::integral I>
std::string Show(I value)
{
    return std::to_string(value);
}
template <std::floating_point F>
std::string Show(F value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return fmt::format("{}", value) + (std::signbit(value) && value == 0 ? " (negative)" : "");
}
template <class T>
std::string Show(const std::optional<T>& value)
{
    return value ? Show(*value) : "none";
}
template <class T>
std::string Show(const std::unique_ptr<T>& value)
{
    return value ? Show(*value) : "null";
}

// The result's text, or the failure's .NET type name.
template <class F>
std::string Outcome(F&& convert)
{
    try {
        return Show(convert());
    } catch (const Exception& failure) {
        return std::string(failure.TypeFullName());
    }
}

struct Case {
    const char* name;
    std::function<std::string()> convert;
    std::string expected;
};

template <class T>
std::function<std::string()> To(ConvertibleValue value)
{
    return [value = std::move(value)] { return Outcome([&] { return ConvertibleHelper::Convert<T>(value); }); };
}

template <class T, class S>
std::function<std::string()> Cast(S value)
{
    return [value] { return Outcome([&] { return ConvertibleHelper::Convert<T, S>(value); }); };
}

void Check(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(c.convert(), c.expected) << c.name;
}

const std::string Format = "System.FormatException";
const std::string Overflow = "System.OverflowException";
const std::string InvalidCast = "System.InvalidCastException";

// ---- a comma-decimal locale for the process, in C++ and in C ----

struct CommaDecimalPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

bool CommaCLocaleIsSet()
{
    return std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

// Sets a C locale whose decimal separator is ",": an installed one, or one compiled with
// localedef into `folder` (found through LOCPATH). False when neither works on this machine.
// LOCPATH is set only once the locale is there: glibc remembers a locale it failed to find.
bool SetCommaCLocale(const std::filesystem::path& folder)
{
    const std::filesystem::path built = folder / "de_DE.UTF-8";
    if (std::filesystem::exists(built)) {
        setenv("LOCPATH", folder.c_str(), 1);
        return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && CommaCLocaleIsSet();
    }
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr)
            return CommaCLocaleIsSet();
    }
    const std::string output = built.string();
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", output.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "localedef", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(child, &status, 0);
    if (!std::filesystem::exists(built))
        return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && CommaCLocaleIsSet();
}

// The C locale is compiled at most once per suite; each test sets it and the C++ one again.
class ConvertibleUnderCommaLocale : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/lumora-locale-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            folder_ = new std::filesystem::path(pattern);
    }
    static void TearDownTestSuite()
    {
        if (folder_ != nullptr) {
            std::error_code ignored;
            std::filesystem::remove_all(*folder_, ignored);
            delete folder_;
            folder_ = nullptr;
        }
        unsetenv("LOCPATH");
    }
    void SetUp() override
    {
        previous_ = std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint));
        commaCLocale_ = folder_ != nullptr && SetCommaCLocale(*folder_);
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        std::locale::global(previous_);
    }

    bool commaCLocale_ = false;

private:
    static inline std::filesystem::path* folder_ = nullptr;
    std::locale previous_;
};

TEST_F(ConvertibleUnderCommaLocale, TextsReadAsTheTargetKind)
{
    SCOPED_TRACE(commaCLocale_ ? "C locale with comma decimals" : "C locale unchanged");
    Check({
        {"number to 32-bit enum", To<Mode>("3"), "Mode(3)"},
        {"undefined enum value", To<Mode>("7"), "Mode(7)"},
        {"member name to enum", To<Mode>("Dark"), Format},
        {"8-bit enum", To<Level>("300"), Overflow},
        {"integer with sign and white space", To<std::int32_t>(" -17\t"), "-17"},
        {"plus sign", To<std::uint8_t>("+5"), "5"},
        {"minimum", To<std::int64_t>("-9223372036854775808"), "-9223372036854775808"},
        {"beyond 64 bits", To<std::uint64_t>("99999999999999999999"), Overflow},
        {"one past Int32", To<std::int32_t>("2147483648"), Overflow},
        {"negative to unsigned", To<std::uint32_t>("-1"), Overflow},
        {"negative zero to unsigned", To<std::uint32_t>("-0"), "0"},
        {"not a number", To<std::int32_t>("abc"), Format},
        {"decimal point to integer", To<std::int32_t>("1.0"), Format},
        {"inner space", To<std::int32_t>("1 2"), Format},
        {"non-ASCII digits", To<std::int32_t>("\xD9\xA1\xD9\xA2"), Format},
        {"digits after a format fault win", To<std::int32_t>("99999999999x"), Format},
        {"empty to integer", To<std::int32_t>(""), Format},

        {"decimal point", To<double>("1.5"), "1.5"},
        {"comma is a group separator", To<double>("1,5"), "15"},
        {"thousands", To<double>("1,234.5"), "1234.5"},
        {"group separator after the point", To<double>("1.2,3"), Format},
        {"leading group separator", To<double>(",5"), Format},
        {"exponent", To<double>(" -2.5E3 "), "-2500"},
        {"negative zero", To<double>("-0"), "-0 (negative)"},
        {"too large is infinity", To<double>("1e400"), "inf"},
        {"too small is zero", To<double>("-1e-400"), "-0 (negative)"},
        {"float beyond its range", To<float>("3.5e38"), "inf"},
        {"float", To<float>("0.1"), "0.1"},
        {"infinity in any case", To<double>("-infinity"), "-inf"},
        {"NaN", To<double>("NaN"), "NaN"},
        {"C library's infinity word", To<double>("inf"), Format},
        {"hexadecimal", To<double>("0x10"), Format},
        {"two signs", To<double>("+-1"), Format},
        {"decimal", To<Decimal>("-1,234.50"), "m-1234.50"},
        {"decimal beyond its range", To<Decimal>("1e40"), Overflow},

        {"true", To<bool>("true"), "true"},
        {"false in any case with white space", To<bool>(" FALSE\xC2\xA0"), "false"},
        {"yes", To<bool>("yes"), Format},
        {"one", To<bool>("1"), Format},

        {"one character", To<char16_t>("\xC3\xA9"), "U+00E9"},
        {"two characters", To<char16_t>("ab"), Format},
        {"outside the basic plane", To<char16_t>("\xF0\x9F\x98\x80"), Format},

        {"general date-time", To<DateTime>("03/09/2024 17:05:08"), "2024-03-09T17:05:08.0000000"},
        {"date only", To<DateTime>("12/31/1999"), "1999-12-31T00:00:00.0000000"},
        {"ISO with fraction", To<DateTime>("2024-03-09T17:05:08.1234567"), "2024-03-09T17:05:08.1234567"},
        {"no such day", To<DateTime>("02/30/2024 10:00:00"), Format},
        {"words", To<DateTime>("yesterday"), Format},

        {"text unchanged", To<std::string>("  as is "), "'  as is '"},
        {"text to optional int", To<std::optional<std::int32_t>>("5"), "5"},
    });
}

TEST_F(ConvertibleUnderCommaLocale, NumbersIgnoreTheCLocale)
{
    if (!commaCLocale_)
        GTEST_SKIP() << "no comma-decimal C locale on this machine (installed or built by localedef)";
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5); // the C library does read with a comma now
    EXPECT_EQ(ConvertibleHelper::Convert<double>("1.5"), 1.5);
    EXPECT_EQ(ConvertibleHelper::Convert<float>("1.5"), 1.5f);
    EXPECT_EQ(ConvertibleHelper::Convert<Decimal>("1.5"), Decimal::Parse("1.5"));
    EXPECT_EQ(ConvertibleHelper::Convert<std::string>(1.5), "1.5");
}

TEST(ConvertibleHelper, NoValueGivesTheDefault)
{
    Check({
        {"int", To<std::int32_t>({}), "0"},
        {"bool", To<bool>({}), "false"},
        {"enum", To<Mode>({}), "Mode(0)"},
        {"text", To<std::string>({}), "''"},
        {"optional int", To<std::optional<std::int32_t>>(std::optional<std::int32_t>()), "none"},
        {"optional record", To<std::optional<SelectItemDTO>>(nullptr), "none"},
        {"record pointer", To<std::unique_ptr<SelectItemDTO>>({}), "null"},
        {"record", To<SelectItemDTO>({}), "{\"Title\":\"\",\"Disable\":false}"},
    });
}

TEST(ConvertibleHelper, RecordsAreReadFromJson)
{
    Check({
        {"object", To<SelectItemDTO>("{\"Title\":\"Steam\",\"Disable\":true}"),
         "{\"Title\":\"Steam\",\"Disable\":true}"},
        {"missing members keep their defaults", To<SelectItemDTO>("{\"Disable\":true}"),
         "{\"Title\":\"\",\"Disable\":true}"},
        {"platform names", To<ApiRspPlain>("{\"\xF0\x9F\xA6\x84\":1003}"),
         "{\"\xF0\x9F\xA6\x84\":1003,\"\xF0\x9F\x90\xB4\":null}"},
        {"optional record", To<std::optional<SelectItemDTO>>("{\"Title\":\"x\"}"),
         "{\"Title\":\"x\",\"Disable\":false}"},
        {"JSON null", To<std::optional<SelectItemDTO>>("null"), "none"},
        {"record pointer", To<std::unique_ptr<SelectItemDTO>>("{}"), "{\"Title\":\"\",\"Disable\":false}"},
        {"not JSON", To<SelectItemDTO>("{\"Title\":"), "System.Text.Json.JsonException"},
        {"a number is no object", To<SelectItemDTO>(5), "System.Text.Json.JsonException"},
    });
}

TEST(ConvertibleHelper, StoredKindsConvertAsTheValueConversions)
{
    Check({
        {"halves round to even", To<std::int32_t>(2.5), "2"},
        {"odd halves round up", To<std::int32_t>(3.5), "4"},
        {"negative halves", To<std::int64_t>(-2.5), "-2"},
        {"decimal halves", To<std::int32_t>(Decimal::Parse("2.5")), "2"},
        {"decimal rounding up", To<std::uint8_t>(Decimal::Parse("254.6")), "255"},
        {"decimal beyond Byte", To<std::uint8_t>(Decimal::Parse("255.5")), Overflow},
        {"double beyond UInt64", To<std::uint64_t>(18446744073709551616.0), Overflow},
        {"NaN to integer", To<std::int32_t>(std::nan("")), Overflow},
        {"narrowing", To<std::uint8_t>(300), Overflow},
        {"unsigned beyond Int64", To<std::int64_t>(std::numeric_limits<std::uint64_t>::max()), Overflow},
        {"enum stored as its number", To<std::int16_t>(Mode::Dark), "3"},
        {"number to bool", To<bool>(2), "true"},
        {"bool to number", To<double>(true), "1"},
        {"number to character", To<char16_t>(65), "U+0041"},
        {"beyond a character", To<char16_t>(65536), Overflow},
        {"character to number", To<std::int32_t>(u'A'), "65"},
        {"unsigned to decimal", To<Decimal>(std::numeric_limits<std::uint64_t>::max()), "m18446744073709551615"},
        {"NaN to decimal", To<Decimal>(std::nan("")), Overflow},
        {"bool to character", To<char16_t>(true), InvalidCast},
        {"double to character", To<char16_t>(1.0), InvalidCast},
        {"date-time to number", To<std::int32_t>(DateTime(2024, 1, 2)), InvalidCast},
        {"number to date-time", To<DateTime>(5), InvalidCast},
        {"bool text", To<std::string>(true), "'True'"},
        {"double text", To<std::string>(1.5), "'1.5'"},
        {"large double text", To<std::string>(1e20), "'1E+20'"},
        {"decimal text", To<std::string>(Decimal::Parse("1.50")), "'1.50'"},
        {"date-time text", To<std::string>(DateTime(2024, 3, 9, 17, 5, 8, 250)), "'03/09/2024 17:05:08'"},
        {"character text", To<std::string>(u'\u00E9'), "'\xC3\xA9'"},
    });
    EXPECT_EQ(FailureText([] { ConvertibleHelper::Convert<std::int32_t>(DateTime()); }),
              "Invalid cast from 'DateTime' to 'Int32'.");
    EXPECT_EQ(FailureText([] { ConvertibleHelper::Convert<std::uint8_t>("256"); }),
              "Value was either too large or too small for an unsigned byte.");
    EXPECT_EQ(FailureText([] { ConvertibleHelper::Convert<std::int32_t>("x"); }),
              "Input string was not in a correct format.");
    EXPECT_EQ(FailureText([] { ConvertibleHelper::Convert<bool>("yes"); }),
              "String 'yes' was not recognized as a valid Boolean.");
}

TEST(ConvertibleHelper, SourceTypedConversionsAreCheckedCasts)
{
    Check({
        {"narrowing in range", Cast<std::int16_t, std::int64_t>(-32768), "-32768"},
        {"narrowing overflow", Cast<std::int16_t, std::int64_t>(40000), Overflow},
        {"negative to unsigned", Cast<std::uint32_t, std::int32_t>(-1), Overflow},
        {"UInt64 maximum to Int64", Cast<std::int64_t, std::uint64_t>(std::numeric_limits<std::uint64_t>::max()),
         Overflow},
        {"widening", Cast<std::int64_t, std::uint32_t>(4294967295u), "4294967295"},
        {"double truncates", Cast<std::int32_t, double>(-1.9), "-1"},
        {"largest Int32 with a fraction", Cast<std::int32_t, double>(2147483647.9), "2147483647"},
        {"one past Int32", Cast<std::int32_t, double>(2147483648.0), Overflow},
        {"just above -1 to unsigned", Cast<std::uint32_t, double>(-0.5), "0"},
        {"two to the 64", Cast<std::uint64_t, double>(18446744073709551616.0), Overflow},
        {"NaN", Cast<std::int64_t, double>(std::nan("")), Overflow},
        {"double to float beyond range", Cast<float, double>(1e300), "inf"},
        {"decimal truncates", Cast<std::int32_t, Decimal>(Decimal::Parse("-12.9")), "-12"},
        {"decimal beyond SByte", Cast<std::int8_t, Decimal>(Decimal::Parse("-129")), Overflow},
        {"UInt64 maximum to decimal", Cast<Decimal, std::uint64_t>(std::numeric_limits<std::uint64_t>::max()),
         "m18446744073709551615"},
        {"NaN to decimal", Cast<Decimal, double>(std::nan("")), Overflow},
        {"enum to number", Cast<std::int64_t, Mode>(Mode::Dark), "3"},
        {"number to enum", Cast<Mode, std::int32_t>(3), "Mode(3)"},
        {"number beyond an 8-bit enum", Cast<Level, std::int32_t>(256), Overflow},
        {"beyond a character", Cast<char16_t, std::int32_t>(65536), Overflow},
        {"character to double", Cast<double, char16_t>(u'A'), "65"},
        {"implicit conversion a type declares", Cast<std::string, const char*>("as is"), "'as is'"},
        {"text to number", Cast<std::int32_t, std::string>("3"), InvalidCast},
        {"bool to number", Cast<std::int32_t, bool>(true), InvalidCast},
        {"date-time to text", Cast<std::string, DateTime>(DateTime()), InvalidCast},
    });
    EXPECT_EQ(FailureText([] { ConvertibleHelper::Convert<std::int8_t, std::int32_t>(200); }),
              "Arithmetic operation resulted in an overflow.");
    EXPECT_EQ(FailureText([] { ConvertibleHelper::Convert<std::int32_t, std::string>("3"); }),
              "Invalid cast from 'String' to 'Int32'.");
}

} // namespace
} // namespace Veyra::Common::Testing
