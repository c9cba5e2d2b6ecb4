// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/SharedText.h"

namespace Veyra::SteamClient {

SharedTextPool::Slot* SharedTextPool::FindSlot(std::string_view text, std::size_t hash) noexcept
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (!slot.Text || (slot.Hash == hash && std::string_view(*slot.Text) == text))
            return &slot;
    }
}

void SharedTextPool::Grow()
{
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(old.empty() ? 1024 : old.size() * 2);
    const std::size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
        if (!slot.Text)
            continue;
        std::size_t i = slot.Hash & mask;
        while (slots_[i].Text)
            i = (i + 1) & mask;
        slots_[i] = std::move(slot);
    }
}

SharedText SharedTextPool::Share(const SharedText& text)
{
    if (text.empty())
        return text;
    const std::string_view view(text.str());
    if (2 * (count_ + 1) > slots_.size())
        Grow();
    const std::size_t hash = std::hash<std::string_view>{}(view);
    Slot* slot = FindSlot(view, hash);
    if (slot->Text)
        return SharedText(slot->Text);
    slot->Hash = hash;
    slot->Text = text.Instance();
    ++count_;
    return text;
}

SharedText SharedTextPool::Share(std::string_view text)
{
    if (text.empty())
        return {};
    if (2 * (count_ + 1) > slots_.size())
        Grow();
    const std::size_t hash = std::hash<std::string_view>{}(text);
    Slot* slot = FindSlot(text, hash);
    if (!slot->Text) {
        slot->Hash = hash;
        slot->Text = std::make_shared<const std::string>(text);
        ++count_;
    }
    return SharedText(slot->Text);
}

} // namespace Veyra::SteamClient
