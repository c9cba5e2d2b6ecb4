// SPDX-License-Identifier: GPL-3.0-or-later
// Colours, optional colours, IP addresses and the portable date-time-with-offset form: golden
// bytes, every accepted number shape, failures and the registration order.
#include "TestSupport.h"

#include "common/base/platform-values/Color.h"
#include "common/base/platform-values/CookieForms.h"
#include "common/base/platform-values/IPAddress.h"
#include "common/base/platform-values/MemoryPackFormatters.h"
#include "common/base/platform-values/ProcessStartInfo.h"
#include "common/base/platform-values/RSAParameters.h"
#include "common/base/platform-values/X509CertificatePackable.h"
#include "common/base/serialization/BinaryCodecs.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"

#include <typeindex>

namespace Veyra::Common {
namespace {

using namespace Testing;

// A colour that may be absent followed by another member, as records hold them.
struct Swatch {
    std::optional<Color> Fill;
    Color Stroke;
    std::int32_t Width = 0;

    static constexpr auto Fields =
        std::make_tuple(Field("Fill", &Swatch::Fill), Field("Stroke", &Swatch::Stroke), Field("Width", &Swatch::Width));
};

TEST(ColorForms, GoldenBytesOfBothForms)
{
    struct Row {
        std::uint32_t Argb;
        const char* Compact;
        const char* MessagePack;
    };
    const Row rows[]{
        {0xFF112233, "83 33 22 11 FF", "CE FF 11 22 33"},
        {127, "7F", "7F"},
        {128, "85 80 00", "CC 80"},
        {0x1234, "85 34 12", "CD 12 34"},
        {65535, "85 FF FF", "CD FF FF"},
        {65536, "83 00 00 01 00", "CE 00 01 00 00"},
        {0, "00", "00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Compact);
        const auto colour = Color::FromArgb(row.Argb);
        EXPECT_EQ(ToHex(CompactSerializer::Serialize(colour)), Normal(row.Compact));
        EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(colour)), Normal(row.MessagePack));
        EXPECT_EQ(CompactSerializer::Deserialize<Color>(Hex(row.Compact)).ToArgb(), row.Argb);
        EXPECT_EQ(MessagePackSerializer::Deserialize<Color>(Hex(row.MessagePack)).ToArgb(), row.Argb);
    }
    const auto opaque = CompactSerializer::Deserialize<Color>(Hex("83 33 22 11 FF"));
    EXPECT_EQ(opaque.A(), 255);
    EXPECT_EQ(opaque.R(), 0x11);
    EXPECT_EQ(opaque.G(), 0x22);
    EXPECT_EQ(opaque.B(), 0x33);
}

TEST(ColorForms, EveryNumberShapeIsReadAndNegativeOrWideOnesFail)
{
    struct Row {
        const char* Hex;
        std::optional<std::uint32_t> Argb; // nothing: OverflowException
    };
    const Row rows[]{
        {"87 C8", 200},
        {"86 05", 5},
        {"86 FB", std::nullopt},
        {"84 34 12", 0x1234},
        {"84 FF FF", std::nullopt},
        {"82 78 56 34 12", 0x12345678},
        {"82 FF FF FF FF", std::nullopt},
        {"81 FF FF FF FF 00 00 00 00", 0xFFFFFFFF},
        {"81 00 00 00 00 01 00 00 00", std::nullopt},
        {"80 01 00 00 00 00 00 00 00", 1},
        {"80 FF FF FF FF FF FF FF FF", std::nullopt},
        {"88", std::nullopt},
        {"FE", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Hex);
        if (row.Argb)
            EXPECT_EQ(CompactSerializer::Deserialize<Color>(Hex(row.Hex)).ToArgb(), *row.Argb);
        else
            EXPECT_THROW(CompactSerializer::Deserialize<Color>(Hex(row.Hex)), OverflowException);
    }
    EXPECT_THROW(CompactSerializer::Deserialize<Color>(Hex("85 34")), CompactSerializationException);
    EXPECT_THROW(MessagePackSerializer::Deserialize<Color>(Hex("FF")), OverflowException);
    EXPECT_THROW(MessagePackSerializer::Deserialize<Color>(Hex("CF 00 00 00 01 00 00 00 00")), OverflowException);
    EXPECT_THROW(MessagePackSerializer::Deserialize<Color>(Hex("A1 31")), MessagePackSerializationException);
}

TEST(ColorForms, AbsentColourIsOneByteAndNamesAreNotCarried)
{
    Swatch swatch;
    swatch.Stroke = Color::FromName("Red", 0xFFFF0000);
    swatch.Width = 3;
    const auto bytes = CompactSerializer::Serialize(swatch);
    EXPECT_EQ(ToHex(bytes), Normal("03 FF 83 00 00 FF FF 03 00 00 00"));
    const auto back = CompactSerializer::Deserialize<Swatch>(bytes);
    EXPECT_FALSE(back.Fill.has_value());
    EXPECT_EQ(back.Width, 3);
    EXPECT_EQ(back.Stroke.ToArgb(), 0xFFFF0000u);
    EXPECT_FALSE(back.Stroke.IsNamedColor());
    EXPECT_NE(back.Stroke, swatch.Stroke);
    EXPECT_EQ(back.Stroke.ToString(), "Color [A=255, R=255, G=0, B=0]");

    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(swatch)), "93 C0 CE FF FF 00 00 03");
    EXPECT_FALSE(MessagePackSerializer::Deserialize<Swatch>(Hex("93 C0 00 03")).Fill.has_value());
    EXPECT_EQ(MessagePackSerializer::Deserialize<Swatch>(Hex("93 7F 00 03")).Fill->ToArgb(), 127u);
    EXPECT_THROW(Color::FromArgb(256, 0, 0, 0), ArgumentException);
}

TEST(IPAddressText, ParsingAndStandardText)
{
    struct Row {
        const char* Text;
        const char* Standard; // nullptr: not an address
    };
    const Row rows[]{
        {"127.0.0.1", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"0x7f.1", "127.0.0.1"},
        {"010.0.0.1", "8.0.0.1"},
        {"1", "0.0.0.1"},
        {"1.2.65535", "1.2.255.255"},
        {"4294967295", "255.255.255.255"},
        {"::", "::"},
        {"::1", "::1"},
        {"2001:0DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1"},
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
        {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},
        {"::ffff:192.168.1.2", "::ffff:192.168.1.2"},
        {"::192.168.1.2", "::192.168.1.2"},
        {"::ffff:0:192.168.1.2", "::ffff:0:192.168.1.2"},
        {"fe80::5efe:10.0.0.1", "fe80::5efe:10.0.0.1"},
        {"fe80::1%12", "fe80::1%12"},
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
        {"not an address", nullptr},
        {"", nullptr},
        {"256.0.0.1", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1.2.3.", nullptr},
        {"08.0.0.1", nullptr},
        {"1.2.16777216", nullptr},
        {"4294967296", nullptr},
        {":::", nullptr},
        {"1::2::3", nullptr},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {"1:2:3:4:5:6:7", nullptr},
        {"12345::", nullptr},
        {":1::", nullptr},
        {"1::2:", nullptr},
        {"fe80::1%", nullptr},
        {"fe80::1%eth0", nullptr},
        {"::1.2.3", nullptr},
        {"::1.2.3.4:5", nullptr},
        {"1:2:3:4:5:6:7:1.2.3.4", nullptr},
        {"[::1]", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        const auto address = IPAddress::TryParse(row.Text);
        if (row.Standard == nullptr) {
            EXPECT_FALSE(address.has_value()) << address->ToString();
        } else {
            ASSERT_TRUE(address.has_value());
            EXPECT_EQ(address->ToString(), row.Standard);
            EXPECT_EQ(IPAddress::TryParse(address->ToString()), address) << "the standard text parses back";
        }
    }
    EXPECT_EQ(IPAddress::TryParse("127.0.0.1"), IPAddress::Loopback());
    EXPECT_EQ(IPAddress::TryParse("::1"), IPAddress::IPv6Loopback());
    EXPECT_EQ(IPAddress::TryParse("fe80::1%12")->ScopeId(), 12u);
}

TEST(IPAddressForms, TextInBothFormsAndAbsentForAnythingElse)
{
    const std::optional<IPAddress> loopback = IPAddress::Loopback();
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(loopback)),
              Normal("F6 FF FF FF 09 00 00 00 31 32 37 2E 30 2E 30 2E 31"));
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(loopback)), Normal("A9 31 32 37 2E 30 2E 30 2E 31"));
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(std::optional<IPAddress>{})), "FF FF FF FF");
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(std::optional<IPAddress>{})), "C0");

    using Address = std::optional<IPAddress>;
    EXPECT_EQ(CompactSerializer::Deserialize<Address>(Hex("F6 FF FF FF 09 00 00 00 31 32 37 2E 30 2E 30 2E 31")),
              loopback);
    EXPECT_EQ(CompactSerializer::Deserialize<Address>(Hex("03 00 00 00 3A 00 3A 00 31 00")), IPAddress::IPv6Loopback());
    EXPECT_FALSE(CompactSerializer::Deserialize<Address>(Hex("FF FF FF FF")).has_value());
    EXPECT_FALSE(CompactSerializer::Deserialize<Address>(Hex("FD FF FF FF 02 00 00 00 6E 6F")).has_value());
    EXPECT_FALSE(MessagePackSerializer::Deserialize<Address>(Hex("A2 6E 6F")).has_value());
    EXPECT_FALSE(MessagePackSerializer::Deserialize<Address>(Hex("C0")).has_value());
    EXPECT_EQ(MessagePackSerializer::Deserialize<Address>(Hex("A3 3A 3A 31")), IPAddress::IPv6Loopback());
    EXPECT_THROW(CompactSerializer::Deserialize<Address>(Hex("F6 FF FF FF")), CompactSerializationException);
    EXPECT_THROW(MessagePackSerializer::Deserialize<Address>(Hex("01")), MessagePackSerializationException);
}

struct Stamp {
    DateTimeOffset At;
    static constexpr auto Fields = std::make_tuple(Field("At", &Stamp::At, As<PortableDateTimeOffsetCodec>));
};

TEST(PortableDateTimeOffsetForm, OffsetAsInt16AndTheSameUtcTicks)
{
    Stamp east;
    east.At = DateTimeOffset(2024, 5, 1, 17, 30, 0, TimeSpan::FromMinutes(330));
    Stamp west;
    west.At = east.At.ToOffset(TimeSpan::FromHours(-8));
    const auto eastBytes = CompactSerializer::Serialize(east);
    const auto westBytes = CompactSerializer::Serialize(west);
    ASSERT_EQ(eastBytes.size(), 1 + 16u);
    EXPECT_EQ(ToHex(std::span(eastBytes).subspan(1, 8)), "4A 01 00 00 00 00 00 00");
    EXPECT_EQ(ToHex(std::span(westBytes).subspan(1, 8)), "20 FE 00 00 00 00 00 00");
    EXPECT_EQ(ToHex(std::span(eastBytes).subspan(9)), ToHex(std::span(westBytes).subspan(9)));
    EXPECT_TRUE(CompactSerializer::Deserialize<Stamp>(westBytes).At.EqualsExact(west.At));
    EXPECT_EQ(CompactSerializer::FixedSize<Stamp>(), 17u);
}

TEST(Registration, AnnouncesTheFourteenTypesInOrder)
{
    std::vector<std::type_index> seen;
    MemoryPackFormatters::OnRegistered = [&](const std::type_info& type) { seen.emplace_back(type); };
    MemoryPackFormatters::RegisterFormatter();
    MemoryPackFormatters::OnRegistered = nullptr;
    const std::vector<std::type_index> expected{
        typeid(Cookie),
        typeid(CookieCollection),
        typeid(CookieContainer),
        typeid(IPAddress),
        typeid(RSAParameters),
        typeid(Color),
        typeid(std::optional<Color>),
        typeid(X509Certificate),
        typeid(X509CertificateWithKey),
        typeid(std::optional<X509CertificatePackable>),
        typeid(X509CertificatePackable),
        typeid(ProcessStartInfo),
        typeid(std::optional<ProcessStartInfoPackable>),
        typeid(ProcessStartInfoPackable),
    };
    EXPECT_EQ(seen, expected);
    MemoryPackFormatters::RegisterFormatter(); // without an observer: nothing to call
}

} // namespace
} // namespace Veyra::Common
