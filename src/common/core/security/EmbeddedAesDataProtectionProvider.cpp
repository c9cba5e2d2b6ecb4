// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded protection layer and its key list from the deployment's configuration.
#include "common/core/security/EmbeddedAesDataProtectionProvider.h"
#include "common/core/common/ApplicationFile.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"
#include "common/core/security/AESUtils.h"
#include "common/core/security/CryptographicException.h"
#include "common/core/security/LittleEndian.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdlib>

namespace Veyra::Common {

namespace {

constexpr qint64 kMaxConfigurationSize = 1024 * 1024;

} // namespace

// ---- EmbeddedAesDataProtectionProviderBase ----

QByteArray EmbeddedAesDataProtectionProviderBase::E_(const AesCipherList& ciphers, QByteArrayView value)
{
    if (value.isEmpty())
        return value.toByteArray();
    if (ciphers.empty())
        throw ArgumentException("The cipher list is empty.", "ciphers");
    const auto index = static_cast<std::int32_t>(ciphers.size() - 1);
    QByteArray out = LittleEndian::Int32Bytes(index);
    out.append(ciphers.back().Encrypt(value));
    return out;
}

QByteArray EmbeddedAesDataProtectionProviderBase::D_(const AesCipherList& ciphers, QByteArrayView value)
{
    if (value.isEmpty())
        return value.toByteArray();
    if (value.size() < 5)
        throw CryptographicException("The protected value is too short.");
    const std::int32_t index = LittleEndian::ReadInt32(value);
    if (index < 0 || static_cast<std::size_t>(index) >= ciphers.size())
        throw CryptographicException("The protected value names an unknown key.");
    return ciphers[static_cast<std::size_t>(index)].Decrypt(value.sliced(4));
}

std::optional<QByteArray> EmbeddedAesDataProtectionProviderBase::EB(std::optional<QByteArray> value)
{
    if (!value)
        return std::nullopt;
    const std::shared_ptr<const AesCipherList> ciphers = Aes();
    if (!ciphers || ciphers->empty())
        return value;
    return E_(*ciphers, *value);
}

std::optional<QByteArray> EmbeddedAesDataProtectionProviderBase::DB(std::optional<QByteArray> value)
{
    if (!value)
        return std::nullopt;
    try {
        const std::shared_ptr<const AesCipherList> ciphers = Aes();
        if (!ciphers || ciphers->empty())
            return value;
        return D_(*ciphers, *value);
    } catch (...) {
        return std::nullopt;
    }
}

// ---- EmbeddedAesOptions ----

const char* const EmbeddedAesOptions::ConfigurationPathVariable = "LUMORA_APPSETTINGS";

QString EmbeddedAesOptions::DefaultConfigurationPath()
{
    const QString fromEnvironment = qEnvironmentVariable(ConfigurationPathVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString directory = QCoreApplication::instance() ? Veyra::Common::ApplicationDirPath() : QDir::currentPath();
    return QDir(directory).filePath(QStringLiteral("appsettings.json"));
}

// ---- EmbeddedAesDataProtectionProvider ----

EmbeddedAesDataProtectionProvider::EmbeddedAesDataProtectionProvider(EmbeddedAesOptions options)
    : options_(std::move(options))
{
    if (options_.ConfigurationPath.isEmpty())
        options_.ConfigurationPath = EmbeddedAesOptions::DefaultConfigurationPath();
}

std::shared_ptr<const AesCipherList> EmbeddedAesDataProtectionProvider::LoadKeys(const QString& configurationPath)
{
    QFile file(configurationPath);
    if (!file.exists())
        return nullptr;
    if (!file.open(QIODevice::ReadOnly))
        throw InvalidDataException("The application configuration cannot be read.");
    if (file.size() > kMaxConfigurationSize)
        throw InvalidDataException("The application configuration is too large.");
    const QByteArray content = file.read(kMaxConfigurationSize + 1);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw InvalidDataException("The application configuration is not a JSON object.");
    const QJsonValue section = document.object().value(QLatin1String("DataProtection"));
    if (section.isUndefined() || section.isNull())
        return nullptr;
    if (!section.isObject())
        throw InvalidDataException("\"DataProtection\" is not an object.");
    const QJsonValue keys = section.toObject().value(QLatin1String("EmbeddedAesKeys"));
    if (keys.isUndefined() || keys.isNull())
        return nullptr;
    if (!keys.isArray())
        throw InvalidDataException("\"EmbeddedAesKeys\" is not an array.");
    const QJsonArray entries = keys.toArray();
    if (entries.isEmpty())
        return nullptr;

    auto list = std::make_shared<AesCipherList>();
    list->reserve(static_cast<std::size_t>(entries.size()));
    for (const QJsonValue& entry : entries) {
        if (!entry.isString())
            throw InvalidDataException("An embedded AES key is not a string.");
        const auto decoded =
            QByteArray::fromBase64Encoding(entry.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw InvalidDataException("An embedded AES key is not Base64.");
        try {
            list->push_back(AESUtils::Parameters::FromByteArray(*decoded).CreateCipher());
        } catch (const Exception& e) {
            throw InvalidDataException("An embedded AES key is not usable: " + e.Message());
        }
    }
    return list;
}

std::shared_ptr<const AesCipherList> EmbeddedAesDataProtectionProvider::Aes()
{
    std::lock_guard lock(mutex_);
    if (aes_)
        return aes_;
    if (failed_)
        return nullptr;
    aes_ = LoadKeys(options_.ConfigurationPath);
    if (!aes_) {
        failed_ = true;
        Log::Error(QStringLiteral("EmbeddedAesDataProtectionProvider"), QStringLiteral("IsNotOfficialChannelPackage"));
    }
    return aes_;
}

} // namespace Veyra::Common
