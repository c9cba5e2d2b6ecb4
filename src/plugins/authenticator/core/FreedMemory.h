// SPDX-License-Identifier: GPL-3.0-or-later
// Overwriting freed heap memory while pasted secrets may be about. A text pasted into a field
// passes through copies that the toolkit makes and drops on its own (the clipboard's transfer
// buffers, the text field's document, its layouts, the script engine's strings): none of them
// can be wiped by their holder, and freed memory keeps what it held until it is reused. While
// this is on, every heap block freed by any thread of the process is overwritten with zeros
// first, so that such a copy is gone once its holder has dropped it. Process-wide; any thread.
#pragma once

namespace Veyra::Zentrix::Plugins::Authenticator {

// Begins (true) or ends (false) one holder's need of it: the wiping stays on while any holder
// needs it. Each begin is matched by one end.
void WipeFreedMemory(bool on) noexcept;

// Whether freed memory is overwritten now.
bool WipesFreedMemory() noexcept;

} // namespace Veyra::Zentrix::Plugins::Authenticator
