// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorImportFormats.h"

#include "plugins/authenticator/viewmodels/AuthenticatorPageServices.h"

#include "authenticator-library/Base32.h"
#include "authenticator-library/FreedMemory.h"
#include "authenticator-library/Hex.h"
#include "authenticator-library/LegacyForms.h"
#include "authenticator-library/SecretMemory.h"
#include "authenticator-library/SteamFiles.h"
#include "common/base/serialization/ByteCompression.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Exceptions.h"

#include <QScopeGuard>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdint>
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

QString OtpAuthProblemText(Veyra::Zentrix::Models::OtpAuthProblem problem)
{
    using Veyra::Zentrix::Models::OtpAuthProblem;
    switch (problem) {
    case OtpAuthProblem::NotOtpAuth:
        return AuthText(u"Auth_OtpAuthNotALink", u"it is not an otpauth:// link");
    case OtpAuthProblem::UnknownType:
        return AuthText(u"Auth_OtpAuthType", u"only otpauth://totp/ and otpauth://hotp/ links can be imported");
    case OtpAuthProblem::NoSecret:
        return AuthText(u"Auth_OtpAuthNoSecret", u"it has no secret");
    case OtpAuthProblem::SecretNotBase32:
        return AuthText(u"Auth_OtpAuthSecret", u"the secret is not Base32 text");
    case OtpAuthProblem::DigitsOutOfRange:
        return AuthText(u"Auth_OtpAuthDigits", u"digits must be a number from 1 to 10");
    case OtpAuthProblem::PeriodOutOfRange:
        return AuthText(u"Auth_OtpAuthPeriod", u"period must be a whole number of seconds, at least 1");
    case OtpAuthProblem::CounterOutOfRange:
        return AuthText(u"Auth_OtpAuthCounter", u"counter must be a whole number, 0 or more");
    case OtpAuthProblem::NoCounter:
        return AuthText(u"Auth_OtpAuthNoCounter", u"an HOTP link needs a counter");
    case OtpAuthProblem::UnknownAlgorithm:
        return AuthText(u"Auth_OtpAuthAlgorithm", u"algorithm must be SHA1, SHA256 or SHA512");
    case OtpAuthProblem::NoSerial:
        return AuthText(u"Auth_OtpAuthNoSerial", u"a Battle.net link needs a serial");
    case OtpAuthProblem::InvalidSerial:
        return AuthText(u"Auth_OtpAuthSerial",
                        u"the Battle.net serial is not two letters and three groups of four digits");
    case OtpAuthProblem::SteamDataTooDeep:
        return AuthText(u"Auth_OtpAuthSteamData", u"the Steam data is nested too deeply");
    }
    return AuthText(u"Auth_OtpAuthNotALink", u"it is not an otpauth:// link");
}

AuthenticatorDTO OtpAuthEntry(const Veyra::Zentrix::Models::AuthenticatorExportDTO& record)
{
    QString issuer = QString::fromStdString(record.Issuer.value_or(std::string()));
    QString name = QString::fromStdString(record.Name);
    name.replace(QLatin1Char('+'), QLatin1Char(' '));
    std::shared_ptr<Veyra::Zentrix::Models::AuthenticatorValueDTO> value;
    switch (record.Platform) {
    case AuthenticatorPlatform::BattleNet: {
        auto battle = std::make_shared<VovOzoz::BattleNetAuthenticator>();
        battle->Serial = record.Serial;
        value = battle;
        issuer.clear();
        break;
    }
    case AuthenticatorPlatform::Steam: {
        auto steam = std::make_shared<VovOzoz::SteamAuthenticator>();
        steam->Serial = std::string();
        steam->DeviceId = record.DeviceId.value_or(std::string());
        steam->SteamData = record.SteamData.value_or(std::string());
        value = steam;
        issuer.clear();
        break;
    }
    case AuthenticatorPlatform::HOTP: {
        auto hotp = std::make_shared<VovOzoz::HOTPAuthenticator>();
        hotp->Counter = record.Counter;
        value = hotp;
        break;
    }
    default:
        value = std::make_shared<VovOzoz::GoogleAuthenticator>();
        if (issuer.compare(QStringLiteral("Google"), Qt::CaseInsensitive) == 0)
            issuer.clear();
        break;
    }
    if (!issuer.isEmpty())
        value->Issuer = issuer.toStdString();
    value->SetSecretKey(record.SecretKey);
    value->CodeDigits = record.CodeDigits;
    value->Period = record.Period > 0 ? record.Period : 30;
    value->HMACType = record.HMACType;

    AuthenticatorDTO entry;
    if (!name.isEmpty())
        entry.Name = (issuer.isEmpty() ? name : issuer + QStringLiteral(" (") + name + QLatin1Char(')')).toStdString();
    else
        entry.Name = issuer.isEmpty() ? std::string("Imported") : issuer.toStdString();
    entry.Created = Veyra::Common::DateTimeOffset::Now();
    entry.Value = std::move(value);
    return entry;
}

OtpAuthFile ParseOtpAuthFile(std::string_view text)
{
    auto list = Veyra::Zentrix::Models::ParseOtpAuthUrlList(text);
    OtpAuthFile file;
    file.RefusedCount = list.Problems.size();
    for (auto& problem : list.Problems) {
        if (file.Refused.size() == OtpAuthFile::ShownRefused)
            break;
        file.Refused.push_back(std::move(problem));
    }
    if (file.RefusedCount == 0)
        for (const auto& record : list.Records)
            file.Entries.push_back(OtpAuthEntry(record));
    // The records go with the list: what they hold of the secrets is wiped first (the entries
    // keep their own copies, which wipe themselves).
    for (auto& record : list.Records) {
        if (record.SecretKey)
            std::fill(record.SecretKey->begin(), record.SecretKey->end(), std::uint8_t{0});
        VovOzoz::WipeString(record.SteamData);
        VovOzoz::WipeString(record.DeviceId);
    }
    return file;
}

QString RefusedLinesText(const OtpAuthFile& file)
{
    QStringList lines;
    for (const auto& problem : file.Refused)
        lines.push_back(AuthText(u"Auth_OtpAuthLine__", u"line {0}: {1}")
                            .replace(QStringLiteral("{0}"), QString::number(problem.Line))
                            .replace(QStringLiteral("{1}"), OtpAuthProblemText(problem.Problem)));
    if (file.RefusedCount > file.Refused.size())
        lines.push_back(AuthText(u"Auth_OtpAuthMoreLines_", u"and {0} more")
                            .replace(QStringLiteral("{0}"), QString::number(file.RefusedCount - file.Refused.size())));
    return lines.join(QStringLiteral("; "));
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
    // The backup's whole text, keys included, passes through buffers of the decompression and of
    // the XML reader (its decoded UTF-16, each element's text): every block freed meanwhile, by
    // any of them, is wiped first. Declared first: it ends after every other local is gone.
    const VovOzoz::FreedMemoryWiped wiping;
    LegacyBackup backup;
    auto xmlText = Veyra::Common::ByteArrayExtensions::DecompressString(text);
    const auto wipeText = qScopeGuard([&xmlText] { VovOzoz::WipeString(xmlText); });
    if (!xmlText || xmlText->empty())
        return backup;
    QByteArray document(xmlText->data(), static_cast<qsizetype>(xmlText->size()));
    const auto wipeDocument = qScopeGuard([&document] { document.fill('\0'); });
    QXmlStreamReader xml(document);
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
