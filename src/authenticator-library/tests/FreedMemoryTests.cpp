// SPDX-License-Identifier: GPL-3.0-or-later
// Freed heap memory while the wiping is on: what a block held is gone from the process's memory
// once the block is freed (also a block that realloc moved), and kept while it is off. The freed
// bytes are read through /proc/self/mem, as a core dump would read them. And the readers of a
// Steam authenticator's data leave no piece of a secret there (the JSON parser's own copies of
// what it read included).
#include "authenticator-library/AuthenticatorDTO.h"
#include "authenticator-library/AuthenticatorValue.h"
#include "authenticator-library/Base32.h"
#include "authenticator-library/FreedMemory.h"
#include "authenticator-library/Hex.h"
#include "authenticator-library/JsonText.h"
#include "authenticator-library/SecretMemory.h"
#include "authenticator-library/SteamFiles.h"
#include "authenticator-library/SteamWebRecords.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace VovOzoz;

namespace {

constexpr std::size_t BlockSize = 256;

// The pattern, written from its parts so that no literal of the test holds it.
void Fill(char* block)
{
    for (std::size_t i = 0; i < BlockSize; ++i)
        block[i] = static_cast<char>('A' + (i * 7) % 26);
}

// Whether the freed block still holds its pattern past the allocator's own bookkeeping (the
// first words of a free block).
bool StillHeld(std::uintptr_t address)
{
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        return false;
    char read[BlockSize] = {};
    const auto got = ::pread(memory, read, sizeof read, static_cast<off_t>(address));
    ::close(memory);
    if (got != static_cast<ssize_t>(sizeof read))
        return false;
    char expected[BlockSize];
    Fill(expected);
    return std::memcmp(read + 64, expected + 64, BlockSize - 64) == 0;
}

std::uintptr_t FreedBlock(bool moveByRealloc)
{
    auto* block = static_cast<char*>(std::malloc(BlockSize));
    Fill(block);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if (moveByRealloc) {
        // Far larger: the block moves.
        void* moved = std::realloc(block, 1 << 20);
        EXPECT_NE(moved, nullptr);
        std::free(moved);
    } else {
        std::free(block);
    }
    return address;
}

} // namespace

TEST(FreedMemory, WhatAFreedBlockHeldIsGoneWhileTheWipingIsOn)
{
    ASSERT_FALSE(WipesFreedMemory());
    EXPECT_TRUE(StillHeld(FreedBlock(false))) << "without the wiping freed memory keeps what it held";

    WipeFreedMemory(true);
    WipeFreedMemory(true); // a second holder
    ASSERT_TRUE(WipesFreedMemory());
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved by realloc" : "freed");
        EXPECT_FALSE(StillHeld(FreedBlock(moved)));
    }
    WipeFreedMemory(false);
    EXPECT_TRUE(WipesFreedMemory()) << "on while any holder needs it";
    EXPECT_FALSE(StillHeld(FreedBlock(false)));
    WipeFreedMemory(false);
    EXPECT_FALSE(WipesFreedMemory());
    WipeFreedMemory(false); // an end too many changes nothing
    EXPECT_FALSE(WipesFreedMemory());
}

namespace {

// A secret of the test's own, drawn at random, and the piece of it looked for: the middle, which
// a freed buffer keeps past the allocator's bookkeeping wherever the secret began in it. The piece
// is kept masked, so that the search finds no copy of its own.
constexpr std::size_t SecretSize = 40;
constexpr unsigned char Mask = 0x5a;
struct Secret {
    std::array<unsigned char, 16> maskedPiece{};
};

// Appends the secret to `text` (which has the room: nothing is moved) and notes its piece.
Secret AppendSecret(std::string& text)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::random_device random;
    Secret secret;
    const std::size_t begin = text.size();
    for (std::size_t i = 0; i < SecretSize; ++i)
        text.push_back(alphabet[random() % 64]);
    for (std::size_t i = 0; i < secret.maskedPiece.size(); ++i)
        secret.maskedPiece[i] = static_cast<unsigned char>(text[begin + 20 + i]) ^ Mask;
    return secret;
}

// Whether the process's writable private memory (less mappings of a gibibyte or more: the address
// sanitizer's shadow and reserved ranges) holds the secret's piece.
bool MemoryHolds(const Secret& secret)
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            char* end = nullptr;
            const auto from = std::strtoull(line.c_str(), &end, 16);
            const auto to = std::strtoull(end + 1, &end, 16);
            const std::string permissions(end + 1, 4);
            if (permissions[0] == 'r' && permissions[1] == 'w' && permissions[3] == 'p' && to - from < (1ull << 30))
                ranges.emplace_back(from, to);
        }
    }
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        return false;
    std::vector<unsigned char> chunk(1 << 20);
    const std::size_t piece = secret.maskedPiece.size();
    bool held = false;
    for (const auto& [from, to] : ranges) {
        for (std::uintptr_t at = from; at < to && !held; at += chunk.size() - piece) {
            const auto want = std::min<std::uintptr_t>(chunk.size(), to - at);
            const auto got = ::pread(memory, chunk.data(), want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            // Candidates by their first byte (one byte is no copy of the secret), then the rest.
            const unsigned char first = secret.maskedPiece[0] ^ Mask;
            const unsigned char* end = chunk.data() + got - (piece - 1);
            for (const unsigned char* p = chunk.data(); p < end && !held; ++p) {
                p = static_cast<const unsigned char*>(std::memchr(p, first, static_cast<std::size_t>(end - p)));
                if (p == nullptr)
                    break;
                std::size_t j = 1;
                while (j < piece && (p[j] ^ Mask) == secret.maskedPiece[j])
                    ++j;
                held = j == piece;
            }
        }
    }
    std::fill(chunk.begin(), chunk.end(), 0);
    ::close(memory);
    return held;
}

} // namespace

TEST(FreedMemory, TheDecodersOfSecretsLeaveNoCopyBehind)
{
    // Each decoder gets a secret's text, made of a random secret of letters, and the piece looked
    // for is that of the letters as the decoder has them once it has cleaned the text up.
    struct Decoder {
        const char* what;
        const char* alphabet;
        std::function<std::string(const std::string&)> encode; // the secret as the decoder gets it
        std::function<void(std::string&)> decode; // wipes what it returns
        bool upper; // the decoder's copy is upper case
    };
    const Decoder decoders[] = {
        {"a Base32 key as an otpauth link has it (lower case, in groups, padded)", "abcdefghijklmnopqrstuvwxyz234567",
         [](const std::string& secret) { return secret.substr(0, 8) + " " + secret.substr(8) + "===="; },
         [](std::string& text) {
             auto key = Base32::Decode(text);
             EXPECT_EQ(key.size(), SecretSize * 5 / 8);
             std::fill(key.begin(), key.end(), std::uint8_t{0});
         },
         true},
        {"a text in hex, as the older value form keeps the Steam data", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         [](const std::string& secret) { return Hex::ToUpper(secret); },
         [](std::string& text) {
             auto decoded = Hex::DecodeToText(text);
             EXPECT_EQ(decoded.size(), SecretSize);
             WipeString(decoded);
         },
         false},
    };
    std::random_device random;
    for (const auto& decoder : decoders) {
        SCOPED_TRACE(decoder.what);
        std::string secret;
        secret.reserve(64);
        for (std::size_t i = 0; i < SecretSize; ++i)
            secret.push_back(decoder.alphabet[random() % std::strlen(decoder.alphabet)]);
        Secret piece;
        for (std::size_t i = 0; i < piece.maskedPiece.size(); ++i) {
            const char c = secret[20 + i];
            piece.maskedPiece[i] = static_cast<unsigned char>(decoder.upper ? std::toupper(c) : c) ^ Mask;
        }
        std::string text = decoder.encode(secret);
        WipeString(secret);
        decoder.decode(text);
        WipeString(text);
        EXPECT_FALSE(MemoryHolds(piece));
    }
}

TEST(FreedMemory, TheReadersOfSteamDataLeaveNoPieceOfASecretBehind)
{
    ASSERT_FALSE(WipesFreedMemory());
    // Each reader gets the data (a JSON text whose identity secret is the test's secret) and wipes
    // what it was given once done; what is left of the secret then is the readers' own.
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> readers = {
        {"the account name of a Steam authenticator",
         [](std::string& data) {
             SteamAuthenticator authenticator;
             authenticator.SteamData = std::move(data);
             EXPECT_EQ(authenticator.AccountName().value_or(""), "alice");
         }},
        {"a Steam record of an import",
         [](std::string& data) {
             Veyra::Zentrix::Models::AuthenticatorExportDTO record;
             record.Platform = Veyra::Zentrix::Models::AuthenticatorPlatform::Steam;
             record.SecretKey = std::vector<std::uint8_t>(20, 7);
             record.SteamData = std::move(data);
             const auto entry = Veyra::Zentrix::Models::FromExport(record);
             WipeString(record.SteamData);
             EXPECT_TRUE(entry.Value);
         }},
        {"a line of an otpauth list that carries the data",
         [](std::string& data) {
             std::string url;
             url.reserve(1024);
             url += "otpauth://totp/Steam:alice?secret=JBSWY3DPEHPK3PXP&issuer=Steam&data=";
             for (const char c : data) {
                 if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
                     url.push_back(c);
                 } else {
                     char escaped[4];
                     std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
                     url += escaped;
                 }
             }
             auto list = Veyra::Zentrix::Models::ParseOtpAuthUrlList(url);
             WipeString(url);
             EXPECT_EQ(list.Records.size(), 1u);
             for (auto& record : list.Records)
                 WipeString(record.SteamData);
         }},
        {"Steam's answer to an added authenticator, and the data written back from it",
         [](std::string& data) {
             std::string answer;
             answer.reserve(512);
             answer += R"({"response": )";
             answer += data;
             answer += "}";
             {
                 auto reply = Veyra::Zentrix::Models::SteamDoLoginTfaJsonStruct::Parse(answer);
                 WipeString(answer);
                 ASSERT_TRUE(reply && reply->Response);
                 std::string written = reply->Response->ToJson();
                 EXPECT_NE(written.find("alice"), std::string::npos);
                 WipeString(written);
             }
         }},
        {"a Steam Desktop Authenticator file (.maFile), and the Steam data written from it",
         [](std::string& data) {
             std::string file;
             file.reserve(512);
             file += R"({"shared_secret": "AAECAwQFBgcICQoLDA0ODxAREhM=", )";
             file.append(data, 1);
             auto steam = Veyra::Zentrix::Models::SteamAuthenticatorFromMaFile(file);
             WipeString(file);
             EXPECT_EQ(steam->AccountName().value_or(""), "alice");
         }},
        {"a .maFile written from a Steam authenticator's data, as a single export writes it",
         [](std::string& data) {
             SteamAuthenticator authenticator;
             authenticator.SetSecretKey(std::vector<std::uint8_t>(20, 7));
             authenticator.SteamData = std::move(data);
             std::string written = Veyra::Zentrix::Models::MaFileFromSteamAuthenticator(authenticator);
             EXPECT_NE(written.find("\"account_name\":\"alice\""), std::string::npos);
             WipeString(written);
         }},
        {"the data written again, indented, as the details page shows it",
         [](std::string& data) {
             const auto json = JsonText::ParseOrDiscarded<SecretJson>(data);
             WipeString(data);
             EXPECT_NE(JsonText::Write(json, 2).find("\n  \"account_name\": \"alice\""), std::string::npos);
         }},
        {"a malformed text, whose failure quotes it",
         [](std::string& data) {
             data.resize(data.find("\", \"status\"")); // the secret's string left open
             EXPECT_TRUE(JsonText::ParseOrDiscarded<SecretJson>(data).is_discarded());
             WipeString(data);
         }},
    };
    for (const auto& [what, read] : readers) {
        SCOPED_TRACE(what);
        // Each reader runs twice, the secret in the second run only: the loader binds a library
        // function lazily, at its first call, saving the registers on the stack as it does (the
        // program has every function bound when it starts), and this looks at the readers' copies.
        Secret secret;
        for (const bool last : {false, true}) {
            std::string data;
            data.reserve(256);
            data += R"({"account_name": "alice", "serial_number": "1234567890", "identity_secret": ")";
            secret = AppendSecret(data);
            data += R"(", "status": 1})";
            read(data);
            WipeString(data);
            if (!last)
                std::fill(secret.maskedPiece.begin(), secret.maskedPiece.end(), 0);
        }
        EXPECT_FALSE(MemoryHolds(secret));
        EXPECT_FALSE(WipesFreedMemory());
    }
}
