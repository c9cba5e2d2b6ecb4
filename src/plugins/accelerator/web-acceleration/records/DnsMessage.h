// SPDX-License-Identifier: GPL-3.0-or-later
// A small codec of DNS messages (RFC 1035) for the network check: one-question queries, the
// header of any message, and responses parsed into their A, AAAA and CNAME answers. The same
// bytes travel as a UDP datagram and as a DNS-over-HTTPS body (RFC 8484).
//
// Malformed input fails, never gives a partial result and never loops:
//   - a field, name or record running past the end: Common::ArgumentOutOfRangeException;
//   - more name steps than the message has bytes (a pointer loop): Common::FormatException
//     "Invalid DNS name compression.";
//   - a response that does not answer the query: Common::IOException from ValidateDnsResponse.
// Records of other types (or A/AAAA with another data length) are skipped and described in the
// response's Diagnostics for the caller to log. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

enum class DnsRecordType : std::uint8_t {
    A = 1,
    CName = 5,
    AAAA = 28,
};

std::string ToString(DnsRecordType type);

// One answer: an A (Data = dotted IPv4 text), AAAA (Data = IPv6 text) or CName
// (Data = the canonical name) record; addresses in the text form of Common::IPAddress.
struct DnsQueryAnswerRecord {
    std::string Name;
    DnsRecordType Type = DnsRecordType::A;
    // The 32-bit TTL read as signed, so that 2^31 and above come out negative.
    std::int64_t Ttl = 0;
    std::string Data;

    // "A { Name = x, Type = A, Ttl = 60, Data = 1.2.3.4 }"
    std::string ToString() const;
    friend bool operator==(const DnsQueryAnswerRecord&, const DnsQueryAnswerRecord&) = default;
};

// The header view of a message: id, flags and question count from its first six bytes.
class DnsQueryUdpRequest
{
public:
    explicit DnsQueryUdpRequest(std::span<const std::byte> message);

    std::uint16_t QueryId = 0;
    std::uint16_t Flags = 0;
    std::uint16_t QuestionCount = 0;
    std::int32_t Length = 0;

protected:
    std::span<const std::byte> message_;
    std::size_t position_ = 0;
};

// A whole response: the header counts and the answer section (authority and additional sections
// are not read). Keeps a view of `message`, which must outlive it only during construction.
class DnsQueryUdpResponse : public DnsQueryUdpRequest
{
public:
    explicit DnsQueryUdpResponse(std::span<const std::byte> message);

    std::uint16_t AnswerCount = 0;
    std::uint16_t AuthorityCount = 0;
    std::uint16_t AdditionalCount = 0;
    std::vector<DnsQueryAnswerRecord> Answers;
    // One line per skipped record (unsupported type or length, empty CNAME data).
    std::vector<std::string> Diagnostics;

    // The Data of the A and AAAA answers in answer order.
    std::vector<std::string> GetAddresses() const;
};

// The query bytes for `name` and `type`: a random id (or `id`), flags 0x0100 (recursion desired),
// one question of class IN; non-ASCII characters become "?". Fails with ArgumentException for a
// label longer than 63 bytes.
std::vector<std::byte> CreateDnsQuery(std::string_view name, DnsRecordType type,
                                      std::optional<std::uint16_t> id = std::nullopt);

// Returns when the response carries `queryId`, has QR set and RCODE 0; otherwise throws
// Common::IOException "DNS response does not match the query or indicates an error.".
void ValidateDnsResponse(const DnsQueryUdpResponse& response, std::uint16_t queryId);

// Helpers of the response parser, exposed for their edge cases.
std::size_t SkipName(std::span<const std::byte> message, std::size_t position);
std::string ParseName(std::span<const std::byte> message, std::size_t position, std::size_t& after);

} // namespace Veyra::Zentrix::Plugins::Accelerator
