// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorImportFormats.h"

#include "authenticator-library/Base32.h"
#include "authenticator-library/Hex.h"
#include "authenticator-library/LegacyForms.h"
#include "authenticator-library/SteamFiles.h"
#include "common/base/serialization/ByteCompression.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Exceptions.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Zentrix::Models::AuthenticatorDTO;
using Veyra::Zentrix::Models::AuthenticatorPlatform;
using Veyra::Zentrix::Models::HMACTypes;

AuthenticatorDTO ParseMaFile(std::string_view json)
{
    std::shared_ptr<VovOzoz::SteamAuthenticator> steam = Veyra::Zentrix::Models::SteamAuthenticatorFromMaFile(json);
    AuthenticatorDTO entry;
    entry.Name = "(Steam)" + steam->AccountName().value_or(std::string());
    entry.Created = Veyra::Common::DateTimeOffset::Now();
    entry.Value = std::move(steam);
    return entry;
}

namespace {

std::vector<std::uint8_t> SecretOf(const QString& text)
{
    try {
        return VovOzoz::Base32::Decode(text.toStdString());
    } catch (const std::exception&) {
        throw std::invalid_argument("The secret is not Base32 text");
    }
}

std::optional<HMACTypes> HmacNamed(const QString& text)
{
    const QString upper = text.trimmed().toUpper();
    if (upper == QStringLiteral("SHA1") || upper == QStringLiteral("0"))
        return HMACTypes::SHA1;
    if (upper == QStringLiteral("SHA256") || upper == QStringLiteral("1"))
        return HMACTypes::SHA256;
    if (upper == QStringLiteral("SHA512") || upper == QStringLiteral("2"))
        return HMACTypes::SHA512;
    return std::nullopt;
}

} // namespace

AuthenticatorDTO ParseOtpAuthLine(const QString& input)
{
    QString line = input;
    const auto hash = line.indexOf(QLatin1Char('#'));
    const auto question = line.indexOf(QLatin1Char('?'));
    if (hash >= 0 && (question < 0 || hash < question))
        line.replace(hash, 1, QStringLiteral("%23"));
    const QUrl url(line, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw UriFormatError("Invalid authenticator");
    if (url.scheme().compare(QStringLiteral("otpauth"), Qt::CaseInsensitive) != 0)
        throw std::invalid_argument("Import only supports otpauth://");
    const QString host = url.host().toLower();
    if (host != QStringLiteral("totp") && host != QStringLiteral("hotp"))
        throw std::invalid_argument("Import only supports otpauth://totp/ or otpauth://hotp/");
    QString label = url.path(QUrl::FullyDecoded);
    if (label.startsWith(QLatin1Char('/')))
        label.remove(0, 1);
    QString issuer, name = label;
    if (const auto colon = label.indexOf(QLatin1Char(':')); colon >= 0) {
        issuer = label.left(colon);
        name = label.mid(colon + 1);
    }
    name.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    auto item = [&query](const char* key) {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    const QString secret = item("secret");
    if (secret.isEmpty())
        throw std::invalid_argument("Authenticator does not contain secret");
    if (host == QStringLiteral("hotp") && item("counter").isEmpty())
        throw std::invalid_argument("HOTP authenticator should have a counter");

    std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO> value;
    if (issuer.compare(QStringLiteral("BattleNet"), Qt::CaseInsensitive) == 0) {
        const QString serial = item("serial").toUpper();
        if (serial.isEmpty())
            throw std::invalid_argument("Battle.net Authenticator does not have a serial");
        static const QRegularExpression pattern(QStringLiteral("^[A-Z]{2}-?[\\d]{4}-?[\\d]{4}-?[\\d]{4}$"));
        if (!pattern.match(serial).hasMatch())
            throw std::invalid_argument("Invalid serial for Battle.net Authenticator");
        auto battle = std::make_shared<VovOzoz::BattleNetAuthenticator>();
        battle->CodeDigits = 8;
        battle->Period = 30;
        battle->Issuer = "BattleNet";
        battle->Serial = serial.toStdString();
        battle->SetSecretKey(SecretOf(secret));
        value = battle;
        issuer.clear();
    } else if (issuer.compare(QStringLiteral("Steam"), Qt::CaseInsensitive) == 0) {
        auto steam = std::make_shared<VovOzoz::SteamAuthenticator>();
        steam->SetSecretKey(SecretOf(secret));
        steam->Serial = std::string();
        steam->DeviceId = item("deviceid").toStdString();
        steam->SteamData = item("data").toStdString();
        value = steam;
        issuer.clear();
    } else if (host == QStringLiteral("hotp")) {
        auto hotp = std::make_shared<VovOzoz::HOTPAuthenticator>();
        hotp->CodeDigits = 6;
        hotp->Period = 30;
        hotp->SetSecretKey(SecretOf(secret));
        bool ok = false;
        hotp->Counter = item("counter").toLongLong(&ok);
        if (!ok)
            throw std::invalid_argument("The counter is not a number");
        if (!issuer.isEmpty())
            hotp->Issuer = issuer.toStdString();
        value = hotp;
    } else {
        auto google = std::make_shared<VovOzoz::GoogleAuthenticator>();
        google->CodeDigits = 6;
        google->Period = 30;
        google->SetSecretKey(SecretOf(secret));
        if (issuer.compare(QStringLiteral("Google"), Qt::CaseInsensitive) == 0)
            issuer.clear();
        if (!issuer.isEmpty())
            google->Issuer = issuer.toStdString();
        value = google;
    }
    bool ok = false;
    if (const int period = item("period").toInt(&ok); ok && period > 0)
        value->Period = period;
    if (const int digits = item("digits").toInt(&ok); ok && digits > 0 && digits <= 10)
        value->CodeDigits = digits;
    if (const auto hmac = HmacNamed(item("algorithm")))
        value->HMACType = *hmac;

    AuthenticatorDTO entry;
    if (!name.isEmpty())
        entry.Name = (issuer.isEmpty() ? name : issuer + QStringLiteral(" (") + name + QLatin1Char(')')).toStdString();
    else
        entry.Name = issuer.isEmpty() ? std::string("Imported") : issuer.toStdString();
    entry.Created = Veyra::Common::DateTimeOffset::Now();
    entry.Value = std::move(value);
    return entry;
}

namespace {

std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO> LegacyKind(const QString& type)
{
    std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO> value;
    if (type == QStringLiteral("VovOzoz.SteamAuthenticator"))
        return std::make_shared<VovOzoz::SteamAuthenticator>();
    if (type == QStringLiteral("VovOzoz.BattleNetAuthenticator"))
        return std::make_shared<VovOzoz::BattleNetAuthenticator>();
    if (type == QStringLiteral("VovOzoz.GoogleAuthenticator"))
        value = std::make_shared<VovOzoz::GoogleAuthenticator>();
    else if (type == QStringLiteral("VovOzoz.HOTPAuthenticator"))
        value = std::make_shared<VovOzoz::HOTPAuthenticator>();
    else if (type == QStringLiteral("VovOzoz.MicrosoftAuthenticator"))
        value = std::make_shared<VovOzoz::MicrosoftAuthenticator>();
    else
        return nullptr;
    value->CodeDigits = 6;
    value->HMACType = HMACTypes::SHA1;
    value->Period = 30;
    return value;
}

std::int64_t LongOf(const QString& text)
{
    bool ok = false;
    const auto value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw Veyra::Common::FormatException("A number of the backup is not a number.");
    return value;
}

// What became of one entry's secret.
enum class SecretState { Open, NeedsPassword, Unsupported };

// The children of an open authenticator data element, up to its end.
void ReadDataChildren(QXmlStreamReader& xml, Veyra::Zentrix::Models::AuthenticatorValueDTO& value)
{
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QStringLiteral("secretdata")) {
            auto text = xml.readElementText().trimmed().toStdString();
            value.SetSecretData(text);
            std::fill(text.begin(), text.end(), '\0');
        } else if (name == QStringLiteral("servertimediff")) {
            value.SetServerTimeDiff(LongOf(xml.readElementText()));
        } else if (name == QStringLiteral("lastservertime")) {
            value.SetLastServerTime(LongOf(xml.readElementText()));
        } else {
            xml.skipCurrentElement();
        }
    }
}

// One "authenticatordata" element. Protected by the older program's password, its text opens to
// the hexadecimal of an XML document whose root holds the same children as an open element.
// Other protections (Windows data protection, YubiKey) cannot be undone on this system.
SecretState ReadAuthenticatorData(QXmlStreamReader& xml, Veyra::Zentrix::Models::AuthenticatorValueDTO& value,
                                  const std::string& password)
{
    const auto bits =
        VovOzoz::DecodePasswordTypes(xml.attributes().value(QStringLiteral("encrypted")).toString().toStdString());
    if (bits == 0) {
        ReadDataChildren(xml, value);
        return SecretState::Open;
    }
    auto text = xml.readElementText().trimmed().toStdString();
    const auto wipe = [](std::string& secret) { std::fill(secret.begin(), secret.end(), '\0'); };
    if (bits != Veyra::Zentrix::Models::PasswordTypesExplicit) {
        wipe(text);
        return SecretState::Unsupported;
    }
    if (password.empty()) {
        wipe(text);
        return SecretState::NeedsPassword;
    }
    std::string plain;
    try {
        plain = VovOzoz::DecryptSequence(text, bits, password, false);
    } catch (...) {
        wipe(text);
        throw;
    }
    wipe(text);
    QByteArray document;
    try {
        const auto bytes = VovOzoz::Hex::Decode(plain);
        document = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    } catch (...) {
        wipe(plain);
        throw Veyra::Common::FormatException("A protected secret of the backup is not readable.");
    }
    wipe(plain);
    QXmlStreamReader inner(document);
    if (inner.readNextStartElement())
        ReadDataChildren(inner, value);
    const bool broken = inner.hasError();
    document.fill('\0');
    if (broken)
        throw Veyra::Common::FormatException("A protected secret of the backup is not readable.");
    return SecretState::Open;
}

// The newer "authenticator" element, whole, as the text its own reader takes.
std::string ElementText(QXmlStreamReader& xml)
{
    QString out;
    QXmlStreamWriter writer(&out);
    int depth = 0;
    do {
        writer.writeCurrentToken(xml);
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
        if (depth == 0)
            break;
        xml.readNext();
    } while (!xml.atEnd());
    if (xml.hasError())
        throw Veyra::Common::FormatException("The backup is not readable.");
    auto text = out.toStdString();
    out.fill(QChar(0));
    return text;
}

} // namespace

LegacyBackup ParseLegacyBackup(std::string_view text, const std::string& password)
{
    LegacyBackup backup;
    const auto xmlText = Veyra::Common::ByteArrayExtensions::DecompressString(text);
    if (!xmlText || xmlText->empty())
        return backup;
    QXmlStreamReader xml(QByteArray::fromStdString(*xmlText));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QStringLiteral("VovOzozAuthenticator"))
            continue;
        auto value = LegacyKind(xml.attributes().value(QStringLiteral("type")).toString());
        if (!value) {
            xml.skipCurrentElement();
            continue;
        }
        AuthenticatorDTO entry;
        auto state = SecretState::Open;
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            if (name == QStringLiteral("name")) {
                entry.Name = xml.readElementText().toStdString();
            } else if (name == QStringLiteral("created")) {
                entry.Created = Veyra::Common::DateTimeOffset::FromUnixTimeMilliseconds(LongOf(xml.readElementText()))
                                    .ToLocalTime();
            } else if (name == QStringLiteral("servertimediff")) {
                value->SetServerTimeDiff(LongOf(xml.readElementText()));
            } else if (name == QStringLiteral("authenticatordata")) {
                state = ReadAuthenticatorData(xml, *value, password);
            } else if (name == QStringLiteral("authenticator")) {
                auto element = ElementText(xml);
                // Without a password a protected secret stays locked and is counted below; with
                // one, a wrong password fails the whole reading.
                std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO> newer;
                try {
                    newer = VovOzoz::ReadXmlv2(element, password, password.empty());
                } catch (const Veyra::Common::NotSupportedException&) {
                    state = SecretState::Unsupported;
                }
                std::fill(element.begin(), element.end(), '\0');
                if (newer) {
                    state = !newer->IsLocked() ? SecretState::Open
                            : newer->EncryptedPasswordTypes == Veyra::Zentrix::Models::PasswordTypesExplicit
                                ? SecretState::NeedsPassword
                                : SecretState::Unsupported;
                    value = std::move(newer);
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        if (state == SecretState::NeedsPassword) {
            ++backup.Locked;
            continue;
        }
        if (state != SecretState::Open || !value->SecretKey) {
            ++backup.Skipped;
            continue;
        }
        entry.Value = std::move(value);
        backup.Entries.push_back(std::move(entry));
    }
    if (xml.hasError())
        throw Veyra::Common::FormatException("The backup is not readable.");
    return backup;
}

bool SameAuthenticator(const AuthenticatorDTO& a, const AuthenticatorDTO& b)
{
    if (!a.Value || !b.Value || !a.Value->SecretKey || !b.Value->SecretKey)
        return false;
    return a.Value->Platform() == b.Value->Platform() && *a.Value->SecretKey == *b.Value->SecretKey;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
