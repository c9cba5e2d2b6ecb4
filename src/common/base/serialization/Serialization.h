// SPDX-License-Identifier: GPL-3.0-or-later
// The record codecs of the system: one declaration per record drives the compact binary object
// form, MessagePack (optionally LZ4-framed) and JSON, plus equality and the text form.
//
// Declaring a record
// ------------------
// A plain struct with default member initialisers (the constructor's defaults) and one static
// field list. The list's order is the compact order; a field's MessagePack key is its position
// unless Key(n) gives it (keys continue from the previous field's key; gaps are written as nil).
//
//   struct JWTEntity {
//       DateTimeOffset ExpiresIn;
//       std::optional<std::string> AccessToken;   // std::optional: null and "" differ on the wire
//       std::optional<std::string> RefreshToken;
//
//       static constexpr auto Fields = std::make_tuple(
//           Field("ExpiresIn", &JWTEntity::ExpiresIn, As<PortableDateTimeOffsetCodec>),
//           Field("AccessToken", &JWTEntity::AccessToken),
//           Field("RefreshToken", &JWTEntity::RefreshToken));
//
//       friend bool operator==(const JWTEntity& a, const JWTEntity& b) { return FieldsEqual(a, b); }
//   };
//
// Field options: Key(n); JsonName("🦄"); As<Codec> (PortableDateTimeOffsetCodec, ArgbColorCodec,
// NullableArgbColorCodec or a codec of your own); JsonOnly; BinaryOnly; NoText (kept out of the
// text form). Record options, as static members: `TypeName` (the name in failure texts, default
// the C++ name) and `Layout = CompactLayout::VersionTolerant`.
//
// Member types with a codec: bool, integers, enumerations (as their number), float, double,
// Decimal, Guid, DateTime, DateTimeOffset, TimeSpan, std::string, byte arrays
// (std::vector<std::byte> / <std::uint8_t>), std::vector, std::set, std::unordered_set, std::map,
// std::unordered_map, nested records, and std::optional / std::unique_ptr / std::shared_ptr of
// them (nullable). A type of your own gets ValueCodec<YourType> (see CodecTraits.h for the shape).
//
// A record that is not a template has its codec compiled once: its header ends with
//   LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::JWTEntity);
// and one .cpp of its module includes "serialization/RecordCodecDefinitions.h" and says
//   LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::JWTEntity);
// (RecordCodec.h). The field list is checked there: a failure names the record, the field and
// the rule it breaks.
//
// Headers
// -------
// Include what the code uses: BinaryCodecs.h (value codecs with the compact and MessagePack forms,
// record codec declarations) in record headers; CompactSerializer.h, MessagePackSerializer.h for
// the binary forms; JsonSerializer.h (or JsonCodecs.h) only where JSON is read or written, since
// it parses the JSON library. This header includes everything.
//
// Using it
// --------
//   auto bytes = CompactSerializer::Serialize(token);                 // 03, 16 bytes, texts
//   auto back = CompactSerializer::Deserialize<JWTEntity>(bytes);
//   auto packed = MessagePackSerializer::Serialize(token, Serializable::GetMessagePackOptions());
//   auto json = JsonSerializer::Serialize(token);                     // {"ExpiresIn":"...",...}
//   std::string text = FieldsToString(token);                         // JWTEntity { ExpiresIn = ... }
//
// Every decoder meets arbitrary bytes with the failure its header names (never a crash, a hang, or
// an allocation the input does not justify).
#pragma once

#include "common/base/serialization/ByteCompression.h"
#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/Record.h"
#include "common/base/serialization/Serializable.h"
#include "common/base/serialization/StreamExtensions.h"
#include "common/base/serialization/ValueCodecs.h"
