// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs of the platform value records, compiled here once (their headers declare them).
#include "common/base/platform-values/CookieForms.h"
#include "common/base/platform-values/ProcessStartInfo.h"
#include "common/base/platform-values/RSAParameters.h"
#include "common/base/platform-values/X509CertificatePackable.h"

#include "common/base/serialization/RecordCodecDefinitions.h"

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::CookieMemoryPackable);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Detail::ProcessStartInfoPackableForm);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::RSAParametersMemoryPackable);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::X509CertificatePackable);
