// SPDX-License-Identifier: GPL-3.0-or-later
// Cookies, cookie collections and containers in both binary forms: golden bytes, the rebuild
// rules, short and long forms, the collection's key rule, per-cookie compression and failures.
#include "TestSupport.h"

#include "common/base/platform-values/CookieForms.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/Serializable.h"

namespace Veyra::Common {
namespace {

using namespace Testing;

constexpr const char* SmallCookieCompact =
    "0C 00 00 00 00 FF FF FF FF 00 FD FF FF FF 02 00 00 00 2E 78 00 00 00 00 00 00 00 00 00 FE FF FF FF 01 00 00 00 "
    "61 FE FF FF FF 01 00 00 00 2F 00 00 00 00 00 FE FF FF FF 01 00 00 00 62 00 00 00 00";
constexpr const char* SmallCookieMessagePack =
    "9D A0 C0 C2 A2 2E 78 C0 C7 0C FF 00 00 00 00 FF FF FF F1 88 6E 09 00 C2 A1 61 A1 2F A0 C2 A1 62 00";

Cookie SmallCookie()
{
    Cookie cookie("a", "b");
    cookie.SetDomain(".x");
    cookie.SetPath("/");
    return cookie;
}

Cookie FullCookie()
{
    Cookie cookie("Session", "v=1");
    cookie.SetDomain(".Example.COM");
    cookie.SetPath("/app");
    cookie.SetComment("why");
    cookie.SetCommentUri("https://example.com/cookies");
    cookie.SetDiscard(true);
    cookie.SetExpires(DateTime(2030, 1, 2, 3, 4, 5, DateTimeKind::Utc));
    cookie.SetHttpOnly(true);
    cookie.SetSecure(true);
    cookie.SetVersion(1);
    cookie.SetPort("\"80,8080\"");
    return cookie;
}

// Every carried attribute, for comparisons stricter than the cookie's own equality.
void ExpectSameAttributes(const Cookie& a, const Cookie& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Value(), b.Value());
    EXPECT_EQ(a.Path(), b.Path());
    EXPECT_EQ(a.Domain(), b.Domain());
    EXPECT_EQ(a.Comment(), b.Comment());
    EXPECT_EQ(a.CommentUri(), b.CommentUri());
    EXPECT_EQ(a.Discard(), b.Discard());
    EXPECT_EQ(a.Expires().Ticks(), b.Expires().Ticks());
    EXPECT_EQ(a.HttpOnly(), b.HttpOnly());
    EXPECT_EQ(a.Secure(), b.Secure());
    EXPECT_EQ(a.Version(), b.Version());
    EXPECT_EQ(a.Port(), b.Port());
    EXPECT_EQ(a.PortList(), b.PortList());
}

TEST(CookieForms, GoldenBytesOfASmallCookie)
{
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(SmallCookie())), Normal(SmallCookieCompact));
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(SmallCookie())), Normal(SmallCookieMessagePack));
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(std::optional<Cookie>{})), "FF");
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(std::optional<Cookie>{})), "C0");

    const auto before = DateTime::Now();
    for (const auto& cookie : {CompactSerializer::Deserialize<Cookie>(Hex(SmallCookieCompact)),
                               MessagePackSerializer::Deserialize<Cookie>(Hex(SmallCookieMessagePack))}) {
        ExpectSameAttributes(cookie, SmallCookie());
        EXPECT_EQ(cookie.DomainKey(), "x");
        EXPECT_GE(cookie.TimeStamp().Ticks(), before.Ticks()) << "the time stamp is that of the rebuild";
    }
}

TEST(CookieForms, EveryTruncatedFormFails)
{
    Golden::ExpectEveryPrefixFails<CompactSerializationException>(
        Hex(SmallCookieCompact), [](auto bytes) { CompactSerializer::Deserialize<Cookie>(bytes); });
    Golden::ExpectEveryPrefixFails<Exception>(Hex(SmallCookieMessagePack),
                                              [](auto bytes) { MessagePackSerializer::Deserialize<Cookie>(bytes); });
}

TEST(CookieForms, EveryAttributeRoundTripsThroughBothForms)
{
    const auto cookie = FullCookie();
    const auto compact = CompactSerializer::Deserialize<Cookie>(CompactSerializer::Serialize(cookie));
    ExpectSameAttributes(compact, cookie);
    EXPECT_EQ(compact.PortList(), (std::vector<std::int32_t>{80, 8080}));
    EXPECT_EQ(compact.DomainKey(), "example.com");
    ExpectSameAttributes(MessagePackSerializer::Deserialize<Cookie>(MessagePackSerializer::Serialize(cookie)), cookie);

    Cookie portless("n", "v");
    portless.SetPort("");
    EXPECT_TRUE(CompactSerializer::Deserialize<Cookie>(CompactSerializer::Serialize(portless)).PortList().empty());
}

TEST(CookieForms, LocalExpiryKeepsItsKindOnlyInTheCompactForm)
{
    Cookie cookie("n", "v");
    cookie.SetExpires(DateTime(2030, 6, 1, 12, 0, 0, DateTimeKind::Local));
    const auto compact = CompactSerializer::Deserialize<Cookie>(CompactSerializer::Serialize(cookie));
    EXPECT_EQ(compact.Expires().Kind(), DateTimeKind::Local);
    EXPECT_EQ(compact.Expires().Ticks(), cookie.Expires().Ticks());
    const auto packed = MessagePackSerializer::Deserialize<Cookie>(MessagePackSerializer::Serialize(cookie));
    EXPECT_EQ(packed.Expires().Kind(), DateTimeKind::Utc);
    EXPECT_EQ(packed.Expires().Ticks(), cookie.Expires().ToUniversalTime().Ticks());
}

TEST(CookieForms, ShortAndLongMessagePackObjects)
{
    // Keys 0..7 only: Path and Port keep the object's defaults.
    const auto eight =
        MessagePackSerializer::Deserialize<Cookie>(Hex("98 C0 C0 C2 A1 64 C0 D6 FF 00 00 00 00 C2 A1 6E"));
    EXPECT_EQ(eight.Name(), "n");
    EXPECT_EQ(eight.Path(), "/");
    EXPECT_EQ(eight.Port(), "");
    EXPECT_EQ(eight.Comment(), "");
    EXPECT_FALSE(eight.CommentUri().has_value());

    // 14 elements: the last is skipped; position 4 is skipped whatever it holds.
    auto fourteen = Hex(SmallCookieMessagePack);
    fourteen[0] = std::byte{0x9E};
    fourteen[7] = std::byte{0xC3};
    fourteen.push_back(std::byte{0xA1});
    fourteen.push_back(std::byte{0x7A});
    ExpectSameAttributes(MessagePackSerializer::Deserialize<Cookie>(fourteen), SmallCookie());
}

TEST(CookieForms, MemberCountsAndInvalidMembersFail)
{
    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<Cookie>(Hex("0D")); }),
              "CookieMemoryPackable property count is 12 but binary's header maked as 13, can't deserialize about "
              "versioning.");
    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<Cookie>(Hex("00")); }),
              "The 'Name'='' part of the cookie is invalid.");

    auto withMembers = [](const char* name, std::int32_t version, const char* port) {
        CookieMemoryPackable p;
        p.Name = name;
        p.Version = version;
        p.Port = port;
        return CompactSerializer::Serialize(p);
    };
    EXPECT_THROW(CompactSerializer::Deserialize<Cookie>(withMembers("$x", 0, "")), CookieException);
    EXPECT_THROW(CompactSerializer::Deserialize<Cookie>(withMembers("a=b", 0, "")), CookieException);
    EXPECT_THROW(CompactSerializer::Deserialize<Cookie>(withMembers("a", -1, "")), CookieException);
    EXPECT_THROW(CompactSerializer::Deserialize<Cookie>(withMembers("a", 0, "80")), CookieException);
    EXPECT_THROW(CompactSerializer::Deserialize<Cookie>(withMembers("a", 0, "\"70000\"")), CookieException);
    EXPECT_EQ(CompactSerializer::Deserialize<Cookie>(withMembers("a", 2, "\"1, 2\"")).PortList(),
              (std::vector<std::int32_t>{1, 2}));
}

TEST(CookieCollectionForms, EmptyAbsentAndNullElements)
{
    using Optional = std::optional<CookieCollection>;
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(CookieCollection{})), "00 00 00 00");
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(CookieCollection{})), "90");
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(Optional{})), "FF FF FF FF");
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(Optional{})), "C0");

    const auto empty = CompactSerializer::Deserialize<Optional>(Hex("00 00 00 00"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->Count(), 0u);
    EXPECT_FALSE(CompactSerializer::Deserialize<Optional>(Hex("FF FF FF FF")).has_value());
    ASSERT_TRUE(MessagePackSerializer::Deserialize<Optional>(Hex("90")).has_value());
    EXPECT_FALSE(MessagePackSerializer::Deserialize<Optional>(Hex("C0")).has_value());

    // Null elements are skipped.
    auto compact = Hex("03 00 00 00 FF");
    const auto cookie = Hex(SmallCookieCompact);
    compact.insert(compact.end(), cookie.begin(), cookie.end());
    compact.push_back(std::byte{0xFF});
    const auto read = CompactSerializer::Deserialize<CookieCollection>(compact);
    ASSERT_EQ(read.Count(), 1u);
    EXPECT_EQ(read[0].Name(), "a");
    EXPECT_EQ(MessagePackSerializer::Deserialize<CookieCollection>(Hex("92 C0 C0")).Count(), 0u);

    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<CookieCollection>(Hex("05 00 00 00 FF FF")); }),
              "Length header size is larger than buffer size, length: 5");
}

TEST(CookieCollectionForms, SameKeyReplacesAndTargetsAreFilledByTheirRules)
{
    CookieCollection two;
    Cookie first("ID", "1");
    first.SetDomain("example.com");
    first.SetPath("/");
    Cookie second("id", "2");
    second.SetDomain(".EXAMPLE.com");
    second.SetPath("/");
    two.Add(first);
    two.Add(second);
    ASSERT_EQ(two.Count(), 1u);
    Cookie otherPath("id", "3");
    otherPath.SetDomain("example.com");
    otherPath.SetPath("/Other");
    two.Add(otherPath);
    EXPECT_EQ(two.Count(), 2u);

    // Two same-key cookies in one form read back as the later one.
    std::vector<std::byte> form;
    CompactWriter writer(form);
    writer.WriteCollectionHeader(2);
    CookieFormatter::WriteCompact(writer, first);
    CookieFormatter::WriteCompact(writer, second);
    const auto read = CompactSerializer::Deserialize<CookieCollection>(form);
    ASSERT_EQ(read.Count(), 1u);
    EXPECT_EQ(read[0].Value(), "2");

    // A collection read in place holds only the carried cookies; a container keeps its own.
    CookieCollection collection;
    collection.Add(otherPath);
    CompactSerializer::DeserializeInto(form, collection);
    EXPECT_EQ(collection.Count(), 1u);
    CookieContainer container;
    container.Add(otherPath);
    CompactSerializer::DeserializeInto(form, container);
    EXPECT_EQ(container.Count(), 2u);
    // The MessagePack reader builds a new container.
    EXPECT_EQ(MessagePackSerializer::Deserialize<CookieContainer>(MessagePackSerializer::Serialize(container)).Count(),
              2u);
    EXPECT_EQ(MessagePackSerializer::Deserialize<CookieContainer>(Hex("90")).Count(), 0u);
}

TEST(CookieContainerForms, WrittenAsTheCollectionOfItsCookiesAndRefusingCookiesWithoutDomain)
{
    CookieContainer container;
    container.Add(FullCookie());
    container.Add(SmallCookie());
    EXPECT_EQ(CompactSerializer::Serialize(container), CompactSerializer::Serialize(container.GetAllCookies()));
    EXPECT_EQ(MessagePackSerializer::Serialize(container), MessagePackSerializer::Serialize(container.GetAllCookies()));

    CookieCollection withoutDomain;
    withoutDomain.Add(SmallCookie());
    withoutDomain.Add(Cookie("n", "v"));
    CookieContainer target;
    EXPECT_EQ(
        FailureText([&] { CompactSerializer::DeserializeInto(CompactSerializer::Serialize(withoutDomain), target); }),
        "The parameter 'cookie.Domain' cannot be an empty string. (Parameter 'cookie.Domain')");
    EXPECT_EQ(target.Count(), 1u) << "the cookie added before the failure stays";
    EXPECT_THROW(MessagePackSerializer::Deserialize<CookieContainer>(MessagePackSerializer::Serialize(withoutDomain)),
                 ArgumentException);
}

TEST(CookieCollectionForms, EachCookieIsCompressedByItselfWithTheWritersOptions)
{
    CookieCollection cookies;
    Cookie big("big", std::string(200, 'z'));
    big.SetDomain("example.com");
    cookies.Add(big);
    cookies.Add(SmallCookie());
    const auto options = Serializable::GetMessagePackOptions();
    // Written as a member of a record: the collection's array stays plain, the big cookie is in
    // the block-array framing by itself and the small one is plain.
    std::vector<std::byte> bytes;
    MessagePackWriter writer(bytes, options);
    ValueCodec<CookieCollection>::WriteMessagePack(writer, cookies);
    MessagePackReader reader(bytes, options);
    EXPECT_EQ(reader.ReadArrayHeader(), 2u);
    EXPECT_EQ(reader.ReadArrayHeader(), 2u) << "the framing of the big cookie: extension 98 and one block";
    EXPECT_EQ(reader.ReadExtensionHeader().Type, 98);
    reader.Skip();
    reader.Skip();
    EXPECT_EQ(reader.ReadArrayHeader(), 13u) << "the small cookie's object";

    MessagePackReader again(bytes, options);
    CookieCollection back;
    ValueCodec<CookieCollection>::ReadMessagePack(again, back);
    ASSERT_EQ(back.Count(), 2u);
    ExpectSameAttributes(back[0], big);
    ExpectSameAttributes(back[1], SmallCookie());
    EXPECT_LT(bytes.size(), MessagePackSerializer::Serialize(cookies).size());
    EXPECT_EQ(MessagePackSerializer::Deserialize<CookieCollection>(MessagePackSerializer::Serialize(cookies, options),
                                                                   options)
                  .Count(),
              2u);
}

TEST(CookieCollectionForms, FramesInsideAFrameShareTheMessagesDecompressionLimit)
{
    // Each cookie's framing holds 100 KB and the outer framing squeezes the cookies' compressed
    // blocks again: a few hundred bytes that expand to 3 MB.
    CookieCollection cookies;
    for (int i = 0; i < 30; ++i) {
        Cookie cookie("c" + std::to_string(i), std::string(100 * 1024, 'z'));
        cookie.SetDomain("example.com");
        cookies.Add(cookie);
    }
    auto options = Serializable::GetMessagePackOptions();
    const auto bytes = MessagePackSerializer::Serialize(cookies, options);
    EXPECT_LT(bytes.size(), 4u * 1024);

    options.MaximumDecompressedLength = 4 * 1024 * 1024;
    EXPECT_EQ(MessagePackSerializer::Deserialize<CookieCollection>(bytes, options).Count(), 30u);
    options.MaximumDecompressedLength = 1024 * 1024;
    EXPECT_EQ(FailureText([&] { MessagePackSerializer::Deserialize<CookieCollection>(bytes, options); }),
              "LZ4 block declares a decompressed length that exceeds the configured maximum.");
}

} // namespace
} // namespace Veyra::Common
