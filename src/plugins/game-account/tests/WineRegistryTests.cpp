// SPDX-License-Identifier: GPL-3.0-or-later
// Registry values of a Wine prefix: reading Wine's own file forms, changing one value while every
// other line stays as it was, and refusing damaged files before anything is written.
#include "plugins/game-account/WineRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Veyra::Zentrix::Plugins::GameAccount;
namespace fs = std::filesystem;

namespace {

const std::string UserReg = "WINE REGISTRY Version 2\n"
                            ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
                            "\n"
                            "#arch=win64\n"
                            "\n"
                            "[Software\\\\Epic Games\\\\Unreal Engine\\\\Identifiers] 1700000000\n"
                            "#time=1da0f2e3c4b5a60\n"
                            "\"AccountId\"=\"aaa111\"\n"
                            "\"MachineId\"=\"m1\"\n"
                            "\n"
                            "[Software\\\\Wine\\\\Other] 1700000001\n"
                            "@=\"default \\\"quoted\\\" \\\\ Zo\\x00eb\"\n"
                            "\"Count\"=dword:0000002a\n"
                            "\"Blob\"=hex:01,02,ff,\\\n"
                            "  10,20\n"
                            "\"Path\"=str(2):\"%SystemRoot%\\\\x\"\n";

} // namespace

TEST(WineRegistry, ReadsWinesValueForms)
{
    const auto file = WineRegistryFile::Parse(UserReg);
    const auto id = file.Get("software\\EPIC GAMES\\Unreal Engine\\Identifiers", "accountid");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->Text, "aaa111");
    EXPECT_EQ(file.Get("Software\\Wine\\Other", "")->Text, "default \"quoted\" \\ Zo\xc3\xab");
    EXPECT_EQ(file.Get("Software\\Wine\\Other", "Count")->Number, 42u);
    const auto blob = file.Get("Software\\Wine\\Other", "Blob");
    EXPECT_EQ(blob->Type, WineRegistryValue::Kind::Binary);
    EXPECT_EQ(blob->Bytes, (std::vector<std::uint8_t>{1, 2, 0xff, 0x10, 0x20}));
    EXPECT_EQ(file.Get("Software\\Wine\\Other", "Path")->Text, "%SystemRoot%\\x");
    EXPECT_FALSE(file.Get("Software\\Wine\\Other", "Missing"));
    EXPECT_FALSE(file.Get("Software\\Nothing", "AccountId"));
    EXPECT_EQ(file.Serialize(), UserReg);
}

TEST(WineRegistry, ChangesOnlyTheValueItIsAskedTo)
{
    auto file = WineRegistryFile::Parse(UserReg);
    file.SetString("Software\\Epic Games\\Unreal Engine\\Identifiers", "AccountId", "b\"b\\b \xe2\x82\xac");
    std::string expected = UserReg;
    expected.replace(expected.find("\"AccountId\"=\"aaa111\""), 20, "\"AccountId\"=\"b\\\"b\\\\b \\x20ac\"");
    EXPECT_EQ(file.Serialize(), expected);
    EXPECT_EQ(WineRegistryFile::Parse(file.Serialize())
                  .Get("Software\\Epic Games\\Unreal Engine\\Identifiers", "AccountId")
                  ->Text,
              "b\"b\\b \xe2\x82\xac");

    // A value spanning continuation lines is replaced whole; a removed value leaves its neighbours.
    file.SetBinary("Software\\Wine\\Other", "Blob", {0xab});
    EXPECT_EQ(file.Get("Software\\Wine\\Other", "Blob")->Bytes, (std::vector<std::uint8_t>{0xab}));
    EXPECT_EQ(file.Get("Software\\Wine\\Other", "Path")->Text, "%SystemRoot%\\x");
    EXPECT_TRUE(file.Remove("Software\\Wine\\Other", "Count"));
    EXPECT_FALSE(file.Remove("Software\\Wine\\Other", "Count"));
    EXPECT_FALSE(file.Get("Software\\Wine\\Other", "Count"));

    // A new key goes at the end and reads back.
    file.SetString("Software\\GOG.com\\Galaxy\\settings", "userId", "42");
    const auto back = WineRegistryFile::Parse(file.Serialize());
    EXPECT_EQ(back.Get("Software\\GOG.com\\Galaxy\\settings", "userId")->Text, "42");
    EXPECT_EQ(back.Get("Software\\Wine\\Other", "")->Text, "default \"quoted\" \\ Zo\xc3\xab");
}

TEST(WineRegistry, RefusesDamagedFiles)
{
    const std::string header = "WINE REGISTRY Version 2\n";
    for (const std::string& text :
         {std::string("REGEDIT4\n[A]\n"), header + "\"Out\"=\"side\"\n", header + "[Software\\\\Broken\n",
          header + "[A]\n\"x\"=\"unterminated\n", header + "[A]\n\"x\"=dword:zz\n", header + "[A]\n\"x\"=hex:0g\n",
          header + "[A]\n\"x\" \"y\"\n", header + "[A]\n\"x\"=strange\n"}) {
        EXPECT_THROW(WineRegistryFile::Parse(text), std::runtime_error) << text;
    }
}

TEST(WineRegistry, PrefixValuesAreReadAndReplacedInTheirFile)
{
    const auto root = fs::temp_directory_path() / ("ga-reg-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const PrefixRoot prefix{root.string(), "steamuser"};
    const auto reference =
        ResolveRegistryReference(prefix, "HKCU\\Software\\Epic Games\\Unreal Engine\\Identifiers:AccountId");
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->File, prefix.UserRegistryFile());
    EXPECT_EQ(ResolveRegistryReference(prefix, "HKLM\\Software\\X:Y")->File, prefix.SystemRegistryFile());
    EXPECT_FALSE(ResolveRegistryReference(prefix, "HKCR\\X:Y"));
    EXPECT_FALSE(ResolveRegistryReference(prefix, "no key"));

    // No registry file yet: nothing to read, and nothing is made up.
    EXPECT_FALSE(ReadPrefixValue(*reference));
    EXPECT_THROW(WritePrefixValue(*reference, std::string("x")), std::runtime_error);
    EXPECT_FALSE(fs::exists(prefix.UserRegistryFile()));

    std::ofstream(prefix.UserRegistryFile(), std::ios::binary) << UserReg;
    EXPECT_EQ(ReadPrefixValue(*reference)->Text, "aaa111");
    WritePrefixValue(*reference, std::string("ccc333"));
    EXPECT_EQ(ReadPrefixValue(*reference)->Text, "ccc333");
    WritePrefixValue(*reference, std::nullopt);
    EXPECT_FALSE(ReadPrefixValue(*reference));

    // A damaged file is neither read as empty nor written over.
    const std::string damaged = "WINE REGISTRY Version 2\n\"x\"=\"y\"\n";
    std::ofstream(prefix.UserRegistryFile(), std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_THROW(ReadPrefixValue(*reference), std::runtime_error);
    EXPECT_THROW(WritePrefixValue(*reference, std::string("x")), std::runtime_error);
    std::ifstream in(prefix.UserRegistryFile(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), damaged);
    fs::remove_all(root);
}
