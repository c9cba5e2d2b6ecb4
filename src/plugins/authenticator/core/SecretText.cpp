// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/SecretText.h"

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Authenticator {

void WipeText(QString& text) noexcept
{
    if (text.isEmpty())
        return;
    // Only a buffer this text owns alone is overwritten: a shared one is still in use elsewhere
    // (the clipboard's copy, a prompt's field) and goes when its last holder drops it. Texts over
    // static data (literals) own no buffer and hold no secret.
    if (!text.data_ptr().isMutable() || text.data_ptr()->isShared()) {
        text.clear();
        return;
    }
    auto* chars = const_cast<QChar*>(text.constData());
    std::fill(chars, chars + text.size(), QChar(u'\0'));
    text.clear();
}

void WipeText(std::optional<QString>& text) noexcept
{
    if (text)
        WipeText(*text);
    text.reset();
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
