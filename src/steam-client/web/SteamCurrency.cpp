// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/SteamCurrency.h"

#include "common/core/common/CultureInfoExtensions.h"

#include <array>
#include <string_view>

namespace Veyra::SteamClient {

namespace {

constexpr std::array<std::string_view, 48> Names = {
    "Invalid", "USD", "GBP", "EUR", "CHF", "RUB", "PLN", "BRL", "JPY", "NOK", "IDR", "MYR", "PHP", "SGD", "THB", "VND",
    "KRW",     "TRY", "UAH", "MXN", "CAD", "AUD", "NZD", "CNY", "INR", "CLP", "PEN", "COP", "ZAR", "HKD", "TWD", "SAR",
    "AED",     "",    "ARS", "ILS", "BYN", "KZT", "KWD", "QAR", "CRC", "UYU", "BGN", "HRK", "CZK", "DKK", "HUF", "RON"};

} // namespace

std::string ToString(ECurrencyCode code)
{
    const auto value = static_cast<std::int32_t>(code);
    if (value >= 0 && value < static_cast<std::int32_t>(Names.size()) &&
        !Names[static_cast<std::size_t>(value)].empty()) {
        return std::string(Names[static_cast<std::size_t>(value)]);
    }
    return std::to_string(value);
}

std::optional<QLocale> GetCultureInfo(ECurrencyCode code)
{
    if (code == ECurrencyCode::Invalid) {
        return std::nullopt;
    }
    return Veyra::Common::CultureInfoExtensions::GetCultureOfCurrency(QString::fromStdString(ToString(code)));
}

} // namespace Veyra::SteamClient
