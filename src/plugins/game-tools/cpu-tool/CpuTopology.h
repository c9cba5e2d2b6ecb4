// SPDX-License-Identifier: GPL-3.0-or-later
// The processor topology of the CPU scheduling page: cores, logical processors, groups, NUMA nodes
// and level-3 cache groups parsed from processor-relationship records (little-endian, each with an
// 8-byte header of relationship and size), and the seven core presets offered for an affinity.
//
// Standard C++ only; Parse is safe on any input (bounded by the buffer, fuzzed).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Services::GameTools {

struct LogicalCpu {
    std::uint16_t Group = 0;
    std::int32_t Index = 0; // bit of the processor in its group's mask, 0..63
    friend bool operator==(const LogicalCpu&, const LogicalCpu&) = default;
    friend auto operator<=>(const LogicalCpu&, const LogicalCpu&) = default;
};

struct CpuCore {
    // On a hybrid processor the performance cores have the higher class.
    std::uint8_t EfficiencyClass = 0;
    std::vector<LogicalCpu> Threads; // by group, then index
};

// A malformed record: Parse never returns a partial topology.
class InvalidTopologyData : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class CpuTopology
{
public:
    enum Preset : std::int32_t {
        AllCores = 0,
        PerformanceCores = 1,
        EfficiencyCores = 2,
        OneThreadPerCore = 3,
        LargestL3 = 4,
        NextLargestL3 = 5,
        LeaveFirstCoreFree = 6,
    };

    CpuTopology() = default;

    // `pointerSize` (4 or 8, else std::out_of_range) is the width of each group mask. Throws
    // InvalidTopologyData with one of: "Incomplete processor relationship header.", "Invalid
    // processor relationship size.", "Incomplete cache relationship.", "Incomplete processor
    // group header.", "Incomplete processor group masks.". An empty buffer is an empty topology.
    static CpuTopology Parse(std::span<const std::byte> buffer, int pointerSize);
    static CpuTopology Parse(const std::string& buffer, int pointerSize);

    const std::vector<CpuCore>& Cores() const { return cores_; }
    const std::vector<LogicalCpu>& LogicalCpus() const { return logicalCpus_; }
    const std::vector<std::uint16_t>& Groups() const { return groups_; }
    std::uint8_t MaxEfficiencyClass() const { return maxEfficiencyClass_; }
    bool IsHybrid() const { return isHybrid_; }
    const std::map<std::uint32_t, std::vector<LogicalCpu>>& NumaNodes() const { return numaNodes_; }
    // Largest cache first; equal sizes by the group and index of their first processor.
    const std::vector<std::vector<LogicalCpu>>& CacheGroups() const { return cacheGroups_; }

    // The processors of a preset (empty when it does not apply here or is unknown).
    std::vector<LogicalCpu> GetPreset(std::int32_t preset) const;
    // The affinity mask of processors of group 0 (bit Index set for each); 0 for none.
    static std::uint64_t MaskOf(const std::vector<LogicalCpu>& cpus);

private:
    std::vector<CpuCore> cores_;
    std::vector<LogicalCpu> logicalCpus_;
    std::vector<std::uint16_t> groups_;
    std::uint8_t maxEfficiencyClass_ = 0;
    bool isHybrid_ = false;
    std::map<std::uint32_t, std::vector<LogicalCpu>> numaNodes_;
    std::vector<std::vector<LogicalCpu>> cacheGroups_;
};

} // namespace Veyra::Zentrix::Services::GameTools
