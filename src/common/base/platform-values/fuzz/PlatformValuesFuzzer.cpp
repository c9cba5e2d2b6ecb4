// SPDX-License-Identifier: GPL-3.0-or-later
// The forms of cookies, collections, containers, colours, addresses, date-times with offset,
// process start parameters, RSA key parameters and certificates on arbitrary bytes: decoding fails
// cleanly or yields a value that encodes, decodes again and encodes to the same bytes. Built once
// per decoder (LUMORA_FUZZ_FORM_<form>); the first input byte picks the value (bits 0..3), in-place
// reading of the compact form (bit 6) and LZ4 framing of MessagePack (bit 7).
#include "common/base/platform-values/Color.h"
#include "common/base/platform-values/CookieForms.h"
#include "common/base/platform-values/IPAddress.h"
#include "common/base/platform-values/ProcessStartInfo.h"
#include "common/base/platform-values/RSAParameters.h"
#include "common/base/platform-values/X509CertificatePackable.h"
#include "common/base/serialization/BinaryCodecs.h"
#include "common/base/serialization/Serializable.h"

#include "RoundTrip.h"

#include <cstdlib>

namespace {

using namespace Veyra::Common;

constexpr std::size_t MaxInput = 64 * 1024;

struct Mixed {
    std::optional<Color> Fill;
    Color Stroke;
    std::optional<IPAddress> Address;
    DateTimeOffset At;
    std::optional<Cookie> Session;

    static constexpr auto Fields =
        std::make_tuple(Field("Fill", &Mixed::Fill), Field("Stroke", &Mixed::Stroke), Field("Address", &Mixed::Address),
                        Field("At", &Mixed::At, As<PortableDateTimeOffsetCodec>), Field("Session", &Mixed::Session));
};

template <class T>
void Compact(std::span<const std::byte> input, bool inPlace)
{
    Fuzzing::CompactRoundTrip<T>(input, inPlace);
}

template <class T>
void MessagePack(std::span<const std::byte> input, bool compressed)
{
    Fuzzing::MessagePackRoundTrip<T>(input, compressed ? Serializable::GetMessagePackOptions() : MessagePackOptions{});
}

template <class T>
void BothForms(std::uint8_t mode, std::span<const std::byte> input)
{
#if defined(LUMORA_FUZZ_FORM_compact)
    Compact<T>(input, (mode & 0x40) != 0);
#else
    MessagePack<T>(input, (mode & 0x80) != 0);
#endif
}

// Values with no MessagePack form.
template <class T>
void CompactOnly([[maybe_unused]] std::uint8_t mode, [[maybe_unused]] std::span<const std::byte> input)
{
#if defined(LUMORA_FUZZ_FORM_compact)
    Compact<T>(input, (mode & 0x40) != 0);
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const auto input = std::as_bytes(std::span(data + 1, size - 1));
    const std::uint8_t mode = data[0];
    switch (mode & 0x0F) {
    case 0:
        BothForms<std::optional<Cookie>>(mode, input);
        break;
    case 1:
        BothForms<std::optional<CookieCollection>>(mode, input);
        break;
    case 2:
        BothForms<CookieContainer>(mode, input);
        break;
    case 3:
        BothForms<Mixed>(mode, input);
        break;
    case 4:
        CompactOnly<std::optional<ProcessStartInfo>>(mode, input);
        break;
    case 5:
        CompactOnly<std::optional<ProcessStartInfoPackable>>(mode, input);
        break;
    case 6:
        CompactOnly<RSAParameters>(mode, input);
        break;
    case 7:
        CompactOnly<std::optional<X509CertificatePackable>>(mode, input);
        break;
    case 8:
        CompactOnly<std::shared_ptr<X509Certificate>>(mode, input);
        break;
    case 9:
        CompactOnly<std::shared_ptr<X509CertificateWithKey>>(mode, input);
        break;
    default:
        BothForms<std::vector<std::optional<Cookie>>>(mode, input);
        break;
    }
    return 0;
}
