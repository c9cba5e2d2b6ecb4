// SPDX-License-Identifier: GPL-3.0-or-later
// Overwriting freed heap memory while secrets pass through code that copies them into buffers of
// its own. A text pasted into a field passes through copies that the toolkit makes and drops on
// its own (the clipboard's transfer buffers, the text field's document, its layouts, the script
// engine's strings); the JSON parser keeps each token it reads in a buffer of its own: none of
// them can be wiped by their holder, and freed memory keeps what it held until it is reused. While
// this is on, every heap block freed by any thread of the process is overwritten with zeros
// first, so that such a copy is gone once its holder has dropped it. Process-wide; any thread.
#pragma once

namespace VovOzoz {

// Begins (true) or ends (false) one holder's need of it: the wiping stays on while any holder
// needs it. Each begin is matched by one end.
void WipeFreedMemory(bool on) noexcept;

// Whether freed memory is overwritten now.
bool WipesFreedMemory() noexcept;

// One holder's need of it for as long as the object lives.
class FreedMemoryWiped
{
public:
    FreedMemoryWiped() noexcept { WipeFreedMemory(true); }
    ~FreedMemoryWiped() { WipeFreedMemory(false); }
    FreedMemoryWiped(const FreedMemoryWiped&) = delete;
    FreedMemoryWiped& operator=(const FreedMemoryWiped&) = delete;
};

} // namespace VovOzoz
