// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/SteamIdConvert.h"

#include "common/base/system/Exceptions.h"

#include <cctype>
#include <charconv>

namespace Veyra::SteamClient {

namespace {

// A decimal integer with white space around and a sign allowed, as an unsigned account id.
template <class T>
T ParseNumber(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size())
        throw Common::FormatException("The input string was not in a correct format.");
    if (error == std::errc::result_out_of_range)
        throw Common::OverflowException("Value was either too large or too small for an account id.");
    if (error != std::errc())
        throw Common::FormatException("The input string was not in a correct format.");
    return value;
}

} // namespace

SteamIdConvert::SteamIdConvert(std::string input) : input_(std::move(input))
{
    try {
        type_ = GetIdType();
        const std::uint32_t account = AccountId();
        SteamId = type_ == IdType::Steam2
                      ? input_
                      : "STEAM_0:" + std::to_string(account % 2) + ":" + std::to_string(account / 2);
        SteamId3 = type_ == IdType::Steam3 ? "[" + input_ + "]" : "[U:1:" + std::to_string(account) + "]";
        SteamId32 = std::to_string(account);
        SteamId64 = type_ == IdType::SteamId64 ? input_ : std::to_string(SteamId64Base + account);
    } catch (const std::exception& failure) {
        failure_ = failure.what();
    }
}

SteamIdConvert::IdType SteamIdConvert::GetIdType() const
{
    if (input_.empty())
        throw Common::FormatException("Input SteamID was not recognised!");
    const char first = input_.front();
    if (first == 'S')
        return IdType::Steam2;
    if (std::string_view("UIMGAPCgTLa").find(first) != std::string_view::npos)
        return IdType::Steam3;
    if (first >= '0' && first <= '9') {
        if (input_.size() <= 16)
            return IdType::AccountId;
        if (input_.size() == 17)
            return IdType::SteamId64;
        throw Common::FormatException("Input SteamID was not recognised!");
    }
    throw Common::FormatException("Input SteamID was not recognised!");
}

std::uint32_t SteamIdConvert::AccountId() const
{
    switch (type_) {
    case IdType::Steam2: {
        // STEAM_X:Y:Z
        if (input_.size() < 11 || input_[7] != ':' || input_[9] != ':')
            throw Common::FormatException("Input SteamID was not recognised!");
        const auto y = ParseNumber<std::uint32_t>(std::string_view(input_).substr(8, 1));
        const auto z = ParseNumber<std::uint32_t>(std::string_view(input_).substr(10));
        if (y > 1 || z > 0x7FFFFFFFu)
            throw Common::OverflowException("The Steam2 id does not name a 32-bit account id.");
        return 2 * z + y;
    }
    case IdType::Steam3:
        if (input_.size() < 5)
            throw Common::FormatException("Input SteamID was not recognised!");
        return ParseNumber<std::uint32_t>(std::string_view(input_).substr(4));
    case IdType::AccountId:
        return ParseNumber<std::uint32_t>(input_);
    case IdType::SteamId64: {
        const auto id = ParseNumber<std::uint64_t>(input_);
        if (id < SteamId64Base || id - SteamId64Base > 0xFFFFFFFFull)
            throw Common::OverflowException("The 64-bit id is not an individual account's id.");
        return static_cast<std::uint32_t>(id - SteamId64Base);
    }
    default:
        throw Common::FormatException("Input SteamID was not recognised!");
    }
}

} // namespace Veyra::SteamClient
