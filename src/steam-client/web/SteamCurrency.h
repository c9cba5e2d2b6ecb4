// SPDX-License-Identifier: GPL-3.0-or-later
// Steam's currency codes and the culture that writes amounts of a currency.
#pragma once

#include <QLocale>

#include <cstdint>
#include <optional>
#include <string>

namespace Veyra::SteamClient {

enum class ECurrencyCode : std::int32_t {
    Invalid = 0,
    USD,
    GBP,
    EUR,
    CHF,
    RUB,
    PLN,
    BRL,
    JPY,
    NOK,
    IDR,
    MYR,
    PHP,
    SGD,
    THB,
    VND,
    KRW,
    TRY,
    UAH,
    MXN,
    CAD,
    AUD,
    NZD,
    CNY,
    INR,
    CLP,
    PEN,
    COP,
    ZAR,
    HKD,
    TWD,
    SAR,
    AED,
    ARS = 34,
    ILS,
    BYN,
    KZT,
    KWD,
    QAR,
    CRC,
    UYU,
    BGN,
    HRK,
    CZK,
    DKK,
    HUF,
    RON,
};

// The member's name ("EUR"), or the decimal number of a value without a member.
std::string ToString(ECurrencyCode code);

// The first specific locale, in the platform's order, whose territory pays in the currency;
// nothing for Invalid, for values without a member and for currencies no territory uses.
std::optional<QLocale> GetCultureInfo(ECurrencyCode code);

} // namespace Veyra::SteamClient
