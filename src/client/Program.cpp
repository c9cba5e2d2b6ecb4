// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of every process role of lumora.
#include "startup/Program.h"

#include "shell/App.h"

// LUMORA_BUILD_TREE: the build folder, compiled in by the build (see CMakeLists.txt).
int main(int argc, char** argv)
{
    // The desktop UI: the window of a run with a graphical session.
    Veyra::Zentrix::Client::App::Install();
    return Veyra::Zentrix::Client::Program::Main(argc, argv, LUMORA_BUILD_TREE);
}
