// SPDX-License-Identifier: GPL-3.0-or-later
// An absolute HTTP or HTTPS address as the script formats read it: scheme, host, port, path,
// query and fragment of a text that is already trimmed. Addresses with user information, an empty
// host, a bad port or control characters are refused. The normalised form has the scheme and host
// in lower case, no default port and "/" for an empty path. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct HttpUrl {
    std::string Scheme; // "http" or "https"
    std::string Host; // lower case; IPv6 literals keep their brackets
    std::optional<std::uint16_t> Port;
    std::string Path; // as written (escaped form), "/" when empty
    std::string Query; // with its "?", or empty
    std::string Fragment; // with its "#", or empty

    static std::optional<HttpUrl> Parse(std::string_view text);

    std::uint16_t EffectivePort() const noexcept;
    // scheme://host[:port]path?query#fragment
    std::string ToString() const;
    // The path split at "/", empty pieces left out.
    std::vector<std::string> Segments() const;
    // The address "scheme://host[:port]" without a trailing slash.
    std::string Origin() const;
    // `reference` resolved against this address (RFC 3986 merge, dot segments removed); none when
    // the result is not an HTTP or HTTPS address.
    std::optional<HttpUrl> Resolve(std::string_view reference) const;

    // Equal as absolute addresses: scheme, host, port, path and query; the fragment is ignored.
    bool SameAddress(const HttpUrl& other) const noexcept;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
