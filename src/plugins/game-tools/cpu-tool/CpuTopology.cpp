// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/cpu-tool/CpuTopology.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Veyra::Zentrix::Services::GameTools {

namespace {

// Builds the value from the last byte down, so the first byte ends lowest: bytes 34 12 with size 2
// give 0x12, then 0x1234. Nothing here checks bounds; each caller must have made sure that at +
// size lies within the span.
std::uint64_t ReadLittle(std::span<const std::byte> bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | std::to_integer<std::uint64_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Expects a 16-bit mask count in the two bytes before masksOffset and the masks from masksOffset
// on. It returns one entry for each set bit, so a mask of 0x5 in group 0 gives processors 0 and 2.
std::vector<LogicalCpu> ProcessorsOf(std::span<const std::byte> record, std::size_t masksOffset, int pointerSize)
{
    // Checked first because the count is read just below masksOffset and the subtraction further
    // down would wrap on a shorter record.
    if (record.size() < masksOffset)
        throw InvalidTopologyData("Incomplete processor group header.");
    // A count of 0 is read as 1, so even then one mask must fit in the record.
    const std::size_t count = std::max<std::uint64_t>(ReadLittle(record, masksOffset - 2, 2), 1);
    // One element is the mask, a 2-byte group number and six bytes that are skipped: 16 bytes for
    // 8-byte masks, 12 for 4-byte ones.
    const std::size_t element = static_cast<std::size_t>(pointerSize) + 8;
    // Dividing the room left keeps a huge count from overflowing a product. With 48 bytes, offset
    // 32 and 16-byte elements one mask fits, so a count of 2 is refused.
    if ((record.size() - masksOffset) / element < count)
        throw InvalidTopologyData("Incomplete processor group masks.");
    std::vector<LogicalCpu> cpus;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = masksOffset + i * element;
        const std::uint64_t mask = ReadLittle(record, at, pointerSize);
        const auto group =
            static_cast<std::uint16_t>(ReadLittle(record, at + static_cast<std::size_t>(pointerSize), 2));
        for (int bit = 0; bit < 64; ++bit) {
            if ((mask >> bit) & 1U)
                cpus.push_back({group, bit});
        }
    }
    // Parse and the presets take front() as the lowest processor of a set, which holds through
    // this sort.
    std::sort(cpus.begin(), cpus.end());
    return cpus;
}

} // namespace

CpuTopology CpuTopology::Parse(const std::string& buffer, int pointerSize)
{
    return Parse(std::as_bytes(std::span<const char>(buffer.data(), buffer.size())), pointerSize);
}

// Walks the records by their own sizes, gathers cores, nodes and level-3 caches, then sorts them
// and derives the flat lists. An exception leaves through the local topology, so the caller gets
// no half-filled one.
CpuTopology CpuTopology::Parse(std::span<const std::byte> buffer, int pointerSize)
{
    if (pointerSize != 4 && pointerSize != 8)
        throw std::out_of_range("pointerSize");
    CpuTopology topology;
    struct Cache {
        std::uint32_t Size;
        std::vector<LogicalCpu> Cpus;
    };
    std::vector<Cache> caches;
    std::size_t at = 0;
    while (at < buffer.size()) {
        const std::size_t remaining = buffer.size() - at;
        if (remaining < 8)
            throw InvalidTopologyData("Incomplete processor relationship header.");
        const auto relationship = static_cast<std::uint32_t>(ReadLittle(buffer, at, 4));
        const auto size = static_cast<std::size_t>(ReadLittle(buffer, at + 4, 4));
        // A size below 8 could keep the loop from moving on (0 would repeat the same record), and
        // one beyond the rest would make subspan leave the buffer.
        if (size < 8 || size > remaining)
            throw InvalidTopologyData("Invalid processor relationship size.");
        const std::span<const std::byte> record = buffer.subspan(at, size);
        switch (relationship) {
        case 0: {
            std::vector<LogicalCpu> threads = ProcessorsOf(record, 32, pointerSize);
            // Cores without processors are dropped, so front() on the threads of a stored core is
            // valid in the sorts and presets.
            if (!threads.empty()) {
                const auto efficiency = static_cast<std::uint8_t>(record.size() > 9 ? ReadLittle(record, 9, 1) : 0);
                topology.cores_.push_back({efficiency, std::move(threads)});
            }
            break;
        }
        case 1:
        case 6: {
            std::vector<LogicalCpu> cpus = ProcessorsOf(record, 32, pointerSize);
            // Bytes 8 to 11 are in range because ProcessorsOf has already refused records shorter
            // than 32 bytes. Several records may name the same node; their processors are merged
            // without duplicates.
            const auto node = static_cast<std::uint32_t>(ReadLittle(record, 8, 4));
            std::vector<LogicalCpu>& list = topology.numaNodes_[node];
            for (const LogicalCpu& cpu : cpus) {
                if (std::find(list.begin(), list.end(), cpu) == list.end())
                    list.push_back(cpu);
            }
            break;
        }
        case 2: {
            // The level at byte 8 is read before ProcessorsOf checks the length, so it needs this
            // test of its own.
            if (size <= 8)
                throw InvalidTopologyData("Incomplete cache relationship.");
            if (ReadLittle(record, 8, 1) == 3) {
                std::vector<LogicalCpu> cpus = ProcessorsOf(record, 40, pointerSize);
                // The cache size at byte 12 is read after ProcessorsOf has required at least 40
                // bytes. Empty sets are left out because the sort below reads Cpus.front().
                if (!cpus.empty())
                    caches.push_back({static_cast<std::uint32_t>(ReadLittle(record, 12, 4)), std::move(cpus)});
            }
            break;
        }
        default:
            break;
        }
        at += size;
    }

    std::stable_sort(caches.begin(), caches.end(), [](const Cache& a, const Cache& b) {
        if (a.Size != b.Size)
            return a.Size > b.Size;
        return a.Cpus.front() < b.Cpus.front();
    });
    for (Cache& cache : caches)
        topology.cacheGroups_.push_back(std::move(cache.Cpus));
    std::stable_sort(topology.cores_.begin(), topology.cores_.end(),
                     [](const CpuCore& a, const CpuCore& b) { return a.Threads.front() < b.Threads.front(); });
    std::set<std::uint16_t> groups;
    // The flat list follows the cores, not the processor numbers: cores {0, 8} and {1, 9} give 0,
    // 8, 1, 9. Positions in this list are therefore not processor indices.
    for (const CpuCore& core : topology.cores_) {
        topology.maxEfficiencyClass_ = std::max(topology.maxEfficiencyClass_, core.EfficiencyClass);
        for (const LogicalCpu& cpu : core.Threads) {
            topology.logicalCpus_.push_back(cpu);
            groups.insert(cpu.Group);
        }
    }
    topology.groups_.assign(groups.begin(), groups.end());
    // Needs the final maximum, hence a second pass: classes 1, 1, 0 make a hybrid, while 0, 0 or
    // 1, 1 do not.
    topology.isHybrid_ = std::any_of(topology.cores_.begin(), topology.cores_.end(), [&](const CpuCore& core) {
        return core.EfficiencyClass != topology.maxEfficiencyClass_;
    });
    return topology;
}

std::vector<LogicalCpu> CpuTopology::GetPreset(std::int32_t preset) const
{
    std::vector<LogicalCpu> cpus;
    const auto threadsWhere = [&](auto take) {
        for (const CpuCore& core : cores_) {
            if (take(core))
                cpus.insert(cpus.end(), core.Threads.begin(), core.Threads.end());
        }
    };
    switch (preset) {
    case AllCores:
        return logicalCpus_;
    case PerformanceCores:
        if (isHybrid_)
            threadsWhere([&](const CpuCore& core) { return core.EfficiencyClass == maxEfficiencyClass_; });
        break;
    case EfficiencyCores:
        if (isHybrid_)
            threadsWhere([&](const CpuCore& core) { return core.EfficiencyClass < maxEfficiencyClass_; });
        break;
    case OneThreadPerCore:
        for (const CpuCore& core : cores_)
            cpus.push_back(core.Threads.front());
        break;
    case LargestL3:
        if (!cacheGroups_.empty())
            return cacheGroups_[0];
        break;
    case NextLargestL3:
        if (cacheGroups_.size() >= 2)
            return cacheGroups_[1];
        break;
    // exchange returns true for the first core and false after it, so the first is skipped and the
    // rest are taken. With a single core the result is empty.
    case LeaveFirstCoreFree: {
        bool first = true;
        threadsWhere([&](const CpuCore&) { return !std::exchange(first, false); });
        break;
    }
    default:
        break;
    }
    return cpus;
}

// Indices 0 and 2 of group 0 give 0x5. The range test keeps the shift below 64, and processors of
// other groups add nothing, as their bits would collide with those of group 0.
std::uint64_t CpuTopology::MaskOf(const std::vector<LogicalCpu>& cpus)
{
    std::uint64_t mask = 0;
    for (const LogicalCpu& cpu : cpus) {
        if (cpu.Group == 0 && cpu.Index >= 0 && cpu.Index < 64)
            mask |= std::uint64_t{1} << cpu.Index;
    }
    return mask;
}

} // namespace Veyra::Zentrix::Services::GameTools
