// SPDX-License-Identifier: GPL-3.0-or-later
// Any hosts file text through an update, a removal and the listing: the passes never fail except
// on a duplicated marker, and an update applied to its own output changes nothing.
#include "common/base/hosts-file/HostsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace H = Veyra::Zentrix::Client::HostsFile;
    if (size > 64 * 1024) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const H::Entries entries{{"example.com", "127.0.0.1"}, {"a.example", "::1"}};
    static_cast<void>(H::ListMappings(text));
    static_cast<void>(H::ContainsBlock(text));
    const H::PassResult removed = H::Handle(text, H::Mode::Remove, {});
    const H::PassResult updated = H::Handle(text, H::Mode::Update, entries);
    if (removed.Ok != updated.Ok || (!updated.Ok && updated.Code != 5)) {
        std::abort();
    }
    if (updated.Ok) {
        const H::PassResult again = H::Handle(updated.Text, H::Mode::Update, entries);
        if (!again.Ok || again.Text != updated.Text || !H::ContainsBlock(updated.Text)) {
            std::abort();
        }
    }
    return 0;
}
