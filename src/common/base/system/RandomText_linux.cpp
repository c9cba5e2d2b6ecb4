// SPDX-License-Identifier: GPL-3.0-or-later
// RandomText's byte source on Linux: getrandom(2), which blocks only until the kernel pool is
// initialised at boot and never returns weak bytes.
#include "common/base/system/RandomText.h"

#include "common/base/system/Exceptions.h"

#include <sys/random.h>

#include <cerrno>

namespace Veyra::Common {

void RandomText::GetBytes(std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = getrandom(buffer.data() + done, buffer.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw InvalidOperationException("The system's cryptographic random source is not available.");
        }
        done += static_cast<std::size_t>(got);
    }
}

} // namespace Veyra::Common
