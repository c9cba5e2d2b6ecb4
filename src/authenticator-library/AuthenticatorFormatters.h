// SPDX-License-Identifier: GPL-3.0-or-later
// MessagePack forms of authenticator values and list entries: a value is the union
// [kind key, map of the kind's members] (keys are the platform values; the exact kind decides),
// a list entry a map of Index, Name, ServerId, Created, LastUpdate and Value. Readers accept keys
// in any order, skip unknown ones and leave absent members at their defaults; they are safe on
// any input (bounded depth, no allocation the input does not justify).
#pragma once

#include "authenticator-library/AuthenticatorDTO.h"

#include "common/base/serialization/MessagePackReader.h"
#include "common/base/serialization/MessagePackWriter.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace VovOzoz::AuthenticatorFormatters {

// nil for a null value or a value of no known kind.
void WriteValue(Veyra::Common::MessagePackWriter& writer, const AuthenticatorValueDTO* value);
// Null for nil or an unknown union key. An array of another length than 2 fails with
// MessagePackSerializationException "Invalid Union data was detected. Type:...".
std::unique_ptr<AuthenticatorValueDTO> ReadValue(Veyra::Common::MessagePackReader& reader);

void WriteEntry(Veyra::Common::MessagePackWriter& writer, const Veyra::Zentrix::Models::AuthenticatorDTO& entry);
// Id is 0 (it is not part of the form).
Veyra::Zentrix::Models::AuthenticatorDTO ReadEntry(Veyra::Common::MessagePackReader& reader);

// The vault payload: the union form of one value.
std::vector<std::byte> SerializeValue(const AuthenticatorValueDTO& value);
// Null for nil or an unknown key; failures as ReadValue (an empty input fails with end of data).
std::unique_ptr<AuthenticatorValueDTO> DeserializeValue(std::span<const std::byte> bytes);

} // namespace VovOzoz::AuthenticatorFormatters
