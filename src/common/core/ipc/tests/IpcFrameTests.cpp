// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IpcFrame.h"
#include "common/core/ipc/IpcPayloads.h"

#include <gtest/gtest.h>

#include <string>

namespace Veyra::Zentrix::Client {
namespace {

// Checks the framing of messages and the JSON forms of payloads. Frames are built either by the
// real encoder or by hand with a length prefix and a body that is not validated, which lets a test
// send what the encoder would not produce. The reader is then fed and polled until it has no
// further message.
std::string Frame(std::string body)
{
    std::string frame;
    const auto length = static_cast<std::uint32_t>(body.size());
    // Lowest byte first: a body of 300 bytes (0x12C) gets the prefix 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        frame.push_back(static_cast<char>((length >> shift) & 0xFFU));
    }
    return frame + body;
}

TEST(IpcFrameTest, MessagesArriveWholeWhateverTheChunking)
{
    const nlohmann::json first{{"t", "call"}, {"id", 1}, {"m", "I.M"}, {"a", {1, "two", nullptr}}};
    const nlohmann::json second{{"t", "reply"}, {"id", 1}, {"r", "\xE2\x82\xAC"}};
    const std::string stream = EncodeIpcFrame(first) + EncodeIpcFrame(second);
    const std::size_t length = first.dump().size();
    // Below 256 the whole length sits in the first prefix byte, which the next check relies on.
    ASSERT_LT(length, 256U);
    EXPECT_EQ(stream.substr(0, 4), std::string({static_cast<char>(length), 0, 0, 0})) << "32-bit little-endian length";

    IpcFrameReader reader;
    std::vector<nlohmann::json> got;
    for (const char byte : stream) {
        // One byte at a time splits the stream at every point, including inside the prefix and
        // inside the three-byte UTF-8 character of the second message.
        reader.Append(std::string_view(&byte, 1));
        for (auto next = reader.Next(); next.status == IpcFrameReader::Status::Message; next = reader.Next()) {
            got.push_back(next.message);
        }
    }
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(got[0], first);
    EXPECT_EQ(got[1], second);
    EXPECT_EQ(reader.Buffered(), 0U);
}

// The little-endian length prefix of a frame of `length` bytes.
std::string LengthPrefix(std::size_t length)
{
    std::string prefix;
    for (int i = 0; i < 4; ++i) {
        prefix += static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return prefix;
}

TEST(IpcFrameTest, BrokenStreamsAreGarbageAndStayBroken)
{
    const std::string deep = std::string(MaxIpcJsonDepth + 1, '[') + std::string(MaxIpcJsonDepth + 1, ']');
    // The object is one level and the arrays add MaxIpcJsonDepth - 1, so this sits exactly at the
    // cap and must still be read.
    const std::string justDeepEnough =
        "{\"a\":" + std::string(MaxIpcJsonDepth - 1, '[') + std::string(MaxIpcJsonDepth - 1, ']') + "}";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first two cases are a prefix with no body, so the reader must refuse the length itself
    // instead of waiting for the bytes it announces.
    const Case cases[] = {
        {"length above the cap", LengthPrefix(MaxIpcFrameBytes + 1)},
        {"largest 32-bit length", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"not JSON", Frame("{nope")},
        {"JSON but not an object", Frame("[1,2]")},
        {"nested too deep", Frame(deep)},
        {"nested 100,000 deep", Frame("{\"a\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}")},
        {"brackets inside strings do not count, but the object is cut", Frame("{\"a\":\"[[[[\"")},
    };
    for (const Case& c : cases) {
        IpcFrameReader reader;
        reader.Append(c.bytes);
        const auto first = reader.Next();
        EXPECT_EQ(first.status, IpcFrameReader::Status::Garbage) << c.name;
        // A well-formed frame after the broken one must not bring the reader back, since frame
        // boundaries are lost once the stream is garbage.
        reader.Append(EncodeIpcFrame(nlohmann::json{{"t", "call"}}));
        EXPECT_EQ(reader.Next().status, IpcFrameReader::Status::Garbage) << c.name << ": stays broken";
    }
    IpcFrameReader fine;
    fine.Append(Frame(justDeepEnough));
    EXPECT_EQ(fine.Next().status, IpcFrameReader::Status::Message);
}

TEST(IpcPayloadTest, OperationResultForms)
{
    // The keys come out in alphabetical order because nlohmann::json sorts them; 8 is Error, the
    // default.
    EXPECT_EQ(IpcJson::FromResult(OperationResult()).dump(), R"({"LogMessage":"","Message":"","ResultType":8})");
    OperationResultPairs pairs;
    EXPECT_TRUE(IpcJson::FromResult(pairs)["AppendData"].is_array());
    EXPECT_TRUE(IpcJson::FromResult(pairs)["AppendData"].empty());
    // In a pair a null text stays null, while the unset texts of a result above are written as "".
    EXPECT_EQ(IpcJson::FromPair({QStringLiteral("a"), QString()}).dump(), R"({"Item1":"a","Item2":null})");

    pairs.ResultType = OperationResultType::Success;
    pairs.Message = QStringLiteral("ok");
    pairs.AppendData = {{QStringLiteral("127.0.0.1"), QStringLiteral("example.com")}};
    const OperationResultPairs back = IpcJson::ToResultPairs(IpcJson::FromResult(pairs));
    EXPECT_EQ(back.ResultType, OperationResultType::Success);
    EXPECT_EQ(back.Message, QStringLiteral("ok"));
    EXPECT_EQ(back.AppendData, pairs.AppendData);

    // The explicit length of 2 is needed because the first byte is zero and would end a C string.
    // The bytes travel as "AP8=".
    EXPECT_EQ(IpcJson::ToBytes(IpcJson::FromBytes(QByteArray("\x00\xFF", 2))), QByteArray("\x00\xFF", 2));
    EXPECT_THROW(IpcJson::ToBytes(nlohmann::json("not*base64")), IpcPayloadError);
    // 99 lies beyond the last result type, 8.
    EXPECT_THROW(IpcJson::ToResult(nlohmann::json{{"ResultType", 99}}), IpcPayloadError);
    // Numbers are not taken for booleans, so 1 is refused rather than read as true.
    EXPECT_THROW(IpcJson::ToBool(nlohmann::json(1)), IpcPayloadError);
    EXPECT_THROW(IpcJson::Argument(nlohmann::json::array(), 0), IpcPayloadError);
}

} // namespace
} // namespace Veyra::Zentrix::Client
