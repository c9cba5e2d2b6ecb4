// SPDX-License-Identifier: GPL-3.0-or-later
// Any hosts file text through an update, a removal, the listing and the search for shadowing
// lines: the passes never fail except on a duplicated marker, and an update applied to its own
// output changes nothing.
#include "common/base/hosts-file/HostsFile.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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
        // A shadowing line stands above the block, never among the block's own lines.
        for (const H::Shadow& shadow : H::FindShadows(updated.Text, {"example.com", "a.example"})) {
            std::string line = shadow.Line;
            std::transform(line.begin(), line.end(), line.begin(),
                           [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
            if (shadow.LineNumber == 0 || line.find(shadow.Domain) == std::string::npos || H::ContainsBlock(line)) {
                std::abort();
            }
        }
    }
    return 0;
}
