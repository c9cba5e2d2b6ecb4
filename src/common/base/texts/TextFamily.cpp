// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/texts/TextFamily.h"

#include "common/base/system/Ascii.h"

#include <algorithm>
#include <mutex>

namespace Veyra::Common::Texts {

// Finds localised texts by key or id. A binary search turns the key into an id, which indexes the
// neutral table and every culture table alike, and the culture chain decides which table answers.
// The process-wide chain sits behind a mutex and is handed out as a copy, so lookups run without
// the lock.
std::optional<std::size_t> TextFamily::Find(std::string_view key) const
{
    const std::uint32_t* end = sortedIds + keyCount;
    const std::uint32_t* it =
        std::lower_bound(sortedIds, end, key, [this](std::uint32_t id, std::string_view k) { return keys[id] < k; });
    if (it == end || keys[*it] != key) {
        return std::nullopt;
    }
    return *it;
}

const TextTable* TextFamily::TableOf(std::string_view culture) const
{
    for (std::size_t i = 0; i < tableCount; ++i) {
        if (Ascii::EqualsIgnoreCase(tables[i].culture, culture)) {
            return &tables[i];
        }
    }
    return nullptr;
}

std::string_view TextFamily::Lookup(std::size_t id, CultureChain chain) const
{
    if (id >= keyCount) {
        return {};
    }
    const std::uint32_t base = baseIds[id];
    for (const std::string& culture : chain) {
        // Tests the base key, not the id, so a count form stays in the table that words its key.
        // With zh-Hant before en, "Cards_One" stops at zh-Hant if that holds "Cards", even when
        // only en has a singular.
        if (const TextTable* table = TableOf(culture); table && table->texts[base]) {
            return table->texts[id] ? table->texts[id] : table->texts[base];
        }
    }
    return neutral[id];
}

std::string CountKey(std::string_view key, std::uint64_t count)
{
    std::string result(key);
    if (count == 1) {
        result += "_One";
    }
    return result;
}

std::optional<std::string_view> TextFamily::Lookup(std::string_view key, CultureChain chain) const
{
    const auto id = Find(key);
    if (!id) {
        return std::nullopt;
    }
    return Lookup(*id, chain);
}

namespace {

std::mutex& ChainMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers must hold ChainMutex() while they use the reference.
std::vector<std::string>& ChainField()
{
    static std::vector<std::string> chain;
    return chain;
}

} // namespace

std::vector<std::string> UICulture::Chain()
{
    std::lock_guard lock(ChainMutex());
    return ChainField();
}

void UICulture::SetChain(std::vector<std::string> chain)
{
    std::lock_guard lock(ChainMutex());
    ChainField() = std::move(chain);
}

std::string_view CurrentText(const TextFamily& family, std::size_t id)
{
    const std::vector<std::string> chain = UICulture::Chain();
    // The view points into the family's tables, not into the local chain, so it stays valid after
    // return.
    return family.Lookup(id, chain);
}

} // namespace Veyra::Common::Texts
