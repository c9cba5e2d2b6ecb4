// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/SharedText.h"

namespace Veyra::SteamClient {

SharedText SharedTextPool::Share(const SharedText& text)
{
    if (text.empty())
        return text;
    if (const auto found = texts_.find(std::string_view(text.str())); found != texts_.end())
        return SharedText(*found);
    texts_.insert(text.Instance());
    return text;
}

SharedText SharedTextPool::Share(std::string_view text)
{
    if (text.empty())
        return {};
    if (const auto found = texts_.find(text); found != texts_.end())
        return SharedText(*found);
    auto instance = std::make_shared<const std::string>(text);
    texts_.insert(instance);
    return SharedText(std::move(instance));
}

} // namespace Veyra::SteamClient
