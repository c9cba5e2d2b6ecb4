// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/LegacyForms.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/Hex.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/Exceptions.h"

#define OPENSSL_SUPPRESS_DEPRECATED // Blowfish has no provider-free EVP form; the key schedule is what the old files
                                    // use
#include <libxml/xmlreader.h>
#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace VovOzoz {

using Veyra::Common::FormatException;
using namespace Veyra::Zentrix::Models;

namespace {

// Turns a legacy XML authenticator element into a value object, opening its protected secret on
// the way. ReadXmlv2 walks the direct children with a pull reader, after CreateOfType has chosen
// the class from the type attribute. Secret text goes to DecryptSequence, which splits off the
// marker, salt and check value if they are present, lets DecryptSequenceNoHash undo the layers and
// then compares the hash. Decrypt handles the password layer and returns hexadecimal text, the
// form the next step expects.
constexpr std::string_view Marker = "564F564F5A4F5A33";

// Wipes its bytes when the scope ends, so the many throws in Decrypt and DecryptSequence need no
// cleanup of their own.
struct WipedBytes {
    std::vector<std::uint8_t> bytes;
    ~WipedBytes()
    {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

[[noreturn]] void ThrowPlatformLayer()
{
    throw Veyra::Common::NotSupportedException(
        "The secret is protected by Windows data protection, which cannot be opened on this system.");
}

struct XmlTextFree {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlTextFree>;

// Frees the reader on every way out of ReadXmlv2, including its early null returns and exceptions.
// A null reader is accepted by xmlFreeTextReader.
struct XmlReader {
    xmlTextReaderPtr reader;
    ~XmlReader() { xmlFreeTextReader(reader); }
};

// Null becomes an empty string, so a missing attribute and an empty one are treated alike by the
// callers.
std::string XmlString(const xmlChar* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// The text content of the current element, consuming it up to its end tag.
std::string ReadElementText(xmlTextReaderPtr reader)
{
    // An element such as <secretdata/> produces no end tag event. Without this return the loop
    // would read on into the siblings.
    if (xmlTextReaderIsEmptyElement(reader))
        return {};
    const int depth = xmlTextReaderDepth(reader);
    std::string text;
    while (xmlTextReaderRead(reader) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        // The depth test tells this element's end tag from that of a nested element. Text inside
        // nested elements is collected too: "12<b>34</b>" reads as "1234".
        if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader) == depth)
            return text;
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
            type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
            text += XmlString(xmlTextReaderConstValue(reader));
    }
    // Reached both when the input runs out and when the parser reports an error before the end
    // tag.
    throw FormatException("The legacy authenticator XML ends inside an element.");
}

std::string Trim(std::string text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::unique_ptr<AuthenticatorValueDTO> CreateOfType(std::string type)
{
    // Names with the older prefix are mapped to the current one before the lookup, so
    // "DozovirEredorozavizi.SteamAuthenticator" creates a SteamAuthenticator. The error at the end
    // therefore quotes the mapped name.
    constexpr std::string_view oldPrefix = "DozovirEredorozavizi.";
    if (type.size() >= oldPrefix.size() &&
        Veyra::Common::Ascii::EqualsIgnoreCase(std::string_view(type).substr(0, oldPrefix.size()), oldPrefix))
        type = "VovOzoz." + type.substr(oldPrefix.size());
    // Sets 6 digits and a period of 30 on the kinds wrapped in it; the others keep what their
    // constructors set.
    auto timeBased = [](std::unique_ptr<AuthenticatorValueDTO> value) {
        value->CodeDigits = 6;
        value->Period = 30;
        return value;
    };
    if (Veyra::Common::Ascii::EqualsIgnoreCase(type, "Veyra.Zentrix.Models.AuthenticatorValueDTO"))
        return std::make_unique<AuthenticatorValueDTO>();
    if (Veyra::Common::Ascii::EqualsIgnoreCase(type, "VovOzoz.BattleNetAuthenticator"))
        return std::make_unique<BattleNetAuthenticator>();
    if (Veyra::Common::Ascii::EqualsIgnoreCase(type, "VovOzoz.GoogleAuthenticator"))
        return timeBased(std::make_unique<GoogleAuthenticator>());
    if (Veyra::Common::Ascii::EqualsIgnoreCase(type, "VovOzoz.HOTPAuthenticator"))
        return timeBased(std::make_unique<HOTPAuthenticator>());
    if (Veyra::Common::Ascii::EqualsIgnoreCase(type, "VovOzoz.MicrosoftAuthenticator"))
        return timeBased(std::make_unique<MicrosoftAuthenticator>());
    if (Veyra::Common::Ascii::EqualsIgnoreCase(type, "VovOzoz.SteamAuthenticator"))
        return std::make_unique<SteamAuthenticator>();
    if (Veyra::Common::Ascii::EqualsIgnoreCase(type, "VovOzoz.TOTPAuthenticator"))
        return timeBased(std::make_unique<TOTPAuthenticator>());
    throw FormatException("Unknown authenticator type: " + type);
}

} // namespace

std::int32_t DecodePasswordTypes(std::string_view letters)
{
    // Order and repetition do not matter, since the bits are ORed: "yu" and "uyy" both give 1 | 2
    // = 3. Text without a known letter gives 0, which ReadXmlv2 takes as an unprotected secret.
    std::int32_t bits = 0;
    for (const char c : letters) {
        switch (c) {
        case 'y':
            bits |= PasswordTypesExplicit;
            break;
        case 'u':
            bits |= PasswordTypesUser;
            break;
        case 'm':
            bits |= PasswordTypesMachine;
            break;
        case 'a':
            bits |= PasswordTypesYubiKeySlot1;
            break;
        case 'b':
            bits |= PasswordTypesYubiKeySlot2;
            break;
        default:
            break;
        }
    }
    return bits;
}

std::string Decrypt(std::string_view data, const std::string& password)
{
    if (data.size() < 16)
        throw VovOzozBadPasswordException();
    // The first 16 hexadecimal digits are the 8 salt bytes; the rest is cipher text.
    // Non-hexadecimal input leaves here as a FormatException, which DecryptSequenceNoHash turns
    // into a bad password error.
    WipedBytes salt{Hex::Decode(data.substr(0, 16))};
    WipedBytes cipher{Hex::Decode(data.substr(16))};
    // Blowfish works on 8-byte blocks, so a partial block cannot be decrypted. Refusing empty
    // cipher text also keeps the back() call below valid.
    if (cipher.bytes.empty() || cipher.bytes.size() % 8 != 0)
        throw VovOzozBadPasswordException();
    WipedBytes key{std::vector<std::uint8_t>(256)};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.bytes.data(),
                          static_cast<int>(salt.bytes.size()), 2000, EVP_sha1(), static_cast<int>(key.bytes.size()),
                          key.bytes.data()) != 1)
        throw VovOzozBadPasswordException();
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.bytes.size()), key.bytes.data());
    WipedBytes plain{std::vector<std::uint8_t>(cipher.bytes.size())};
    // In ECB mode each block is decrypted on its own, with no initialization vector and no
    // chaining between blocks.
    for (std::size_t i = 0; i < cipher.bytes.size(); i += 8)
        BF_ecb_encrypt(cipher.bytes.data() + i, plain.bytes.data() + i, &schedule, BF_DECRYPT);
    // The expanded key is a plain struct that does not wipe itself, so it is cleared before the
    // padding check can throw.
    OPENSSL_cleanse(&schedule, sizeof schedule);
    // The last byte holds the padding length and the other padding bytes carry no meaning, so only
    // this one is checked. With 16 plain bytes ending in 6, 10 remain. A wrong key still yields a
    // value from 1 to 8 in about 8 of 256 cases, which is why passing this check does not prove
    // the password right; the check value in DecryptSequence does that.
    const std::size_t padding = plain.bytes.back();
    if (padding < 1 || padding > 8)
        throw VovOzozBadPasswordException();
    plain.bytes.resize(plain.bytes.size() - padding);
    return Hex::ToUpper(plain.bytes);
}

std::string DecryptSequenceNoHash(std::string_view data, std::int32_t passwordTypes, const std::string& password,
                                  bool decode)
{
    std::string current(data);
    // The platform layers are refused before the password is looked at, so data marked "yu"
    // reports the unsupported protection even when no password was given. With no bits set the
    // data is returned unchanged.
    if (passwordTypes & PasswordTypesMachine)
        ThrowPlatformLayer();
    if (passwordTypes & PasswordTypesUser)
        ThrowPlatformLayer();
    if (passwordTypes & PasswordTypesExplicit) {
        if (password.empty())
            throw VovOzozEncryptedSecretDataException();
        try {
            current = Decrypt(current, password);
        } catch (const VovOzozBadPasswordException&) {
            throw;
        } catch (const Veyra::Common::Exception& e) {
            // Other failures, such as non-hexadecimal cipher text, are reported as a bad password
            // too, with the original exception attached.
            throw VovOzozBadPasswordException(e.Message(), std::current_exception());
        }
        if (decode)
            current = Hex::DecodeToText(current);
    }
    // Tested after the password layer, so for "ya" a wrong password is reported before the
    // unsupported protection.
    if (passwordTypes & (PasswordTypesYubiKeySlot1 | PasswordTypesYubiKeySlot2))
        throw Veyra::Common::NotSupportedException("This protection of the secret is not supported.");
    return current;
}

std::string DecryptSequence(std::string_view data, std::int32_t passwordTypes, const std::string& password, bool decode)
{
    if (data.size() < 16 || data.substr(0, 16) != Marker)
        return DecryptSequenceNoHash(data, passwordTypes, password, decode);
    const auto rest = data.substr(16);
    // After the 16 marker characters come 16 of salt and 64 of check value, so the payload starts
    // at offset 96. The lengths are clamped, so truncated data gives short or empty parts instead
    // of an out-of-range error from substr.
    const auto saltText = rest.substr(0, std::min<std::size_t>(16, rest.size()));
    const auto afterSalt = rest.substr(saltText.size());
    const auto check = afterSalt.substr(0, std::min<std::size_t>(64, afterSalt.size()));
    const auto payload = afterSalt.substr(check.size());
    // The layers are undone to hexadecimal text, because the hash below joins that text to the
    // salt's.
    const auto plain = DecryptSequenceNoHash(payload, passwordTypes, password, false);

    // The hash covers the decoded bytes, salt first and then plain data, not their hexadecimal
    // characters.
    WipedBytes hashed{Hex::Decode(std::string(saltText) + plain)};
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(hashed.bytes.data(), hashed.bytes.size(), digest);
    // The digest is written in upper case and compared exactly, so a check value in lower case
    // does not match.
    if (Hex::ToUpper(std::span<const std::uint8_t>(digest, sizeof digest)) != check)
        throw VovOzozBadPasswordException();
    return plain;
}

std::unique_ptr<AuthenticatorValueDTO> ReadXmlv2(std::string_view elementXml, const std::string& password,
                                                 bool keepLocked)
{
    // XML_PARSE_NONET keeps the parser from fetching anything over the network; the other two
    // flags stop libxml2 from printing its diagnostics.
    XmlReader xml{xmlReaderForMemory(elementXml.data(), static_cast<int>(elementXml.size()), nullptr, "UTF-8",
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)};
    if (!xml.reader)
        throw FormatException("The legacy authenticator XML cannot be read.");
    auto* reader = xml.reader;
    int status = 0;
    // Skips comments, processing instructions and the like ahead of the first element.
    while ((status = xmlTextReaderRead(reader)) == 1 && xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) {
    }
    if (status != 1)
        throw FormatException("The legacy authenticator XML holds no element.");
    XmlText typeAttribute(xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>("type")));
    const auto type = XmlString(typeAttribute.get());
    if (type.empty())
        return nullptr;
    // The type is resolved before the emptiness test, so an unknown type throws even on an empty
    // element, while a known one gives null.
    auto value = CreateOfType(type);
    if (xmlTextReaderIsEmptyElement(reader))
        return nullptr;
    const int depth = xmlTextReaderDepth(reader);
    while ((status = xmlTextReaderRead(reader)) == 1) {
        const int nodeType = xmlTextReaderNodeType(reader);
        if (nodeType == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader) == depth)
            return value;
        // Only direct children count. With the element at depth 0, a "secretdata" at depth 2
        // inside some unknown child is passed over.
        if (nodeType != XML_READER_TYPE_ELEMENT || xmlTextReaderDepth(reader) != depth + 1)
            continue;
        const auto name = XmlString(xmlTextReaderConstLocalName(reader));
        if (name == "servertimediff") {
            const auto text = Trim(ReadElementText(reader));
            std::int64_t diff = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), diff);
            // The whole text must be consumed: "-250" is accepted, while "12ms" and "+5" are
            // refused.
            if (error != std::errc() || end != text.data() + text.size() || text.empty())
                throw FormatException("The server time difference of the legacy XML is not a number.");
            value->SetServerTimeDiff(diff);
        } else if (name == "secretdata") {
            // The attribute has to be read first, because ReadElementText moves the reader on to
            // the end tag.
            XmlText encrypted(xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>("encrypted")));
            const auto bits = DecodePasswordTypes(XmlString(encrypted.get()));
            std::string text = Trim(ReadElementText(reader));
            if (bits != 0) {
                try {
                    auto plain = DecryptSequence(text, bits, password, false);
                    OPENSSL_cleanse(text.data(), text.size());
                    text = std::move(plain);
                } catch (...) {
                    // Every kind of failure lands here, be it a wrong or missing password or an
                    // unsupported layer. The text still holds the protected form, since it is
                    // replaced only after decryption succeeds, so it can be stored with its bits
                    // for a later attempt.
                    if (!keepLocked)
                        throw;
                    value->EncryptedSecretData = text;
                    value->EncryptedPasswordTypes = bits;
                    OPENSSL_cleanse(text.data(), text.size());
                    // Skips SetSecretData, which must not be given text that is still encrypted.
                    continue;
                }
            }
            value->SetSecretData(text);
            OPENSSL_cleanse(text.data(), text.size());
        } else if (name == "restorecodeverified") {
            // For other kinds the element is left unread, and the loop passes over its text
            // because that is not an element node.
            if (auto* battleNet = dynamic_cast<BattleNetAuthenticator*>(value.get())) {
                const auto text = Trim(ReadElementText(reader));
                if (text != "true" && text != "false" && text != "1" && text != "0")
                    throw FormatException("The restore code flag of the legacy XML is not a boolean.");
                battleNet->RestoreCodeVerified = text == "true" || text == "1";
            }
        } else {
            // Unknown elements are skipped with their children.
        }
    }
    // Concerns errors before the element's end tag; the loop returns at that tag and reads nothing
    // after it.
    if (status < 0)
        throw FormatException("The legacy authenticator XML is malformed.");
    return value;
}

} // namespace VovOzoz
