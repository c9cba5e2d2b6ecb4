// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/DnsMessage.h"
#include "plugins/accelerator/web-acceleration/records/StunMessage.h"

#include "common/base/system/Exceptions.h"

#include "GoldenBytes.h"

#include <gtest/gtest.h>

#include <set>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using Common::Golden::Hex;
using Common::Golden::ToHex;

// Header (id 0x1234, QR + RD + RA, one question, `answers` answers), question a.bc A IN.
std::string ResponseHead(int answers, const char* flags = "81 80")
{
    // The count is pasted in as one hex digit, so `answers` must stay within 0 to 9. The head
    // takes 12 header bytes, 6 for the name and 4 for type and class, 22 in all. The question's
    // name therefore starts at offset 12, which is why the answers below name it with the pointer
    // C0 0C, and the first answer starts at offset 22.
    return std::string("12 34 ") + flags + " 00 01 00 0" + std::to_string(answers) +
           " 00 00 00 00 01 61 02 62 63 00 00 01 00 01 ";
}

TEST(DnsMessageTest, QueryForABc)
{
    // Passing the id makes the bytes predictable. The flags 01 00 ask for recursion and set
    // nothing else.
    const auto query = CreateDnsQuery("a.bc", DnsRecordType::A, 0xBEEF);
    EXPECT_EQ(ToHex(query), "BE EF 01 00 00 01 00 00 00 00 00 00 01 61 02 62 63 00 00 01 00 01");
    const DnsQueryUdpRequest header(query);
    EXPECT_EQ(header.QueryId, 0xBEEF);
    EXPECT_EQ(header.Flags, 0x0100);
    EXPECT_EQ(header.QuestionCount, 1);
    EXPECT_EQ(header.Length, 22);

    // Without an id argument the query picks its own. Sixteen queries must not all share one id,
    // while a few repeats are allowed.
    std::set<std::uint16_t> ids;
    for (int i = 0; i < 16; ++i)
        ids.insert(DnsQueryUdpRequest(CreateDnsQuery("a.bc", DnsRecordType::A)).QueryId);
    EXPECT_GT(ids.size(), 1u);
    // The accented letter is two bytes in UTF-8 but becomes a single '?' (3F) in a label of length
    // 1. Skipping 12 bytes leaves only the question, whose type 00 1C is AAAA.
    const auto accented = CreateDnsQuery("é.x", DnsRecordType::AAAA, 1);
    EXPECT_EQ(ToHex(std::span(accented).subspan(12)), "01 3F 01 78 00 00 1C 00 01");
    // A DNS label holds at most 63 bytes, so 64 is the first length to refuse.
    EXPECT_THROW((void)CreateDnsQuery(std::string(64, 'a') + ".com", DnsRecordType::A), Common::ArgumentException);
}

TEST(DnsMessageTest, CnameThenAddresses)
{
    // CNAME a.bc -> x.a.bc (a label then a pointer to offset 12), then an A and an AAAA of x.a.bc.
    const auto bytes =
        Hex(ResponseHead(3) + "C0 0C 00 05 00 01 00 00 00 3C 00 04 01 78 C0 0C "
                              "C0 22 00 01 00 01 80 00 00 00 00 04 0A 00 00 01 "
                              "C0 22 00 1C 00 01 00 00 00 3C 00 10 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01");
    // The first answer starts at 22 and its fixed part takes 12 bytes, so its data lies at 34
    // (0x22). The two later records point there with C0 22, which means their name is found
    // through a pointer that leads to another pointer.
    const DnsQueryUdpResponse response(bytes);
    ASSERT_EQ(response.Answers.size(), 3u);
    EXPECT_EQ(response.Answers[0], (DnsQueryAnswerRecord{"a.bc", DnsRecordType::CName, 60, "x.a.bc"}));
    EXPECT_EQ(response.Answers[1].Name, "x.a.bc");
    // The TTL bytes 80 00 00 00 are read as a signed 32-bit number and kept as they are, without
    // being raised to zero.
    EXPECT_EQ(response.Answers[1].Ttl, -2147483648LL);
    // The CNAME is among the answers but gives no address, so three answers yield two entries, in
    // message order.
    EXPECT_EQ(response.GetAddresses(), (std::vector<std::string>{"10.0.0.1", "2001:db8::1"}));
    EXPECT_EQ(response.Answers[0].ToString(), "CName { Name = a.bc, Type = CName, Ttl = 60, Data = x.a.bc }");
    EXPECT_NO_THROW(ValidateDnsResponse(response, 0x1234));

    // `after` is the position behind the name where it was written, not where the pointer led: 34
    // plus two bytes of label and two of pointer is 38. Returning a position near offset 12
    // instead would make the reader take the next field from the wrong place.
    std::size_t after = 0;
    EXPECT_EQ(ParseName(bytes, 34, after), "x.a.bc");
    EXPECT_EQ(after, 38u);
}

TEST(DnsMessageTest, UnsupportedRecordsAreSkipped)
{
    // An A record with 6 data bytes cannot be an IPv4 address. It is passed over by its stated
    // length, so the valid record behind it is still read, and it leaves one diagnostic instead of
    // failing the message.
    const auto bytes = Hex(ResponseHead(2) + "C0 0C 00 01 00 01 00 00 00 3C 00 06 01 02 03 04 05 06 "
                                             "C0 0C 00 01 00 01 00 00 00 3C 00 04 01 02 03 04");
    const DnsQueryUdpResponse response(bytes);
    ASSERT_EQ(response.Answers.size(), 1u);
    EXPECT_EQ(response.GetAddresses(), std::vector<std::string>{"1.2.3.4"});
    ASSERT_EQ(response.Diagnostics.size(), 1u);
    EXPECT_EQ(response.Diagnostics[0], "未支持的 DNS响应记录 type :1 ,class :1 name :a.bc, data length :6");
}

TEST(DnsMessageTest, MalformedMessagesFail)
{
    // A pointer to itself.
    const auto loop = Hex(ResponseHead(1) + "C0 16 00 01 00 01 00 00 00 3C 00 04 01 02 03 04");
    // C0 16 points to offset 22, the place where it stands itself. Following it without a limit
    // would never end. The exception is caught by hand so that its text can be checked as well as
    // its type.
    try {
        DnsQueryUdpResponse response(loop);
        FAIL() << "a pointer loop was accepted";
    } catch (const Common::FormatException& e) {
        EXPECT_STREQ(e.what(), "Invalid DNS name compression.");
    }
    // Eleven bytes are one short of the fixed DNS header.
    EXPECT_THROW(DnsQueryUdpResponse(Hex("12 34 81 80 00 00 00 00 00 00 00")), Common::ArgumentOutOfRangeException);
    // The header promises one question and one answer, so each shorter prefix, the empty one
    // included, must run out of data and raise the same exception type. None may pass as a message
    // with fewer records.
    const auto full = Hex(ResponseHead(1) + "C0 0C 00 01 00 01 00 00 00 3C 00 04 01 02 03 04");
    for (std::size_t cut = 0; cut < full.size(); ++cut)
        EXPECT_THROW(DnsQueryUdpResponse(std::span(full).first(cut)), Common::ArgumentOutOfRangeException) << cut;
    // A pointer whose second byte lies past the end.
    EXPECT_THROW(DnsQueryUdpResponse(Hex(ResponseHead(1) + "C0")), Common::ArgumentOutOfRangeException);
}

TEST(DnsMessageTest, ValidationRejectsMismatchAndErrors)
{
    // Flags 81 80 are a response without error. The refused cases are a wrong id, response code 3
    // (81 83) and a message without the response bit (01 00). 83 80 also carries the truncation
    // bit and is still accepted, so validation does not reject truncated answers.
    const struct {
        const char* flags;
        std::uint16_t id;
        bool ok;
    } cases[] = {
        {"81 80", 0x1234, true},  {"81 80", 0x1235, false}, {"81 83", 0x1234, false},
        {"01 00", 0x1234, false}, {"83 80", 0x1234, true},
    };
    for (const auto& c : cases) {
        // Parsing succeeds for all five cases; the id and the flags are judged only by the
        // separate validation call, which a caller has to make itself.
        const DnsQueryUdpResponse response(Hex(ResponseHead(0, c.flags)));
        if (c.ok) {
            EXPECT_NO_THROW(ValidateDnsResponse(response, c.id)) << c.flags;
        } else {
            try {
                ValidateDnsResponse(response, c.id);
                ADD_FAILURE() << c.flags;
            } catch (const Common::IOException& e) {
                EXPECT_STREQ(e.what(), "DNS response does not match the query or indicates an error.");
            }
        }
    }
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

TEST(StunMessageTest, BindingRequestsAndResponses)
{
    // The id is the whole 16 bytes after type and length, 01 to 10 in hex, so a shifted or
    // reordered copy would show in the expected bytes.
    StunTransactionId id{};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<std::byte>(i + 1);
    EXPECT_EQ(ToHex(StunMessage::CreateBindingRequest(id, false, false)),
              "00 01 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10");
    // The change request holds one 32-bit value: 4 asks for another address and 2 for another
    // port, so both give 6.
    const auto changeBoth = StunMessage::CreateBindingRequest(id, true, true);
    EXPECT_EQ(ToHex(std::span(changeBoth).subspan(20)), "00 03 00 04 00 00 00 06");
    const auto changePort = StunMessage::CreateBindingRequest(id, false, true);
    // The length field counts the attribute's 4-byte header and 4-byte value but not the 20-byte
    // message header.
    EXPECT_EQ(ToHex(std::span(changePort).subspan(2, 2)), "00 08");
    EXPECT_EQ(std::to_integer<int>(changePort.back()), 2);

    // The length 00 20 is 32: two address attributes of 12 bytes each and the unknown one with its
    // padding, 8.
    const std::string head = "01 01 00 20 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 ";
    // MAPPED-ADDRESS 192.0.2.1:8080, an unknown attribute, CHANGED-ADDRESS 192.0.2.2:3479.
    const auto response = Hex(head + "00 01 00 08 00 01 1F 90 C0 00 02 01 "
                                     "80 22 00 02 41 42 00 00 "
                                     "00 05 00 08 00 01 0D 97 C0 00 02 02");
    // The unknown attribute states 2 bytes but is padded to 4. A reader that stepped on by the
    // stated length alone would land inside the padding and miss the changed address behind it.
    const auto parsed = StunMessage::ParseBindingResponse(response, id);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->MappedAddress, (StunEndPoint{"192.0.2.1", 8080}));
    EXPECT_EQ(parsed->ChangedAddress, (StunEndPoint{"192.0.2.2", 3479}));
    EXPECT_FALSE(parsed->SourceAddress);

    StunTransactionId other = id;
    // One differing byte in the id is enough to drop the response, so a late answer to an earlier
    // request is not taken for this one.
    other[15] = std::byte{0};
    EXPECT_FALSE(StunMessage::ParseBindingResponse(response, other));
    // Unlike the DNS parser, this one reports short input by returning nothing and does not throw.
    for (std::size_t cut = 0; cut < response.size(); ++cut)
        EXPECT_FALSE(StunMessage::ParseBindingResponse(std::span(response).first(cut), id)) << cut;
    // An attribute that claims more than the message holds.
    EXPECT_FALSE(StunMessage::ParseBindingResponse(Hex("01 01 00 04 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 "
                                                       "00 01 00 08"),
                                                   id));
    // Family 02 marks IPv6: 4 bytes of family and port plus 16 of address give the attribute
    // length 0x14, and port 00 35 is 53.
    const auto ipv6 = Hex("01 01 00 18 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 "
                          "00 01 00 14 00 02 00 35 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01");
    EXPECT_EQ(StunMessage::ParseBindingResponse(ipv6, id)->MappedAddress, (StunEndPoint{"2001:db8::1", 53}));
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
