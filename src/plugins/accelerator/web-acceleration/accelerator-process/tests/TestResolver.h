// SPDX-License-Identifier: GPL-3.0-or-later
// A resolver for tests whose proxies never need a name resolved.
#pragma once

#include "plugins/accelerator/web-acceleration/proxy/Resolver.h"

namespace AcceleratorTest {

class NoResolver final : public Veyra::Zentrix::Accelerator::IResolver
{
public:
    void Resolve(const std::string& host, std::function<void(Veyra::Zentrix::Accelerator::ResolveResult)> done) override
    {
        done({{}, "no names here: " + host});
    }
};

} // namespace AcceleratorTest
