// SPDX-License-Identifier: GPL-3.0-or-later
// Secure storage over the repositories: one row of the table "C2F5F5F5" in "application.dbf"
// per entry. A row is found by the SHA-256 digest of its key (keys never stored in clear); its
// value is protected by the security service (mode EmbeddedAesWithLocal) before it is written
// and unprotected after it is read, so a value written for another user or machine reads as
// none. Statements follow the repositories' retry policy.
#pragma once

#include "common/core/sqlite/KeyValuePair.h"
#include "common/core/sqlite/Repository.h"

#include "common/core/repositories/ISecureStorage.h"

#include "common/core/security/ISecurityService.h"

#include <memory>

namespace Veyra::Common {

class IServiceProvider;

class RepositorySecureStorage : public Repository<KeyValuePair, QString>, public ISecureStorage
{
public:
    // ss protects and unprotects every value; required.
    explicit RepositorySecureStorage(std::shared_ptr<ISecurityService> ss);
    // Resolves ISecurityService (required).
    explicit RepositorySecureStorage(IServiceProvider& provider);

    using ISecureStorage::GetAsync;
    using ISecureStorage::SetAsync;
    using Repository<KeyValuePair, QString>::InsertOrUpdateAsync;

    QCoro::Task<std::optional<QByteArray>> GetBytesAsync(QString key) override;
    QCoro::Task<> SetAsync(QString key, std::optional<QByteArray> value) override;
    QCoro::Task<bool> RemoveAsync(QString key) override;

    // The write step of SetAsync: protects value and inserts or replaces the row of digest.
    // Protection that gives nothing raises ArgumentNullException("value2") and writes nothing.
    QCoro::Task<> InsertOrUpdateAsync(QString digest, QByteArray value);

    // The lower-case hexadecimal SHA-256 of the key's UTF-8 bytes (64 characters).
    static QString KeyDigest(const QString& key);

private:
    std::shared_ptr<ISecurityService> m_ss;
};

} // namespace Veyra::Common
