// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator process driven by the controller over the inter-process channel:
//   Lumora.Accelerator --channel PIPE --parent PID [--hosts-http-port P] [--hosts-https-port P]
//                      [--listen-fd KIND=FD]... [--upstream-ca FILE]
// It reads the channel's socket path and per-run token from its standard input (one JSON line,
// as the main process writes it), checks that the process serving the socket is PID running the
// main executable ("../../lumora" from this executable), connects as module "Accelerator" and
// serves IReverseProxyService and ICertificateManager until the controller calls Exit or
// Dispose, the connection breaks or the main process ends. Its root certificate lives in
// "<data root>/Plugins/Accelerator/Certificate".
#pragma once

#include <csignal>

namespace Veyra::Zentrix::Accelerator {

// The signals that end the process in order: SIGINT, SIGTERM and SIGHUP, except a SIGHUP that
// the process was started ignoring (under nohup, or by a parent that nohup started): that one
// stays ignored, and the process ends with its parent (its channel's end, the parent's exit), not
// on a hang-up its parent was told to ignore. A blocked signal is kept even when it is ignored,
// so the caller blocks exactly these.
sigset_t StopSignals();

// True when the arguments ask for the channel mode.
bool IsChannelMode(int argc, char** argv);
// Runs the channel mode; the process's exit code.
int RunChannelMode(int argc, char** argv);

} // namespace Veyra::Zentrix::Accelerator
