// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's outside inputs: a steering journal found in the data folder, and the
// catalogue's listening and match names that become hosts entries. The first byte picks which;
// the rest is the input (for the hosts plan: listening names, a NUL, match names).
#include "plugins/accelerator/web-acceleration/controller/HostsSteering.h"
#include "plugins/accelerator/web-acceleration/controller/SteeringJournal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 64 * 1024) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    using namespace Veyra::Zentrix::Plugins::Accelerator;
    if (data[0] % 2 == 0) {
        QString error;
        const auto record = SteeringJournal::Parse(input, &error);
        if (!record && error.isEmpty()) {
            __builtin_trap(); // a refused journal always says why
        }
        return 0;
    }
    const std::size_t split = input.find('\0');
    Veyra::Zentrix::WebService::AccelerateProjectDTO project;
    project.ListenDomainNames = std::string(input.substr(0, split));
    project.MatchDomainNames = split == std::string_view::npos ? std::string() : std::string(input.substr(split + 1));
    const HostsSteeringPlan plan = BuildHostsSteeringPlan({project}, QStringLiteral("127.0.0.1"));
    for (const auto& [domain, address] : plan.DomainToAddress) {
        // Nothing that could break the hosts file's line format gets through.
        for (const QChar c : QString(domain + address)) {
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('#') || c == QLatin1Char(' ')) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
