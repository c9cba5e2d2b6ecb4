// SPDX-License-Identifier: GPL-3.0-or-later
// What the host registers in a process's container, in which order, and which registrations
// depend on the process's service flags, so that each role carries only what it needs. Every
// registration is a singleton; "add" registrations of the same contract made later win a single
// lookup, "try-add" ones are made only when the contract has none yet. Nothing is resolved while
// registering.
#pragma once

#include "common/core/common/ServiceCollection.h"

namespace Veyra::Zentrix::Client {

class Startup;
class IpcProvider;

class ServiceRegistration
{
public:
    ServiceRegistration() = delete;

    // In this order: the settings classes' registrations, the demand services, the required
    // services, then for each loaded plugin in plugin order its demand and then its required
    // registrations. A plugin's failing registration goes to the unhandled-failure handler as
    // "<plugin name>.ConfigureDemandServices" or "<plugin name>.ConfigureRequiredServices" and the
    // next step goes on.
    static void ConfigureServices(Startup& startup, Veyra::Common::ServiceCollection& services);

    // The services that the flags ask for (made first, so that a required add of the same
    // contract overrides them).
    static void ConfigureDemandServices(Startup& startup, Veyra::Common::ServiceCollection& services);

    // The services of every process role.
    static void ConfigureRequiredServices(Startup& startup, Veyra::Common::ServiceCollection& services);

    // Each loaded plugin, in plugin order, registers its remote services on this side of the
    // channel; a plugin that fails is logged ("Plugin {name} IPC registration failed.") and the
    // next one goes on.
    static void ConfigurePluginIpcServices(Startup& startup, IpcProvider& provider);
};

} // namespace Veyra::Zentrix::Client
