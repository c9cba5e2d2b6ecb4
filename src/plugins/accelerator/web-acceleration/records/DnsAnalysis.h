// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in public DNS resolvers of web acceleration and the rewriting of legacy
// DNS-over-HTTPS endpoints ("/resolve" -> "/dns-query"). Constants only; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Accelerator {

// An address literal and its port.
struct DnsEndPoint {
    std::string_view Address;
    std::uint16_t Port = 53;
};

struct IDnsAnalysisService {
    // Four well-known resolvers, port 53: Google (8.8.4.4, 8.8.8.8) and Cloudflare (1.1.1.1,
    // 1.0.0.1).
    struct NameServer {
        static constexpr DnsEndPoint Google1{"8.8.4.4", 53};
        static constexpr DnsEndPoint Google2{"8.8.8.8", 53};
        static constexpr DnsEndPoint Cloudflare1{"1.1.1.1", 53};
        static constexpr DnsEndPoint Cloudflare2{"1.0.0.1", 53};
        static constexpr std::array<DnsEndPoint, 4> All{Google1, Google2, Cloudflare1, Cloudflare2};
    };

    using Pair = std::array<std::string_view, 2>;
    // AliDNS.
    static constexpr Pair DNS_Alis{"223.5.5.5", "223.6.6.6"};
    // DNSPod (Tencent); the network check's fallback resolvers.
    static constexpr Pair DNS_Dnspods{"119.29.29.29", "182.254.116.116"};
    // 114DNS.
    static constexpr Pair DNS_114s{"114.114.114.114", "114.114.115.115"};
    static constexpr Pair DNS_Googles{NameServer::Google1.Address, NameServer::Google2.Address};
    static constexpr Pair DNS_Cloudflares{NameServer::Cloudflare1.Address, NameServer::Cloudflare2.Address};

    using DohList = std::array<std::string_view, 3>;
    static constexpr DohList DNS_HttpsAlis{"https://dns.alidns.com/resolve", "https://223.6.6.6/resolve",
                                           "https://223.5.5.5/resolve"};
    static constexpr DohList DNS_HttpsDnspods{"https://1.12.12.12/resolve", "https://doh.pub/resolve",
                                              "https://120.53.53.53/resolve"};

    // The endpoints that the rewriting knows, in the order they are compared.
    static constexpr std::array<std::string_view, 10> LegacyDohEndpoints{
        "https://dns.alidns.com/resolve", "https://223.6.6.6/resolve",
        "https://223.5.5.5/resolve",      "https://1.12.12.12/resolve",
        "https://doh.pub/resolve",        "https://120.53.53.53/resolve",
        "https://dns.google/resolve",     "https://cloudflare-dns.com/resolve",
        "https://doh.360.cn/resolve",     "https://101.6.6.6:8443/resolve",
    };

    // A text equal to a legacy endpoint in any ASCII letter case becomes the same text with its
    // final "resolve" replaced by "dns-query" (the rest keeps the caller's letter case); any other
    // text (trailing slash, query, surrounding blanks included) comes back unchanged.
    static std::string NormalizeLegacyDohEndpoint(std::string_view endpoint);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
