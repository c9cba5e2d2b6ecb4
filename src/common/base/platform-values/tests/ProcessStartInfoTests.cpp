// SPDX-License-Identifier: GPL-3.0-or-later
// Process start parameters in the compact form: golden bytes, the conversions in both directions,
// the default packable as absence, short forms and the rebuild failures.
#include "TestSupport.h"

#include "common/base/platform-values/ProcessStartInfo.h"

#include "common/base/serialization/CompactSerializer.h"

#include <cstdlib>

namespace Veyra::Common {
namespace {

using namespace Testing;

// Header 21 and the members of a packable holding only FileName "a" and no environment.
constexpr const char* FileNameOnly =
    "15 FF FF FF FF 00 FF FF FF FF " // Verb, UseShellExecute, UserName
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " // encodings, redirections
    "FF FF FF FF 00 FE FF FF FF 01 00 00 00 61 " // PasswordInClearText, LoadUserProfile, FileName
    "00 00 00 00 00 00 00 00 00 " // ErrorDialogParentHandle, ErrorDialog
    "FF FF FF FF FF FF FF FF 00 FF FF FF FF " // Environment, Domain, CreateNoWindow, Arguments
    "00 00 00 00 00 00 00 00 FF FF FF FF"; // ArgumentList (empty), WindowStyle, WorkingDirectory

ProcessStartInfoPackable FileNameOnlyPackable()
{
    ProcessStartInfoPackable p;
    p.FileName = "a";
    p.ArgumentList = std::vector<std::string>{};
    return p;
}

TEST(ProcessStartInfoForms, GoldenBytesAndTruncation)
{
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(FileNameOnlyPackable())), Normal(FileNameOnly));
    EXPECT_EQ(CompactSerializer::Deserialize<ProcessStartInfoPackable>(Hex(FileNameOnly)), FileNameOnlyPackable());
    Golden::ExpectEveryPrefixFails<CompactSerializationException>(
        Hex(FileNameOnly), [](auto bytes) { CompactSerializer::Deserialize<ProcessStartInfoPackable>(bytes); });

    ProcessStartInfoPackable encodings;
    encodings.StandardOutputEncoding = 65001;
    encodings.RedirectStandardError = true;
    encodings.ErrorDialogParentHandle = 0x0102030405060708;
    encodings.WindowStyle = ProcessWindowStyle::Hidden;
    const auto bytes = CompactSerializer::Serialize(encodings);
    EXPECT_EQ(ToHex(std::span(bytes).subspan(10, 27)),
              Normal("01 00 00 00 E9 FD 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"));
    EXPECT_EQ(CompactSerializer::Deserialize<ProcessStartInfoPackable>(bytes), encodings);
    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<ProcessStartInfoPackable>(Hex("16")); }),
              "ProcessStartInfoPackable property count is 21 but binary's header maked as 22, can't deserialize about "
              "versioning.");
}

TEST(ProcessStartInfoForms, OnlyAFileNameCarriesTheWholeEnvironmentAndNoArguments)
{
    ProcessStartInfo info;
    info.FileName = "/usr/bin/true";
    const auto bytes = CompactSerializer::Serialize(info);
    const auto packable = CompactSerializer::Deserialize<ProcessStartInfoPackable>(bytes);
    EXPECT_EQ(packable.FileName, "/usr/bin/true");
    EXPECT_FALSE(packable.Verb || packable.UserName || packable.PasswordInClearText || packable.Domain ||
                 packable.Arguments || packable.WorkingDirectory);
    ASSERT_TRUE(packable.ArgumentList.has_value());
    EXPECT_TRUE(packable.ArgumentList->empty());
    ASSERT_TRUE(packable.Environment.has_value());
    EXPECT_EQ(*packable.Environment, CurrentProcessEnvironment());

    const auto back = CompactSerializer::Deserialize<std::optional<ProcessStartInfo>>(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->FileName, "/usr/bin/true");
    EXPECT_TRUE(back->Arguments.empty());
    EXPECT_TRUE(back->ArgumentList.empty());
}

TEST(ProcessStartInfoForms, ArgumentListWinsOverTheArgumentsText)
{
    ProcessStartInfoPackable both = FileNameOnlyPackable();
    both.Arguments = "-a -b";
    both.ArgumentList = std::vector<std::string>{"x", "y z"};
    const auto fromBoth = both.ToProcessStartInfo();
    EXPECT_EQ(fromBoth.ArgumentList, (std::vector<std::string>{"x", "y z"}));
    EXPECT_TRUE(fromBoth.Arguments.empty());

    ProcessStartInfoPackable textOnly = FileNameOnlyPackable();
    textOnly.ArgumentList.reset();
    textOnly.Arguments = "-a -b";
    const auto read = CompactSerializer::Deserialize<ProcessStartInfo>(CompactSerializer::Serialize(textOnly));
    EXPECT_EQ(read.Arguments, "-a -b");
    EXPECT_TRUE(read.ArgumentList.empty());
}

TEST(ProcessStartInfoForms, TheDefaultPackableStandsForAbsence)
{
    using OptionalPackable = std::optional<ProcessStartInfoPackable>;
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(OptionalPackable(ProcessStartInfoPackable{}))), "FF");
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(ProcessStartInfoPackable{})), "FF");
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(std::optional<ProcessStartInfo>{})), "FF");
    EXPECT_FALSE(CompactSerializer::Deserialize<OptionalPackable>(Hex("FF")).has_value());
    EXPECT_EQ(CompactSerializer::Deserialize<ProcessStartInfoPackable>(Hex("FF")), ProcessStartInfoPackable{});

    // The full header with every member at its default: absent start parameters, but a present
    // (default) packable.
    auto defaults = Hex(FileNameOnly);
    const auto fileName = Hex("FE FF FF FF 01 00 00 00 61");
    const auto at = std::search(defaults.begin(), defaults.end(), fileName.begin(), fileName.end());
    defaults.erase(at + 4, at + fileName.size());
    std::fill(at, at + 4, std::byte{0xFF});
    const auto list = defaults.end() - 12;
    std::fill(list, list + 4, std::byte{0xFF});
    EXPECT_FALSE(CompactSerializer::Deserialize<std::optional<ProcessStartInfo>>(defaults).has_value());
    const auto packable = CompactSerializer::Deserialize<OptionalPackable>(defaults);
    ASSERT_TRUE(packable.has_value());
    EXPECT_TRUE(packable->IsDefault());
}

TEST(ProcessStartInfoForms, ShortHeaderLeavesTheRestAtZero)
{
    auto nineteen = Hex(FileNameOnly);
    nineteen[0] = std::byte{19};
    nineteen.resize(nineteen.size() - 8); // no window style, no working directory
    const auto read = CompactSerializer::Deserialize<ProcessStartInfo>(nineteen);
    EXPECT_EQ(read.FileName, "a");
    EXPECT_EQ(read.WindowStyle, ProcessWindowStyle::Normal);
    EXPECT_TRUE(read.WorkingDirectory.empty());
}

TEST(ProcessStartInfoForms, TheReadersEnvironmentIsKeptWhereTheFormIsSilent)
{
    ASSERT_EQ(setenv("LUMORA_TEST_READER_ONLY", "kept", 1), 0);
    ProcessStartInfoPackable p = FileNameOnlyPackable();
    p.Environment = EnvironmentVariables{{"LUMORA_TEST_CARRIED", "yes"}, {"HOME", "/carried"}};
    auto info = CompactSerializer::Deserialize<ProcessStartInfo>(CompactSerializer::Serialize(p));
    unsetenv("LUMORA_TEST_READER_ONLY");
    const auto& environment = info.Environment();
    EXPECT_EQ(environment.at("LUMORA_TEST_READER_ONLY"), "kept");
    EXPECT_EQ(environment.at("LUMORA_TEST_CARRIED"), "yes");
    EXPECT_EQ(environment.at("HOME"), "/carried");
}

TEST(ProcessStartInfoForms, RebuildingFailsForUnknownCodePagesAndWindowStyles)
{
    const auto read = [](auto change) {
        ProcessStartInfoPackable p = FileNameOnlyPackable();
        change(p);
        return FailureText([&] { CompactSerializer::Deserialize<ProcessStartInfo>(CompactSerializer::Serialize(p)); });
    };
    EXPECT_EQ(read([](auto& p) { p.WindowStyle = static_cast<ProcessWindowStyle>(4); }),
              "The value of argument 'value' (4) is invalid for Enum type 'ProcessWindowStyle'. (Parameter 'value')");
    EXPECT_EQ(read([](auto& p) { p.StandardInputEncoding = 12345; }),
              "No data is available for encoding 12345. For information on defining a custom encoding, see the "
              "documentation for the Encoding.RegisterProvider method.");
    EXPECT_EQ(read([](auto& p) { p.StandardErrorEncoding = 70000; }),
              "Valid values are between 0 and 65535, inclusive. (Parameter 'codepage')");
    EXPECT_EQ(read([](auto& p) { p.StandardOutputEncoding = 936; }), "<no failure>");
    EXPECT_TRUE(IsKnownCodePage(65001) && IsKnownCodePage(0) && IsKnownCodePage(54936) && !IsKnownCodePage(1));
}

TEST(ProcessStartInfoForms, TheTextFormShowsNoMember)
{
    ProcessStartInfoPackable p = FileNameOnlyPackable();
    p.PasswordInClearText = "hunter2";
    EXPECT_EQ(p.ToString(), "ProcessStartInfoPackable { }");
    EXPECT_EQ(FieldsToString(p), "ProcessStartInfoPackable { }");
}

} // namespace
} // namespace Veyra::Common
