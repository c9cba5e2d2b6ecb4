// SPDX-License-Identifier: GPL-3.0-or-later
// Overwriting a text that held a secret before it is dropped. Any thread (the text's own).
#pragma once

#include <QString>

#include <optional>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Overwrites the characters of a text before it is dropped when no other text shares its buffer;
// empties it in any case (an optional one becomes absent).
void WipeText(QString& text) noexcept;
void WipeText(std::optional<QString>& text) noexcept;

} // namespace Veyra::Zentrix::Plugins::Authenticator
