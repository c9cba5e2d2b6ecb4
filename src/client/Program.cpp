// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of every process role of lumora.
#include "startup/Program.h"

int main(int argc, char** argv)
{
    return Veyra::Zentrix::Client::Program::Main(argc, argv);
}
