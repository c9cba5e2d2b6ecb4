// SPDX-License-Identifier: GPL-3.0-or-later
// Terse construction of property tables for the tests.
#pragma once

#include "steam-client/formats/PropertyTable.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::SteamClient::Testing {

struct Entry {
    SteamAppProperty property;
    Entry(std::string key, const char* text) : property(std::move(key), SteamAppPropertyType::String, std::string(text))
    {
    }
    Entry(std::string key, std::string text) : property(std::move(key), SteamAppPropertyType::String, std::move(text))
    {
    }
    Entry(std::string key, std::int32_t number) : property(std::move(key), SteamAppPropertyType::Int32, number) {}
    Entry(std::string key, SteamAppPropertyType type, SteamAppPropertyValue value)
        : property(std::move(key), type, std::move(value))
    {
    }
    Entry(std::string key, std::initializer_list<Entry> children);
};

// A string table's keys as a read takes them.
inline std::vector<std::string_view> Views(const std::vector<std::string>& strings)
{
    return {strings.begin(), strings.end()};
}

inline SteamAppPropertyTable Table(std::initializer_list<Entry> entries)
{
    SteamAppPropertyTable table;
    for (const Entry& e : entries)
        table.Properties.push_back(e.property);
    return table;
}

inline Entry::Entry(std::string key, std::initializer_list<Entry> children)
    : property(std::move(key), SteamAppPropertyType::Table, std::make_unique<SteamAppPropertyTable>(Table(children)))
{
}

} // namespace Veyra::SteamClient::Testing
