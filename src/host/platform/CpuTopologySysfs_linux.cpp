// SPDX-License-Identifier: GPL-3.0-or-later
// The processor topology from sysfs, written as processor-relationship records (8-byte pointer
// size): core records (relationship 0), NUMA node records (1) and level-3 cache records (2).
#include "host/platform/CpuScheduling.h"

#include "common/base/system/File.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace Veyra::Zentrix::Client::CpuScheduling {

namespace {

// More CPUs than this are not read (a malformed list cannot make the records grow without end).
constexpr int MaxCpus = 4096;

// Reads up to 64 KiB and trims trailing newlines and blanks, which CacheSizeBytes relies on: the
// unit in "32768K" is compared with exactly "K".
std::optional<std::string> ReadSysfsText(const std::string& path)
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = 64 * 1024;
    auto text = Veyra::Common::ReadRegularFile(path, options);
    if (!text.Ok())
        return std::nullopt;
    std::string value = std::move(text.Value());
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    return value;
}

std::optional<long long> ReadSysfsNumber(const std::string& path)
{
    const auto text = ReadSysfsText(path);
    if (!text)
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Text after the digits is ignored; only text that does not begin with a number, or a number
    // out of range, gives none.
    if (error != std::errc() || end == text->data())
        return std::nullopt;
    return value;
}

// A CPU list such as "0-3,8,10-11"; none when malformed.
std::optional<std::set<int>> ParseCpuList(std::string_view text)
{
    // "0-3,8" becomes {0, 1, 2, 3, 8}. Empty parts are skipped, so an empty text gives an empty
    // set and not the none of a malformed list; ReadTopology skips both for caches and nodes.
    std::set<int> cpus;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (part.empty())
            continue;
        int first = 0;
        int last = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), first);
        if (error != std::errc())
            return std::nullopt;
        last = first;
        if (end != part.data() + part.size()) {
            if (*end != '-')
                return std::nullopt;
            // The second number must use up the rest of the part: "3-" and "3-5x" are malformed.
            auto [end2, error2] = std::from_chars(end + 1, part.data() + part.size(), last);
            if (error2 != std::errc() || end2 != part.data() + part.size())
                return std::nullopt;
        }
        // The upper bound is checked before the loop, so a range like "0-2000000000" is rejected
        // without filling the set.
        if (first < 0 || last < first || last >= MaxCpus)
            return std::nullopt;
        for (int cpu = first; cpu <= last; ++cpu)
            cpus.insert(cpu);
    }
    return cpus;
}

// Numbered entries "<prefix><n>" of a folder.
std::vector<int> NumberedEntries(const std::string& folder, std::string_view prefix)
{
    std::vector<int> numbers;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return numbers;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
            continue;
        int number = 0;
        const auto [end, error] = std::from_chars(name.data() + prefix.size(), name.data() + name.size(), number);
        // The whole remainder must be a number, which keeps "cpu12" and leaves out neighbours such
        // as "cpufreq".
        if (error == std::errc() && end == name.data() + name.size() && number >= 0 && number < MaxCpus)
            numbers.push_back(number);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes the records come out the same way for the same
    // system.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Writes the low byte first whatever the machine's own byte order: 0x0140 in two bytes gives 0x40,
// 0x01. The string must already reach offset + bytes, since nothing grows here.
void PutLittle(std::string& out, std::size_t offset, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One record with a body of `fixed` bytes before its masks (at offset `masksOffset`, group
// count just before) and one mask element per processor group of `cpus`.
std::string Record(std::uint32_t relationship, std::size_t masksOffset, const std::set<int>& cpus)
{
    // CPUs are split into groups of 64. For {0, 1, 70} with masksOffset 32 this gives group 0 with
    // mask 0x3 and group 1 with mask 0x40, so the size is 32 + 2 * 16 = 64 bytes.
    std::map<int, std::uint64_t> groups;
    for (const int cpu : cpus)
        groups[cpu / 64] |= std::uint64_t{1} << (cpu % 64);
    const std::size_t size = masksOffset + 16 * groups.size();
    std::string record(size, '\0');
    PutLittle(record, 0, relationship, 4);
    PutLittle(record, 4, size, 4);
    PutLittle(record, masksOffset - 2, groups.size(), 2);
    // Each element takes 16 bytes: 8 of mask, 2 of group number and 6 left zero.
    std::size_t at = masksOffset;
    for (const auto& [group, mask] : groups) {
        PutLittle(record, at, mask, 8);
        PutLittle(record, at + 8, static_cast<std::uint64_t>(group), 2);
        at += 16;
    }
    return record;
}

// "32768K", "96M" or a plain byte count.
std::uint64_t CacheSizeBytes(const std::string& text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return 0;
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    if (unit == "K")
        value *= 1024;
    else if (unit == "M")
        value *= 1024 * 1024;
    else if (unit == "G")
        value *= 1024ULL * 1024 * 1024;
    // The record holds the size in four bytes, so "4G" (4294967296) is held at 4294967295 instead
    // of wrapping to 0.
    return std::min<std::uint64_t>(value, 0xFFFFFFFFu);
}

} // namespace

// Collects cores and caches in maps first, since several CPUs can describe the same one, then
// writes core, NUMA and cache records in that order.
std::string ReadTopology(const std::string& systemRoot)
{
    const std::string cpuRoot = systemRoot + "/cpu";
    std::vector<int> cpus;
    for (const int cpu : NumberedEntries(cpuRoot, "cpu")) {
        // An offline CPU has no topology; cpu0 often has no "online" file at all.
        const auto online = ReadSysfsNumber(cpuRoot + "/cpu" + std::to_string(cpu) + "/online");
        if (!online || *online != 0)
            cpus.push_back(cpu);
    }

    // The thread set is the key: if CPUs 0 and 8 both list "0,8", they share one entry and yield
    // one record.
    std::map<std::set<int>, long long> cores; // threads -> highest frequency
    std::map<std::set<int>, std::uint64_t> caches;
    for (const int cpu : cpus) {
        const std::string base = cpuRoot + "/cpu" + std::to_string(cpu);
        std::optional<std::string> siblings = ReadSysfsText(base + "/topology/thread_siblings_list");
        if (!siblings)
            siblings = ReadSysfsText(base + "/topology/core_cpus_list");
        std::set<int> threads = siblings ? ParseCpuList(*siblings).value_or(std::set<int>{}) : std::set<int>{};
        // A missing or malformed list leaves the CPU as a core of its own instead of losing it.
        threads.insert(cpu);
        const long long frequency = ReadSysfsNumber(base + "/cpufreq/cpuinfo_max_freq").value_or(0);
        long long& highest = cores[threads];
        highest = std::max(highest, frequency);

        for (const int index : NumberedEntries(base + "/cache", "index")) {
            const std::string cache = base + "/cache/index" + std::to_string(index);
            if (ReadSysfsNumber(cache + "/level").value_or(0) != 3)
                continue;
            const auto shared = ReadSysfsText(cache + "/shared_cpu_list");
            const auto members = shared ? ParseCpuList(*shared) : std::nullopt;
            if (!members || members->empty())
                continue;
            // CPUs under the same cache write the same key, so the cache is recorded once.
            caches[*members] = CacheSizeBytes(ReadSysfsText(cache + "/size").value_or(std::string()));
        }
    }

    // With no frequency known both stay 0 and no core is marked as faster.
    long long fastest = 0;
    long long slowest = 0;
    for (const auto& [threads, frequency] : cores) {
        fastest = std::max(fastest, frequency);
        slowest = slowest == 0 ? frequency : std::min(slowest, frequency);
    }
    // Only a clear gap between core kinds makes a hybrid processor; boost differences of a few
    // per cent between cores of one kind do not.
    const bool hybrid = slowest > 0 && fastest > slowest + slowest / 10;

    std::string buffer;
    for (const auto& [threads, frequency] : cores) {
        std::string record = Record(0, 32, threads);
        // Byte 9 is the efficiency class. With a slowest core of 3800000 the limit is 4180000: a
        // core of 5200000 gets 1, one of 4000000 gets 0.
        record[9] = static_cast<char>(hybrid && frequency > slowest + slowest / 10 ? 1 : 0);
        buffer += record;
    }
    for (const int node : NumberedEntries(systemRoot + "/node", "node")) {
        const auto list = ReadSysfsText(systemRoot + "/node/node" + std::to_string(node) + "/cpulist");
        const auto members = list ? ParseCpuList(*list) : std::nullopt;
        // A node without CPUs, such as one with memory only, has nothing to put in a mask.
        if (!members || members->empty())
            continue;
        std::string record = Record(1, 32, *members);
        PutLittle(record, 8, static_cast<std::uint64_t>(node), 4);
        buffer += record;
    }
    for (const auto& [members, size] : caches) {
        // Byte 8 holds the cache level and bytes 12 to 15 the size; the masks start at 40 here,
        // not 32.
        std::string record = Record(2, 40, members);
        record[8] = 3;
        PutLittle(record, 12, size, 4);
        buffer += record;
    }
    return buffer;
}

} // namespace Veyra::Zentrix::Client::CpuScheduling
