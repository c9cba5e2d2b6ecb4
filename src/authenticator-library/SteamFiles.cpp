// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/SteamFiles.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/JsonText.h"
#include "authenticator-library/SecretMemory.h"

#include "common/base/system/Base64Extensions.h"
#include "common/base/system/Exceptions.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace Veyra::Zentrix::Models {

using Json = nlohmann::ordered_json;
using Veyra::Common::FormatException;

namespace {

// Converts between Steam authenticator objects and their JSON forms, and computes a time-based
// hash from an identity secret. Parsing fills SdaFileModel or SteamGuardModel member by member,
// and writing builds an ordered record in wiping memory that Written turns into text.
// SteamAuthenticatorFromMaFile and MaFileFromSteamAuthenticator sit on top: the first splits a
// parsed file into the authenticator's own members and its SteamData text, and the second merges
// them again.
std::optional<std::string> ReadString(const Json& j, const char* name)
{
    if (j.is_null())
        return std::nullopt;
    if (!j.is_string())
        throw FormatException(std::string("The JSON value of \"") + name + "\" is not a string.");
    return j.get<std::string>();
}

// Unlike ReadString, this refuses null as well, because a plain bool cannot express an unset
// value.
bool ReadBool(const Json& j, const char* name)
{
    if (!j.is_boolean())
        throw FormatException(std::string("The JSON value of \"") + name + "\" is not true or false.");
    return j.get<bool>();
}

Json ParseObject(std::string_view text)
{
    auto json =
        VovOzoz::JsonText::ParseOrThrow(text, "The text is not valid JSON.", "The JSON text is nested too deeply.");
    // A JSON null passes, so that SdaFileModel::Parse can answer it with an empty optional rather
    // than an error.
    if (!json.is_null() && !json.is_object())
        throw FormatException("The JSON text is not an object.");
    return json;
}

// The records written here carry the authenticator's secrets: built in wiping memory and written
// through the serializer whose buffers are wiped (JsonText::Write).
using SecretRecord = VovOzoz::OrderedSecretJson;

SecretRecord SecretText(const std::optional<std::string>& text)
{
    // The characters go straight into a wiping string, with no ordinary std::string in between.
    // Unset text becomes null, so its key still appears in the record.
    return text ? SecretRecord(VovOzoz::WipingText(text->data(), text->size())) : SecretRecord(nullptr);
}

std::string Written(const SecretRecord& record)
{
    const auto text = VovOzoz::JsonText::Write(record);
    // The wiping string clears itself on return, but the result is an ordinary string, so from
    // here on wiping is up to the caller.
    return std::string(text.data(), text.size());
}

Session ReadSession(const Json& j)
{
    Session session;
    // Unknown keys are ignored and absent ones leave the member at its default. A string member of
    // the wrong type throws, while an unusable SteamID reads as 0.
    for (const auto& [key, value] : j.items()) {
        if (key == "SessionID")
            session.SessionId = ReadString(value, "SessionID");
        else if (key == "SteamLogin")
            session.SteamLogin = ReadString(value, "SteamLogin");
        else if (key == "SteamLoginSecure")
            session.SteamLoginSecure = ReadString(value, "SteamLoginSecure");
        else if (key == "WebCookie")
            session.WebCookie = ReadString(value, "WebCookie");
        else if (key == "OAuthToken")
            session.OAuthToken = ReadString(value, "OAuthToken");
        else if (key == "SteamID")
            session.SteamId = VovOzoz::JsonText::LongFromNumberOrText(value);
    }
    return session;
}

} // namespace

SdaFileModel::~SdaFileModel()
{
    // Runs for short-lived models too, such as the one SteamAuthenticatorFromMaFile parses, also
    // when a check there throws.
    VovOzoz::JsonText::Wipe(SharedSecret);
    VovOzoz::JsonText::Wipe(IdentitySecret);
    VovOzoz::JsonText::Wipe(Secret1);
    VovOzoz::JsonText::Wipe(RevocationCode);
}

std::optional<SdaFileModel> SdaFileModel::Parse(std::string_view text)
{
    // The file carries every secret of the authenticator: the parsed tree (in ordinary memory)
    // and the parser's own copies are wiped as they are freed.
    [[maybe_unused]] const VovOzoz::FreedMemoryWiped wiping;
    // The tree must be declared after the wiping guard. Locals are destroyed in reverse order, so
    // the guard is then still in force while the tree is freed.
    const auto json = ParseObject(text);
    if (json.is_null())
        return std::nullopt;
    SdaFileModel file;
    for (const auto& [key, value] : json.items()) {
        if (key == "shared_secret")
            file.SharedSecret = ReadString(value, "shared_secret");
        else if (key == "serial_number")
            file.SerialNumber = ReadString(value, "serial_number");
        else if (key == "revocation_code")
            file.RevocationCode = ReadString(value, "revocation_code");
        else if (key == "uri")
            file.Uri = ReadString(value, "uri");
        else if (key == "server_time")
            file.ServerTime = VovOzoz::JsonText::LongFromNumberOrText(value);
        else if (key == "account_name")
            file.AccountName = ReadString(value, "account_name");
        else if (key == "steamid")
            file.SteamId = VovOzoz::JsonText::LongFromNumberOrText(value);
        else if (key == "token_gid")
            file.TokenGid = ReadString(value, "token_gid");
        else if (key == "identity_secret")
            file.IdentitySecret = ReadString(value, "identity_secret");
        else if (key == "secret_1")
            file.Secret1 = ReadString(value, "secret_1");
        else if (key == "status")
            file.Status = VovOzoz::JsonText::IntFromText(value);
        else if (key == "device_id")
            file.DeviceId = ReadString(value, "device_id");
        else if (key == "fully_enrolled")
            file.FullyEnrolled = ReadBool(value, "fully_enrolled");
        else if (key == "Session") {
            // Null means that there is no session, which is also how ToJson writes one that is
            // unset; other values that are not objects are refused.
            if (value.is_null())
                file.Session.reset();
            else if (value.is_object())
                file.Session = ReadSession(value);
            else
                throw FormatException("The JSON value of \"Session\" is not an object.");
        }
    }
    return file;
}

std::string SdaFileModel::ToJson() const
{
    // Members appear in the order they are assigned here, since the record type keeps insertion
    // order. Moving a line changes the text written.
    SecretRecord j;
    j["shared_secret"] = SecretText(SharedSecret);
    j["serial_number"] = SecretText(SerialNumber);
    j["revocation_code"] = SecretText(RevocationCode);
    j["uri"] = SecretText(Uri);
    j["server_time"] = ServerTime;
    j["account_name"] = SecretText(AccountName);
    j["steamid"] = SteamId;
    j["token_gid"] = SecretText(TokenGid);
    j["identity_secret"] = SecretText(IdentitySecret);
    j["secret_1"] = SecretText(Secret1);
    j["status"] = Status;
    j["device_id"] = SecretText(DeviceId);
    j["fully_enrolled"] = FullyEnrolled;
    if (Session) {
        SecretRecord s;
        s["SessionID"] = SecretText(Session->SessionId);
        s["SteamLogin"] = SecretText(Session->SteamLogin);
        s["SteamLoginSecure"] = SecretText(Session->SteamLoginSecure);
        s["WebCookie"] = SecretText(Session->WebCookie);
        s["OAuthToken"] = SecretText(Session->OAuthToken);
        s["SteamID"] = Session->SteamId;
        // The nested record uses the same wiping allocator, so moving it in hands over its strings
        // without passing them through ordinary memory.
        j["Session"] = std::move(s);
    } else {
        j["Session"] = nullptr;
    }
    return Written(j);
}

std::optional<SteamGuardModel> SteamGuardModel::Parse(std::string_view text)
{
    // The pasted data carries every secret of the authenticator (identity secret, revocation
    // code): read in wiping memory, so that none of its members outlives the parse.
    const auto json = VovOzoz::JsonText::ParseOrThrow<VovOzoz::SecretJson>(text, "The text is not valid JSON.",
                                                                           "The JSON text is nested too deeply.");
    if (json.is_null())
        return std::nullopt;
    if (!json.is_object())
        throw FormatException("The JSON text is not an object.");
    // A missing key and a null both give an empty optional; any other value that is not a string
    // throws.
    const auto read = [&json](const char* name) -> std::optional<std::string> {
        const auto it = json.find(name);
        if (it == json.end() || it->is_null())
            return std::nullopt;
        if (!it->is_string())
            throw FormatException(std::string("The JSON value of \"") + name + "\" is not a string.");
        // Taking a reference reads the string inside the wiping tree, so the only ordinary copy is
        // the one returned.
        const auto& value = it->get_ref<const VovOzoz::WipingText&>();
        return std::string(value.data(), value.size());
    };
    SteamGuardModel model;
    // The test matters for the model's defaults: an absent key leaves the member untouched, while
    // an explicit null unsets it.
    if (json.contains("shared_secret"))
        model.SharedSecret = read("shared_secret");
    if (json.contains("serial_number"))
        model.SerialNumber = read("serial_number");
    return model;
}

std::string SteamGuardModel::ToJson() const
{
    SecretRecord j;
    j["shared_secret"] = SecretText(SharedSecret);
    j["serial_number"] = SecretText(SerialNumber);
    return Written(j);
}

std::string SdaFileConvertToSteamData(const SdaFileModel& file)
{
    // Device id, enrolment flag and session are not part of this form. The caller keeps the device
    // id on the authenticator itself, and of the session only the Steam id can survive, through
    // the fallback below.
    SecretRecord j;
    j["shared_secret"] = SecretText(file.SharedSecret);
    j["serial_number"] = SecretText(file.SerialNumber);
    j["revocation_code"] = SecretText(file.RevocationCode);
    j["uri"] = SecretText(file.Uri);
    j["server_time"] = file.ServerTime;
    j["account_name"] = SecretText(file.AccountName);
    // The file's own id wins if it is positive, then the session's, then 0. An id of 0 with a
    // session id of 42 gives 42.
    j["steamid"] = file.SteamId > 0 ? file.SteamId : (file.Session ? file.Session->SteamId : 0);
    j["token_gid"] = SecretText(file.TokenGid);
    j["identity_secret"] = SecretText(file.IdentitySecret);
    j["secret_1"] = SecretText(file.Secret1);
    j["status"] = file.Status;
    return Written(j);
}

std::unique_ptr<VovOzoz::SteamAuthenticator> SteamAuthenticatorFromMaFile(std::string_view json)
{
    const auto file = SdaFileModel::Parse(json);
    if (!file)
        throw FormatException("The .maFile holds no authenticator.");
    // Checked before decoding, so a missing secret gets its own message instead of the Base64 one.
    if (!file->SharedSecret || file->SharedSecret->empty())
        throw FormatException("The .maFile has no shared secret.");
    auto authenticator = std::make_unique<VovOzoz::SteamAuthenticator>();
    try {
        auto decoded = Veyra::Common::Base64Extensions::Base64DecodeToByteArray(*file->SharedSecret);
        // The key is copied into the vector type handed to SetSecretKey, and the decoder's buffer
        // is wiped before it is freed.
        std::vector<std::uint8_t> key(decoded.size());
        std::memcpy(key.data(), decoded.data(), decoded.size());
        OPENSSL_cleanse(decoded.data(), decoded.size());
        authenticator->SetSecretKey(std::move(key));
    } catch (const std::exception&) {
        // Decoding failures take the same exception type as the other refusals here, so callers
        // can handle one type.
        throw FormatException("The shared secret of the .maFile is not Base64 text.");
    }
    authenticator->Serial = file->SerialNumber;
    authenticator->DeviceId = file->DeviceId;
    authenticator->SteamData = SdaFileConvertToSteamData(*file);
    return authenticator;
}

std::string MaFileFromSteamAuthenticator(const VovOzoz::SteamAuthenticator& authenticator)
{
    SdaFileModel file;
    // The stored Steam data is the starting point, and the authenticator's own members are laid
    // over it afterwards, so the order matters. Absent, empty or null data leaves a blank model,
    // while malformed data throws.
    if (authenticator.SteamData && !authenticator.SteamData->empty()) {
        if (auto parsed = SdaFileModel::Parse(*authenticator.SteamData))
            file = std::move(*parsed);
    }
    // The key bytes take precedence over the secret in the Steam data; that one stays only when
    // the authenticator has no key.
    if (authenticator.SecretKey)
        file.SharedSecret = Veyra::Common::Base64Extensions::Base64Encode(std::span(*authenticator.SecretKey));
    // An empty serial does not replace the one from the Steam data.
    if (authenticator.Serial && !authenticator.Serial->empty())
        file.SerialNumber = authenticator.Serial;
    // Replaced without a test, unlike the serial, because the Steam data written by
    // SdaFileConvertToSteamData carries no device id.
    file.DeviceId = authenticator.DeviceId;
    file.FullyEnrolled = true;
    return file.ToJson();
}

} // namespace Veyra::Zentrix::Models

namespace VovOzoz {

std::string CreateTimeHash(std::int64_t time, std::string_view tag, std::string_view identitySecret)
{
    if (identitySecret.empty())
        throw Veyra::Common::ArgumentNullException("identitySecret");
    auto key = Veyra::Common::Base64Extensions::Base64DecodeToByteArray(identitySecret);
    // At most 32 bytes of the tag are hashed, so tags that differ only after that give the same
    // result.
    const std::size_t tagLength = std::min<std::size_t>(tag.size(), 32);
    // The message is the time as 8 big-endian bytes followed by the tag. Time 1 with the tag
    // "conf" makes 12 bytes: seven zeros, a 1 and the four letters.
    std::vector<std::uint8_t> message(8 + tagLength);
    auto value = static_cast<std::uint64_t>(time);
    for (int i = 7; i >= 0; --i) {
        message[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    std::memcpy(message.data() + 8, tag.data(), tagLength);
    std::uint8_t mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    // Stands in as a valid address when the decoded key is empty; the length passed is still 0.
    static const std::uint8_t emptyKey = 0;
    const auto* result = HMAC(EVP_sha1(), key.empty() ? &emptyKey : reinterpret_cast<const std::uint8_t*>(key.data()),
                              static_cast<int>(key.size()), message.data(), message.size(), mac, &macLength);
    // Wiped before the result is checked, so the key is cleared on the failure path too.
    if (!key.empty())
        OPENSSL_cleanse(key.data(), key.size());
    if (!result)
        throw VovOzoz::VovOzozException("HMAC computation failed");
    // Only macLength bytes of the larger buffer are valid. SHA-1 gives 20, which become 28 Base64
    // characters.
    return Veyra::Common::Base64Extensions::Base64Encode(std::span<const std::uint8_t>(mac, macLength));
}

} // namespace VovOzoz
