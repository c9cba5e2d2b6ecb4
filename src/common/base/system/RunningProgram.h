// SPDX-License-Identifier: GPL-3.0-or-later
// The program file this process runs, also where it was started through the dynamic loader
// ("/lib64/ld-linux-x86-64.so.2 /opt/lumora/lumora ...", as a program on a disk mounted noexec is
// run): the kernel then ran the loader, /proc/self/exe names the loader and the kernel named the
// process after it, and the program is the first object the loader loaded. Its copies of itself
// are started the same way, through the same loader. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Veyra::Common {

// The program's file: absolute, with its links resolved (as /proc/self/exe gives it); empty when
// unknown. Read once, at the first call: make that call before the working folder changes.
std::string RunningProgramPath();

// The loader the process was started through, absolute; empty when the kernel started the
// program itself.
std::string StartingLoaderPath();

// The dynamic loader this program names (its PT_INTERP, links resolved), read from its headers in
// memory; empty for a program without one.
std::string NamedLoaderPath();

// The program file the process `pid` runs, as the system names it (a file replaced or removed
// since keeps the kernel's " (deleted)"): its /proc/<pid>/exe, except where that is a dynamic
// loader started as a program (the one this program names, or the one this process was started
// through) - then the program the loader runs: the file its command line names after the
// loader's options, only where the process has that file mapped for execution. Empty when it
// cannot be read. Never by the process's name.
std::string ProgramOfProcess(long pid);

// The process's command line as the program it runs got it: /proc/<pid>/cmdline, without the
// loader and its options where ProgramOfProcess found it started through one (the program first
// then). None when it cannot be read.
std::optional<std::vector<std::string>> ProgramArgumentsOfProcess(long pid);

// The command line that starts `program` with `arguments` as this process was started: through
// the same loader where it was started through one, else as it is. The program first.
std::vector<std::string> StartCommand(const std::string& program, const std::vector<std::string>& arguments);

// Where the process was started through the loader, gives it the program's file name as its name
// (the one ps, top, pgrep and killall read), which the threads it starts afterwards inherit.
void NameProcessAfterProgram() noexcept;

} // namespace Veyra::Common
