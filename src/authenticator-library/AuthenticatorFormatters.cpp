// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/AuthenticatorFormatters.h"

#include "common/base/serialization/SerializationExceptions.h"

#include <cstring>

#include <string_view>

namespace VovOzoz::AuthenticatorFormatters {

using Veyra::Common::MessagePackReader;
using Veyra::Common::MessagePackWriter;
using Veyra::Zentrix::Models::AuthenticatorDTO;

namespace {

// An absent text becomes nil and an empty one a string of length zero, so ReadOptionalString can
// tell the two apart after a round trip.
void WriteOptionalString(MessagePackWriter& writer, const std::optional<std::string>& text)
{
    if (text)
        writer.WriteString(*text);
    else
        writer.WriteNil();
}

// Counterpart of WriteOptionalString. The nil test comes first because a nil has to be consumed
// before the caller goes on to the next key.
std::optional<std::string> ReadOptionalString(MessagePackReader& reader)
{
    if (reader.TryReadNil())
        return std::nullopt;
    return std::string(reader.ReadStringBytes());
}

// Writes exactly six pairs and no map header. WriteValue has already announced them in its header
// count, so a member added here means raising the four counts there by one as well, or the reader
// loses its place in the data.
void WriteBaseMembers(MessagePackWriter& writer, const AuthenticatorValueDTO& value)
{
    writer.WriteString("ServerTimeDiff");
    writer.WriteInt64(value.ServerTimeDiff());
    writer.WriteString("LastServerTime");
    writer.WriteInt64(value.LastServerTime());
    writer.WriteString("SecretKey");
    // A missing key is stored as nil and a key of zero bytes as empty binary, which keeps them
    // distinct when read back.
    if (value.SecretKey)
        writer.WriteBinary(std::as_bytes(std::span(*value.SecretKey)));
    else
        writer.WriteNil();
    writer.WriteString("CodeDigits");
    writer.WriteInt64(value.CodeDigits);
    writer.WriteString("HMACType");
    // The hash goes out as its number, so a value outside the named ones survives the round trip
    // too.
    writer.WriteInt64(static_cast<std::int32_t>(value.HMACType));
    writer.WriteString("Period");
    writer.WriteInt64(value.Period);
}

// Reads one member of the shared fields; false when the key is none of them.
bool ReadBaseMember(MessagePackReader& reader, std::string_view key, AuthenticatorValueDTO& value)
{
    if (key == "ServerTimeDiff") {
        value.SetServerTimeDiff(reader.ReadInt64());
    } else if (key == "LastServerTime") {
        value.SetLastServerTime(reader.ReadInt64());
    } else if (key == "SecretKey") {
        // Both branches go through SetSecretKey, which wipes the key held before. If the member
        // occurs twice, the later one wins and the earlier one is not left in memory.
        if (reader.TryReadNil()) {
            value.SetSecretKey(std::nullopt);
        } else {
            const auto bytes = reader.ReadBinary();
            // The bytes are copied into a vector that the value will own. This local hides the
            // parameter of the same name, which is not needed any more at this point.
            std::vector<std::uint8_t> key(bytes.size());
            std::memcpy(key.data(), bytes.data(), bytes.size());
            value.SetSecretKey(std::move(key));
        }
    } else if (key == "CodeDigits") {
        value.CodeDigits = reader.ReadInteger<std::int32_t>();
    } else if (key == "HMACType") {
        // Any 32-bit number is accepted here. Whether it names a usable hash is decided later, by
        // IsDefined.
        value.HMACType = static_cast<HMACTypes>(reader.ReadInteger<std::int32_t>());
    } else if (key == "Period") {
        value.Period = reader.ReadInteger<std::int32_t>();
    } else {
        // On false the member's value is still unread, so the caller must read or skip it before
        // the next key. On true it has been consumed.
        return false;
    }
    return true;
}

// Reads the member map of a kind already known. The platform must be one that CreateAuthenticator
// accepts, since the new object is dereferenced without a check; ReadValue sees to that.
std::unique_ptr<AuthenticatorValueDTO> ReadKindMap(MessagePackReader& reader, AuthenticatorPlatform platform)
{
    if (reader.TryReadNil())
        return nullptr;
    MessagePackReader::DepthScope depth(reader);
    auto value = CreateAuthenticator(platform);
    // These casts decide which extra names count. "Serial" is valid for two kinds and lands in the
    // matching object, while a name that belongs to a different kind, such as "Counter" in a Steam
    // map, is skipped like an unknown one.
    auto* steam = dynamic_cast<SteamAuthenticator*>(value.get());
    auto* battleNet = dynamic_cast<BattleNetAuthenticator*>(value.get());
    auto* hotp = dynamic_cast<HOTPAuthenticator*>(value.get());
    const auto count = reader.ReadMapHeader();
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto key = reader.ReadStringBytes();
        // The shared members are tried first; the chain below sees just the names that
        // ReadBaseMember refused and whose value is still unread.
        if (ReadBaseMember(reader, key, *value))
            continue;
        if (steam && key == "Serial")
            steam->Serial = ReadOptionalString(reader);
        else if (steam && key == "DeviceId")
            steam->DeviceId = ReadOptionalString(reader);
        else if (steam && key == "SteamData")
            steam->SteamData = ReadOptionalString(reader);
        else if (steam && key == "SessionData")
            steam->SessionData = ReadOptionalString(reader);
        else if (battleNet && key == "Serial")
            battleNet->Serial = ReadOptionalString(reader);
        else if (battleNet && key == "RestoreCodeVerified")
            battleNet->RestoreCodeVerified = reader.ReadBoolean();
        else if (hotp && key == "Counter")
            hotp->Counter = reader.ReadInt64();
        else
            reader.Skip();
    }
    return value;
}

} // namespace

void WriteValue(MessagePackWriter& writer, const AuthenticatorValueDTO* value)
{
    // A null pointer gets the raw value 0, so that the platform can be computed before the null
    // test below.
    const auto platform = value ? value->Platform() : static_cast<AuthenticatorPlatform>(0);
    // CreateAuthenticator serves as the test for a known kind: the object it makes is dropped at
    // once, and a null result means that ReadValue could not rebuild the value either.
    if (!value || !CreateAuthenticator(platform)) {
        writer.WriteNil();
        return;
    }
    writer.WriteArrayHeader(2);
    writer.WriteInt64(static_cast<int>(platform));
    if (const auto* steam = dynamic_cast<const SteamAuthenticator*>(value)) {
        // Four members of its own plus the six of WriteBaseMembers. The count has to match the
        // pairs that follow, because MessagePack puts the length first and has no end mark.
        writer.WriteMapHeader(10);
        writer.WriteString("Serial");
        WriteOptionalString(writer, steam->Serial);
        writer.WriteString("DeviceId");
        WriteOptionalString(writer, steam->DeviceId);
        writer.WriteString("SteamData");
        WriteOptionalString(writer, steam->SteamData);
        writer.WriteString("SessionData");
        WriteOptionalString(writer, steam->SessionData);
    } else if (const auto* battleNet = dynamic_cast<const BattleNetAuthenticator*>(value)) {
        // Two members of its own plus the six shared ones.
        writer.WriteMapHeader(8);
        writer.WriteString("Serial");
        WriteOptionalString(writer, battleNet->Serial);
        writer.WriteString("RestoreCodeVerified");
        writer.WriteBoolean(battleNet->RestoreCodeVerified);
    } else if (const auto* hotp = dynamic_cast<const HOTPAuthenticator*>(value)) {
        // One member of its own plus the six shared ones.
        writer.WriteMapHeader(7);
        writer.WriteString("Counter");
        writer.WriteInt64(hotp->Counter);
    } else {
        // Kinds without extra members write the shared six alone.
        writer.WriteMapHeader(6);
    }
    WriteBaseMembers(writer, *value);
}

std::unique_ptr<AuthenticatorValueDTO> ReadValue(MessagePackReader& reader)
{
    if (reader.TryReadNil())
        return nullptr;
    if (reader.ReadArrayHeader() != 2)
        throw Veyra::Common::MessagePackSerializationException(
            "Invalid Union data was detected. Type:Veyra.Zentrix.Models.Abstractions.IAuthenticatorValueDTO");
    MessagePackReader::DepthScope depth(reader);
    // The key is read as a plain integer, and the range test below uses that integer rather than
    // the enum, so a number outside 0 to 255 is refused whatever the cast made of it.
    const auto key = reader.ReadInteger<std::int32_t>();
    const auto platform = static_cast<AuthenticatorPlatform>(key);
    if (key < 0 || key > 255 || !CreateAuthenticator(platform)) {
        // The member map is stepped over, which leaves the reader behind the whole union.
        // ReadEntry can then carry on with the entry's next member.
        reader.Skip();
        return nullptr;
    }
    return ReadKindMap(reader, platform);
}

// The six pairs below must match the header count. The entry's Id is left out, and a null Value is
// written as nil by WriteValue.
void WriteEntry(MessagePackWriter& writer, const AuthenticatorDTO& entry)
{
    writer.WriteMapHeader(6);
    writer.WriteString("Index");
    writer.WriteInt64(entry.Index);
    writer.WriteString("Name");
    writer.WriteString(entry.Name);
    writer.WriteString("ServerId");
    // The id is written as text in the hyphenated form, or as nil when there is none.
    if (entry.ServerId)
        writer.WriteString(entry.ServerId->ToString('D'));
    else
        writer.WriteNil();
    writer.WriteString("Created");
    Veyra::Common::ValueCodec<Veyra::Common::DateTimeOffset>::WriteMessagePack(writer, entry.Created);
    writer.WriteString("LastUpdate");
    Veyra::Common::ValueCodec<Veyra::Common::DateTimeOffset>::WriteMessagePack(writer, entry.LastUpdate);
    writer.WriteString("Value");
    WriteValue(writer, entry.Value.get());
}

// Starts from a default entry and overwrites what the map contains, so a repeated key takes its
// last value.
AuthenticatorDTO ReadEntry(MessagePackReader& reader)
{
    MessagePackReader::DepthScope depth(reader);
    AuthenticatorDTO entry;
    const auto count = reader.ReadMapHeader();
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto key = reader.ReadStringBytes();
        if (key == "Index") {
            entry.Index = reader.ReadInteger<std::int32_t>();
        } else if (key == "Name") {
            // Name is not optional in the entry, so nil is read as an empty text.
            entry.Name = reader.TryReadNil() ? std::string() : std::string(reader.ReadStringBytes());
        } else if (key == "ServerId") {
            if (reader.TryReadNil()) {
                entry.ServerId.reset();
            } else {
                Veyra::Common::Guid id;
                Veyra::Common::ValueCodec<Veyra::Common::Guid>::ReadMessagePack(reader, id);
                entry.ServerId = id;
            }
        } else if (key == "Created") {
            Veyra::Common::ValueCodec<Veyra::Common::DateTimeOffset>::ReadMessagePack(reader, entry.Created);
        } else if (key == "LastUpdate") {
            Veyra::Common::ValueCodec<Veyra::Common::DateTimeOffset>::ReadMessagePack(reader, entry.LastUpdate);
        } else if (key == "Value") {
            // An unknown kind gives a null Value here, yet the entry itself is kept with its name,
            // index and dates.
            entry.Value = ReadValue(reader);
        } else {
            reader.Skip();
        }
    }
    return entry;
}

std::vector<std::byte> SerializeValue(const AuthenticatorValueDTO& value)
{
    std::vector<std::byte> buffer;
    buffer.reserve(4096); // one allocation, so that no copy of the secret is left behind by a regrowth
    MessagePackWriter writer(buffer);
    // A value of no known kind produces a lone nil, which DeserializeValue turns back into a null
    // pointer.
    WriteValue(writer, &value);
    return buffer;
}

// The result owns copies of its key and texts, so the input bytes are needed just for the duration
// of the call.
std::unique_ptr<AuthenticatorValueDTO> DeserializeValue(std::span<const std::byte> bytes)
{
    MessagePackReader reader(bytes);
    return ReadValue(reader);
}

} // namespace VovOzoz::AuthenticatorFormatters
