// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/SharedText.h"

#include <utility>

namespace Veyra::SteamClient {

namespace {

// Gives equal texts one shared instance. Share hashes the text, tries the one recent_ entry for
// that hash, then probes slots_; when both miss, Add appends the text to texts_ and fills the
// empty slot that Find returned. Both tables hold places in texts_, to which this code only
// appends, so a place stays valid once given. Both tables start empty, so Share has to let Grow
// run before it reads either.
constexpr std::size_t kRecent = 4096;

std::uint32_t HashOf(std::string_view text) noexcept
{
    const std::size_t hash = std::hash<std::string_view>{}(text);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

} // namespace

SharedTextPool::Slot* SharedTextPool::Find(std::string_view text, std::uint32_t hash) noexcept
{
    // Grow has run before, so there is at least one slot, and the fill limit leaves an empty one
    // that ends the loop. The mask wraps the probe: after slot 1023 of 1024 comes slot 0.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.Text == 0 || (slot.Hash == hash && std::string_view(*texts_[slot.Text - 1]) == text))
            return &slot;
    }
}

void SharedTextPool::Add(Slot* slot, std::uint32_t hash, std::shared_ptr<const std::string> text)
{
    texts_.push_back(std::move(text));
    *slot = {hash, static_cast<std::uint32_t>(texts_.size())};
    recent_[hash & (kRecent - 1)] = *slot;
}

void SharedTextPool::Grow()
{
    if (recent_.empty())
        recent_.resize(kRecent);
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 1024 : slots_.size() * 2));
    const std::size_t mask = slots_.size() - 1;
    // The texts are distinct, so the first free slot will do and no text is compared. recent_
    // needs no change, as its entries refer to texts_ and not to slots.
    for (const Slot& slot : old) {
        if (slot.Text == 0)
            continue;
        std::size_t i = slot.Hash & mask;
        while (slots_[i].Text != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

SharedText SharedTextPool::Share(const SharedText& text)
{
    if (text.empty())
        return text;
    const std::string_view view(text.str());
    const std::uint32_t hash = HashOf(view);
    // With 1024 slots 716 texts fit; the next call finds 7170 > 7168 and doubles the table. This
    // comes before Find because Grow replaces slots_ and would leave Find's pointer dangling.
    if (10 * (texts_.size() + 1) > 7 * slots_.size())
        Grow();
    const Slot& recent = recent_[hash & (kRecent - 1)];
    if (recent.Text != 0 && recent.Hash == hash && std::string_view(*texts_[recent.Text - 1]) == view)
        return SharedText(texts_[recent.Text - 1]);
    Slot* slot = Find(view, hash);
    if (slot->Text != 0) {
        recent_[hash & (kRecent - 1)] = *slot;
        return SharedText(texts_[slot->Text - 1]);
    }
    Add(slot, hash, text.Instance());
    return text;
}

SharedText SharedTextPool::Share(std::string_view text)
{
    if (text.empty())
        return {};
    const std::uint32_t hash = HashOf(text);
    if (10 * (texts_.size() + 1) > 7 * slots_.size())
        Grow();
    const Slot& recent = recent_[hash & (kRecent - 1)];
    if (recent.Text != 0 && recent.Hash == hash && std::string_view(*texts_[recent.Text - 1]) == text)
        return SharedText(texts_[recent.Text - 1]);
    Slot* slot = Find(text, hash);
    if (slot->Text == 0)
        Add(slot, hash, std::make_shared<const std::string>(text));
    else
        recent_[hash & (kRecent - 1)] = *slot;
    return SharedText(texts_[slot->Text - 1]);
}

} // namespace Veyra::SteamClient
