// SPDX-License-Identifier: GPL-3.0-or-later
// The MessagePack options of the web service: LZ4 block-array framing for values of 64 bytes or
// more (readers accept plain, block-array and single-block values), nesting limited to 500 levels,
// declared decompressed lengths accepted up to 2147483647 bytes and never beyond what the
// compressed bytes can expand to. Created once; safe to share between threads.
#pragma once

#include "common/base/serialization/MessagePackWriter.h"

namespace Veyra::Zentrix::WebService {

class ApiMessagePack
{
public:
    ApiMessagePack() = delete;

    static const Common::MessagePackOptions& Options() noexcept;
};

} // namespace Veyra::Zentrix::WebService
