// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of the store records, compiled here once, and their computed members.
#include "web-service/models/StoreRecords.h"

#include "common/base/serialization/RecordCodecDefinitions.h"
#include "common/base/system/Base64Extensions.h"
#include "common/base/system/Exceptions.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace Veyra::Zentrix::WebService {

namespace {

using Int128 = __int128;

Int128 Magnitude(const Decimal& d)
{
    return (static_cast<Int128>(d.High()) << 64) | static_cast<Int128>(d.Low());
}

bool TimesPowerOfTen(Int128& value, int exponent)
{
    for (int i = 0; i < exponent; ++i) {
        if (__builtin_mul_overflow(value, static_cast<Int128>(10), &value))
            return false;
    }
    return true;
}

// Both values as signed integers of one scale; false when that does not fit 127 bits.
bool Align(const Decimal& a, const Decimal& b, Int128& x, Int128& y)
{
    x = Magnitude(a);
    y = Magnitude(b);
    const int scale = std::max(a.Scale(), b.Scale());
    if (!TimesPowerOfTen(x, scale - a.Scale()) || !TimesPowerOfTen(y, scale - b.Scale()))
        return false;
    if (a.IsNegative())
        x = -x;
    if (b.IsNegative())
        y = -y;
    return true;
}

// numerator x 100 / denominator rounded half to even; nothing when an intermediate overflows.
std::optional<Int128> RoundedPercent(Int128 numerator, Int128 denominator)
{
    Int128 scaled;
    if (__builtin_mul_overflow(numerator, static_cast<Int128>(100), &scaled))
        return std::nullopt;
    const bool negative = (scaled < 0) != (denominator < 0);
    const Int128 n = scaled < 0 ? -scaled : scaled;
    const Int128 d = denominator < 0 ? -denominator : denominator;
    Int128 quotient = n / d;
    const Int128 twice = (n % d) * 2;
    if (twice > d || (twice == d && (quotient & 1) != 0))
        ++quotient;
    return negative ? -quotient : quotient;
}

Decimal ToDecimal(Int128 value)
{
    const bool negative = value < 0;
    const auto magnitude = static_cast<unsigned __int128>(negative ? -value : value);
    if (magnitude >> 96 != 0)
        throw Common::OverflowException("Value was either too large or too small for a Decimal.");
    return Decimal(static_cast<std::uint32_t>(magnitude), static_cast<std::uint32_t>(magnitude >> 32),
                   static_cast<std::uint32_t>(magnitude >> 64), negative, 0);
}

// The same through doubles, for values whose exact product does not fit; halves go to even.
double ApproximatePercent(double numerator, double denominator)
{
    return std::nearbyint(numerator / denominator * 100.0);
}

bool TryParseShortGuid(std::string_view text, Guid& result)
{
    if (text.size() != 22)
        return false;
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (c == '+' || c == '/')
            return false;
    }
    standard += "==";
    try {
        const auto bytes = Common::Base64Extensions::Base64DecodeToByteArray(standard);
        if (bytes.size() != 16)
            return false;
        Guid::Bytes16 raw{};
        for (std::size_t i = 0; i < 16; ++i)
            raw[i] = std::to_integer<std::uint8_t>(bytes[i]);
        if (Common::Base64Extensions::Base64UrlEncode(raw) != text)
            return false;
        result = Guid(raw);
        return true;
    } catch (const Common::Exception&) {
        return false;
    }
}

} // namespace

Decimal GamePriceSubResponse::DiscountPercent() const
{
    if (OriginalPrice.IsZero())
        return Decimal();
    Int128 part = 0;
    Int128 whole = 0;
    if (Align(DiscountPrice, OriginalPrice, part, whole)) {
        if (const auto percent = RoundedPercent(part, whole))
            return ToDecimal(*percent);
    }
    return Decimal::FromDouble(ApproximatePercent(DiscountPrice.ToDouble(), OriginalPrice.ToDouble()));
}

GamePriceSubResponse GamePriceSubResponse::WithComputed(const GamePriceSubResponse& value)
{
    GamePriceSubResponse copy = value;
    copy.DiscountPercent_ = value.DiscountPercent();
    return copy;
}

std::optional<Guid> BusinessOrderByCDKeyRequest::ParsedCDKey() const
{
    if (!CDKey)
        return std::nullopt;
    const std::string_view text = *CDKey;
    Guid guid;
    if (TryParseShortGuid(text, guid))
        return guid;
    char format = 0;
    if (text.size() == 32)
        format = 'N';
    else if (text.size() == 36)
        format = 'D';
    else if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        format = 'B';
    else if (text.size() == 38 && text.front() == '(' && text.back() == ')')
        format = 'P';
    if (format != 0 && Guid::TryParseExact(text, format, guid))
        return guid;
    return std::nullopt;
}

BusinessOrderByCDKeyRequest BusinessOrderByCDKeyRequest::WithComputed(const BusinessOrderByCDKeyRequest& value)
{
    BusinessOrderByCDKeyRequest copy = value;
    copy.ParsedCDKey_ = value.ParsedCDKey();
    return copy;
}

std::string ShopRecommendGoodItem::GoodsAllCategorysText() const
{
    std::string joined;
    std::string_view rest = GoodsAllCategorys ? std::string_view(*GoodsAllCategorys) : std::string_view();
    bool first = true;
    while (true) {
        const auto comma = rest.find(',');
        const auto part = rest.substr(0, comma);
        std::string_view name;
        if (const auto colon = part.find(':'); colon != std::string_view::npos) {
            name = part.substr(colon + 1);
            name = name.substr(0, name.find(':'));
        }
        if (!first)
            joined += " | ";
        joined += name;
        first = false;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return joined;
}

std::int32_t ShopRecommendGoodItem::DiscountValue() const
{
    Int128 market = 0;
    Int128 price = 0;
    if (Align(Mktprice, Price, market, price)) {
        if (market <= price)
            return 0;
        if (const auto percent = RoundedPercent(market - price, market))
            return static_cast<std::int32_t>(*percent);
    }
    const double m = Mktprice.ToDouble();
    const double p = Price.ToDouble();
    return m <= p ? 0 : static_cast<std::int32_t>(ApproximatePercent(m - p, m));
}

ShopRecommendGoodItem ShopRecommendGoodItem::WithComputed(const ShopRecommendGoodItem& value)
{
    ShopRecommendGoodItem copy = value;
    copy.GoodsAllCategorysText_ = value.GoodsAllCategorysText();
    copy.DiscountValue_ = value.DiscountValue();
    return copy;
}

void JsonValueCodec::WriteJson(Common::JsonValue& j, const std::shared_ptr<const Common::JsonValue>& v,
                               const Common::JsonOptions&)
{
    if (v)
        j = *v;
    else
        j = nullptr;
}

void JsonValueCodec::ReadJson(const Common::JsonValue& j, std::shared_ptr<const Common::JsonValue>& v,
                              const Common::JsonOptions&)
{
    v = j.is_null() ? nullptr : std::make_shared<const Common::JsonValue>(j);
}

} // namespace Veyra::Zentrix::WebService

LUMORA_STORE_RECORDS(LUMORA_INSTANTIATE_WEB_RECORD)
LUMORA_STORE_BINARY_RECORDS(LUMORA_INSTANTIATE_WEB_BINARY_RECORD)
LUMORA_STORE_JSON_RECORDS(LUMORA_INSTANTIATE_WEB_JSON_RECORD)
