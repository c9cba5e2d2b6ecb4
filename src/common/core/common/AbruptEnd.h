// SPDX-License-Identifier: GPL-3.0-or-later
// What the program started and must not leave running when it has to end at once, without its
// ordinary shutdown: when its X display goes (the desktop session ended) the UI toolkit ends the
// process and no event loop runs any more. Each part that starts something that would outlive the
// program (the card-farming bot, the idle children) adds a step that stops it synchronously,
// needing no event loop, no UI and no QObject of the UI. Any thread may add or remove a step; Run
// runs every step once, in the order added, on the thread that found the end.
#pragma once

#include <functional>

namespace Veyra::Common {

class AbruptEnd
{
public:
    AbruptEnd() = delete;

    // The step's number, for Remove.
    static int Add(std::function<void()> step);
    static void Remove(int id);
    // Runs the steps (a failing one does not stop the others). Later calls do nothing.
    static void Run() noexcept;
};

} // namespace Veyra::Common
