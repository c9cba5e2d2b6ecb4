// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/cpu-tool/CpuTopology.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Services::GameTools {
namespace {

// Builds byte buffers laid out like processor-relationship records and checks what
// CpuTopology::Parse makes of them. Put writes a number low byte first into a string that must
// already be long enough, since it never grows it. Record lays down the common fields and the
// masks; Core, Cache and Numa call it and then patch the bytes of their own kind. The tests join
// such strings with + into one buffer, parse it, and compare cores, presets, cache groups and NUMA
// nodes with lists made by Cpus. The last test damages single fields and expects a refusal.
void Put(std::string& b, std::size_t at, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The bits come first, so that {{bits}} makes a list of one mask in group 0.
struct Mask {
    std::uint64_t bits;
    std::uint16_t group = 0;
};

// A record of `relationship` with masks at `masksOffset` (pointer-sized masks, elements of
// pointer size + 8), `groupCount` written as given.
std::string Record(std::uint32_t relationship, std::size_t masksOffset, std::vector<Mask> masks, int pointerSize = 8,
                   int groupCount = -1)
{
    // With 8-byte pointers an element is 16 bytes, so one mask at 32 gives a record of 48 bytes;
    // with 4-byte pointers it is 12, and the record 44.
    const std::size_t element = static_cast<std::size_t>(pointerSize) + 8;
    std::string b(masksOffset + element * masks.size(), '\0');
    Put(b, 0, relationship, 4);
    // The record carries its own whole length, which is what lets records be joined end to end.
    Put(b, 4, b.size(), 4);
    // The count lies in the two bytes just before the masks: at 30 for masks at 32, at 38 for
    // masks at 40. A negative groupCount stands for the true number of masks, so an explicit 0 can
    // still be written.
    Put(b, masksOffset - 2, groupCount < 0 ? masks.size() : static_cast<std::size_t>(groupCount), 2);
    for (std::size_t i = 0; i < masks.size(); ++i) {
        Put(b, masksOffset + i * element, masks[i].bits, pointerSize);
        Put(b, masksOffset + i * element + static_cast<std::size_t>(pointerSize), masks[i].group, 2);
    }
    return b;
}
std::string Core(std::uint64_t bits, std::uint8_t efficiency, int pointerSize = 8)
{
    std::string b = Record(0, 32, {{bits}}, pointerSize);
    // The byte at 9 is patched after Record, which leaves it zero.
    b[9] = static_cast<char>(efficiency);
    return b;
}
std::string Cache(int level, std::uint32_t size, std::uint64_t bits)
{
    std::string b = Record(2, 40, {{bits}});
    b[8] = static_cast<char>(level);
    Put(b, 12, size, 4);
    return b;
}
std::string Numa(std::uint32_t node, std::uint64_t bits, int groupCount = -1)
{
    std::string b = Record(1, 32, {{bits}}, 8, groupCount);
    Put(b, 8, node, 4);
    return b;
}

// The comparison is by order as well as by content, so the indexes must be given in the order the
// parser is expected to return. The processors are all in group 0.
std::vector<LogicalCpu> Cpus(std::initializer_list<int> indexes)
{
    std::vector<LogicalCpu> cpus;
    for (const int index : indexes)
        cpus.push_back({0, index});
    return cpus;
}

TEST(CpuTopology, EmptyBufferAndUnknownPresets)
{
    const CpuTopology empty = CpuTopology::Parse(std::string(), 8);
    EXPECT_TRUE(empty.Cores().empty());
    EXPECT_TRUE(empty.Groups().empty());
    EXPECT_EQ(empty.MaxEfficiencyClass(), 0);
    EXPECT_FALSE(empty.IsHybrid());
    EXPECT_TRUE(empty.NumaNodes().empty());
    for (int preset = -1; preset <= 7; ++preset)
        EXPECT_TRUE(empty.GetPreset(preset).empty()) << preset;
    // The pointer size is checked even when there is no record to read with it.
    EXPECT_THROW(CpuTopology::Parse(std::string(), 2), std::out_of_range);
}

TEST(CpuTopology, HybridProcessorPresets)
{
    // Two P-cores with SMT (0-1, 2-3), two E-cores (4, 5), given out of order; two L3 caches.
    const std::string buffer = Core(0x10, 0) + Core(0x3, 1) + Core(0xC, 1) + Core(0x20, 0) + Core(0, 1) +
                               Cache(2, 1 << 20, 0x3) + Cache(3, 32u << 20, 0x30) + Cache(3, 96u << 20, 0xF) +
                               Numa(0, 0x3F) + Record(3, 32, {{0x3F}});
    const CpuTopology topology = CpuTopology::Parse(buffer, 8);
    ASSERT_EQ(topology.Cores().size(), 4u) << "a core with no processor is dropped";
    // The buffer begins with the core of CPU 4, yet CPU 0 comes first.
    EXPECT_EQ(topology.LogicalCpus(), Cpus({0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(topology.IsHybrid());
    EXPECT_EQ(topology.MaxEfficiencyClass(), 1);
    EXPECT_EQ(topology.Groups(), std::vector<std::uint16_t>{0});
    // The L3 cache of 96 << 20 bytes covers mask 0xF, CPUs 0-3, and the one of 32 << 20 covers
    // 0x30, CPUs 4 and 5; the level 2 cache must not count. Leaving the first core free drops both
    // of its threads, 0 and 1. The number 7 names no preset and gives an empty list.
    const struct {
        std::int32_t preset;
        std::vector<LogicalCpu> cpus;
    } cases[] = {
        {CpuTopology::AllCores, Cpus({0, 1, 2, 3, 4, 5})},     {CpuTopology::PerformanceCores, Cpus({0, 1, 2, 3})},
        {CpuTopology::EfficiencyCores, Cpus({4, 5})},          {CpuTopology::OneThreadPerCore, Cpus({0, 2, 4, 5})},
        {CpuTopology::LargestL3, Cpus({0, 1, 2, 3})},          {CpuTopology::NextLargestL3, Cpus({4, 5})},
        {CpuTopology::LeaveFirstCoreFree, Cpus({2, 3, 4, 5})}, {7, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(topology.GetPreset(c.preset), c.cpus) << c.preset;
    EXPECT_EQ(CpuTopology::MaskOf(topology.GetPreset(CpuTopology::PerformanceCores)), 0xFu);
}

TEST(CpuTopology, UniformOneCoreAndNumaMerging)
{
    // All cores of class 0: not hybrid, no P/E presets; a one-core machine has nothing to leave.
    const CpuTopology single = CpuTopology::Parse(Core(0x1, 0), 8);
    EXPECT_FALSE(single.IsHybrid());
    EXPECT_TRUE(single.GetPreset(CpuTopology::PerformanceCores).empty());
    EXPECT_TRUE(single.GetPreset(CpuTopology::EfficiencyCores).empty());
    // Leaving out the only core would leave no processor at all, so the preset is empty.
    EXPECT_TRUE(single.GetPreset(CpuTopology::LeaveFirstCoreFree).empty());
    EXPECT_EQ(single.GetPreset(CpuTopology::OneThreadPerCore), single.GetPreset(CpuTopology::AllCores));

    // Equal caches go by their first processor; NUMA records with a group count of 0 still give
    // their one mask, and a second record of a node adds only what is new.
    const CpuTopology numa = CpuTopology::Parse(
        Core(0x1, 0) + Core(0x2, 0) + Cache(3, 8, 0x2) + Cache(3, 8, 0x1) + Numa(1, 0x1, 0) + Numa(1, 0x3), 8);
    ASSERT_EQ(numa.CacheGroups().size(), 2u);
    EXPECT_EQ(numa.CacheGroups()[0], Cpus({0}));
    // The first record gives CPU 0 and the second, 0x3, gives 0 and 1; CPU 0 must not appear
    // twice.
    EXPECT_EQ(numa.NumaNodes().at(1), Cpus({0, 1}));

    // With 4-byte pointers masks are 32 bits and elements 12 bytes apart.
    const CpuTopology narrow = CpuTopology::Parse(Core(0x80000001, 0, 4) + Core(0x2, 0, 4), 4);
    // The list goes core by core: 0x80000001 is one core with CPUs 0 and 31, so 31 stands before
    // CPU 1 of the second core.
    EXPECT_EQ(narrow.LogicalCpus(), Cpus({0, 31, 1}));
}

TEST(CpuTopology, MalformedRecordsAreRefusedWhole)
{
    // The size field is rewritten to the new length of 8, so the record agrees with its buffer and
    // only the cache fields are missing.
    std::string shortCache = Record(2, 40, {});
    shortCache.resize(8);
    Put(shortCache, 4, 8, 4);
    std::string tooManyGroups = Core(0x1, 0);
    // Two groups are claimed in a record of 48 bytes, where a second mask element would end at 64.
    Put(tooManyGroups, 30, 2, 2);
    std::string huge = Core(0x1, 0);
    Put(huge, 4, 4096, 4);
    std::string tiny = Core(0x1, 0);
    // Seven is less than the eight bytes that the relationship and size fields take by themselves.
    Put(tiny, 4, 7, 4);
    // Thirty bytes end right where the group count would begin.
    std::string noMasks(30, '\0');
    Put(noMasks, 4, 30, 4);
    const struct {
        std::string buffer;
        const char* message;
    } cases[] = {
        {Core(0x1, 0) + "\x01\x02\x03\x04", "Incomplete processor relationship header."},
        {huge, "Invalid processor relationship size."},
        {tiny, "Invalid processor relationship size."},
        {shortCache, "Incomplete cache relationship."},
        {noMasks, "Incomplete processor group header."},
        {tooManyGroups, "Incomplete processor group masks."},
    };
    for (const auto& c : cases) {
        // A parse that returns is recorded as a failure, and an exception of another type is not
        // caught here, so it fails the test too.
        try {
            (void)CpuTopology::Parse(c.buffer, 8);
            ADD_FAILURE() << c.message;
        } catch (const InvalidTopologyData& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace Veyra::Zentrix::Services::GameTools
