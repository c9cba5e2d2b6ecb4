// SPDX-License-Identifier: GPL-3.0-or-later
// The program file this process runs, also where it was started through the dynamic loader
// ("/lib64/ld-linux-x86-64.so.2 /opt/lumora/lumora ...", as a program on a disk mounted noexec is
// run): the kernel then ran the loader, /proc/self/exe names the loader and the kernel named the
// process after it, and the program is the first object the loader loaded. Its copies of itself
// are started the same way, through the same loader. Any thread.
#pragma once

#include <string>
#include <vector>

namespace Veyra::Common {

// The program's file: absolute, with its links resolved (as /proc/self/exe gives it); empty when
// unknown. Read once, at the first call: make that call before the working folder changes.
std::string RunningProgramPath();

// The loader the process was started through, absolute; empty when the kernel started the
// program itself.
std::string StartingLoaderPath();

// The program file the process `pid` runs, as RunningProgramPath tells this process's: its
// /proc/<pid>/exe, except where that is the loader this process was started through and the
// process has this program's file mapped (a copy of this program started the same way), which it
// then runs. Empty when it cannot be read.
std::string ProgramOfProcess(long pid);

// The command line that starts `program` with `arguments` as this process was started: through
// the same loader where it was started through one, else as it is. The program first.
std::vector<std::string> StartCommand(const std::string& program, const std::vector<std::string>& arguments);

// Where the process was started through the loader, gives it the program's file name as its name
// (the one ps, top, pgrep and killall read), which the threads it starts afterwards inherit.
void NameProcessAfterProgram() noexcept;

} // namespace Veyra::Common
