// SPDX-License-Identifier: GPL-3.0-or-later
// Secure storage over the repositories.
#include "common/core/sqlite/RepositorySecureStorage.h"

#include "common/core/common/ServiceProvider.h"

#include <QCryptographicHash>

namespace Veyra::Common {

RepositorySecureStorage::RepositorySecureStorage(std::shared_ptr<ISecurityService> ss) : m_ss(std::move(ss))
{
    if (!m_ss) {
        throw ArgumentNullException("ss");
    }
}

RepositorySecureStorage::RepositorySecureStorage(IServiceProvider& provider)
    : RepositorySecureStorage(provider.GetRequiredService<ISecurityService>())
{
}

QString RepositorySecureStorage::KeyDigest(const QString& key)
{
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QCoro::Task<std::optional<QByteArray>> RepositorySecureStorage::GetBytesAsync(QString key)
{
    const QString digest = KeyDigest(key);
    auto find = FirstOrDefaultAsync(LambdaEqualId(digest));
    const std::optional<KeyValuePair> row = co_await std::move(find);
    if (!row) {
        co_return std::nullopt;
    }
    auto unprotect = m_ss->DB(row->Value);
    co_return co_await std::move(unprotect);
}

QCoro::Task<> RepositorySecureStorage::SetAsync(QString key, std::optional<QByteArray> value)
{
    QString digest = KeyDigest(key);
    if (!value || value->isEmpty()) {
        auto remove = DeleteAsync(std::move(digest));
        co_await std::move(remove);
        co_return;
    }
    auto write = InsertOrUpdateAsync(std::move(digest), std::move(*value));
    co_await std::move(write);
}

QCoro::Task<bool> RepositorySecureStorage::RemoveAsync(QString key)
{
    auto remove = DeleteAsync(KeyDigest(key));
    const int rows = co_await std::move(remove);
    co_return rows > 0;
}

QCoro::Task<> RepositorySecureStorage::InsertOrUpdateAsync(QString digest, QByteArray value)
{
    auto protect = m_ss->EB(std::move(value), EncryptionMode::EmbeddedAesWithLocal);
    const std::optional<QByteArray> protectedValue = co_await std::move(protect);
    if (!protectedValue || protectedValue->isEmpty()) {
        throw ArgumentNullException("value2");
    }
    KeyValuePair row;
    row.Id = std::move(digest);
    row.Value = *protectedValue;
    auto write = InsertOrUpdateAsync(row);
    co_await std::move(write);
}

} // namespace Veyra::Common
