// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/NetworkRoutes.h"

#include "common/base/system/File.h"

#include <string>
#include <vector>

namespace Veyra::Common {

namespace {

// Works out network reach by parsing the kernel's route tables as text. ReadRouteReach loads both
// files and hands their contents to ReachFromRouteTables, which runs Lines over each table; Lines
// splits a row with Fields and passes the pieces to that table's visitor. The visitors drop rows
// that are malformed, down or on loopback, and fold the rest into one shared result that can rise
// from None to Local to Default but not fall. The fields are views into the table text, so that
// text must outlive the parse.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') {
            ++pos;
        }
        if (pos > start) {
            fields.push_back(line.substr(start, pos - start));
        }
    }
    return fields;
}

bool AllZero(std::string_view hex)
{
    return !hex.empty() && hex.find_first_not_of('0') == std::string_view::npos;
}

bool IsHex(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Each line of a table as its fields, the first line of the IPv4 table (its header) left out.
template <typename Visit>
void Lines(std::string_view table, bool skipHeader, Visit visit)
{
    bool first = true;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        if (first && skipHeader) {
            first = false;
            continue;
        }
        first = false;
        visit(Fields(line));
    }
}

} // namespace

RouteReach ReachFromRouteTables(std::string_view ipv4, std::string_view ipv6)
{
    RouteReach reach = RouteReach::None;
    const auto seen = [&reach](bool isDefault) {
        if (isDefault) {
            reach = RouteReach::Default;
        } else if (reach == RouteReach::None) {
            reach = RouteReach::Local;
        }
    };
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; flag 1 = up.
    Lines(ipv4, true, [&](const std::vector<std::string_view>& f) {
        // Mask sits at index 7, hence the minimum of 8 fields. Flags must be hex of at most 8
        // digits so that std::stoul below can neither fail to parse nor overflow.
        if (f.size() < 8 || f[0] == "lo" || !IsHex(f[1]) || !IsHex(f[3]) || f[3].size() > 8 || !IsHex(f[7])) {
            return;
        }
        if ((std::stoul(std::string(f[3]), nullptr, 16) & 0x1u) == 0) {
            return; // not up
        }
        // Destination 00000000 with Mask 00000000 is a default route; a zero destination under a
        // non-zero mask is just a local network.
        seen(AllZero(f[1]) && AllZero(f[7]));
    });
    // Destination prefix-length Source prefix-length Next-hop Metric RefCnt Use Flags Iface;
    // flag 1 = up, 0x200 = a reject route.
    Lines(ipv6, false, [&](const std::vector<std::string_view>& f) {
        if (f.size() < 10 || f[9] == "lo" || !IsHex(f[0]) || !IsHex(f[1]) || !IsHex(f[8]) || f[8].size() > 8) {
            return;
        }
        const unsigned long flags = std::stoul(std::string(f[8]), nullptr, 16);
        // A reject route refuses traffic, so one with an all-zero destination must not be taken
        // for a way out.
        if ((flags & 0x1u) == 0 || (flags & 0x200u) != 0) {
            return;
        }
        seen(AllZero(f[0]) && AllZero(f[1]));
    });
    return reach;
}

RouteReach ReadRouteReach(const std::string& procNet)
{
    RegularFileOptions options;
    options.MaxSize = 4 * 1024 * 1024;
    const auto ipv4 = ReadRegularFile(procNet + "/route", options);
    const auto ipv6 = ReadRegularFile(procNet + "/ipv6_route", options);
    if (!ipv4 && !ipv6) {
        return RouteReach::Default;
    }
    // A single unreadable table is passed on as empty text, which adds no routes, so the other
    // table decides alone.
    return ReachFromRouteTables(ipv4 ? std::string_view(ipv4.Value()) : std::string_view(),
                                ipv6 ? std::string_view(ipv6.Value()) : std::string_view());
}

} // namespace Veyra::Common
