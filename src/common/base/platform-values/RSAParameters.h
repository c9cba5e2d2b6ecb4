// SPDX-License-Identifier: GPL-3.0-or-later
// RSA key parameters (public or private) as unsigned big-endian numbers, any of them absent, and
// their compact form: RSAParametersMemoryPackable, header 8 then eight byte arrays in the order
// D, DP, DQ, Exponent, InverseQ, Modulus, P, Q (-1 for an absent one). RSAParametersFormatter
// writes the parameters as that record (never as absent) and reads 255 as all eight absent.
// Compact form only. The private members stay out of the text form.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace Veyra::Common {

struct RSAParameters {
    using Number = std::optional<std::vector<std::byte>>;

    Number D;
    Number DP;
    Number DQ;
    Number Exponent;
    Number InverseQ;
    Number Modulus;
    Number P;
    Number Q;

    friend bool operator==(const RSAParameters&, const RSAParameters&) = default;
};

struct RSAParametersMemoryPackable : RSAParameters {
    static constexpr std::string_view TypeName = "RSAParametersMemoryPackable";
    static constexpr auto Fields =
        std::make_tuple(Field("D", &RSAParameters::D, NoText), Field("DP", &RSAParameters::DP, NoText),
                        Field("DQ", &RSAParameters::DQ, NoText), Field("Exponent", &RSAParameters::Exponent),
                        Field("InverseQ", &RSAParameters::InverseQ, NoText), Field("Modulus", &RSAParameters::Modulus),
                        Field("P", &RSAParameters::P, NoText), Field("Q", &RSAParameters::Q, NoText));
};

struct RSAParametersFormatter {
    using Packable = ValueCodec<RSAParametersMemoryPackable>;

    static void WriteCompact(CompactWriter& w, const RSAParameters& v)
    {
        Packable::WriteCompact(w, RSAParametersMemoryPackable{v});
    }
    static void ReadCompact(CompactReader& r, RSAParameters& v)
    {
        CompactReader::FillModeScope fresh(r, false);
        RSAParametersMemoryPackable packable;
        Packable::ReadCompact(r, packable);
        v = std::move(static_cast<RSAParameters&>(packable));
    }
};

template <>
struct ValueCodec<RSAParameters> : RSAParametersFormatter {
};

} // namespace Veyra::Common

LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::RSAParametersMemoryPackable);
