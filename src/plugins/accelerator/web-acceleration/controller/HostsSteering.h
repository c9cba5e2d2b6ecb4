// SPDX-License-Identifier: GPL-3.0-or-later
// The hosts-file entries of a start in hosts mode, from the enabled projects' listening names.
//
// Each ";"-separated entry of a project's ListenDomainNames is either a host name (mapped to the
// local proxy's address) or "address host" (mapped to that address). The catalogue comes from
// outside, so an entry is taken only when its address is an IP literal and its host is a valid
// DNS name that one of the project's own MatchDomainNames covers; anything else is refused and
// reported, so that no catalogue can point an unrelated name (a bank, the package mirror) at an
// address of its choosing. A host already mapped keeps its first address.
#pragma once

#include "web-service/models/CatalogueRecords.h"

#include <QString>

#include <map>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct HostsSteeringPlan {
    std::map<QString, QString> DomainToAddress;
    // The entries that were refused, with their project, for the log.
    std::vector<QString> Refused;
};

// `address`: the local proxy's address text for plain entries. `extraHost`: a name that is added
// with `address` unless already present (empty: none).
HostsSteeringPlan BuildHostsSteeringPlan(const std::vector<WebService::AccelerateProjectDTO>& projects,
                                         const QString& address, const QString& extraHost = {});

} // namespace Veyra::Zentrix::Plugins::Accelerator
