// SPDX-License-Identifier: GPL-3.0-or-later
// The textual forms of a Steam account id: Steam2 ("STEAM_0:0:11101"), Steam3 ("U:1:22202",
// shown as "[U:1:22202]"), the 32-bit account id ("22202") and the 64-bit id
// ("76561197960287930"). Account ids are unsigned 32-bit throughout. Conversion never throws:
// unrecognised or malformed input leaves the results at their initial or partly computed values
// and is reported through Failed() ("Convert Error"). One thread per object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::SteamClient {

inline constexpr std::uint64_t SteamId64Base = 76561197960265728ull;

// The account id of a 64-bit id (its low 32 bits).
inline std::uint32_t AccountIdOf(std::uint64_t steamId64) noexcept
{
    return static_cast<std::uint32_t>(steamId64 & 0xFFFFFFFFu);
}

class SteamIdConvert
{
public:
    enum class IdType : std::uint8_t { Unknown = 0, Steam2 = 1, Steam3 = 2, AccountId = 3, SteamId64 = 4 };

    explicit SteamIdConvert(std::string input);

    std::string SteamId = "STEAM_0:";
    std::string SteamId3 = "U:1:";
    std::string SteamId32;
    std::string SteamId64;

    IdType Type() const noexcept { return type_; }
    // The failure's message when the conversion failed ("Input SteamID was not recognised!", ...).
    const std::optional<std::string>& Failed() const noexcept { return failure_; }

private:
    IdType GetIdType() const;
    std::uint32_t AccountId() const;

    std::string input_;
    IdType type_ = IdType::Unknown;
    std::optional<std::string> failure_;
};

} // namespace Veyra::SteamClient
