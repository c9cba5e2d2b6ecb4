// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/CurrencyCodeEnumExtensions.h"

#include "common/core/common/CultureInfoExtensions.h"

#include <array>
#include <string_view>
#include <utility>

namespace Veyra::Zentrix::WebService {

namespace {

constexpr std::array<std::pair<CurrencyCode, std::string_view>, 40> CurrencyNames{{
    {CurrencyCode::CNY, "CNY"}, {CurrencyCode::USD, "USD"}, {CurrencyCode::GBP, "GBP"}, {CurrencyCode::EUR, "EUR"},
    {CurrencyCode::CHF, "CHF"}, {CurrencyCode::RUB, "RUB"}, {CurrencyCode::PLN, "PLN"}, {CurrencyCode::BRL, "BRL"},
    {CurrencyCode::JPY, "JPY"}, {CurrencyCode::NOK, "NOK"}, {CurrencyCode::IDR, "IDR"}, {CurrencyCode::MYR, "MYR"},
    {CurrencyCode::PHP, "PHP"}, {CurrencyCode::SGD, "SGD"}, {CurrencyCode::THB, "THB"}, {CurrencyCode::VND, "VND"},
    {CurrencyCode::KRW, "KRW"}, {CurrencyCode::TRY, "TRY"}, {CurrencyCode::UAH, "UAH"}, {CurrencyCode::MXN, "MXN"},
    {CurrencyCode::CAD, "CAD"}, {CurrencyCode::AUD, "AUD"}, {CurrencyCode::NZD, "NZD"}, {CurrencyCode::INR, "INR"},
    {CurrencyCode::CLP, "CLP"}, {CurrencyCode::PEN, "PEN"}, {CurrencyCode::COP, "COP"}, {CurrencyCode::ZAR, "ZAR"},
    {CurrencyCode::HKD, "HKD"}, {CurrencyCode::TWD, "TWD"}, {CurrencyCode::SAR, "SAR"}, {CurrencyCode::AED, "AED"},
    {CurrencyCode::ARS, "ARS"}, {CurrencyCode::ILS, "ILS"}, {CurrencyCode::BYN, "BYN"}, {CurrencyCode::KZT, "KZT"},
    {CurrencyCode::KWD, "KWD"}, {CurrencyCode::QAR, "QAR"}, {CurrencyCode::CRC, "CRC"}, {CurrencyCode::UYU, "UYU"},
}};

} // namespace

QString CurrencyCodeEnumExtensions::GetName(CurrencyCode code)
{
    for (const auto& [value, name] : CurrencyNames) {
        if (value == code) {
            return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        }
    }
    return {};
}

std::optional<QLocale> CurrencyCodeEnumExtensions::GetCultureInfo(CurrencyCode code)
{
    const QString name = GetName(code);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return Common::CultureInfoExtensions::GetCultureOfCurrency(name);
}

} // namespace Veyra::Zentrix::WebService
